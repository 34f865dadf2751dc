#include "platform/Movie.h"

#include <algorithm>
#include <vector>

#include "platform/FileSystem.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

// More frames than any movie of the game holds: a file claiming more is refused.
constexpr int kFrameLimit = 1000000;

} // namespace

struct CMovieDecoder::SState {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;   // the last decoded picture
    AVFrame* scratch = nullptr; // the decoder's output while a picture is taken
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    bool draining = false;
    bool hasPicture = false;
    std::vector<uint32_t> rgb; // a 16-bit copy's 32-bit picture

    ~SState()
    {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&scratch);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

CMovieDecoder::CMovieDecoder() = default;
CMovieDecoder::~CMovieDecoder() = default;

bool CMovieDecoder::IsOpen() const { return m_state != nullptr; }

void CMovieDecoder::Close()
{
    m_state.reset();
    m_width = m_height = m_frameCount = 0;
    m_currentFrame = 1;
    m_lastDecoded = m_decodedIndex = 0;
    m_started = false;
}

bool CMovieDecoder::Open(const std::string& gamePath)
{
    Close();
    av_log_set_level(AV_LOG_QUIET);
    auto state = std::make_unique<SState>();
    const std::string path = ResolvePath(gamePath);
    if (avformat_open_input(&state->format, path.c_str(), nullptr, nullptr) < 0) {
        m_error = "cannot open " + path;
        return false;
    }
    if (avformat_find_stream_info(state->format, nullptr) < 0) {
        m_error = "no streams in " + path;
        return false;
    }
    const AVCodec* decoder = nullptr;
    state->stream = av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (state->stream < 0 || decoder == nullptr) {
        m_error = "no video in " + path;
        return false;
    }
    AVStream* stream = state->format->streams[state->stream];
    state->codec = avcodec_alloc_context3(decoder);
    if (state->codec == nullptr || avcodec_parameters_to_context(state->codec, stream->codecpar) < 0 ||
        avcodec_open2(state->codec, decoder, nullptr) < 0) {
        m_error = "cannot decode the video of " + path;
        return false;
    }
    if (state->codec->width <= 0 || state->codec->height <= 0 || state->codec->width > 8192 ||
        state->codec->height > 8192) {
        m_error = "bad picture size in " + path;
        return false;
    }
    state->frame = av_frame_alloc();
    state->scratch = av_frame_alloc();
    state->packet = av_packet_alloc();
    if (state->frame == nullptr || state->scratch == nullptr || state->packet == nullptr) {
        m_error = "out of memory";
        return false;
    }
    const AVRational rate = av_guess_frame_rate(state->format, stream, nullptr);
    m_frameDuration = rate.num > 0 && rate.den > 0 ? 1000.0 * rate.den / rate.num : 1000.0 / 15.0;
    m_frameDuration = std::clamp(m_frameDuration, 1.0, 10000.0);

    // The frame count: one pass over the video packets, then back to the start.
    int frames = 0;
    while (av_read_frame(state->format, state->packet) >= 0) {
        if (state->packet->stream_index == state->stream && frames < kFrameLimit)
            ++frames;
        av_packet_unref(state->packet);
    }
    if (frames == 0) {
        m_error = "no frames in " + path;
        return false;
    }
    m_state = std::move(state);
    m_width = m_state->codec->width;
    m_height = m_state->codec->height;
    m_frameCount = frames;
    if (!Rewind()) {
        Close();
        m_error = "cannot rewind " + path;
        return false;
    }
    m_error.clear();
    return true;
}

bool CMovieDecoder::Rewind()
{
    if (av_seek_frame(m_state->format, m_state->stream, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(m_state->format, -1, INT64_MIN, 0, INT64_MAX, 0) < 0)
        return false;
    avcodec_flush_buffers(m_state->codec);
    m_state->draining = false;
    m_decodedIndex = 0;
    return true;
}

bool CMovieDecoder::DecodeNextPicture()
{
    SState& s = *m_state;
    for (;;) {
        const int received = avcodec_receive_frame(s.codec, s.scratch);
        if (received == 0) {
            av_frame_unref(s.frame);
            av_frame_move_ref(s.frame, s.scratch);
            s.hasPicture = true;
            ++m_decodedIndex;
            return true;
        }
        if (received != AVERROR(EAGAIN) || s.draining)
            return false;
        const int read = av_read_frame(s.format, s.packet);
        if (read < 0) {
            s.draining = true;
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (s.packet->stream_index == s.stream)
            avcodec_send_packet(s.codec, s.packet);
        av_packet_unref(s.packet);
    }
}

bool CMovieDecoder::Wait(uint32_t now) const
{
    if (!m_started)
        return false;
    const double due = m_frameDuration * (m_currentFrame - 1);
    return static_cast<double>(now - m_startTime) < due;
}

bool CMovieDecoder::DoFrame(uint32_t now)
{
    if (m_state == nullptr)
        return false;
    const int target = std::clamp(m_currentFrame, 1, m_frameCount);
    if (target <= m_decodedIndex && !Rewind())
        return false;
    while (m_decodedIndex < target) {
        if (!DecodeNextPicture())
            return false;
    }
    m_lastDecoded = target;
    if (!m_started) {
        m_started = true;
        m_startTime = now - static_cast<uint32_t>(m_frameDuration * (target - 1));
    }
    return true;
}

void CMovieDecoder::NextFrame()
{
    if (m_currentFrame < m_frameCount)
        ++m_currentFrame;
}

void CMovieDecoder::GoTo(int frame) { m_currentFrame = std::clamp(frame, 1, std::max(m_frameCount, 1)); }

void CMovieDecoder::CopyToBuffer(uint8_t* pixels, int pitch, int width, int height, MoviePixels layout)
{
    if (m_state == nullptr || !m_state->hasPicture || pixels == nullptr || width <= 0 || height <= 0)
        return;
    AVFrame* frame = m_state->frame;
    m_state->scaler = sws_getCachedContext(m_state->scaler, frame->width, frame->height,
                                           static_cast<AVPixelFormat>(frame->format), width, height, AV_PIX_FMT_BGR0,
                                           SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m_state->scaler == nullptr)
        return;
    if (layout == MoviePixels::Xrgb8888) {
        uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
        int pitches[4] = {pitch, 0, 0, 0};
        sws_scale(m_state->scaler, frame->data, frame->linesize, 0, frame->height, planes, pitches);
        return;
    }
    // 16-bit screens take the top bits of each channel, without dithering, so that a frame always
    // gives the same pixels.
    std::vector<uint32_t>& rgb = m_state->rgb;
    rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(rgb.data()), nullptr, nullptr, nullptr};
    int pitches[4] = {width * 4, 0, 0, 0};
    sws_scale(m_state->scaler, frame->data, frame->linesize, 0, frame->height, planes, pitches);
    const bool is565 = layout == MoviePixels::Rgb565;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(pixels + static_cast<ptrdiff_t>(y) * pitch);
        const uint32_t* source = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = source[x];
            const uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            row[x] = static_cast<uint16_t>(is565 ? (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)
                                                 : (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        }
    }
}

} // namespace platform

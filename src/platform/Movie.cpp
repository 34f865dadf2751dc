/*
 * Decodes a movie through FFmpeg, one picture at a time, and its sound track in one go. Open reads
 * the whole file once to count the video packets and decode the sound, then seeks back to the
 * start. After that the caller loops: Wait until the frame is due, DoFrame to decode it,
 * CopyToBuffer to scale it into a surface, NextFrame to move on. m_currentFrame is the frame
 * wanted and m_decodedIndex the decoder's position; DoFrame brings the second to the first.
 */
#include "platform/Movie.h"

#include <algorithm>
#include <vector>

#include "platform/FileSystem.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

// More frames than any movie of the game holds: a file claiming more is refused.
constexpr int kFrameLimit = 1000000;
// The longest sound track kept: ten minutes of 16-bit stereo; the rest of a longer one is silent.
constexpr size_t kMostSoundFrames = static_cast<size_t>(CMovieDecoder::kSoundRate) * 600;

} // namespace

struct CMovieDecoder::SState {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;   // the last decoded picture
    AVFrame* scratch = nullptr; // the decoder's output while a picture is taken
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    // Set once the file has ended and the decoder was sent its null packet; from then on it only
    // gives out pictures it still holds. Rewind clears it.
    bool draining = false;
    bool hasPicture = false;
    std::vector<uint32_t> rgb; // a 16-bit copy's 32-bit picture
    // The sound track, decoded whole while the frames are counted.
    AVCodecContext* soundCodec = nullptr;
    SwrContext* resampler = nullptr;
    int soundStream = -1;

    // FFmpeg's free functions accept null, so Open may drop a half-built state at any early return
    // and whatever exists by then is released.
    ~SState()
    {
        swr_free(&resampler);
        avcodec_free_context(&soundCodec);
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&scratch);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Constructor and destructor are defined here because the unique_ptr member needs the complete
// SState to delete it.
CMovieDecoder::CMovieDecoder() = default;
CMovieDecoder::~CMovieDecoder() = default;

bool CMovieDecoder::IsOpen() const { return m_state != nullptr; }

void CMovieDecoder::Close()
{
    // The error text and the volume are left alone, so the volume set by the caller carries over
    // to the next movie.
    m_state.reset();
    m_sound.clear();
    m_width = m_height = m_frameCount = 0;
    m_currentFrame = 1;
    m_lastDecoded = m_decodedIndex = 0;
    m_started = false;
}

bool CMovieDecoder::Open(const std::string& gamePath)
{
    Close();
    av_log_set_level(AV_LOG_QUIET);
    // Built in a local and moved to m_state only after the counting pass, so a failure before that
    // leaves the decoder closed.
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
    // Milliseconds per frame from the rate as a fraction: 25/1 gives 1000 * 1 / 25 = 40. An
    // unknown rate counts as 15 frames a second, and the clamp keeps odd rates between 1 ms and 10
    // s.
    m_frameDuration = rate.num > 0 && rate.den > 0 ? 1000.0 * rate.den / rate.num : 1000.0 / 15.0;
    m_frameDuration = std::clamp(m_frameDuration, 1.0, 10000.0);

    // The frame count: one pass over the video packets, then back to the start. The sound track
    // is decoded on the same pass.
    std::vector<int16_t> sound;
    OpenSoundTrack(*state);
    int frames = 0;
    while (av_read_frame(state->format, state->packet) >= 0) {
        if (state->packet->stream_index == state->stream && frames < kFrameLimit)
            ++frames;
        else if (state->packet->stream_index == state->soundStream)
            DecodeSound(*state, state->packet, sound);
        av_packet_unref(state->packet);
    }
    // A null packet makes the sound decoder give out the frames it still holds at the end of the
    // file.
    if (state->soundCodec != nullptr)
        DecodeSound(*state, nullptr, sound);
    if (frames == 0) {
        m_error = "no frames in " + path;
        return false;
    }
    m_state = std::move(state);
    m_sound = std::move(sound);
    m_width = m_state->codec->width;
    m_height = m_state->codec->height;
    m_frameCount = frames;
    // Rewind works on m_state, so the state has to be moved in before this call; on failure Close
    // takes it out again.
    if (!Rewind()) {
        Close();
        m_error = "cannot rewind " + path;
        return false;
    }
    m_error.clear();
    return true;
}

void CMovieDecoder::OpenSoundTrack(SState& state)
{
    const AVCodec* decoder = nullptr;
    state.soundStream = av_find_best_stream(state.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (state.soundStream < 0 || decoder == nullptr) {
        // Packets carry stream indexes from 0 up, so -1 matches none of them in Open's counting
        // loop.
        state.soundStream = -1;
        return;
    }
    AVStream* stream = state.format->streams[state.soundStream];
    state.soundCodec = avcodec_alloc_context3(decoder);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // A track that cannot be decoded or converted leaves the movie silent.
    if (state.soundCodec == nullptr || avcodec_parameters_to_context(state.soundCodec, stream->codecpar) < 0 ||
        avcodec_open2(state.soundCodec, decoder, nullptr) < 0 || state.soundCodec->sample_rate <= 0 ||
        swr_alloc_set_opts2(&state.resampler, &stereo, AV_SAMPLE_FMT_S16, kSoundRate, &state.soundCodec->ch_layout,
                            state.soundCodec->sample_fmt, state.soundCodec->sample_rate, 0, nullptr) < 0 ||
        swr_init(state.resampler) < 0) {
        // Both are freed and set to null together; DecodeSound tests only the codec, so a codec
        // must not remain without a working resampler.
        swr_free(&state.resampler);
        avcodec_free_context(&state.soundCodec);
        state.soundStream = -1;
    }
}

void CMovieDecoder::DecodeSound(SState& state, AVPacket* packet, std::vector<int16_t>& sound)
{
    if (state.soundCodec == nullptr || avcodec_send_packet(state.soundCodec, packet) < 0)
        return;
    AVFrame* frame = av_frame_alloc();
    if (frame == nullptr)
        return;
    while (avcodec_receive_frame(state.soundCodec, frame) == 0) {
        // An upper bound that includes samples the resampler still holds. The vector grows by that
        // much, times two for left and right, and is cut to what was really made. A 1024-sample
        // frame at 22050 Hz needs room for at least 2048 stereo frames, or 4096 values.
        const int room = swr_get_out_samples(state.resampler, frame->nb_samples);
        if (room > 0 && sound.size() / 2 < kMostSoundFrames) {
            const size_t at = sound.size();
            sound.resize(at + static_cast<size_t>(room) * 2);
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.data() + at)};
            const int made = swr_convert(state.resampler, out, room, const_cast<const uint8_t**>(frame->extended_data),
                                         frame->nb_samples);
            // A failed conversion returns a negative number, which counts as 0 and restores the
            // earlier length.
            sound.resize(at + static_cast<size_t>(std::max(made, 0)) * 2);
        }
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    // The limit is tested before each conversion, so the last one may run past it; the excess is
    // cut here.
    if (sound.size() / 2 > kMostSoundFrames)
        sound.resize(kMostSoundFrames * 2);
}

bool CMovieDecoder::Rewind()
{
    // First a seek in the video stream to time 0; if the format refuses that, a seek in the file
    // as a whole that accepts any position it can reach.
    if (av_seek_frame(m_state->format, m_state->stream, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(m_state->format, -1, INT64_MIN, 0, INT64_MAX, 0) < 0)
        return false;
    // The decoder still holds pictures from the old position, and after a null packet it takes no
    // more input until it is flushed.
    avcodec_flush_buffers(m_state->codec);
    m_state->draining = false;
    m_decodedIndex = 0;
    return true;
}

bool CMovieDecoder::DecodeNextPicture()
{
    SState& s = *m_state;
    for (;;) {
        // The decoder is asked for a picture before it is fed, since one packet may yield none or
        // several. EAGAIN means it needs input; any other failure ends the search.
        const int received = avcodec_receive_frame(s.codec, s.scratch);
        if (received == 0) {
            // The shown picture is replaced only once a new one is complete, so a failed decode
            // leaves the last good one for CopyToBuffer.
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
    // Times count from the first frame's start: at 40 ms a frame, frame 4 is due after 120 ms.
    const double due = m_frameDuration * (m_currentFrame - 1);
    // The unsigned subtraction still gives the elapsed time when the 32-bit clock wraps between
    // start and now.
    return static_cast<double>(now - m_startTime) < due;
}

bool CMovieDecoder::DoFrame(uint32_t now)
{
    if (m_state == nullptr)
        return false;
    const int target = std::clamp(m_currentFrame, 1, m_frameCount);
    // Decoding only runs forward, so a frame at or before the decoder's position needs a restart.
    // With 10 pictures decoded, frame 12 takes two more, while frame 7 takes a rewind and seven;
    // asking for frame 10 again also rewinds.
    if (target <= m_decodedIndex && !Rewind())
        return false;
    while (m_decodedIndex < target) {
        if (!DecodeNextPicture())
            return false;
    }
    m_lastDecoded = target;
    if (!m_started) {
        m_started = true;
        // The start is set back as if the movie had played from frame 1. If frame 11 is decoded
        // first at 5000 with 40 ms a frame, the start becomes 4600 and frame 12 is due at 5040.
        m_startTime = now - static_cast<uint32_t>(m_frameDuration * (target - 1));
    }
    return true;
}

void CMovieDecoder::NextFrame()
{
    if (m_currentFrame < m_frameCount)
        ++m_currentFrame;
}

// The inner max keeps the clamp's range valid while no movie is open and the count is 0.
void CMovieDecoder::GoTo(int frame) { m_currentFrame = std::clamp(frame, 1, std::max(m_frameCount, 1)); }

void CMovieDecoder::CopyToBuffer(uint8_t* pixels, int pitch, int width, int height, MoviePixels layout)
{
    if (m_state == nullptr || !m_state->hasPicture || pixels == nullptr || width <= 0 || height <= 0)
        return;
    AVFrame* frame = m_state->frame;
    // The scaler is reused while sizes and formats stay the same and is rebuilt when one of them
    // changes.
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
        // The pitch is in bytes, so the row is found on the byte pointer before the cast to 16-bit
        // pixels.
        auto* row = reinterpret_cast<uint16_t*>(pixels + static_cast<ptrdiff_t>(y) * pitch);
        const uint32_t* source = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = source[x];
            const uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            // Red 255, green 128, blue 64 become 31, 32, 8 and 0xFC08 in 565, or 31, 16, 8 and
            // 0x7E08 in 555.
            row[x] = static_cast<uint16_t>(is565 ? (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)
                                                 : (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        }
    }
}

} // namespace platform

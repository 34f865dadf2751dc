/*
 * Turns raw pictures and samples into a movie file through FFmpeg. A picture is copied into one
 * reused frame and sent to the encoder, and Drain writes the packets that come out; samples need
 * no encoder and go to the muxer directly. Both paths share one packet and the muxer in m_state,
 * each with its own running timestamp. Open must succeed first and Finish come last, as it drops
 * the state, after which adding fails until the next Open.
 */
#include "writers/MovieWriter.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// Owns what Open has made so far. The pointers start as null, which the FFmpeg free calls accept,
// so Open can return at any step and leave the clean-up to the destructor. The two streams belong
// to format and are freed with it.
struct CMovieWriter::SState {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVStream* soundStream = nullptr;
    int soundRate = 0;
    // Counts stereo frames, not single samples: the next sound packet's time in units of
    // 1/soundRate.
    int64_t nextSoundPts = 0;
    int64_t nextPts = 0;
    bool headerWritten = false;

    ~SState()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format != nullptr) {
            if (format->pb != nullptr)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

CMovieWriter::CMovieWriter() = default;
CMovieWriter::~CMovieWriter() = default;

bool CMovieWriter::Open(const std::string& path, int width, int height, int framesPerSecond, int soundRate)
{
    m_state = std::make_unique<SState>();
    SState& s = *m_state;
    if (width <= 0 || height <= 0 || framesPerSecond <= 0) {
        m_error = "bad movie size or rate";
        return false;
    }
    if (avformat_alloc_output_context2(&s.format, nullptr, "avi", path.c_str()) < 0 || s.format == nullptr) {
        m_error = "no AVI writer";
        return false;
    }
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (encoder == nullptr) {
        m_error = "no FFV1 encoder";
        return false;
    }
    s.stream = avformat_new_stream(s.format, nullptr);
    s.codec = avcodec_alloc_context3(encoder);
    if (s.stream == nullptr || s.codec == nullptr) {
        m_error = "out of memory";
        return false;
    }
    s.codec->width = width;
    s.codec->height = height;
    s.codec->time_base = AVRational{1, framesPerSecond};
    s.codec->framerate = AVRational{framesPerSecond, 1};
    s.codec->pix_fmt = AV_PIX_FMT_0RGB32;
    // Groups of one picture: each frame is a key frame and decodes without its neighbours.
    s.codec->gop_size = 1;
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The parameters are copied after opening, because opening fills in the encoder's extra data.
    if (avcodec_open2(s.codec, encoder, nullptr) < 0 ||
        avcodec_parameters_from_context(s.stream->codecpar, s.codec) < 0) {
        m_error = "cannot start the encoder";
        return false;
    }
    // Only a request: avformat_write_header may pick another time base, hence the rescaling before
    // packets are written.
    s.stream->time_base = s.codec->time_base;
    if (soundRate > 0) {
        // Plain 16-bit stereo PCM: its packets are the samples themselves.
        s.soundStream = avformat_new_stream(s.format, nullptr);
        if (s.soundStream == nullptr) {
            m_error = "out of memory";
            return false;
        }
        AVCodecParameters* p = s.soundStream->codecpar;
        p->codec_type = AVMEDIA_TYPE_AUDIO;
        p->codec_id = AV_CODEC_ID_PCM_S16LE;
        p->sample_rate = soundRate;
        av_channel_layout_default(&p->ch_layout, 2);
        p->bits_per_coded_sample = 16;
        // Two channels of 2 bytes make 4 bytes a frame, so 32 bits: at 44100 Hz that is 1411200
        // bits a second.
        p->block_align = 4;
        p->bit_rate = static_cast<int64_t>(soundRate) * 32;
        s.soundStream->time_base = AVRational{1, soundRate};
        s.soundRate = soundRate;
    }
    if (avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        m_error = "cannot create " + path;
        return false;
    }
    if (avformat_write_header(s.format, nullptr) < 0) {
        m_error = "cannot write the header of " + path;
        return false;
    }
    s.headerWritten = true;
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (s.frame == nullptr || s.packet == nullptr) {
        m_error = "out of memory";
        return false;
    }
    s.frame->format = s.codec->pix_fmt;
    s.frame->width = width;
    s.frame->height = height;
    if (av_frame_get_buffer(s.frame, 0) < 0) {
        m_error = "out of memory";
        return false;
    }
    return true;
}

// Writes packets until the encoder wants more input (EAGAIN) or has been flushed (EOF); both are
// normal ends. Writing hands the packet's data to the muxer and leaves s.packet blank for the next
// round.
bool CMovieWriter::Drain()
{
    SState& s = *m_state;
    for (;;) {
        const int result = avcodec_receive_packet(s.codec, s.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0) {
            m_error = "encoding failed";
            return false;
        }
        av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
        s.packet->stream_index = s.stream->index;
        if (av_interleaved_write_frame(s.format, s.packet) < 0) {
            m_error = "writing failed";
            return false;
        }
    }
}

bool CMovieWriter::AddFrame(const uint32_t* pixels)
{
    if (m_state == nullptr || m_state->frame == nullptr)
        return false;
    SState& s = *m_state;
    // The encoder may still hold the last picture's buffer; this gives the frame a buffer of its
    // own before it is overwritten.
    if (av_frame_make_writable(s.frame) < 0)
        return false;
    // Row by row, since linesize may be padded beyond width * 4 bytes while the source rows are
    // packed.
    for (int y = 0; y < s.codec->height; ++y)
        std::memcpy(s.frame->data[0] + static_cast<ptrdiff_t>(y) * s.frame->linesize[0],
                    pixels + static_cast<size_t>(y) * static_cast<size_t>(s.codec->width),
                    static_cast<size_t>(s.codec->width) * 4);
    s.frame->pts = s.nextPts++;
    if (avcodec_send_frame(s.codec, s.frame) < 0) {
        m_error = "encoding failed";
        return false;
    }
    return Drain();
}

bool CMovieWriter::AddSound(const int16_t* frames, size_t count)
{
    if (m_state == nullptr || m_state->soundStream == nullptr || m_state->packet == nullptr)
        return false;
    SState& s = *m_state;
    // Packets of at most a tenth of a second.
    const size_t most = static_cast<size_t>(std::max(1, s.soundRate / 10));
    // At 44100 Hz, 10000 frames go out as 4410, 4410 and 1180. Below 10 Hz the division gives 0,
    // and without the floor of 1 the loop would never advance.
    for (size_t at = 0; at < count;) {
        const size_t n = std::min(most, count - at);
        if (av_new_packet(s.packet, static_cast<int>(n * 4)) < 0) {
            m_error = "out of memory";
            return false;
        }
        for (size_t i = 0; i < n * 2; ++i) {
            const auto v = static_cast<uint16_t>(frames[at * 2 + i]);
            s.packet->data[i * 2] = static_cast<uint8_t>(v);
            s.packet->data[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
        }
        s.packet->pts = s.packet->dts = s.nextSoundPts;
        s.packet->duration = static_cast<int64_t>(n);
        s.packet->stream_index = s.soundStream->index;
        s.nextSoundPts += static_cast<int64_t>(n);
        av_packet_rescale_ts(s.packet, AVRational{1, s.soundRate}, s.soundStream->time_base);
        if (av_interleaved_write_frame(s.format, s.packet) < 0) {
            m_error = "writing failed";
            return false;
        }
        at += n;
    }
    return true;
}

bool CMovieWriter::Finish()
{
    if (m_state == nullptr || !m_state->headerWritten)
        return false;
    SState& s = *m_state;
    // A null frame tells the encoder to give up what it still holds.
    bool ok = avcodec_send_frame(s.codec, nullptr) >= 0 && Drain();
    // The trailer call stands before ok so that it runs even when the flush failed.
    ok = av_write_trailer(s.format) >= 0 && ok;
    m_state.reset();
    return ok;
}

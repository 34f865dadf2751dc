/*
 * Turns 16-bit samples into a complete wave file held in memory. PCM is built directly by the
 * platform helper, while ADPCM goes through libsndfile, whose virtual I/O callbacks work on the
 * caller's byte vector and share one cursor. The encoder must be closed before its bytes are
 * complete, and only then is the frame count in its "fact" chunk patched in place.
 */
#include "writers/WavWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "platform/audio/WaveFile.h"

namespace {

// libsndfile writes the encoded file into this buffer.
struct SWaveBuffer {
    std::vector<uint8_t>* bytes;
    sf_count_t position;
};

sf_count_t BufferLength(void* user) { return static_cast<sf_count_t>(static_cast<SWaveBuffer*>(user)->bytes->size()); }

sf_count_t BufferSeek(sf_count_t offset, int whence, void* user)
{
    auto* buffer = static_cast<SWaveBuffer*>(user);
    const sf_count_t base = whence == SEEK_CUR ? buffer->position
                            : whence == SEEK_END ? static_cast<sf_count_t>(buffer->bytes->size())
                                                 : 0;
    // A target before the start fails and leaves the cursor alone. One past the end is accepted:
    // the next write fills the gap with zeros.
    if (base + offset < 0)
        return -1;
    buffer->position = base + offset;
    return buffer->position;
}

sf_count_t BufferRead(void* out, sf_count_t count, void* user)
{
    auto* buffer = static_cast<SWaveBuffer*>(user);
    const sf_count_t size = static_cast<sf_count_t>(buffer->bytes->size());
    // Clamped at 0 because the cursor may stand past the end: 100 bytes with the cursor at 120
    // would otherwise give -20.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - buffer->position));
    if (n > 0)
        std::memcpy(out, buffer->bytes->data() + buffer->position, static_cast<size_t>(n));
    buffer->position += n;
    return n;
}

sf_count_t BufferWrite(const void* data, sf_count_t count, void* user)
{
    auto* buffer = static_cast<SWaveBuffer*>(user);
    const size_t end = static_cast<size_t>(buffer->position + count);
    // Grows only when the write passes the end, so going back to rewrite a header keeps the data
    // behind it.
    if (buffer->bytes->size() < end)
        buffer->bytes->resize(end);
    std::memcpy(buffer->bytes->data() + buffer->position, data, static_cast<size_t>(count));
    buffer->position += count;
    return count;
}

sf_count_t BufferTell(void* user) { return static_cast<SWaveBuffer*>(user)->position; }

} // namespace

bool BuildWave(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate, EWaveEncoding encoding,
               std::vector<uint8_t>& image, std::string& error)
{
    image.clear();
    // An empty sample vector passes and gives zero frames; three samples in two channels do not.
    if (channels < 1 || channels > 2 || samples.size() % channels != 0 || rate < 1000) {
        error = "a wave needs 1 or 2 channels, whole frames and a rate of at least 1000";
        return false;
    }
    const size_t frames = samples.size() / channels;
    if (encoding == EWaveEncoding::Pcm16) {
        image = platform::MakeWaveImage(samples.data(), frames, channels, rate);
        return true;
    }
    SWaveBuffer buffer{&image, 0};
    SF_VIRTUAL_IO io{BufferLength, BufferSeek, BufferRead, BufferWrite, BufferTell};
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &buffer);
    if (file == nullptr) {
        error = sf_strerror(nullptr);
        return false;
    }
    const sf_count_t written = sf_writef_short(file, samples.data(), static_cast<sf_count_t>(frames));
    // Closing flushes the last block and completes the header, so the image may be examined only
    // after this.
    sf_close(file);
    if (written != static_cast<sf_count_t>(frames)) {
        error = "the encoder took only part of the samples";
        image.clear();
        return false;
    }
    // The encoder counts the frames of its last block filled up; the "fact" chunk must count the
    // sound's own, or a looped sound plays the fill as a gap of silence.
    for (size_t at = 12; at + 8 <= image.size();) {
        // Chunks start at byte 12, behind "RIFF", the size and "WAVE"; each has a four-byte tag,
        // then a little-endian length.
        const uint32_t length = uint32_t(image[at + 4]) | uint32_t(image[at + 5]) << 8 | uint32_t(image[at + 6]) << 16 |
                                uint32_t(image[at + 7]) << 24;
        if (std::memcmp(image.data() + at, "fact", 4) == 0 && length >= 4 && at + 12 <= image.size()) {
            for (int i = 0; i < 4; ++i)
                image[at + 8 + i] = static_cast<uint8_t>(frames >> (8 * i));
            break;
        }
        // Chunk bodies are padded to an even size: a length of 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size_t(length) + (length & 1);
    }
    return true;
}

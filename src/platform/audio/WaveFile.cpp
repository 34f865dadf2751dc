/*
 * Turns sound files held in memory into 16-bit PCM and back into wave images. ReadWaveInfo walks
 * the RIFF chunks by hand. DecodeWave calls it first to refuse unwanted formats, then lets
 * libsndfile read the same bytes through the SMemoryFile callbacks. DecodeMp3ToWave takes the
 * other way in: libmpg123 decodes the data, ResampleStereo brings it to 44100 Hz where needed, and
 * MakeWaveImage puts a header before the result. Both decoders stop at kMaxDecodedSamples, and
 * failures come back as false with a reason in the error string.
 */
#include "platform/audio/WaveFile.h"

#include <mpg123.h>
#include <sndfile.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// The bytes are little-endian: 44 AC 00 00 gives 0xAC44, which is 44100. The top byte is widened
// to unsigned before its shift, since 0x80 or more moved up 24 bits does not fit a signed int.
uint32_t ReadU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Always returns false, so that a check can store its reason and leave in one statement. A null
// error is accepted because ReadWaveInfo's callers may leave it out.
bool Refuse(std::string* error, const char* why)
{
    if (error != nullptr)
        *error = why;
    return false;
}

// libsndfile reads the image through these, so nothing touches the disk.
struct SMemoryFile {
    // Borrowed from the caller, not copied: the image must stay in place until the sound is
    // closed.
    const uint8_t* data;
    sf_count_t size;
    sf_count_t position;
};

sf_count_t MemoryLength(void* user) { return static_cast<SMemoryFile*>(user)->size; }

// Position may stand anywhere from 0 to size, the end included. A target outside that gives -1 and
// leaves the position as it was, which keeps the subtraction in MemoryRead from going negative.
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user)
{
    auto* file = static_cast<SMemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size : 0;
    const sf_count_t target = base + offset;
    if (target < 0 || target > file->size)
        return -1;
    file->position = target;
    return target;
}

sf_count_t MemoryRead(void* buffer, sf_count_t count, void* user)
{
    auto* file = static_cast<SMemoryFile*>(user);
    const sf_count_t left = file->size - file->position;
    // A read across the end is cut to what is left: with 100 bytes remaining, a request for 4096
    // returns 100 and the next one 0.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, left));
    if (n > 0)
        std::memcpy(buffer, file->data + file->position, static_cast<size_t>(n));
    file->position += n;
    return n;
}

// Present only to fill its place in SF_VIRTUAL_IO; the sound is opened with SFM_READ.
sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemoryTell(void* user) { return static_cast<SMemoryFile*>(user)->position; }

// The longest sound a wave or MP3 may decode to: ten minutes of 44.1 kHz stereo.
constexpr size_t kMaxDecodedSamples = size_t(44100) * 2 * 600;

} // namespace

// Clears info before anything is checked, so a refused image may leave it empty or partly filled;
// use it only after true.
bool ReadWaveInfo(const uint8_t* image, size_t size, SWaveInfo& info, std::string* error)
{
    info = SWaveInfo();
    if (image == nullptr || size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0)
        return Refuse(error, "not a RIFF wave");
    bool haveFormat = false, haveData = false;
    size_t at = 12;
    // Ends as soon as both needed chunks are seen, in either order. A "fact" chunk therefore
    // counts only if it comes before the later of the two.
    while (at + 8 <= size && !(haveFormat && haveData)) {
        const uint8_t* chunk = image + at;
        const uint32_t length = ReadU32(chunk + 4);
        const size_t body = at + 8;
        // Compared with the room left instead of adding length to body, because that sum could
        // wrap where size_t is 32 bits. The loop condition already guarantees that body is not
        // beyond size.
        if (length > size - body) {
            // A data chunk cut short still plays what it holds; any other chunk must be whole.
            if (std::memcmp(chunk, "data", 4) != 0)
                return Refuse(error, "a chunk runs past the end of the file");
        }
        // For a data chunk that claims 1000 bytes in an image with 500 left after its header, this
        // is 500, and dataLength reports that.
        const uint32_t available = static_cast<uint32_t>(std::min<size_t>(length, size - body));
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below reach up to byte 16 of the chunk, the bit depth being the last
            // two.
            if (length < 16)
                return Refuse(error, "the format chunk is too short");
            info.formatTag = ReadU16(image + body);
            info.channels = ReadU16(image + body + 2);
            info.rate = ReadU32(image + body + 4);
            info.bits = ReadU16(image + body + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "fact", 4) == 0 && length >= 4) {
            info.sampleCount = ReadU32(image + body);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            info.dataLength = available;
            haveData = true;
        }
        // Chunks start at even offsets, so an odd length is followed by a pad byte: a body at 20
        // with length 5 leads to 26.
        at = body + length + (length & 1);
        if (at < body) // wrapped
            break;
    }
    if (!haveFormat)
        return Refuse(error, "no format chunk");
    if (!haveData)
        return Refuse(error, "no data chunk");
    // Without a frame count it is worked out from the data: 4000 bytes of 16-bit stereo give 4000
    // * 8 / 32 = 1000 frames. The product is taken in 64 bits, as 512 MiB times 8 no longer fits
    // 32. For 4-bit ADPCM the block headers are counted as samples too, so a 1024-byte mono block
    // gives 2048 instead of 2041; being too high, it trims nothing in DecodeWave.
    if (info.sampleCount == 0 && info.bits * info.channels != 0)
        info.sampleCount = static_cast<uint32_t>(uint64_t(info.dataLength) * 8 / (info.bits * info.channels));
    return true;
}

bool DecodeWave(const uint8_t* image, size_t size, SPcmSound& out, std::string& error)
{
    out = SPcmSound();
    SWaveInfo info;
    if (!ReadWaveInfo(image, size, info, &error))
        return false;
    if (info.formatTag != kWaveFormatPcm && info.formatTag != kWaveFormatImaAdpcm)
        return Refuse(&error, "unsupported wave format");
    // libsndfile keeps the pointer to this local, so the sound has to be closed before the
    // function returns.
    SMemoryFile file{image, static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    SF_INFO sfInfo{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &sfInfo, &file);
    if (sound == nullptr) {
        // No handle exists after a failed open; with null, libsndfile gives the reason for that
        // failure.
        error = sf_strerror(nullptr);
        return false;
    }
    bool ok = true;
    if (sfInfo.channels < 1 || sfInfo.channels > 2 || sfInfo.samplerate < 1000 || sfInfo.samplerate > 192000) {
        error = "unsupported channel count or rate";
        ok = false;
    } else if (sfInfo.frames < 0 || static_cast<uint64_t>(sfInfo.frames) * sfInfo.channels > kMaxDecodedSamples) {
        // The limit is a number of samples, 52,920,000, not a time: 22050 Hz mono may run for
        // forty minutes.
        error = "the sound is too long";
        ok = false;
    } else {
        out.rate = static_cast<uint32_t>(sfInfo.samplerate);
        out.channels = static_cast<uint32_t>(sfInfo.channels);
        // Sized for the frames the header promises, as sf_readf_short writes straight into it;
        // shrunk below to those that really came.
        out.samples.resize(static_cast<size_t>(sfInfo.frames) * out.channels);
        sf_count_t read = sf_readf_short(sound, out.samples.data(), sfInfo.frames);
        // The last block of an ADPCM sound is filled up to the block's size; its "fact" chunk says
        // how many frames are the sound's. The fill would be a gap of silence in every loop.
        if (info.formatTag == kWaveFormatImaAdpcm && info.sampleCount > 0)
            read = std::min<sf_count_t>(read, info.sampleCount);
        // An ADPCM sound that decodes to 1515 frames with a "fact" count of 1400 keeps 1400. A
        // negative count becomes an empty sound.
        out.samples.resize(static_cast<size_t>(std::max<sf_count_t>(read, 0)) * out.channels);
        // The size in the file, not of the decoded samples: for ADPCM it is much smaller than
        // samples.size() * 2.
        out.dataLength = info.dataLength;
    }
    sf_close(sound);
    return ok;
}

std::vector<uint8_t> MakeWaveImage(const int16_t* samples, size_t frames, uint32_t channels, uint32_t rate)
{
    const uint32_t dataBytes = static_cast<uint32_t>(frames * channels * 2);
    // The header takes 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk, 8 for the data
    // chunk's own header. 1000 stereo frames make 4000 data bytes and an image of 4044.
    std::vector<uint8_t> image(44 + dataBytes);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            image[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](size_t at, uint32_t v) {
        image[at] = static_cast<uint8_t>(v);
        image[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    std::memcpy(&image[0], "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44.
    put32(4, 36 + dataBytes);
    std::memcpy(&image[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, kWaveFormatPcm);
    put16(22, channels);
    put32(24, rate);
    // Bytes per second, then bytes per frame: 176400 and 4 for 44100 Hz stereo.
    put32(28, rate * channels * 2);
    put16(32, channels * 2);
    put16(34, 16);
    std::memcpy(&image[36], "data", 4);
    put32(40, dataBytes);
    for (size_t i = 0; i < frames * channels; ++i)
        put16(44 + 2 * i, static_cast<uint16_t>(samples[i]));
    return image;
}

namespace {

// Interleaved 16-bit stereo from its rate to the decoded MP3 rate, through the movie layer's resampler.
bool ResampleStereo(std::vector<int16_t>& samples, long rate, std::string& error)
{
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(kDecodedMp3Rate), &stereo,
                            AV_SAMPLE_FMT_S16, static_cast<int>(rate), 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
        swr_free(&resampler);
        error = "the MP3's rate cannot be converted";
        return false;
    }
    const int64_t frames = static_cast<int64_t>(samples.size() / 2);
    // swr_get_out_samples gives an upper bound in frames, so the output need not grow during
    // conversion.
    const int64_t room = swr_get_out_samples(resampler, static_cast<int>(frames)) + 64;
    std::vector<int16_t> out(static_cast<size_t>(std::max<int64_t>(room, 0)) * 2);
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples.data())};
    uint8_t* to[1] = {reinterpret_cast<uint8_t*>(out.data())};
    int made = swr_convert(resampler, to, static_cast<int>(room), in, static_cast<int>(frames));
    int total = made;
    // What the filter still holds comes out at the end.
    while (made > 0 && total < room) {
        to[0] = reinterpret_cast<uint8_t*>(out.data() + static_cast<size_t>(total) * 2);
        // Null input tells the resampler to flush. Without this the last few frames of the sound
        // would be lost, since the filter holds them back while waiting for more input.
        made = swr_convert(resampler, to, static_cast<int>(room - total), nullptr, 0);
        if (made > 0)
            total += made;
    }
    swr_free(&resampler);
    if (made < 0 || total <= 0) {
        error = "the MP3's rate cannot be converted";
        return false;
    }
    out.resize(static_cast<size_t>(total) * 2);
    samples.swap(out);
    return true;
}

} // namespace

bool DecodeMp3ToWave(const uint8_t* data, size_t size, std::vector<uint8_t>& waveImage, std::string& error)
{
    static std::once_flag initialised;
    // Run once per process, even when several threads decode their first MP3 together.
    std::call_once(initialised, [] { mpg123_init(); });
    int result = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &result);
    if (decoder == nullptr) {
        error = "the MP3 decoder could not start";
        return false;
    }
    // 16-bit stereo at the file's own rate; the samples are brought to 44100 Hz below.
    mpg123_param(decoder, MPG123_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET, 0);
    // Empties the list of allowed output formats; the loop then adds back each rate libmpg123
    // knows, in 16-bit stereo only. The buffer can therefore be read as int16_t pairs below.
    mpg123_format_none(decoder);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(decoder, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
    std::vector<int16_t> samples;
    long rate = 0;
    // The whole file is fed at once, so the loop below only takes decoded data out.
    bool ok = mpg123_open_feed(decoder) == MPG123_OK && mpg123_feed(decoder, data, size) == MPG123_OK;
    unsigned char buffer[16384];
    while (ok) {
        size_t done = 0;
        result = mpg123_read(decoder, buffer, sizeof buffer, &done);
        // Reported before the first samples; this is where the rate for the later resampling is
        // learned.
        if (result == MPG123_NEW_FORMAT) {
            int channels = 0, encoding = 0;
            mpg123_getformat(decoder, &rate, &channels, &encoding);
            continue;
        }
        if (done > 0) {
            const size_t count = done / 2;
            if (samples.size() + count > kMaxDecodedSamples) {
                error = "the MP3 is too long";
                ok = false;
                break;
            }
            const size_t old = samples.size();
            samples.resize(old + count);
            std::memcpy(samples.data() + old, buffer, count * 2);
        }
        // Nothing more will be fed, so a request for more input means the end just as DONE does.
        // The test follows the copy above because the last samples can arrive together with this
        // result.
        if (result == MPG123_NEED_MORE || result == MPG123_DONE)
            break;
        if (result != MPG123_OK) {
            error = mpg123_plain_strerror(result);
            ok = false;
        }
    }
    mpg123_delete(decoder);
    // A failed open or feed leaves the loop unentered and sets no text of its own.
    if (!ok && error.empty())
        error = "the MP3 decoder refused the data";
    // Two samples are one stereo frame, the least that counts as audio.
    if (ok && (samples.size() < 2 || rate <= 0)) {
        error = "no MP3 audio found";
        ok = false;
    }
    if (!ok)
        return false;
    if (rate != kDecodedMp3Rate && !ResampleStereo(samples, rate, error))
        return false;
    // waveImage is written only here, so a failure leaves the caller's vector untouched.
    waveImage = MakeWaveImage(samples.data(), samples.size() / 2, 2, static_cast<uint32_t>(kDecodedMp3Rate));
    return true;
}

} // namespace platform

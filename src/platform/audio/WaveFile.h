// Wave images in memory: their header facts, their samples decoded to 16-bit PCM (libsndfile, which
// also reads IMA ADPCM), and MP3 files decoded into a wave image (libmpg123).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What a wave image's "fmt " and "data" chunks say.
struct SWaveInfo {
    uint32_t formatTag = 0; // 1 PCM, 17 IMA ADPCM
    uint32_t dataLength = 0; // bytes of the data chunk
    uint32_t rate = 0;
    uint32_t bits = 0;
    uint32_t channels = 0;
    uint32_t sampleCount = 0; // frames, as the "fact" chunk gives them (compressed formats)
};

constexpr uint32_t kWaveFormatPcm = 1;
constexpr uint32_t kWaveFormatImaAdpcm = 17;

// Reads the chunk headers; false with the reason when the image is no wave or its chunks run past
// its end.
bool ReadWaveInfo(const uint8_t* image, size_t size, SWaveInfo& info, std::string* error = nullptr);

// Samples of one sound, interleaved 16-bit.
struct SPcmSound {
    uint32_t rate = 0;
    uint32_t channels = 0; // 1 or 2
    std::vector<int16_t> samples; // frames x channels
    uint32_t dataLength = 0; // bytes of the file's sample data, for positions in bytes
    size_t Frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// Decodes a wave image (PCM 8/16 bit or IMA ADPCM, mono or stereo); false with the reason.
bool DecodeWave(const uint8_t* image, size_t size, SPcmSound& out, std::string& error);

constexpr long kDecodedMp3Rate = 44100;

// Decodes an MP3 file to 16-bit stereo at 44100 Hz (resampled from its own rate) and gives it as a PCM wave image; false with the
// reason when the bytes hold no decodable audio.
bool DecodeMp3ToWave(const uint8_t* data, size_t size, std::vector<uint8_t>& waveImage, std::string& error);

// A PCM wave image of the samples (the header the decoders above read back).
std::vector<uint8_t> MakeWaveImage(const int16_t* samples, size_t frames, uint32_t channels, uint32_t rate);

} // namespace platform

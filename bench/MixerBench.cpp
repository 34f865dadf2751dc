// The sound mixer under a full battle's load: fifteen effect channels playing at once (mono and
// stereo waves, plain and IMA ADPCM, at 22,050 and 44,100 Hz, panned, some sent into the room's
// echo) and one music stream decoded from the sample installation's MP3 and fed into its buffered
// sample as the music feeder does. Each iteration mixes one second of output in the blocks an
// audio callback asks for; "core_share_%" is the processor time that second costs, as a share of
// one core (the goal: under 2%).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <time.h>

#include "platform/audio/AudioMixer.h"
#include "platform/audio/Mp3Stream.h"
#include "writers/WavWriter.h"

namespace {

constexpr uint32_t kOutputRate = 44100;
constexpr size_t kBlockFrames = 1024;
constexpr int kEffectChannels = 15;

// A second of a sound that is not silence: a falling tone under filtered noise, as a hit or a
// footstep is, so that no stage of the mix can skip it.
std::vector<uint8_t> EffectWave(int index)
{
    const uint32_t channels = index % 3 == 0 ? 2 : 1;
    const uint32_t rate = index % 2 == 0 ? 22050 : 44100;
    const EWaveEncoding encoding = index % 4 == 1 ? EWaveEncoding::ImaAdpcm : EWaveEncoding::Pcm16;
    std::mt19937 noise(static_cast<uint32_t>(index) + 1);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    std::vector<int16_t> samples;
    float low = 0.0f;
    for (uint32_t i = 0; i < rate; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        low += 0.05f * (spread(noise) - low);
        const float tone = std::sin(6.2831853f * (220.0f + 40.0f * static_cast<float>(index)) * t * (1.0f - 0.3f * t));
        const float value = 9000.0f * tone * std::exp(-2.0f * t) + 6000.0f * low;
        for (uint32_t c = 0; c < channels; ++c)
            samples.push_back(static_cast<int16_t>(value));
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!BuildWave(samples, channels, rate, encoding, image, error))
        image.clear();
    return image;
}

struct SMusicFile {
    std::vector<uint8_t> bytes;
    size_t position = 0;

    static int32_t Read(void* user, void* buffer, int32_t count, int32_t offset)
    {
        auto* file = static_cast<SMusicFile*>(user);
        if (offset >= 0)
            file->position = static_cast<size_t>(offset);
        if (file->position >= file->bytes.size() || count <= 0)
            return 0;
        const size_t n = std::min(file->bytes.size() - file->position, static_cast<size_t>(count));
        std::memcpy(buffer, file->bytes.data() + file->position, n);
        file->position += n;
        return static_cast<int32_t>(n);
    }
};

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_MixFifteenChannelsAndMusic(benchmark::State& state)
{
    std::string error;
    auto driver = platform::CAudioDriver::Open({kOutputRate}, -1, error);
    if (driver == nullptr) {
        state.SkipWithError(("no sound output: " + error).c_str());
        return;
    }
    for (int i = 0; i < kEffectChannels; ++i) {
        const std::vector<uint8_t> wave = EffectWave(i);
        platform::CAudioSample* sample = driver->AllocateSample();
        if (wave.empty() || !sample->SetFile(wave.data(), wave.size())) {
            state.SkipWithError("an effect wave does not decode");
            return;
        }
        sample->SetLoopCount(0);
        sample->SetVolume(60 + i * 4);
        sample->SetPan(i * 127 / (kEffectChannels - 1));
        if (i % 5 == 0)
            sample->SetReverb(0.3f, 0.08f, 1.2f);
        sample->Start();
    }

    SMusicFile music;
    std::ifstream in(BRANTOVELLE_GAME_DIR "/stream/calm_meadow.mp3", std::ios::binary);
    music.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto decoder = platform::CMp3StreamDecoder::Open(&music, SMusicFile::Read, static_cast<uint32_t>(music.bytes.size()), error);
    if (decoder == nullptr) {
        state.SkipWithError(("the sample music does not decode: " + error).c_str());
        return;
    }
    platform::CAudioBufferedSample* stream = driver->AllocateBufferedSample();
    stream->SetFormat(decoder->GetRate(), decoder->GetChannels(), decoder->GetBits());
    stream->SetVolume(100);
    const uint32_t bufferBytes =
        std::max<uint32_t>(driver->MinimumBufferSize(decoder->GetRate(), decoder->GetChannels(), 16), 16384) & ~3u;
    std::vector<uint8_t> pcm(bufferBytes);
    // The feeder's part: every buffer the stream has played is filled again from the decoder, which
    // starts the track again at its end.
    auto feed = [&] {
        for (int b = stream->BufferReady(); b == 0 || b == 1; b = stream->BufferReady()) {
            int32_t got = decoder->Process(pcm.data(), static_cast<int32_t>(pcm.size()));
            if (got <= 0) {
                decoder->Seek(0);
                got = decoder->Process(pcm.data(), static_cast<int32_t>(pcm.size()));
            }
            if (got <= 0)
                return;
            stream->LoadBuffer(b, pcm.data(), static_cast<size_t>(got));
        }
    };

    std::vector<int16_t> out(kBlockFrames * 2);
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = ProcessSeconds();
        for (size_t done = 0; done < kOutputRate; done += kBlockFrames) {
            feed();
            driver->Mix(out.data(), kBlockFrames);
        }
        cpu += ProcessSeconds() - start;
        benchmark::DoNotOptimize(out.data());
    }
    const double seconds = static_cast<double>(kBlockFrames) * std::ceil(double(kOutputRate) / kBlockFrames) / kOutputRate;
    state.counters["core_share_%"] = 100.0 * cpu / (seconds * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MixFifteenChannelsAndMusic)->Unit(benchmark::kMillisecond);

// The resampler alone: fifteen channels of 22,050 Hz sounds (mono and stereo), each output frame
// filtered from sixteen frames of each. "core_share_%" as above; it stays well under the 2% of the
// whole mix.
void BM_MixFifteenResampledChannels(benchmark::State& state)
{
    std::string error;
    auto driver = platform::CAudioDriver::Open({kOutputRate}, -1, error);
    if (driver == nullptr) {
        state.SkipWithError(("no sound output: " + error).c_str());
        return;
    }
    std::vector<std::vector<uint8_t>> waves;
    for (int i = 0; i < kEffectChannels; ++i) {
        const uint32_t channels = i % 3 == 0 ? 2 : 1;
        std::vector<int16_t> samples;
        for (uint32_t n = 0; n < 22050; ++n) {
            const float value = 9000.0f * std::sin(6.2831853f * (220.0f + 40.0f * static_cast<float>(i)) * static_cast<float>(n) / 22050.0f);
            for (uint32_t c = 0; c < channels; ++c)
                samples.push_back(static_cast<int16_t>(value));
        }
        waves.push_back(platform::MakeWaveImage(samples.data(), 22050, channels, 22050));
        platform::CAudioSample* sample = driver->AllocateSample();
        if (!sample->SetFile(waves.back().data(), waves.back().size())) {
            state.SkipWithError("a wave does not decode");
            return;
        }
        sample->SetLoopCount(0);
        sample->Start();
    }
    std::vector<int16_t> out(kBlockFrames * 2);
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = ProcessSeconds();
        for (size_t done = 0; done < kOutputRate; done += kBlockFrames)
            driver->Mix(out.data(), kBlockFrames);
        cpu += ProcessSeconds() - start;
        benchmark::DoNotOptimize(out.data());
    }
    const double seconds = static_cast<double>(kBlockFrames) * std::ceil(double(kOutputRate) / kBlockFrames) / kOutputRate;
    state.counters["core_share_%"] = 100.0 * cpu / (seconds * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MixFifteenResampledChannels)->Unit(benchmark::kMillisecond);

} // namespace

// The sound output: a driver that mixes its samples into one 16-bit stereo stream, and the samples
// that play on it. It offers what the game asks of a sound library: samples with a wave image,
// volume 0..127, pan 0..127 (64 centre), loop counts (0 endless), pause and resume, positions in
// bytes of the sample data and an end-of-sample callback.
//
// The stream goes to an output: the SDL backend installs one that plays it on the sound card (its
// callback thread pulls the mix); without one, the driver opens a capture output on which nothing
// pulls until someone renders, so headless runs and tests mix into memory at their own pace:
//
//   std::string error;
//   auto driver = platform::CAudioDriver::Open({44100}, -1, error);
//   platform::CAudioSample* sample = driver->AllocateSample();
//   sample->SetFile(image, size);  sample->SetVolume(127);  sample->Start();
//   std::vector<int16_t> mix = driver->Render(4410);      // 100 ms, interleaved left/right
//
// Every call takes the driver's lock, which the output's thread takes for each mix. The end-of-sample
// callback runs inside a mix, on the output's thread, with the lock held: it must only note the end.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/WaveFile.h"

namespace platform {

class CAudioDriver;

class CAudioSample {
public:
    using EndCallback = void (*)(CAudioSample* sample);

    // Back to the state of a new sample: no sound, volume 127, centre, one pass, stopped.
    void Init();
    void SetUserData(int slot, void* value);
    void* GetUserData(int slot) const;
    void RegisterEndCallback(EndCallback callback);
    // Attaches a wave image (decoded here; the image need not outlive the call). False when it
    // does not decode; the sample then has no sound.
    bool SetFile(const uint8_t* image, size_t size);
    bool SetNamedFile(const std::string& name, const uint8_t* image, size_t size);
    // 0 plays endlessly, n plays n times.
    void SetLoopCount(int count);
    void SetVolume(int volume);
    void SetPan(int pan);
    // Sends the share `level` (0..1) of the sample into the output's room: an echo that comes back
    // after reflectTime seconds (at most 2) and falls by 60 dB over decayTime seconds. Level 0: dry.
    void SetReverb(float level, float reflectTime, float decayTime);
    // Plays from the current position: the start after attaching or ending, else where SetPosition put it.
    void Start();
    // Stops for good; no end callback.
    void End();
    // Pause and resume where it stood.
    void Stop();
    void Resume();
    // Bytes of the file's sample data before the current frame.
    uint32_t GetPosition() const;
    void SetPosition(uint32_t bytes);

    int GetVolume() const;
    int GetPan() const;
    int GetLoopCount() const;
    bool IsPlaying() const;
    const std::string& GetName() const { return m_name; }
    float GetReverbLevel() const { return m_reverbLevel; }

private:
    friend class CAudioDriver;
    explicit CAudioSample(CAudioDriver& driver) : m_driver(driver) {}
    // Adds this sample to the mix; true when it reached its end in this call.
    bool MixInto(int32_t* mix, int32_t* send, size_t frames, uint32_t outputRate);

    CAudioDriver& m_driver;
    std::string m_name;
    std::shared_ptr<const SPcmSound> m_sound;
    void* m_userData[2] = {nullptr, nullptr};
    EndCallback m_endCallback = nullptr;
    int m_volume = 127;
    int m_pan = 64;
    int m_loopCount = 1;
    int m_passesLeft = 1;
    bool m_playing = false;
    uint64_t m_position = 0; // frames, 32.32 fixed point
    // The sound has run into its start again: the frames before the start are its end.
    bool m_wrapped = false;
    // The resampling filter's taps for the rate step they were made for.
    std::vector<int16_t> m_taps;
    uint64_t m_tapsStep = 0;
    float m_reverbLevel = 0, m_reflectTime = 0, m_decayTime = 0;
};

// A sample that its owner feeds with PCM in two buffers taken in turn (streamed music): it plays
// buffer 0, then 1, then 0 again, each once loaded; a buffer it has played is free for new data.
// While neither holds data it is silent.
class CAudioBufferedSample {
public:
    // 16-bit signed or 8-bit unsigned samples, 1 or 2 channels, for the buffers loaded from now on.
    void SetFormat(uint32_t rate, uint32_t channels, uint32_t bits);
    void SetVolume(int volume);
    void SetPan(int pan);
    // Pause and resume where it stood.
    void Stop();
    void Resume();
    // The buffer (0 or 1) that wants data next, or -1 while both hold data not yet played.
    int BufferReady() const;
    // Copies the bytes (whole frames) into the buffer, which then waits for its turn.
    void LoadBuffer(int index, const uint8_t* data, size_t bytes);
    int GetVolume() const;
    int GetPan() const;
    uint32_t GetRate() const;

private:
    friend class CAudioDriver;
    explicit CAudioBufferedSample(CAudioDriver& driver) : m_driver(driver) {}
    void MixInto(int32_t* mix, size_t frames, uint32_t outputRate);

    CAudioDriver& m_driver;
    uint32_t m_rate = 44100;
    uint32_t m_channels = 2;
    uint32_t m_bits = 16;
    std::vector<int16_t> m_buffers[2];
    uint32_t m_bufferChannels[2] = {2, 2};
    bool m_loaded[2] = {false, false};
    int m_current = 0; // the buffer that plays now or next
    uint64_t m_position = 0; // frames into the current buffer, 32.32 fixed point
    int m_volume = 127;
    int m_pan = 64;
    bool m_paused = false;
};

// Where the mixed stream goes.
class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;
};

class CAudioDriver {
public:
    struct SFormat {
        uint32_t rate = 44100;
    };
    // Makes the output for a driver that is opening (device -1: the default one); null with the
    // reason when there is no output to open.
    using OutputOpener = std::function<std::unique_ptr<IAudioOutput>(CAudioDriver& driver, int device, std::string& error)>;

    ~CAudioDriver();
    // The driver with its output, or null with the reason.
    static std::unique_ptr<CAudioDriver> Open(const SFormat& format, int device, std::string& error);
    // The backend's output; an empty opener brings the capture output back.
    static void SetOutputOpener(OutputOpener opener);

    CAudioSample* AllocateSample();
    void ReleaseSample(CAudioSample* sample);
    CAudioBufferedSample* AllocateBufferedSample();
    void ReleaseBufferedSample(CAudioBufferedSample* sample);
    // The least buffer a buffered sample of this format needs to play without gaps, in bytes.
    uint32_t MinimumBufferSize(uint32_t rate, uint32_t channels, uint32_t bits) const;
    // True when a device pulls the mix at its own pace; false for the capture output, where only
    // Render moves the stream on.
    bool IsPulledByOutput() const { return m_pulled; }

    // Mixes the next frames of every playing sample (interleaved left/right). Outputs call it.
    void Mix(int16_t* out, size_t frames);
    // The next frames, mixed into memory (capture output, tests).
    std::vector<int16_t> Render(size_t frames);

    const SFormat& GetFormat() const { return m_format; }
    std::recursive_mutex& GetLock() const { return m_lock; }

private:
    CAudioDriver() = default;
    void SetRoom(float reflectTime, float decayTime);

    SFormat m_format;
    mutable std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<CAudioSample>> m_samples;
    std::vector<std::unique_ptr<CAudioBufferedSample>> m_bufferedSamples;
    bool m_pulled = false;
    std::vector<int32_t> m_mix;
    std::vector<int32_t> m_send; // what the samples send into the room in this mix
    // The room: one echo line, its length and feedback set by the samples that send into it.
    std::vector<int32_t> m_echo;
    size_t m_echoAt = 0;
    size_t m_echoLength = 0;
    int32_t m_echoFeedback = 0; // 1 << 16 is unity
    std::unique_ptr<IAudioOutput> m_output;
};

} // namespace platform

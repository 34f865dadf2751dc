// The streamed music of the sound manager: MP3 tracks decoded into three buffers that a feeder
// thread hands to a buffered output sample, switching tracks at the exact frame a request's mode
// selects and looping each track at its loop marker (or its end). The fader fades the music in and
// out over feeder passes.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioMixer.h"
#include "platform/audio/Mp3Stream.h"

// How a requested track replaces the current one.
enum class EMusicSwitch : int32_t {
    AfterTrack = 1, // when the current track's data ends
    AfterFade = 2, // once the current track has faded out
    AtMarker = 3, // at the current track's next switch marker
    AtOnce = 4,
};

enum class EStreamState : int32_t { Idle = 0, Playing = 1, SwitchPending = 2 };

constexpr int32_t kNoStreamPosition = 0x7FFFFFFF;
// A full fade takes this many feeder passes.
constexpr int32_t kFadePasses = 96;
constexpr uint32_t kFeederPassMs = 100;

class CStreamFader {
public:
    enum EMode : int32_t { None = 0, FadingIn = 1, FadingOut = 2 };

    // Once per feeder pass.
    void Update(uint32_t now);
    void SetRestoreTime(uint32_t time) { restoreTime = time; }
    void Recompute();
    // Starts a fade in or out from where the factor stands.
    void StartFade(EMode fade);

    int32_t volume = 100; // the music volume, 0..100
    int32_t outputVolume = 127; // 0..127
    float factor = 1.0f;
    float step = 0.0f;
    int32_t mode = None;
    int32_t fadedOut = 0;
    uint32_t restoreTime = 0; // 0: none
};

class CMp3Stream {
public:
    void Reset();

    std::atomic<int32_t> state{0}; // EStreamState
    platform::CAudioBufferedSample* output = nullptr;
    std::unique_ptr<platform::CMp3StreamDecoder> decoder;
    std::vector<uint8_t> buffers[3];
    int32_t bufferSize = -1;
    int32_t framesPerBuffer = -1;
    // The buffer the output holds as its buffer 0, as its buffer 1, and the spare being filled.
    int32_t roles[3] = {0, 1, 2};
    int32_t playPosition = -1; // frames of the current track at the start of the spare buffer
    int32_t switchPosition = -1;
    int32_t loopPosition = -1;
    int32_t bytesPerFrame = -1;
    uint8_t fillByte = 0;
    CStreamFader fader;
    std::string currentTrack;
    std::string pendingTrack;
    std::vector<int> switchMarkers;
    std::vector<int> loopMarkers;
    std::mutex trackNameLock; // guards currentTrack; always taken after the stream lock
    int32_t pendingMode = 4;
    uint32_t fileSize = 0;
    uint32_t readPosition = 0;
};

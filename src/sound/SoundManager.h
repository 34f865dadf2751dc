// The one sound output of the program: effects, speech and interface sounds on fifteen prioritised
// channels, positioned relative to a listener that the camera moves; looped sounds that find no
// channel wait and come back where they stood. It owns the sample cache over the sound archives,
// the sound sequences and the ambient sets. Callers know a sound only by its id; -1 means none, and
// stopping answers -1 so that a caller can store the result as its new id.
//
// While the output is closed (audio off, or no device) every operation does nothing and the play
// operations answer -1.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/base/StringHelpers.h"
#include "core/objects/BaseObject.h"
#include "platform/audio/AudioMixer.h"

class CMappedResource;

constexpr int kSoundChannelCount = 15;
constexpr int kSoundSequenceCount = 8;
constexpr int kAmbientSetCount = 16;
// The cache frees unused images once it would pass this many bytes or they rest this long.
constexpr uint32_t kSampleCacheLimit = 0x800000;
constexpr uint32_t kSampleCacheAge = 60000;
// A step callback's answer with this bit asks for its sound to loop.
constexpr int32_t kSequenceLoopBit = 0x40000000;

struct SSoundPosition {
    float x = 0, y = 0, z = 0;
};

class CSoundChannel {
public:
    std::string name;
    platform::CAudioSample* sample = nullptr;
    int32_t outputVolume = 0; // 0..127
    int32_t volume = 0; // 0..100, unpositioned
    int32_t pan = 0; // -100..100
    int32_t priority = -1;
    int32_t inUse = 0;
    int32_t looped = 0;
    int32_t voice = 0;
    float duration = 0;
    // Set by the end-of-sample callback on the output's thread; the game thread frees the channel.
    std::atomic<int32_t> ended{0};
    int32_t unpositioned = 0;
    int32_t heightFade = 0;
    SSoundPosition position;
    float fullRadius = 0, silenceRadius = 0;
    int32_t id = -1;
};

class CWaitingSound {
public:
    std::string name;
    int32_t outputVolume = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    int32_t priority = 0;
    int32_t voice = 0;
    float duration = 0;
    int32_t unpositioned = 0;
    int32_t heightFade = 0;
    SSoundPosition position;
    float fullRadius = 0, silenceRadius = 0;
    int32_t id = -1;
    uint32_t resumePosition = 0; // bytes of the sample data
};

class CCachedSample {
public:
    std::vector<uint8_t> image;
    std::string name;
    uint32_t lastUse = 0;
    uint32_t size = 0;
    int32_t uses = 0;
};

// Answers the index of a sequence's next sound from the current index and the steps played so far.
using SoundStepCallback = int32_t (*)(int32_t index, int32_t stepsPlayed);

class CSoundSequence {
public:
    int32_t active = 0;
    CStringArray names;
    int32_t soundId = -1;
    SSoundPosition position;
    float fullRadius = 0, silenceRadius = 0;
    int32_t remainingSteps = -1;
    int32_t index = -1;
    int32_t priority = -1;
    int32_t random = 0;
    SoundStepCallback callback = nullptr;
    int32_t startCounter = 0;
    int32_t id = -1;
};

class CAmbientSet {
public:
    int32_t active = 0;
    CStringArray names;
    SSoundPosition position;
    float fullRadius = 0, silenceRadius = 0;
    int32_t shortestInterval = -1, longestInterval = -1;
    uint32_t lastTime = 0;
};

class CSoundManager : public CBaseObject {
public:
    CSoundManager();
    ~CSoundManager() override;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CSoundManager"; }
    ClassId GetClassId() const override { return ClassId::CSoundManager; }
    void ResetState();

    // 1 when the output opened. The bits are always 16; the device index picks an output device
    // (-1: the default one).
    int InitOutput(void* window, int reverb, int device, int rate, int bits);
    bool IsOutputOpen() const { return m_outputOpen != 0; }

    // Where the music stream finds its tracks: the folder (a backslash is added when missing) and
    // its marker registry. Nothing is kept while the output is closed.
    int SetStreamSource(const std::string& folder, const std::string& registryPath);
    const std::string& GetStreamFolder() const { return m_streamFolder; }

    int32_t PlaySound(const char* name, int32_t priority, int32_t volume, int32_t pan, int loop, int heightFade,
                      int voice, int mp3);
    int32_t PlaySound3D(const char* name, int32_t priority, const SSoundPosition& position, float fullRadius,
                        float silenceRadius, int loop, int voice);
    int MoveSound(int32_t id, const SSoundPosition& position, float fullRadius, float silenceRadius);
    int SetVolumeAndPan(int32_t id, int32_t volume, int32_t pan);
    int32_t StopSound(int32_t id);
    CSoundChannel* FindChannel(int32_t id);
    CWaitingSound* FindWaitingSound(int32_t id);
    void StopAllSounds(int stopMusic);
    void PauseAll();
    void ResumeAll();
    void SetSoundVolume(int volume);
    void SetVoiceVolume(int volume);
    void SetMusicVolume(int volume);
    void SetListener(const SSoundPosition& position, const SSoundPosition& facing);
    void SetReverb(float level, float reflectTime, float decayTime);
    void Update();

    // Sound archives and the sample cache.
    int AddSoundArchive(const char* path);
    void RemoveSoundArchives();
    void ListSounds(CStringArray& names, const char* pattern);
    const uint8_t* SampleExists(const char* name, uint32_t* size, CMappedResource** archive);
    int LoadSample(CSoundChannel& channel, int channelIndex, const char* name, int mp3);

    // Sequences and ambient sets.
    int32_t StartSequence(const CStringArray& names, int32_t priority, const SSoundPosition& position, float fullRadius,
                          float silenceRadius, int random, int32_t remainingSteps, SoundStepCallback callback);
    int MoveSequence(int32_t id, const SSoundPosition& position);
    int SetSequenceParams(int32_t id, const SSoundPosition& position, float fullRadius, float silenceRadius,
                          int32_t remainingSteps);
    int32_t StopSequence(int32_t id);
    int32_t StartAmbientSet(const CStringArray& names, const SSoundPosition& position, float fullRadius,
                            float silenceRadius, int32_t shortestInterval, int32_t longestInterval);
    void UpdateAmbientSet(int32_t slot, const SSoundPosition& position, float fullRadius, float silenceRadius,
                          int32_t shortestInterval, int32_t longestInterval);
    int32_t StopAmbientSet(int32_t slot);

    // Set from the setting "Reverse Stereo" by the options screen.
    int32_t ReverseStereo = 0;

    // Read access for the interface and the tests.
    CSoundChannel& GetChannel(int index) { return m_channels[index]; }
    int GetSoundVolume() const { return m_soundVolume; }
    int GetVoiceVolume() const { return m_voiceVolume; }
    int GetMusicVolume() const { return m_musicVolume; }
    int32_t GetNextSoundId() const { return m_nextSoundId; }
    size_t GetWaitingCount() const { return m_waiting.size(); }
    uint32_t GetCacheBytes() const { return m_cacheBytes; }
    const std::list<CCachedSample>& GetCache() const { return m_cache; }
    const CSoundSequence& GetSequence(int slot) const { return m_sequences[slot]; }
    const CAmbientSet& GetAmbientSet(int slot) const { return m_ambientSets[slot]; }
    platform::CAudioDriver* GetDriver() { return m_driver.get(); }

    static void OnSampleEnd(platform::CAudioSample* sample);
    static float GetWaveDuration(const uint8_t* image, uint32_t size);

private:
    int ChooseChannel(int32_t priority);
    void ReleaseChannel(CSoundChannel& channel);
    void ComputeUnpositionedVolume(CSoundChannel& channel);
    void ComputePositionalVolume(CSoundChannel& channel);
    void ComputeVolume(CSoundChannel& channel);
    void ApplyVolumeAndPan(CSoundChannel& channel);
    void StartChannel(CSoundChannel& channel);
    float HeightFactor() const;
    void ReviveWaitingSounds();
    int MoveCurrentSound(int32_t id, const SSoundPosition& position, float fullRadius, float silenceRadius);
    void DropSampleUse(const std::string& name);
    void EvictSamples(uint32_t newSize, uint32_t now);
    void ClearCache();
    CSoundSequence* FindSequence(int32_t id);
    bool StepSequence(CSoundSequence& sequence);
    void UpdateSequences();
    void UpdateAmbientSets();

    std::unique_ptr<platform::CAudioDriver> m_driver;
    std::string m_streamFolder;
    std::string m_streamRegistryPath;
    std::vector<std::unique_ptr<CMappedResource>> m_archives;
    std::unique_ptr<CSoundChannel[]> m_channels;
    SSoundPosition m_listener;
    SSoundPosition m_facing{1, 0, 0};
    int32_t m_nextSoundId = 0;
    CAmbientSet m_ambientSets[kAmbientSetCount];
    uint32_t m_lastAmbientPass = 0;
    CSoundSequence m_sequences[kSoundSequenceCount];
    uint32_t m_cacheBytes = 0;
    std::list<CCachedSample> m_cache;
    std::unordered_map<std::string, std::list<CCachedSample>::iterator> m_cacheByName;
    // In id order, so that revival picks the same sound on ties in every run.
    std::map<int32_t, std::unique_ptr<CWaitingSound>> m_waiting;
    int32_t m_outputOpen = 0;
    int32_t m_reverbEnabled = 0;
    float m_reverbLevel = 0, m_reflectTime = 0, m_decayTime = 0;
    int32_t m_soundVolume = 100;
    int32_t m_voiceVolume = 100;
    int32_t m_musicVolume = 100;
};

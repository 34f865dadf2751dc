/*
 * Runs the sound channels: a play call picks a channel by priority, works out volume and pan,
 * loads the sample and starts it. A loop that gets no channel, or loses its own, moves to
 * m_waiting under an id that stays valid. The end-of-sample callback only raises a flag; Update
 * later frees such channels, gives them to waiting loops and then runs the sequences and ambient
 * sets. InitOutput has to succeed first, since nearly all operations check m_outputOpen, and Done
 * undoes it in a fixed order.
 */
#include "sound/SoundManager.h"

#include <algorithm>
#include <cmath>

#include "core/resources/MappedResource.h"
#include "platform/DebugOutput.h"
#include "runtime/Settings.h"

namespace {

constexpr double kHalfPi = 1.57079632679489661923;

// Rounds before clamping, so 50.8 becomes 51 and anything above 127 becomes 127.
int32_t ClampOutputVolume(double value) { return static_cast<int32_t>(std::clamp<long>(std::lround(value), 0, 127)); }

} // namespace

CSoundManager::CSoundManager() { ResetState(); }

CSoundManager::~CSoundManager() { Done(); }

int CSoundManager::Init()
{
    ResetState();
    return 1;
}

// Only forgets state: it does not hand samples back to the driver or join the feeder thread. With
// an output open, Done must do that first and then calls this itself.
void CSoundManager::ResetState()
{
    m_driver.reset();
    m_streamFolder.clear();
    m_streamRegistryPath.clear();
    m_streamRegistry.Close();
    m_stream.Reset();
    m_streamReady = false;
    m_stopFeeder = 0;
    m_archives.clear();
    m_channels.reset();
    m_listener = SSoundPosition();
    m_facing = SSoundPosition{1, 0, 0};
    m_nextSoundId = 0;
    for (CAmbientSet& set : m_ambientSets)
        set = CAmbientSet();
    m_lastAmbientPass = 0;
    for (CSoundSequence& sequence : m_sequences) {
        const int32_t counter = sequence.startCounter; // ids of a slot stay unique across resets
        sequence = CSoundSequence();
        sequence.startCounter = counter;
    }
    m_cacheBytes = 0;
    m_cacheByName.clear();
    m_cache.clear();
    m_waiting.clear();
    m_outputOpen = 0;
    m_reverbEnabled = 0;
    ReverseStereo = 0;
    m_reverbLevel = m_reflectTime = m_decayTime = 0;
    m_soundVolume = m_voiceVolume = m_musicVolume = 100;
}

// Closes any earlier output first. That passes through ResetState, which puts the three volumes
// back to 100 and the reverb values to 0, so callers must set them after this call. Answers 0 with
// the output closed when no driver opens.
int CSoundManager::InitOutput(void* /*window*/, int reverb, int deviceIndex, int rate, int /*bits*/)
{
    Done();
    // The settings choose between the sound card's two kinds of output; ours has one, so "Audio" 2
    // only means the default device.
    int device = g_settings.audio == 2 ? -1 : 0;
    // An explicit device index, 0 included, overrides the choice made from the settings.
    if (deviceIndex >= 0)
        device = deviceIndex;
    // Has to come after Done, which clears the flag.
    m_reverbEnabled = reverb != 0;
    platform::CAudioDriver::SFormat format;
    format.rate = static_cast<uint32_t>(std::min(rate, 44100));
    std::string error;
    m_driver = platform::CAudioDriver::Open(format, device, error);
    if (m_driver == nullptr) {
        platform::OutputDebugText("CSoundManager::InitOutput: " + error);
        return 0;
    }
    m_channels = std::make_unique<CSoundChannel[]>(kSoundChannelCount);
    for (int i = 0; i < kSoundChannelCount; ++i) {
        CSoundChannel& channel = m_channels[i];
        channel.sample = m_driver->AllocateSample();
        channel.sample->SetUserData(0, this);
        // OnSampleEnd finds its channel through this slot. The pointer stays good because the
        // channel array is never resized while the samples exist.
        channel.sample->SetUserData(1, &channel);
    }
    m_outputOpen = 1;
    // Without an MP3 decoder the output still plays sounds; only music is missing.
    if (InitMusicStream() && m_driver->IsPulledByOutput())
        m_feeder = std::thread([this] { FeedStream(); });
    return 1;
}

// The order matters: the feeder thread is joined before the stream it feeds is released, channels
// give up their cache uses before the cache is cleared, and samples go back to the driver before
// it is destroyed. It also works with nothing open, as the thread and channel checks then skip
// their parts.
void CSoundManager::Done()
{
    if (m_feeder.joinable()) {
        m_stopFeeder = 1;
        m_feeder.join();
    }
    ReleaseMusicStream();
    if (m_channels != nullptr) {
        for (int i = 0; i < kSoundChannelCount; ++i)
            ReleaseChannel(m_channels[i]);
        for (int i = 0; i < kSoundChannelCount; ++i)
            if (m_driver != nullptr && m_channels[i].sample != nullptr)
                m_driver->ReleaseSample(m_channels[i].sample);
    }
    m_channels.reset();
    m_waiting.clear();
    ClearCache();
    m_driver.reset();
    RemoveSoundArchives();
    ResetState();
}

// While the output is closed it stores nothing and still answers 1; otherwise the answer tells
// whether the marker registry opened. "music" is kept as "music\", and an empty folder becomes a
// lone backslash.
int CSoundManager::SetStreamSource(const std::string& folder, const std::string& registryPath)
{
    if (!m_outputOpen)
        return 1;
    m_streamFolder = folder;
    if (m_streamFolder.empty() || m_streamFolder.back() != '\\')
        m_streamFolder += '\\';
    m_streamRegistryPath = registryPath;
    return m_streamRegistry.Open(registryPath) ? 1 : 0;
}

// Does nothing on a free channel, so callers may pass any of them. The cache use is dropped by
// name, once per release.
void CSoundManager::ReleaseChannel(CSoundChannel& channel)
{
    if (!channel.inUse)
        return;
    DropSampleUse(channel.name);
    channel.sample->End();
    channel.inUse = 0;
    // Cleared after End, so a flag raised before this point does not end the channel's next sound.
    channel.ended = 0;
    channel.id = -1;
}

// Takes the first free channel, else the first one of lowest priority, and that only if the new
// sound ranks strictly higher. With priorities 5, 3, 3 on the busy channels a request of 3 gets
// -1, while a request of 4 takes the second. The channel comes back released, and a one-shot
// pushed out of it is gone.
int CSoundManager::ChooseChannel(int32_t priority)
{
    for (int i = 0; i < kSoundChannelCount; ++i)
        if (!m_channels[i].inUse)
            return i;
    int lowest = 0;
    for (int i = 1; i < kSoundChannelCount; ++i)
        if (m_channels[i].priority < m_channels[lowest].priority)
            lowest = i;
    CSoundChannel& channel = m_channels[lowest];
    if (channel.priority >= priority)
        return -1;
    if (channel.looped) {
        // A displaced loop waits under its own id and comes back where it stood.
        auto waiting = std::make_unique<CWaitingSound>();
        waiting->name = channel.name;
        waiting->outputVolume = channel.outputVolume;
        waiting->volume = channel.volume;
        waiting->pan = channel.pan;
        waiting->priority = channel.priority;
        waiting->voice = channel.voice;
        waiting->duration = channel.duration;
        waiting->unpositioned = channel.unpositioned;
        waiting->heightFade = channel.heightFade;
        waiting->position = channel.position;
        waiting->fullRadius = channel.fullRadius;
        waiting->silenceRadius = channel.silenceRadius;
        waiting->id = channel.id;
        // Must be read before ReleaseChannel below ends the sample; revival starts from here.
        waiting->resumePosition = channel.sample->GetPosition();
        m_waiting[channel.id] = std::move(waiting);
    }
    ReleaseChannel(channel);
    return lowest;
}

// Fades sounds as the listener rises: full up to z 30, nothing from z 70, linear between. At z 50
// it is 1 - 20/40 = 0.5.
float CSoundManager::HeightFactor() const
{
    const float z = m_listener.z;
    if (z >= 70.0f)
        return 0.0f;
    if (z > 30.0f)
        return 1.0f - (z - 30.0f) / 40.0f;
    return 1.0f;
}

// The factor 0.0127 maps two percentages to the output range: 100 * 100 gives 127, and volume 50
// under a setting of 80 gives 50.8, so 51. The pan stays as the caller set it.
void CSoundManager::ComputeUnpositionedVolume(CSoundChannel& channel)
{
    const double h = channel.heightFade ? HeightFactor() : 1.0;
    const double v = channel.voice ? m_voiceVolume : m_soundVolume;
    channel.outputVolume = ClampOutputVolume(channel.volume * h * v * 0.0127);
}

// Distance is measured in x and y only; the height counts through HeightFactor. With a full radius
// of 10 and a silence radius of 30, a sound at distance 15 gets 100 - 25 = 75, which at low height
// and volume 100 gives 95. Beyond the silence radius the pan keeps its old value, since nothing is
// heard.
void CSoundManager::ComputePositionalVolume(CSoundChannel& channel)
{
    const double dx = channel.position.x - m_listener.x;
    const double dy = channel.position.y - m_listener.y;
    const double d2 = dx * dx + dy * dy;
    const double silence = channel.silenceRadius;
    const double full = channel.fullRadius;
    if (d2 > silence * silence) {
        channel.outputVolume = 0;
        return;
    }
    const double d = std::sqrt(d2);
    double base = 100.0;
    // Inside the full radius the base stays 100. A silence radius not larger than the full one
    // would make the divisor zero or negative, so there the base drops to 0 instead.
    if (d >= full)
        base = silence > full ? 100.0 - std::lround((d - full) / (silence - full) * 100.0) : 0.0;
    const double v = channel.voice ? m_voiceVolume : m_soundVolume;
    channel.outputVolume = ClampOutputVolume(base * HeightFactor() * v * 0.0127);

    // The facing has length 1 in x and y, so this is the distance along its axis. The absolute
    // value makes front and back sound alike.
    const double p = std::fabs(dx * m_facing.x + dy * m_facing.y);
    // Rounding can lift p slightly above d, where acos has no result, and d may be 0; both cases
    // sit in the middle.
    if (p > d || d == 0.0) {
        channel.pan = 0;
        return;
    }
    double a = std::acos(p / d);
    if (a > kHalfPi)
        a = 2 * kHalfPi - a;
    // Turns the angle off the facing axis into 0..100: straight ahead or behind gives 0, 45
    // degrees 50 and fully sideways 100.
    int32_t pan = static_cast<int32_t>(std::lround(100.0 / kHalfPi * a));
    // The sign of the cross product tells the side: facing (1, 0), a sound with dy above 0 gets a
    // negative pan.
    if (dy * m_facing.x > dx * m_facing.y)
        pan = -pan;
    channel.pan = pan;
}

void CSoundManager::ComputeVolume(CSoundChannel& channel)
{
    if (channel.unpositioned)
        ComputeUnpositionedVolume(channel);
    else
        ComputePositionalVolume(channel);
}

// Maps the pan from -100..100 to the sample's 0..127. Without ReverseStereo pan 100 becomes 0 and
// -100 becomes 127, with it the other way round; the middle is 63 by integer division.
void CSoundManager::ApplyVolumeAndPan(CSoundChannel& channel)
{
    channel.sample->SetVolume(channel.outputVolume);
    channel.sample->SetPan(((ReverseStereo ? channel.pan : -channel.pan) + 100) * 127 / 200);
}

// Expects the sample loaded and the volume computed. ReviveWaitingSounds repeats these steps
// itself because it must also set the position before the start.
void CSoundManager::StartChannel(CSoundChannel& channel)
{
    if (channel.looped)
        channel.sample->SetLoopCount(0);
    ApplyVolumeAndPan(channel);
    // Registered before Start, so that the end of even a very short sound reaches it.
    channel.sample->RegisterEndCallback(OnSampleEnd);
    if (m_reverbEnabled)
        channel.sample->SetReverb(m_reverbLevel, m_reflectTime, m_decayTime);
    channel.sample->Start();
}

// A one-shot that finds no channel is dropped with -1. A loop gets an id all the same and waits,
// so the caller can move, adjust or stop it before it is ever heard.
int32_t CSoundManager::PlaySound(const char* name, int32_t priority, int32_t volume, int32_t pan, int loop,
                                 int heightFade, int voice, int mp3)
{
    if (!m_outputOpen || name == nullptr)
        return -1;
    const int index = ChooseChannel(priority);
    if (index < 0) {
        if (!loop)
            return -1;
        auto waiting = std::make_unique<CWaitingSound>();
        waiting->name = name;
        waiting->volume = volume;
        waiting->pan = pan;
        waiting->priority = priority;
        waiting->voice = voice;
        waiting->heightFade = heightFade;
        waiting->unpositioned = 1;
        const int32_t id = m_nextSoundId++;
        waiting->id = id;
        m_waiting[id] = std::move(waiting);
        return id;
    }
    CSoundChannel& channel = m_channels[index];
    channel.sample->Init();
    channel.looped = loop != 0;
    channel.volume = volume;
    channel.pan = pan;
    channel.priority = priority;
    channel.unpositioned = 1;
    channel.heightFade = heightFade != 0;
    channel.voice = voice != 0;
    ComputeUnpositionedVolume(channel);
    // A one-shot at volume 0 is not started. A silent loop is, because SetVolumeAndPan can make it
    // audible later.
    if (volume == 0 && !loop)
        return -1;
    if (!LoadSample(channel, index, name, mp3))
        return -1;
    StartChannel(channel);
    // Nothing here assigns the id; it is the one LoadSample leaves in the channel.
    return channel.id;
}

int32_t CSoundManager::PlaySound3D(const char* name, int32_t priority, const SSoundPosition& position,
                                   float fullRadius, float silenceRadius, int loop, int voice)
{
    if (!m_outputOpen || name == nullptr)
        return -1;
    const int index = ChooseChannel(priority);
    if (index < 0) {
        if (!loop)
            return -1;
        // unpositioned keeps its default of 0, so revival computes this sound's volume from
        // distance.
        auto waiting = std::make_unique<CWaitingSound>();
        waiting->name = name;
        waiting->priority = priority;
        waiting->voice = voice;
        waiting->position = position;
        waiting->fullRadius = fullRadius;
        waiting->silenceRadius = silenceRadius;
        const int32_t id = m_nextSoundId++;
        waiting->id = id;
        m_waiting[id] = std::move(waiting);
        return id;
    }
    CSoundChannel& channel = m_channels[index];
    channel.sample->Init();
    channel.looped = loop != 0;
    channel.priority = priority;
    channel.position = position;
    channel.fullRadius = fullRadius;
    channel.silenceRadius = silenceRadius;
    channel.unpositioned = 0;
    channel.heightFade = 0;
    channel.voice = voice != 0;
    ComputePositionalVolume(channel);
    // Here silence depends on the listener: a one-shot out of earshot is dropped, while a loop
    // runs on muted and comes up when the listener approaches.
    if (channel.outputVolume <= 0 && !loop)
        return -1;
    if (!LoadSample(channel, index, name, 0))
        return -1;
    StartChannel(channel);
    return channel.id;
}

// A channel whose sample has ended is released on the spot, without waiting for Update, and counts
// as not found. Free channels carry id -1, so callers must rule that id out first, as
// MoveCurrentSound does.
CSoundChannel* CSoundManager::FindChannel(int32_t id)
{
    if (!m_outputOpen)
        return nullptr;
    for (int i = 0; i < kSoundChannelCount; ++i) {
        CSoundChannel& channel = m_channels[i];
        if (channel.id != id)
            continue;
        if (channel.ended) {
            ReleaseChannel(channel);
            return nullptr;
        }
        return &channel;
    }
    return nullptr;
}

CWaitingSound* CSoundManager::FindWaitingSound(int32_t id)
{
    const auto found = m_waiting.find(id);
    return found == m_waiting.end() ? nullptr : found->second.get();
}

// Also turns an unpositioned sound into a positioned one. A waiting sound only stores the values,
// as its volume is computed on revival. Answers 0 when the id is neither playing nor waiting.
int CSoundManager::MoveCurrentSound(int32_t id, const SSoundPosition& position, float fullRadius, float silenceRadius)
{
    if (!m_outputOpen || id == -1)
        return 0;
    if (CSoundChannel* channel = FindChannel(id)) {
        channel->position = position;
        channel->fullRadius = fullRadius;
        channel->silenceRadius = silenceRadius;
        channel->unpositioned = 0;
        ComputePositionalVolume(*channel);
        ApplyVolumeAndPan(*channel);
        return 1;
    }
    if (CWaitingSound* waiting = FindWaitingSound(id)) {
        waiting->position = position;
        waiting->fullRadius = fullRadius;
        waiting->silenceRadius = silenceRadius;
        waiting->unpositioned = 0;
        return 1;
    }
    return 0;
}

int CSoundManager::MoveSound(int32_t id, const SSoundPosition& position, float fullRadius, float silenceRadius)
{
    return MoveCurrentSound(id, position, fullRadius, silenceRadius);
}

// The counterpart of moving: the sound stops following the listener until it is moved again. Its
// heightFade stays as it was.
int CSoundManager::SetVolumeAndPan(int32_t id, int32_t volume, int32_t pan)
{
    if (!m_outputOpen || id == -1)
        return 0;
    if (CSoundChannel* channel = FindChannel(id)) {
        channel->volume = volume;
        channel->pan = pan;
        channel->unpositioned = 1;
        ComputeUnpositionedVolume(*channel);
        ApplyVolumeAndPan(*channel);
        return 1;
    }
    if (CWaitingSound* waiting = FindWaitingSound(id)) {
        waiting->volume = volume;
        waiting->pan = pan;
        waiting->unpositioned = 1;
        return 1;
    }
    return 0;
}

int32_t CSoundManager::StopSound(int32_t id)
{
    if (!m_outputOpen || id == -1)
        return -1;
    for (int i = 0; i < kSoundChannelCount; ++i) {
        if (m_channels[i].id == id) {
            ReleaseChannel(m_channels[i]);
            return -1;
        }
    }
    // Reached when no channel has the id; erasing an id that is not waiting either does nothing.
    m_waiting.erase(id);
    return -1;
}

void CSoundManager::StopAllSounds(int stopMusic)
{
    if (!m_outputOpen)
        return;
    for (int i = 0; i < kSoundChannelCount; ++i)
        ReleaseChannel(m_channels[i]);
    // Numbering starts over, so an id kept from before this call may come to name another sound;
    // callers have to drop theirs.
    m_nextSoundId = 0;
    m_waiting.clear();
    if (stopMusic)
        StopMusic(4);
}

// Channels stay in use while their samples are stopped, so ids remain valid and ResumeAll
// continues the same sounds.
void CSoundManager::PauseAll()
{
    if (!m_outputOpen)
        return;
    for (int i = 0; i < kSoundChannelCount; ++i)
        if (m_channels[i].inUse)
            m_channels[i].sample->Stop();
    if (m_stream.output != nullptr)
        m_stream.output->Stop();
}

void CSoundManager::ResumeAll()
{
    if (!m_outputOpen)
        return;
    for (int i = 0; i < kSoundChannelCount; ++i)
        if (m_channels[i].inUse)
            m_channels[i].sample->Resume();
    if (m_stream.output != nullptr)
        m_stream.output->Resume();
}

// Playing channels take the new value at once; waiting loops take it on revival, when their volume
// is computed again.
void CSoundManager::SetSoundVolume(int volume)
{
    if (!m_outputOpen)
        return;
    m_soundVolume = std::clamp(volume, 0, 100);
    for (int i = 0; i < kSoundChannelCount; ++i) {
        if (m_channels[i].inUse) {
            ComputeVolume(m_channels[i]);
            ApplyVolumeAndPan(m_channels[i]);
        }
    }
}

void CSoundManager::SetVoiceVolume(int volume)
{
    if (!m_outputOpen)
        return;
    m_voiceVolume = std::clamp(volume, 0, 100);
    for (int i = 0; i < kSoundChannelCount; ++i) {
        if (m_channels[i].inUse) {
            ComputeVolume(m_channels[i]);
            ApplyVolumeAndPan(m_channels[i]);
        }
    }
}

void CSoundManager::SetMusicVolume(int volume)
{
    m_musicVolume = std::clamp(volume, 0, 100);
    if (!m_outputOpen)
        return;
    {
        // The feeder thread works on the stream too, so fader and output change under the lock.
        std::lock_guard lock(m_streamLock);
        m_stream.fader.volume = m_musicVolume;
        m_stream.fader.Recompute();
        if (m_stream.output != nullptr)
            m_stream.output->SetVolume(m_stream.fader.outputVolume);
    }
    // The lock's block has ended, so StopMusic is called without holding it. Raising the volume
    // again does not restart the music from here.
    if (m_musicVolume == 0)
        StopMusic(4);
}

void CSoundManager::SetListener(const SSoundPosition& position, const SSoundPosition& facing)
{
    if (!m_outputOpen)
        return;
    m_listener = position;
    // Only x and y count for the length, because panning works in that plane: (3, 4) becomes (0.6,
    // 0.8). A facing straight up or down has length 0 and would divide by zero, so it falls back
    // to the x axis.
    const float length = std::sqrt(facing.x * facing.x + facing.y * facing.y);
    if (length == 0.0f)
        m_facing = SSoundPosition{1, 0, 0};
    else
        m_facing = SSoundPosition{facing.x / length, facing.y / length, facing.z / length};
    for (int i = 0; i < kSoundChannelCount; ++i) {
        if (m_channels[i].inUse) {
            ComputeVolume(m_channels[i]);
            ApplyVolumeAndPan(m_channels[i]);
        }
    }
}

// Only stores the values. They are read when a sound starts and the reverb is enabled, so sounds
// already playing keep what they had.
void CSoundManager::SetReverb(float level, float reflectTime, float decayTime)
{
    m_reverbLevel = level;
    m_reflectTime = reflectTime;
    m_decayTime = decayTime;
}

// Touches nothing but the atomic flag: releasing the channel here would change the cache and the
// channel's fields, which the game thread uses without a lock.
void CSoundManager::OnSampleEnd(platform::CAudioSample* sample)
{
    if (auto* channel = static_cast<CSoundChannel*>(sample->GetUserData(1)))
        channel->ended = 1;
}

// Gives each free channel the waiting loop of highest priority; the strict comparison leaves the
// lowest id in front on ties.
void CSoundManager::ReviveWaitingSounds()
{
    for (int i = 0; i < kSoundChannelCount && !m_waiting.empty(); ++i) {
        CSoundChannel& channel = m_channels[i];
        if (channel.inUse)
            continue;
        auto best = m_waiting.begin();
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it)
            if (it->second->priority > best->second->priority)
                best = it;
        // Taken out before erase, which would destroy the sound along with its map entry.
        std::unique_ptr<CWaitingSound> waiting = std::move(best->second);
        m_waiting.erase(best);
        channel.sample->Init();
        channel.looped = 1;
        channel.outputVolume = waiting->outputVolume;
        channel.volume = waiting->volume;
        channel.pan = waiting->pan;
        channel.priority = waiting->priority;
        channel.voice = waiting->voice;
        channel.duration = waiting->duration;
        channel.unpositioned = waiting->unpositioned;
        channel.heightFade = waiting->heightFade;
        channel.position = waiting->position;
        channel.fullRadius = waiting->fullRadius;
        channel.silenceRadius = waiting->silenceRadius;
        // The listener or the volume settings may have changed during the wait, so the stored
        // output volume is replaced.
        ComputeVolume(channel);
        // The sound has already left m_waiting, so one whose sample does not load is dropped for
        // good.
        if (!LoadSample(channel, i, waiting->name.c_str(), 0))
            continue;
        // Must follow LoadSample, so that the sound ends up under the id its caller has held all
        // along.
        channel.id = waiting->id;
        channel.sample->SetLoopCount(0);
        ApplyVolumeAndPan(channel);
        channel.sample->RegisterEndCallback(OnSampleEnd);
        if (m_reverbEnabled)
            channel.sample->SetReverb(m_reverbLevel, m_reflectTime, m_decayTime);
        // Set before Start, so the loop is first heard where it was displaced; one that never
        // played starts at 0.
        channel.sample->SetPosition(waiting->resumePosition);
        channel.sample->Start();
    }
}

// Ended channels are freed first so that waiting loops can take them in the same pass. Sequences
// and ambient sets come last, after those loops have had their pick.
void CSoundManager::Update()
{
    if (!m_outputOpen)
        return;
    for (int i = 0; i < kSoundChannelCount; ++i)
        if (m_channels[i].ended && m_channels[i].inUse)
            ReleaseChannel(m_channels[i]);
    if (!m_waiting.empty())
        ReviveWaitingSounds();
    UpdateSequences();
    UpdateAmbientSets();
}

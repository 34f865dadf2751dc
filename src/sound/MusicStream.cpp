/*
 * Keeps a double-buffered output sample fed with decoded music from a periodic feeder pass, while
 * game calls merely record what should happen next. PlayMusic stores a pending track, a mode and a
 * switch position; the next pass that finds a free output buffer carries them out in DecodeStream
 * and SwitchTrack, so a request is heard only after the audio already queued. Positions count
 * frames of the current track, and playPosition belongs to the start of the spare buffer, one step
 * ahead of what the output holds. Shared stream state is guarded by m_streamLock, with
 * trackNameLock nested inside it for the track name alone.
 */
#include "sound/MusicStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/DebugOutput.h"
#include "platform/Time.h"
#include "sound/SoundManager.h"

namespace {

// At one pass per 100 ms, 96 steps make a full fade last about 9.6 seconds.
constexpr float kFadeStep = 1.0f / kFadePasses;
// After a fade-out switch the new track waits silent this long before it comes in at full volume.
constexpr uint32_t kSwitchRestoreMs = 4000;
constexpr uint32_t kStopRestoreMs = 2000;
constexpr uint32_t kStreamRate = 44100;

} // namespace

// --- fader ---

void CStreamFader::Recompute()
{
    // Maps volume 0..100 times factor 0..1 onto the output's 0..127: volume 50 at factor 0.5 gives
    // 31.75, rounded to 32.
    outputVolume = static_cast<int32_t>(std::clamp<long>(std::lround(volume * factor * 127 * 0.01), 0, 127));
}

void CStreamFader::StartFade(EMode fade)
{
    mode = fade;
    fadedOut = 0;
    step = kFadeStep;
    // Starting a fade cancels a restore still waiting, so SetRestoreTime has to be called after
    // StartFade, not before it. Clearing fadedOut likewise keeps an earlier fade from triggering a
    // new AfterFade switch at once.
    restoreTime = 0;
}

void CStreamFader::Update(uint32_t now)
{
    // The signed difference keeps the comparison right when the millisecond clock wraps: a restore
    // time of 0xFFFFFFF0 is 32 ms past when now is 0x10. A due restore overrides a fade in
    // progress.
    if (restoreTime != 0 && static_cast<int32_t>(now - restoreTime) >= 0) {
        restoreTime = 0;
        factor = 1.0f;
        mode = None;
        fadedOut = 0;
        Recompute();
        return;
    }
    if (mode == FadingIn) {
        factor += step;
        if (factor >= 1.0f) {
            factor = 1.0f;
            mode = None;
        }
        Recompute();
    } else if (mode == FadingOut) {
        factor -= step;
        if (factor <= 0.0f) {
            factor = 0.0f;
            mode = None;
            // DecodeStream waits for this flag before it makes an AfterFade switch. The factor
            // stays at 0 until a restore or a fade-in raises it.
            fadedOut = 1;
        }
        Recompute();
    }
}

// --- stream ---

void CMp3Stream::Reset()
{
    state = 0;
    output = nullptr;
    decoder.reset();
    for (std::vector<uint8_t>& buffer : buffers)
        buffer.clear();
    bufferSize = framesPerBuffer = -1;
    roles[0] = roles[1] = roles[2] = -1;
    playPosition = switchPosition = loopPosition = -1;
    bytesPerFrame = -1;
    fillByte = 0;
    {
        std::lock_guard lock(trackNameLock);
        currentTrack.clear();
    }
    pendingTrack.clear();
    switchMarkers.clear();
    loopMarkers.clear();
    pendingMode = 4;
    fileSize = readPosition = 0;
    fader = CStreamFader();
}

int CSoundManager::InitMusicStream()
{
    // ReleaseMusicStream takes this lock again on the failure path, as PlayMusic does when called
    // from StopMusic, so the mutex has to be one that its owner can lock twice.
    std::lock_guard lock(m_streamLock);
    m_stream.Reset();
    m_stream.output = m_driver->AllocateBufferedSample();
    if (m_stream.output == nullptr) {
        ReleaseMusicStream();
        return 0;
    }
    m_stream.bufferSize = static_cast<int32_t>(2 * m_driver->MinimumBufferSize(kStreamRate, 2, 16));
    for (std::vector<uint8_t>& buffer : m_stream.buffers)
        buffer.assign(static_cast<size_t>(m_stream.bufferSize), 0);
    // Until the first track: 16-bit stereo silence at the output's rate.
    m_stream.output->SetFormat(kStreamRate, 2, 16);
    m_stream.output->SetVolume(0);
    m_stream.output->SetPan(64);
    m_stream.bytesPerFrame = 4;
    // Four bytes are one frame of 16-bit stereo. SwitchTrack recomputes both values for each
    // track's format, while bufferSize stays fixed.
    m_stream.framesPerBuffer = m_stream.bufferSize / 4;
    m_stream.roles[0] = 0;
    m_stream.roles[1] = 1;
    m_stream.roles[2] = 2;
    m_stream.playPosition = 0;
    m_stream.state = 0;
    m_stream.fader.volume = m_musicVolume;
    m_stream.fader.Recompute();
    m_streamReady = true;
    return 1;
}

void CSoundManager::ReleaseMusicStream()
{
    std::lock_guard lock(m_streamLock);
    // The decoder goes before the reader it pulls data from, and the sample is handed back before
    // Reset clears the only pointer to it here.
    m_stream.decoder.reset();
    if (m_driver != nullptr && m_stream.output != nullptr)
        m_driver->ReleaseBufferedSample(m_stream.output);
    m_trackReader.Close();
    m_stream.Reset();
    m_streamReady = false;
}

void CSoundManager::FeedStream()
{
    uint32_t last = platform::TimeGetTime();
    while (!m_stopFeeder) {
        const uint32_t elapsed = platform::TimeGetTime() - last;
        // Sleeps only for what is left of the period, so a pass that took 30 ms is followed by a
        // 70 ms wait. A pass longer than the period is followed by the next one directly, without
        // making up for lost passes.
        if (elapsed < kFeederPassMs)
            platform::Sleep(kFeederPassMs - elapsed);
        last = platform::TimeGetTime();
        FeedStreamPass();
    }
}

void CSoundManager::FeedStreamPass()
{
    std::lock_guard lock(m_streamLock);
    if (!m_streamReady)
        return;
    CMp3Stream& stream = m_stream;
    // The fader moves before any decoding, so a fade that ends in this pass can already cause the
    // track switch in the same pass.
    stream.fader.Update(platform::TimeGetTime());
    stream.output->SetVolume(stream.fader.outputVolume);
    for (int b = stream.output->BufferReady(); b == 0 || b == 1; b = stream.output->BufferReady()) {
        // The filled spare takes the place of the output's buffer b, and the buffer that was there
        // becomes the new spare. With roles {0, 1, 2} and b = 0 the result is {2, 1, 0}: buffer 2
        // is handed over and buffer 0 is refilled by DecodeStream.
        std::swap(stream.roles[b], stream.roles[2]);
        stream.playPosition += stream.framesPerBuffer;
        const std::vector<uint8_t>& handed = stream.buffers[stream.roles[b]];
        stream.output->LoadBuffer(b, handed.data(), handed.size());
        DecodeStream();
    }
}

int CSoundManager::PlayMusic(const std::string& name, EMusicSwitch mode)
{
    if (!m_outputOpen || m_musicVolume == 0)
        return 1;
    if (!m_streamReady)
        return 0;
    std::lock_guard lock(m_streamLock);
    CMp3Stream& stream = m_stream;
    if (stream.state == 0)
        mode = EMusicSwitch::AtOnce;
    // Asking for the track that is already current drops a pending switch, and if that switch was
    // to follow a fade-out, the music fades back in from its present level.
    if (stream.state != 0 && !name.empty() && name == stream.currentTrack) {
        stream.state = 1;
        if (stream.pendingMode == static_cast<int32_t>(EMusicSwitch::AfterFade))
            stream.fader.StartFade(CStreamFader::FadingIn);
        return 1;
    }
    // For a track already pending, the mode's number serves as its urgency: AfterTrack (1) does
    // not weaken a waiting AtOnce (4), but AtMarker (3) replaces AfterTrack.
    if (stream.state == 2 && name == stream.pendingTrack && stream.pendingMode >= static_cast<int32_t>(mode))
        return 1;
    int32_t position = kNoStreamPosition;
    switch (mode) {
    case EMusicSwitch::AfterTrack:
        break;
    case EMusicSwitch::AfterFade:
        stream.fader.StartFade(CStreamFader::FadingOut);
        break;
    case EMusicSwitch::AtMarker: {
        const std::vector<int>& markers = stream.switchMarkers;
        if (markers.empty()) {
            mode = EMusicSwitch::AfterTrack;
            break;
        }
        // The spare buffer is already decoded, so the earliest frame that can still change is one
        // buffer past playPosition. At position 8192 with 4096 frames per buffer, markers {5000,
        // 12000, 20000} give 20000, because 12000 lies before 12288.
        const int64_t ahead = int64_t(stream.playPosition) + stream.framesPerBuffer;
        const auto next = std::find_if(markers.begin(), markers.end(), [ahead](int m) { return m >= ahead; });
        position = next != markers.end() ? *next : markers.front(); // the first one comes after the loop
        if (position == -1)
            return 1;
        break;
    }
    case EMusicSwitch::AtOnce:
        // This is exactly where the next decoded buffer starts, so DecodeStream keeps no frames of
        // the old track in it.
        position = stream.playPosition + stream.framesPerBuffer;
        break;
    default:
        return 1;
    }
    stream.state = 2;
    stream.pendingMode = static_cast<int32_t>(mode);
    stream.pendingTrack = name;
    stream.switchPosition = position;
    return 1;
}

void CSoundManager::StopMusic(int mode)
{
    if (!m_outputOpen || !m_streamReady)
        return;
    std::lock_guard lock(m_streamLock);
    if (m_stream.state == 0)
        return;
    if (mode != static_cast<int>(EMusicSwitch::AtOnce)) {
        // An empty name is a request for silence: SwitchTrack finds nothing to open at the chosen
        // moment and leaves the stream idle.
        PlayMusic("", mode);
        return;
    }
    m_stream.decoder.reset();
    m_stream.state = 0;
    {
        std::lock_guard names(m_stream.trackNameLock);
        m_stream.currentTrack.clear();
    }
    // The fader comes back to full after a while, ready for the next track.
    m_stream.fader.StartFade(CStreamFader::FadingOut);
    // Has to follow StartFade, which clears the restore time. Buffers already queued play out
    // under the fade meanwhile.
    m_stream.fader.SetRestoreTime(platform::TimeGetTime() + kStopRestoreMs);
}

std::string CSoundManager::GetCurrentTrack()
{
    // Takes only the name lock, so the caller does not wait for a decoding pass that holds the
    // stream lock.
    std::lock_guard lock(m_stream.trackNameLock);
    const int32_t state = m_stream.state;
    return state == 1 || state == 2 ? m_stream.currentTrack : std::string();
}

void CSoundManager::FadeMusic(CStreamFader::EMode fade)
{
    if (!m_outputOpen)
        return;
    std::lock_guard lock(m_streamLock);
    m_stream.fader.StartFade(fade);
}

void CSoundManager::DecodeInto(uint8_t* at, int32_t bytes)
{
    int32_t got = 0;
    if (m_stream.decoder != nullptr && bytes > 0)
        got = m_stream.decoder->Process(at, bytes);
    // Whatever the decoder could not deliver becomes silence, so old samples in the reused buffer
    // are not heard again.
    if (got < bytes)
        std::memset(at + got, m_stream.fillByte, static_cast<size_t>(bytes - got));
}

void CSoundManager::DecodeStream()
{
    CMp3Stream& stream = m_stream;
    uint8_t* buffer = stream.buffers[stream.roles[2]].data();
    const int32_t size = stream.bufferSize;
    if (stream.state == 0) {
        std::memset(buffer, stream.fillByte, static_cast<size_t>(size));
        // Silence has no position; kept at 0 it cannot run past the 32-bit range in a long session.
        stream.playPosition = 0;
        return;
    }
    enum class EEvent { None, Loop, Switch };
    const int32_t frames = stream.framesPerBuffer;
    // The buffer covers frames start up to, but not including, end. An event inside that window
    // splits it: "first" frames continue the old track, and the rest comes from the loop start or
    // the new track.
    const int64_t start = stream.playPosition;
    const int64_t end = start + frames;
    int32_t first = frames;
    EEvent event = EEvent::None;
    const int32_t state = stream.state;
    if (state == 2 && stream.pendingMode == static_cast<int32_t>(EMusicSwitch::AfterFade) &&
        stream.fader.fadedOut) {
        first = 0;
        event = EEvent::Switch;
        // The track loops on as usual during the fade, and the switch then takes the whole buffer.
        // The factor is still 0 here, so the new track starts unheard until this restore time.
        stream.fader.SetRestoreTime(platform::TimeGetTime() + kSwitchRestoreMs);
    } else if ((state == 1 || (state == 2 && stream.switchPosition > stream.loopPosition)) &&
               stream.loopPosition >= start && stream.loopPosition < end) {
        first = static_cast<int32_t>(stream.loopPosition - start);
        event = EEvent::Loop;
    } else if (state == 2 && stream.switchPosition >= start && stream.switchPosition < end) {
        first = static_cast<int32_t>(stream.switchPosition - start);
        event = EEvent::Switch;
    }
    const int32_t bytesPerFrame = stream.bytesPerFrame;
    int32_t firstBytes = first * bytesPerFrame;
    int32_t restBytes = size - firstBytes;
    if (event == EEvent::None)
        restBytes = 0;

    if (stream.decoder != nullptr) {
        const int32_t got = firstBytes > 0 ? stream.decoder->Process(buffer, firstBytes) : 0;
        if (got < firstBytes) {
            // A short read means the data ended inside this buffer, which is the moment AfterTrack
            // waits for. If the data ends exactly with a buffer, the next pass reads 0 bytes and
            // switches then.
            if (state == 2 && stream.pendingMode == static_cast<int32_t>(EMusicSwitch::AfterTrack)) {
                firstBytes = got;
                restBytes = size - got;
                if (event != EEvent::Loop)
                    event = EEvent::Switch;
            } else {
                // The track's data ended: it starts again right after what it gave.
                stream.decoder->Seek(0);
                stream.playPosition = -(got / bytesPerFrame);
                DecodeInto(buffer + got, firstBytes - got);
            }
        }
    } else {
        // With no decoder there is no old track to finish, as for the first track after silence,
        // so the whole buffer goes to SwitchTrack.
        firstBytes = 0;
        restBytes = size;
        event = EEvent::Switch;
    }
    if (restBytes == 0)
        return;
    if (event == EEvent::Loop) {
        // The play position counts from the buffer's start, so that the loop's first frame is frame 0.
        stream.decoder->Seek(0);
        // The next pass adds framesPerBuffer to this negative value. With 4096 frames per buffer
        // and the loop falling after 1808 of them, -1808 becomes 2288, the number of frames
        // already decoded since the loop.
        stream.playPosition = -(firstBytes / bytesPerFrame);
        DecodeInto(buffer + firstBytes, restBytes);
        return;
    }
    SwitchTrack(buffer, firstBytes, restBytes);
}

void CSoundManager::SwitchTrack(uint8_t* buffer, int32_t firstBytes, int32_t restBytes)
{
    CMp3Stream& stream = m_stream;
    // The state changes only once the switch is done: the game thread reads it without the lock.
    stream.readPosition = 0;
    uint32_t fileSize = 0;
    const std::string pending = stream.pendingTrack;
    if (!pending.empty() && m_trackReader.OpenEntry((m_streamFolder + pending).c_str(), &fileSize)) {
        // Set before the decoder is opened, because ReadTrackData limits its reads by fileSize and
        // readPosition.
        stream.fileSize = fileSize;
        stream.decoder.reset();
        std::string error;
        stream.decoder = platform::CMp3StreamDecoder::Open(this, ReadTrackData, fileSize, error);
        if (stream.decoder != nullptr) {
            {
                std::lock_guard names(stream.trackNameLock);
                stream.currentTrack = pending;
            }
            stream.switchMarkers.clear();
            stream.loopMarkers.clear();
            if (m_streamRegistry.IsOpen()) {
                m_streamRegistry.GetIntArray(pending, "Markers1", stream.switchMarkers);
                m_streamRegistry.GetIntArray(pending, "Markers2", stream.loopMarkers);
            }
            // Only the first loop marker is used. Without one the position is out of reach, and
            // the track repeats when its data ends.
            stream.loopPosition = stream.loopMarkers.empty() ? kNoStreamPosition : stream.loopMarkers.front();
            stream.switchPosition = -1;
            const uint32_t channels = stream.decoder->GetChannels();
            const uint32_t bits = stream.decoder->GetBits();
            stream.fillByte = bits == 16 ? 0 : 127;
            stream.output->SetFormat(stream.decoder->GetRate(), channels, bits);
            // The fader keeps the volume: the buffers still queued hold the end of the faded track,
            // which must not come back at full volume before the next pass.
            stream.output->SetVolume(stream.fader.outputVolume);
            stream.output->SetPan(64);
            stream.bytesPerFrame = static_cast<int32_t>(bits * channels / 8);
            stream.framesPerBuffer = stream.bufferSize / stream.bytesPerFrame;
            // firstBytes is converted with the new track's frame size, since the position now
            // counts that track's frames. In a 16384-byte buffer with 4000 old bytes, a 16-bit
            // mono track gets -2000, and the next pass makes it 8192 - 2000 = 6192.
            stream.playPosition = -(firstBytes / stream.bytesPerFrame);
            stream.decoder->Seek(-1);
            DecodeInto(buffer + firstBytes, restBytes);
            stream.state = 1;
            return;
        }
        platform::OutputDebugText("CSoundManager: music track \"" + pending + "\" does not decode: " + error);
        m_trackReader.Close();
    } else if (!pending.empty()) {
        platform::OutputDebugText("CSoundManager: music track \"" + pending + "\" not found");
    }
    // Reached by a stop request as well as by a track that cannot be opened or decoded: the old
    // track's part of the buffer is kept, the rest is silent, and the stream goes idle.
    std::memset(buffer + firstBytes, stream.fillByte, static_cast<size_t>(restBytes));
    stream.decoder.reset();
    {
        std::lock_guard names(stream.trackNameLock);
        stream.currentTrack.clear();
    }
    stream.state = 0;
}

int32_t CSoundManager::ReadTrackData(void* user, void* buffer, int32_t bytes, int32_t offset)
{
    auto* manager = static_cast<CSoundManager*>(user);
    CMp3Stream& stream = manager->m_stream;
    // A negative offset continues from the current read position; any other value moves there
    // first, counted from the start of the track.
    if (offset >= 0) {
        if (manager->m_trackReader.Seek(offset, 0) < 0)
            return 0;
        stream.readPosition = static_cast<uint32_t>(offset);
    }
    const uint32_t left = stream.fileSize > stream.readPosition ? stream.fileSize - stream.readPosition : 0;
    // Limits the read to the track's own data: with 1000 bytes in all and 900 read, a request for
    // 512 yields 100. A return of 0 stands for the end of the data and for a failed seek or read
    // alike.
    const int32_t count = static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(std::max(bytes, 0)), left));
    if (count == 0)
        return 0;
    const int got = manager->m_trackReader.Read(buffer, count);
    if (got < 0)
        return 0;
    stream.readPosition += static_cast<uint32_t>(got);
    return got;
}

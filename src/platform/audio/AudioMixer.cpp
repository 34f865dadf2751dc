/*
 * Mixes playing samples into one 16-bit stereo stream. An output, or Render, calls Mix, which adds
 * the one-shot and looped samples, then the buffered ones, then the echo of what was sent into the
 * room, and clips the sum at the very end. Positions and rate steps are 32.32 fixed point: whole
 * frames in the upper half, the fraction in the lower. The setters and the mix share the driver's
 * recursive lock, so a change lands between two mixes, and an end callback may take the lock again
 * on its own thread. The opener must be installed before Open, which chooses the output once.
 */
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// A function-local static is built on first use, so a backend may install its opener during static
// initialisation without depending on the order of the translation units.
CAudioDriver::OutputOpener& InstalledOpener()
{
    static CAudioDriver::OutputOpener opener;
    return opener;
}

// Nothing pulls the mix: whoever wants it renders it (headless runs, tests).
class CCaptureOutput : public IAudioOutput {};

// A sound at another rate than the output's is resampled through a windowed-sinc filter: 16 taps
// around the position (the frames from 7 before to 8 after it), at 512 phases of the position
// between two frames. Straight interpolation between two frames leaves mirror images of a sound's
// tones near the top of the output's band (a 3 kHz tone of a 22,050 Hz sound mirrors at 19 kHz);
// the filter cuts everything above the lower of the two rates' bands.
constexpr int kTaps = 16;
// Tap index 7 is the frame at the position itself; indices 0 to 6 lie before it and 8 to 15 after
// it.
constexpr int kTapsBefore = 7;
constexpr int kPhaseBits = 9;
constexpr int kPhases = 1 << kPhaseBits;

// Modified Bessel function of order zero, which shapes the Kaiser window. The series is summed by
// deriving each term from the one before, multiplying by (x / 2k) squared. For the arguments used
// here, at most 8, that factor is (4 / k) squared at worst, so the terms have vanished long before
// k reaches 40.
double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The taps for each phase, kTaps per phase in units of 1 / 2^kTapBits, each phase's taps summing to
// exactly 1 (a constant sound keeps its level). The cut-off lies a little below the band of the
// lower rate.
constexpr int kTapBits = 14;

// Fills the table for one rate step. Each tap is a sinc at the cut-off times a Kaiser window,
// divided by the row's sum and rounded to fixed point. It evaluates the Bessel series for 8192
// taps, so MixInto keeps the result until the step changes.
void MakeTaps(uint64_t step, std::vector<int16_t>& taps)
{
    const double ratio = static_cast<double>(step) / 4294967296.0; // source frames per output frame
    // When the output is slower than the sound, the cut-off must shrink with it: 44,100 Hz into
    // 22,050 Hz gives ratio 2 and cut-off 0.225, about 9.9 kHz, below the output's 11,025 Hz
    // limit. When the output is faster, the sound's own band decides and the cut-off stays 0.45.
    const double cutoff = 0.45 * std::min(1.0, 1.0 / ratio);          // cycles per source frame
    constexpr double kBeta = 8.0, kPi = 3.14159265358979323846;
    // The half width is 8.5 rather than 8 because the farthest tap lies exactly 8 frames away at
    // phase 0; the window must not have reached its edge there.
    const double half = kTaps / 2.0 + 0.5, window = BesselI0(kBeta);
    taps.assign(static_cast<size_t>(kPhases) * kTaps, 0);
    for (int phase = 0; phase < kPhases; ++phase) {
        const double fraction = static_cast<double>(phase) / kPhases;
        double values[kTaps], sum = 0.0;
        for (int k = 0; k < kTaps; ++k) {
            const double t = (k - kTapsBefore) - fraction;
            const double x = 2.0 * cutoff * t;
            // At phase 0 the tap on the position has x = 0, where the quotient would be 0 / 0; the
            // limit of the sinc is 1.
            const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            const double u = t / half;
            const double w = std::fabs(u) < 1.0 ? BesselI0(kBeta * std::sqrt(1.0 - u * u)) / window : 0.0;
            values[k] = sinc * w;
            sum += values[k];
        }
        int total = 0;
        int16_t* row = taps.data() + static_cast<size_t>(phase) * kTaps;
        for (int k = 0; k < kTaps; ++k) {
            row[k] = static_cast<int16_t>(std::lround(values[k] / sum * (1 << kTapBits)));
            total += row[k];
        }
        // What the rounding left goes to the tap nearest the position.
        const int nearest = kTapsBefore + (fraction >= 0.5 ? 1 : 0);
        // Sixteen roundings of at most half a unit can leave the row up to 8 units off 16384.
        // Without this correction the level of a steady sound would vary slightly from phase to
        // phase.
        row[nearest] = static_cast<int16_t>(row[nearest] + ((1 << kTapBits) - total));
    }
}

} // namespace

// --- samples ---

void CAudioSample::Init()
{
    // The user data is left as it is, and so are the filter taps: they depend on the rate step
    // alone and stay valid for the next sound.
    std::lock_guard lock(m_driver.GetLock());
    m_name.clear();
    m_sound.reset();
    m_endCallback = nullptr;
    m_volume = 127;
    m_pan = 64;
    m_loopCount = 1;
    m_passesLeft = 1;
    m_playing = false;
    m_position = 0;
    m_wrapped = false;
    m_reverbLevel = m_reflectTime = m_decayTime = 0;
}

void CAudioSample::SetUserData(int slot, void* value)
{
    if (slot == 0 || slot == 1)
        m_userData[slot] = value;
}

void* CAudioSample::GetUserData(int slot) const { return slot == 0 || slot == 1 ? m_userData[slot] : nullptr; }

void CAudioSample::RegisterEndCallback(EndCallback callback)
{
    std::lock_guard lock(m_driver.GetLock());
    m_endCallback = callback;
}

bool CAudioSample::SetFile(const uint8_t* image, size_t size) { return SetNamedFile(std::string(), image, size); }

bool CAudioSample::SetNamedFile(const std::string& name, const uint8_t* image, size_t size)
{
    // Decoded outside the lock so that the output's thread does not wait for it.
    auto sound = std::make_shared<SPcmSound>();
    std::string error;
    const bool decoded = DecodeWave(image, size, *sound, error);
    std::lock_guard lock(m_driver.GetLock());
    // Playback stops and the old sound goes even when decoding failed. Volume, pan, loop count and
    // callback carry over to the new sound.
    m_playing = false;
    m_position = 0;
    m_wrapped = false;
    m_name = name;
    m_sound.reset();
    if (!decoded)
        return false;
    m_sound = std::move(sound);
    return true;
}

void CAudioSample::SetLoopCount(int count)
{
    std::lock_guard lock(m_driver.GetLock());
    // Negative counts become 0, which is endless. Setting the count during playback starts the
    // counting afresh, with the pass now playing as the first.
    m_loopCount = std::max(count, 0);
    m_passesLeft = m_loopCount;
}

void CAudioSample::SetVolume(int volume)
{
    std::lock_guard lock(m_driver.GetLock());
    m_volume = std::clamp(volume, 0, 127);
}

void CAudioSample::SetPan(int pan)
{
    std::lock_guard lock(m_driver.GetLock());
    m_pan = std::clamp(pan, 0, 127);
}

void CAudioSample::SetReverb(float level, float reflectTime, float decayTime)
{
    std::lock_guard lock(m_driver.GetLock());
    m_reverbLevel = level;
    m_reflectTime = reflectTime;
    m_decayTime = decayTime;
}

void CAudioSample::Start()
{
    std::lock_guard lock(m_driver.GetLock());
    // The passes are refilled but the position is kept, so Start after Stop goes on from the pause
    // with the full loop count, whereas Resume keeps the passes that were left. A sound without
    // frames does not start: the mixer wraps positions by the frame count and needs at least one.
    m_passesLeft = m_loopCount;
    m_playing = m_sound != nullptr && m_sound->Frames() > 0;
}

void CAudioSample::End()
{
    std::lock_guard lock(m_driver.GetLock());
    m_playing = false;
    m_position = 0;
    m_wrapped = false;
}

void CAudioSample::Stop()
{
    std::lock_guard lock(m_driver.GetLock());
    m_playing = false;
}

void CAudioSample::Resume()
{
    std::lock_guard lock(m_driver.GetLock());
    // A position set to the very end has nothing left to resume, so the sample stays stopped.
    m_playing = m_sound != nullptr && (m_position >> 32) < m_sound->Frames();
}

uint32_t CAudioSample::GetPosition() const
{
    std::lock_guard lock(m_driver.GetLock());
    if (m_sound == nullptr || m_sound->Frames() == 0)
        return 0;
    // Scales frames to bytes by the sound's own ratio, in 64 bits: with 4000 data bytes for 1000
    // frames, frame 250 reports byte 1000.
    return static_cast<uint32_t>((m_position >> 32) * m_sound->dataLength / m_sound->Frames());
}

void CAudioSample::SetPosition(uint32_t bytes)
{
    std::lock_guard lock(m_driver.GetLock());
    if (m_sound == nullptr || m_sound->dataLength == 0)
        return;
    // Bytes past the end are cut to the end, and a byte inside a frame rounds down to that frame:
    // byte 1001 of 4000 in a 1000-frame sound gives frame 250.
    const uint64_t frame = uint64_t(std::min(bytes, m_sound->dataLength)) * m_sound->Frames() / m_sound->dataLength;
    m_position = frame << 32;
    // After a jump the frames before the start count as silence again for the filter, until the
    // sound next wraps.
    m_wrapped = false;
}

int CAudioSample::GetVolume() const
{
    std::lock_guard lock(m_driver.GetLock());
    return m_volume;
}

int CAudioSample::GetPan() const
{
    std::lock_guard lock(m_driver.GetLock());
    return m_pan;
}

int CAudioSample::GetLoopCount() const
{
    std::lock_guard lock(m_driver.GetLock());
    return m_loopCount;
}

bool CAudioSample::IsPlaying() const
{
    std::lock_guard lock(m_driver.GetLock());
    return m_playing;
}

// The caller holds the lock and has checked that a sound is attached. Frames are added to the
// buffers, so whatever follows the end of the sound within this block stays as the other samples
// left it.
bool CAudioSample::MixInto(int32_t* mix, int32_t* send, size_t frames, uint32_t outputRate)
{
    const int32_t sendShare = static_cast<int32_t>(std::clamp(m_reverbLevel, 0.0f, 1.0f) * 256.0f);
    const SPcmSound& sound = *m_sound;
    const uint64_t count = sound.Frames();
    // Source frames per output frame: a 22,050 Hz sound on a 44,100 Hz output advances by
    // 0x80000000, half a frame.
    const uint64_t step = (uint64_t(sound.rate) << 32) / outputRate;
    // Balance: the centre plays both sides fully; towards a side the other one fades out.
    const int32_t volume = m_volume * 256 / 127; // 0..256
    // The divisors differ because 64 is the centre of 0..127: there are 63 steps to its right and
    // 64 to its left, so both extremes reach exactly 0. Pan 96 gives left 31 * 256 / 63 = 125 and
    // right 256.
    const int32_t left = m_pan <= 64 ? 256 : (127 - m_pan) * 256 / 63;
    const int32_t right = m_pan >= 64 ? 256 : m_pan * 256 / 64;
    const int32_t gainLeft = volume * left; // 1 << 16 is unity
    const int32_t gainRight = volume * right;
    const int16_t* samples = sound.samples.data();
    const bool stereo = sound.channels == 2;
    // At the output's own rate the frames are taken as they are.
    const bool resample = step != (uint64_t(1) << 32);
    // The table is kept per sample and rebuilt when the step differs, that is after a sound of
    // another rate was attached.
    if (resample && m_tapsStep != step) {
        MakeTaps(step, m_taps);
        m_tapsStep = step;
    }
    const int64_t length = static_cast<int64_t>(count);
    for (size_t i = 0; i < frames; ++i) {
        uint64_t frame = m_position >> 32;
        if (frame >= count) {
            // Reaching the end uses up one pass: with a loop count of 2 the first end leaves 1 and
            // plays on, the second leaves 0 and stops. A count of 0 skips the countdown. The
            // position is rewound here so that a later Start begins at the first frame.
            if (m_loopCount != 0 && --m_passesLeft <= 0) {
                m_playing = false;
                m_position = 0;
                m_wrapped = false;
                return true;
            }
            // Subtracting the length instead of zeroing keeps the fraction, so the loop point adds
            // no timing error: position 1000.5 in a 1000-frame sound becomes 0.5.
            m_position -= count << 32;
            m_wrapped = true;
            frame = m_position >> 32;
            if (frame >= count) { // a step longer than the whole sound
                m_position = 0;
                frame = 0;
            }
        }
        int32_t l, r;
        if (!resample) {
            l = samples[stereo ? frame * 2 : frame];
            r = samples[stereo ? frame * 2 + 1 : frame];
        } else {
            // The top 9 bits of the fraction choose the row: a fraction of one half is 0x80000000,
            // which shifted right by 23 is phase 256.
            const int16_t* taps = m_taps.data() + ((m_position & 0xFFFFFFFFu) >> (32 - kPhaseBits)) * kTaps;
            const int64_t first = static_cast<int64_t>(frame) - kTapsBefore;
            int32_t sumLeft = 0, sumRight = 0;
            // Away from the ends the 16 frames lie in one run, so they need no bounds check per
            // tap.
            if (first >= 0 && first + kTaps <= length) {
                if (stereo) {
                    const int16_t* at = samples + first * 2;
                    for (int k = 0; k < kTaps; ++k) {
                        sumLeft += int32_t(taps[k]) * at[k * 2];
                        sumRight += int32_t(taps[k]) * at[k * 2 + 1];
                    }
                } else {
                    const int16_t* at = samples + first;
                    for (int k = 0; k < kTaps; ++k)
                        sumLeft += int32_t(taps[k]) * at[k];
                    sumRight = sumLeft;
                }
            } else {
                // Near the ends: before the start lies the sound's end when it has run round, after
                // its end its start when it runs round again; else silence.
                const bool again = m_loopCount == 0 || m_passesLeft > 1;
                for (int k = 0; k < kTaps; ++k) {
                    int64_t j = first + k;
                    if (j < 0 || j >= length) {
                        if ((j < 0 && !m_wrapped) || (j >= length && !again))
                            continue;
                        // The remainder of a negative index is negative in C++, hence the added
                        // length: in 1000 frames, -3 becomes 997. The remainder also serves sounds
                        // shorter than the filter.
                        j = (j % length + length) % length;
                    }
                    sumLeft += int32_t(taps[k]) * samples[stereo ? j * 2 : j];
                    sumRight += int32_t(taps[k]) * samples[stereo ? j * 2 + 1 : j];
                }
            }
            constexpr int32_t kHalf = 1 << (kTapBits - 1);
            l = (sumLeft + kHalf) >> kTapBits;
            r = (sumRight + kHalf) >> kTapBits;
        }
        // The product needs 64 bits: a full-scale sample at unity gain, 32768 * 65536, is already
        // 2^31.
        const int32_t outLeft = static_cast<int32_t>((int64_t(l) * gainLeft) >> 16);
        const int32_t outRight = static_cast<int32_t>((int64_t(r) * gainRight) >> 16);
        mix[i * 2] += outLeft;
        mix[i * 2 + 1] += outRight;
        if (sendShare > 0) {
            // The send is taken after volume and pan, so the echo follows both.
            send[i * 2] += outLeft * sendShare >> 8;
            send[i * 2 + 1] += outRight * sendShare >> 8;
        }
        m_position += step;
    }
    return false;
}

// --- buffered samples ---

void CAudioBufferedSample::SetFormat(uint32_t rate, uint32_t channels, uint32_t bits)
{
    // Channels and bits take effect when a buffer is loaded, but MixInto reads the rate on each
    // mix, so a new rate also applies to data already waiting.
    std::lock_guard lock(m_driver.GetLock());
    m_rate = std::clamp<uint32_t>(rate, 1000, 192000);
    m_channels = channels == 1 ? 1 : 2;
    m_bits = bits == 8 ? 8 : 16;
}

void CAudioBufferedSample::SetVolume(int volume)
{
    std::lock_guard lock(m_driver.GetLock());
    m_volume = std::clamp(volume, 0, 127);
}

void CAudioBufferedSample::SetPan(int pan)
{
    std::lock_guard lock(m_driver.GetLock());
    m_pan = std::clamp(pan, 0, 127);
}

void CAudioBufferedSample::Stop()
{
    std::lock_guard lock(m_driver.GetLock());
    m_paused = true;
}

void CAudioBufferedSample::Resume()
{
    std::lock_guard lock(m_driver.GetLock());
    m_paused = false;
}

int CAudioBufferedSample::BufferReady() const
{
    std::lock_guard lock(m_driver.GetLock());
    // The current buffer is asked first: if it is empty, playback is waiting on it, and filling
    // the other one would not end the silence.
    if (!m_loaded[m_current])
        return m_current;
    if (!m_loaded[1 - m_current])
        return 1 - m_current;
    return -1;
}

void CAudioBufferedSample::LoadBuffer(int index, const uint8_t* data, size_t bytes)
{
    if (index != 0 && index != 1)
        return;
    std::lock_guard lock(m_driver.GetLock());
    std::vector<int16_t>& buffer = m_buffers[index];
    // Unsigned 8-bit data is centred and widened: 128 becomes 0, and 0 becomes -32768. In the
    // other branch each sample is two bytes, low byte first, and an odd last byte is dropped.
    if (m_bits == 8) {
        buffer.resize(bytes);
        for (size_t i = 0; i < bytes; ++i)
            buffer[i] = static_cast<int16_t>((int(data[i]) - 128) << 8);
    } else {
        buffer.resize(bytes / 2);
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = static_cast<int16_t>(data[i * 2] | data[i * 2 + 1] << 8);
    }
    // Kept per buffer, so a format change cannot alter how data loaded earlier is split into
    // frames.
    m_bufferChannels[index] = m_channels;
    // A trailing half frame is cut, as MixInto reads whole frames: 5 stereo values become 4. A
    // load that leaves nothing marks the buffer as empty.
    buffer.resize(buffer.size() - buffer.size() % m_channels);
    m_loaded[index] = !buffer.empty();
}

int CAudioBufferedSample::GetVolume() const
{
    std::lock_guard lock(m_driver.GetLock());
    return m_volume;
}

int CAudioBufferedSample::GetPan() const
{
    std::lock_guard lock(m_driver.GetLock());
    return m_pan;
}

uint32_t CAudioBufferedSample::GetRate() const
{
    std::lock_guard lock(m_driver.GetLock());
    return m_rate;
}

void CAudioBufferedSample::MixInto(int32_t* mix, size_t frames, uint32_t outputRate)
{
    // Here the frame at or before the position is taken as it is, with no filter.
    const uint64_t step = (uint64_t(m_rate) << 32) / outputRate;
    const int32_t volume = m_volume * 256 / 127;
    const int32_t gainLeft = volume * (m_pan <= 64 ? 256 : (127 - m_pan) * 256 / 63);
    const int32_t gainRight = volume * (m_pan >= 64 ? 256 : m_pan * 256 / 64);
    for (size_t i = 0; i < frames; ++i) {
        if (!m_loaded[m_current])
            return; // starved: silence until the owner loads the next buffer
        const std::vector<int16_t>& buffer = m_buffers[m_current];
        const uint32_t channels = m_bufferChannels[m_current];
        const size_t count = buffer.size() / channels;
        const size_t frame = static_cast<size_t>(m_position >> 32);
        const int32_t l = buffer[frame * channels];
        // For mono this index equals the left one, so both sides get the same sample.
        const int32_t r = buffer[frame * channels + channels - 1];
        mix[i * 2] += static_cast<int32_t>((int64_t(l) * gainLeft) >> 16);
        mix[i * 2 + 1] += static_cast<int32_t>((int64_t(r) * gainRight) >> 16);
        m_position += step;
        if ((m_position >> 32) >= count) {
            // The overshoot carries into the next buffer, which keeps the stream even across the
            // seam. Clearing the loaded flag is what lets BufferReady offer this buffer again.
            m_position -= uint64_t(count) << 32;
            m_loaded[m_current] = false;
            m_current = 1 - m_current;
            if (m_loaded[m_current] && (m_position >> 32) >= m_buffers[m_current].size() / m_bufferChannels[m_current])
                m_position = 0;
        }
    }
}

// --- driver ---

CAudioDriver::~CAudioDriver()
{
    // The output's thread stops before the samples go.
    m_output.reset();
}

std::unique_ptr<CAudioDriver> CAudioDriver::Open(const SFormat& format, int device, std::string& error)
{
    std::unique_ptr<CAudioDriver> driver(new CAudioDriver());
    driver->m_format = format;
    // The bound also keeps the rate from being 0, by which the mixers and MinimumBufferSize
    // divide.
    if (driver->m_format.rate < 8000 || driver->m_format.rate > 192000) {
        error = "unsupported output rate";
        return nullptr;
    }
    const OutputOpener& opener = InstalledOpener();
    if (opener) {
        // Format and flag are set before the opener runs, since it receives the driver and its
        // output may start pulling at once.
        driver->m_pulled = true;
        driver->m_output = opener(*driver, device, error);
        if (driver->m_output == nullptr)
            return nullptr;
    } else {
        driver->m_output = std::make_unique<CCaptureOutput>();
    }
    return driver;
}

void CAudioDriver::SetOutputOpener(OutputOpener opener) { InstalledOpener() = std::move(opener); }

CAudioSample* CAudioDriver::AllocateSample()
{
    std::lock_guard lock(m_lock);
    // The driver owns the sample; the returned pointer stays valid until ReleaseSample, because
    // growing the vector moves the owning pointers and not the samples.
    m_samples.push_back(std::unique_ptr<CAudioSample>(new CAudioSample(*this)));
    return m_samples.back().get();
}

void CAudioDriver::ReleaseSample(CAudioSample* sample)
{
    std::lock_guard lock(m_lock);
    // Runs under the lock, so a sample is not destroyed in the middle of a mix. A pointer the
    // driver does not own matches nothing and is ignored.
    std::erase_if(m_samples, [sample](const auto& owned) { return owned.get() == sample; });
}

CAudioBufferedSample* CAudioDriver::AllocateBufferedSample()
{
    std::lock_guard lock(m_lock);
    m_bufferedSamples.push_back(std::unique_ptr<CAudioBufferedSample>(new CAudioBufferedSample(*this)));
    return m_bufferedSamples.back().get();
}

void CAudioDriver::ReleaseBufferedSample(CAudioBufferedSample* sample)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_bufferedSamples, [sample](const auto& owned) { return owned.get() == sample; });
}

uint32_t CAudioDriver::MinimumBufferSize(uint32_t rate, uint32_t channels, uint32_t bits) const
{
    // 2048 output frames (46 ms at 44.1 kHz) of the sample's format, rounded up to whole frames.
    const uint64_t frames = (uint64_t(2048) * std::max<uint32_t>(rate, 1) + m_format.rate - 1) / m_format.rate;
    return static_cast<uint32_t>(frames * std::max<uint32_t>(channels, 1) * std::max<uint32_t>(bits / 8, 1));
}

void CAudioDriver::Mix(int16_t* out, size_t frames)
{
    std::lock_guard lock(m_lock);
    m_mix.assign(frames * 2, 0);
    m_send.assign(frames * 2, 0);
    for (const auto& sample : m_samples) {
        if (!sample->m_playing || sample->m_sound == nullptr)
            continue;
        if (sample->m_reverbLevel > 0)
            SetRoom(sample->m_reflectTime, sample->m_decayTime);
        // The callback runs while this loop walks m_samples, so it must not allocate or release
        // samples. The sample is already stopped and rewound by then.
        if (sample->MixInto(m_mix.data(), m_send.data(), frames, m_format.rate) && sample->m_endCallback != nullptr)
            sample->m_endCallback(sample.get());
    }
    for (const auto& sample : m_bufferedSamples)
        if (!sample->m_paused)
            sample->MixInto(m_mix.data(), frames, m_format.rate);
    // Once a room has been set the line runs in each mix, so echoes ring on after the samples that
    // fed them have ended.
    if (m_echoLength > 0) {
        for (size_t i = 0; i < frames * 2; i += 2) {
            // This slot was written m_echoLength frames ago. It is read as the echo first, then
            // overwritten with the new send plus the faded echo.
            int32_t* line = &m_echo[m_echoAt * 2];
            const int32_t wetLeft = line[0], wetRight = line[1];
            m_mix[i] += wetLeft;
            m_mix[i + 1] += wetRight;
            line[0] = std::clamp<int32_t>(m_send[i] + static_cast<int32_t>((int64_t(wetLeft) * m_echoFeedback) >> 16), -(1 << 20), 1 << 20);
            line[1] = std::clamp<int32_t>(m_send[i + 1] + static_cast<int32_t>((int64_t(wetRight) * m_echoFeedback) >> 16), -(1 << 20), 1 << 20);
            m_echoAt = (m_echoAt + 1) % m_echoLength;
        }
    }
    // Clipping waits until the sum is complete: 30000 + 30000 - 30000 comes out as 30000, while
    // clipping after each sample would have distorted it.
    for (size_t i = 0; i < frames * 2; ++i)
        out[i] = static_cast<int16_t>(std::clamp(m_mix[i], -32768, 32767));
}

// A reflection of 0.1 s with a decay of 1 s gives a 4410-frame line at 44,100 Hz and a feedback of
// 10^-0.3, about 0.5; ten passes then make the 60 dB. The cap of 0.99 makes even very long decays
// die away.
void CAudioDriver::SetRoom(float reflectTime, float decayTime)
{
    const double reflect = std::clamp<double>(reflectTime, 0.001, 2.0);
    const size_t length = std::max<size_t>(1, static_cast<size_t>(reflect * m_format.rate));
    // Each pass round the line loses its share of 60 dB over the decay time.
    const double feedback = decayTime > 0 ? std::pow(10.0, -3.0 * reflect / decayTime) : 0.0;
    m_echoFeedback = static_cast<int32_t>(std::min(feedback, 0.99) * 65536.0);
    // Called in each mix for a sending sample, so an unchanged length must leave the line alone;
    // clearing it would cut off the echo still under way.
    if (length != m_echoLength) {
        m_echoLength = length;
        m_echo.assign(length * 2, 0);
        m_echoAt = 0;
    }
}

std::vector<int16_t> CAudioDriver::Render(size_t frames)
{
    std::vector<int16_t> out(frames * 2);
    // Advances the same stream an output would pull, so successive calls return consecutive
    // stretches of sound.
    Mix(out.data(), frames);
    return out;
}

} // namespace platform

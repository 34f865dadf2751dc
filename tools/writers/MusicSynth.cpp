/*
 * Renders a music track from a text description. Each voice line is parsed into notes, which are
 * rendered one by one into a mono buffer as long as the track; the buffer is then panned and added
 * to the stereo mix. Once all voices are in, the mix is scaled to a common peak, faded at both
 * ends and stored as 16-bit samples, and the markers are worked out in frames. One random
 * generator runs through all voices in order, so the same seed and voices give the same noise.
 */
#include "writers/MusicSynth.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace {

constexpr double kMusicTwoPi = 6.283185307179586;
constexpr uint32_t kMusicRate = 44100;
// Longest track the builder makes; keeps a typo in a length from filling the disk.
constexpr double kMusicMaxSeconds = 120.0;

struct SNote {
    int midi = -1; // -1: rest; for the drum any value plays
    double beats = 1.0;
};

struct SVoice {
    std::string instrument;
    double gain = 0.5;
    double pan = 0.0; // -1 left .. 1 right
    int octave = 0;
    std::vector<SNote> notes;
};

// Linear congruential generator that wraps at 32 bits by unsigned overflow. Next drops the 8
// lowest bits, which repeat soonest, and maps the remaining 24 to -1 up to just below 1.
class CMusicRandom {
public:
    explicit CMusicRandom(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
    double Next() // -1 .. 1
    {
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<double>(m_state >> 8) / double(1 << 23) - 1.0;
    }

private:
    uint32_t m_state;
};

// A letter, an optional # or b, then one octave digit that must end the text. C4 gives 0 + 12 * 5
// = 60 and Bb2 gives 11 - 1 + 12 * 3 = 46. The lowest result is 11 (Cb0), so a pitch never
// collides with the -1 of a rest.
bool ParseNoteName(const std::string& text, int& midi)
{
    static const std::map<char, int> steps = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    if (text.size() < 2 || steps.count(text[0]) == 0)
        return false;
    int value = steps.at(text[0]);
    size_t at = 1;
    if (text[at] == '#') {
        ++value;
        ++at;
    } else if (text[at] == 'b') {
        --value;
        ++at;
    }
    if (at + 1 != text.size() || text[at] < '0' || text[at] > '8')
        return false;
    midi = value + 12 * (text[at] - '0' + 1);
    return true;
}

// "inst=bell gain=0.4 pan=-0.3 notes=C5/1 E5/1 -/2"
bool ParseVoice(const std::string& text, SVoice& voice, std::string& why)
{
    std::istringstream words(text);
    std::string word;
    bool inNotes = false;
    while (words >> word) {
        const size_t equals = word.find('=');
        // Before notes= each word must be a setting. After it, a word with = and no slash is still
        // one, so gain=0.4 may follow the notes, while C5/1 is a note.
        if (!inNotes || (equals != std::string::npos && word.find('/') == std::string::npos)) {
            if (equals == std::string::npos) {
                why = "\"" + word + "\" is not key=value";
                return false;
            }
            const std::string key = word.substr(0, equals);
            const std::string value = word.substr(equals + 1);
            if (key == "inst") {
                voice.instrument = value;
                continue;
            }
            if (key == "notes") {
                inNotes = true;
                word = value;
                if (word.empty())
                    continue;
            } else {
                char* end = nullptr;
                const double number = std::strtod(value.c_str(), &end);
                if (value.empty() || *end != '\0' || !std::isfinite(number)) {
                    why = "\"" + word + "\" has no number";
                    return false;
                }
                if (key == "gain")
                    voice.gain = number;
                else if (key == "pan")
                    voice.pan = std::clamp(number, -1.0, 1.0);
                else if (key == "octave")
                    voice.octave = static_cast<int>(number);
                else {
                    why = "unknown voice key \"" + key + "\"";
                    return false;
                }
                continue;
            }
        }
        const size_t slash = word.find('/');
        SNote note;
        const std::string pitch = word.substr(0, slash);
        if (slash != std::string::npos) {
            char* end = nullptr;
            note.beats = std::strtod(word.c_str() + slash + 1, &end);
            // C4/ parses as 0 beats and is refused here, as is nan, which fails the comparison. A
            // length of 0 would keep the caller's repeat loop from moving on. Without a slash the
            // note keeps 1 beat.
            if (*end != '\0' || !(note.beats > 0.0) || note.beats > 64.0) {
                why = "\"" + word + "\" has no length in beats";
                return false;
            }
        }
        if (pitch == "-")
            note.midi = -1;
        else if (pitch == "x")
            note.midi = 0;
        else if (!ParseNoteName(pitch, note.midi)) {
            why = "\"" + pitch + "\" is no note (C4, F#3, Bb2, x or -)";
            return false;
        }
        voice.notes.push_back(note);
    }
    // Checked after the loop because inst may stand anywhere, even behind the notes. RenderNote
    // relies on this check: it plays a name it does not know as a hat.
    static const char* const instruments[] = {"pad", "bell", "pluck", "bass", "drum", "hat"};
    if (std::find(std::begin(instruments), std::end(instruments), voice.instrument) == std::end(instruments)) {
        why = "unknown instrument \"" + voice.instrument + "\" (pad, bell, pluck, bass, drum, hat)";
        return false;
    }
    if (voice.notes.empty()) {
        why = "a voice needs notes";
        return false;
    }
    return true;
}

// One note of an instrument, added into the mono buffer from `start`.
void RenderNote(const std::string& instrument, double frequency, double seconds, size_t start, double gain,
                CMusicRandom& random, std::vector<double>& out)
{
    const double rate = kMusicRate;
    // The tail rings on after the note's length and overlaps the following notes, as samples are
    // added to the buffer. Bell and pluck ignore the length in their decay; drum and hat ignore
    // the frequency.
    const double tail = instrument == "pad" ? 0.6 : instrument == "bell" ? 1.5 : 0.3;
    const size_t count = static_cast<size_t>((seconds + tail) * rate);
    double low = 0.0; // the drum's noise filter
    for (size_t i = 0; i < count && start + i < out.size(); ++i) {
        const double t = i / rate;
        double v = 0.0;
        if (instrument == "pad") {
            // Additive: three partials, two slightly detuned copies; slow in, slow out.
            const double env = std::min(1.0, t / 0.35) * (t < seconds ? 1.0 : std::max(0.0, 1.0 - (t - seconds) / tail));
            for (double detune : {0.998, 1.002})
                v += std::sin(kMusicTwoPi * frequency * detune * t) + 0.45 * std::sin(kMusicTwoPi * 2 * frequency * detune * t) +
                     0.2 * std::sin(kMusicTwoPi * 3 * frequency * detune * t);
            v *= 0.35 * env;
        } else if (instrument == "bell") {
            // FM with a non-integer ratio; the brightness dies faster than the tone.
            const double index = 3.0 * std::exp(-t * 4.0);
            v = std::sin(kMusicTwoPi * frequency * t + index * std::sin(kMusicTwoPi * frequency * 3.5 * t)) *
                std::exp(-t * 2.2) * std::min(1.0, t / 0.003);
        } else if (instrument == "pluck") {
            const double index = 2.0 * std::exp(-t * 12.0);
            v = std::sin(kMusicTwoPi * frequency * t + index * std::sin(kMusicTwoPi * frequency * t)) *
                std::exp(-t * 6.0) * std::min(1.0, t / 0.002);
        } else if (instrument == "bass") {
            // Decays while held, then falls from the level reached to 0 over the tail, so there is
            // no jump where the note ends.
            const double env = std::min(1.0, t / 0.01) * (t < seconds ? std::exp(-t * 1.5) : std::exp(-seconds * 1.5) * std::max(0.0, 1.0 - (t - seconds) / tail));
            v = (std::sin(kMusicTwoPi * frequency * t) + 0.3 * std::sin(kMusicTwoPi * 2 * frequency * t)) * env;
        } else if (instrument == "drum") {
            // A thump that falls in pitch, and a short burst of dull noise.
            const double sweep = 50.0 + 90.0 * std::exp(-t * 30.0);
            // One-pole low-pass: low moves 15% of the way towards each new random value.
            low += (random.Next() - low) * 0.15;
            v = std::sin(kMusicTwoPi * sweep * t) * std::exp(-t * 9.0) + 1.5 * low * std::exp(-t * 25.0);
        } else { // hat
            const double n = random.Next();
            // The same kind of filter, but here the part it removes is kept, which leaves the high
            // end of the noise.
            low += (n - low) * 0.5;
            v = (n - low) * std::exp(-t * 60.0);
        }
        out[start + i] += v * gain;
    }
}

bool Fail(const std::string& sourceName, int line, const std::string& what, std::string& error)
{
    error = sourceName + ":" + std::to_string(line) + ": " + what;
    return false;
}

} // namespace

bool SynthesizeMusicTrack(const CRegSection& section, const std::string& sourceName, SMusicTrack& out,
                          std::string& error)
{
    const CRegKey* name = section.Find("name");
    const CRegKey* tempo = section.Find("tempo");
    const CRegKey* duration = section.Find("duration");
    const CRegKey* voices = section.Find("voices");
    if (name == nullptr || name->value.strings.empty() || tempo == nullptr || tempo->value.floats.empty() ||
        duration == nullptr || duration->value.floats.empty() || voices == nullptr || voices->value.strings.empty())
        return Fail(sourceName, section.line, "a track needs string name, float tempo, float duration and string[] voices",
                    error);
    const double bpm = tempo->value.floats.front();
    const double seconds = duration->value.floats.front();
    // Written as negated ranges so that nan is refused too. The limit of 120 s * 44100 = 5292000
    // frames also keeps the markers within int32_t.
    if (!(bpm >= 20.0 && bpm <= 400.0) || !(seconds > 0.5 && seconds <= kMusicMaxSeconds))
        return Fail(sourceName, tempo->line, "tempo 20..400 and duration 0.5..120 s", error);
    const CRegKey* seedKey = section.Find("seed");
    const uint32_t seed = seedKey != nullptr && !seedKey->value.ints.empty() ? static_cast<uint32_t>(seedKey->value.ints.front()) : 1;
    const CRegKey* beatsPerBar = section.Find("bar");
    // At least 1, since a bar of 0 beats would make the marker loop below endless.
    const int bar = beatsPerBar != nullptr && !beatsPerBar->value.ints.empty() ? std::clamp(beatsPerBar->value.ints.front(), 1, 16) : 4;

    // From here on out is overwritten, and a later failure leaves it partly filled: use it only
    // after true.
    out = SMusicTrack();
    out.name = name->value.strings.front();
    out.rate = kMusicRate;
    const size_t frames = static_cast<size_t>(seconds * kMusicRate);
    std::vector<double> left(frames, 0.0), right(frames, 0.0);
    const double beatSeconds = 60.0 / bpm;
    CMusicRandom random(seed);
    for (const std::string& text : voices->value.strings) {
        SVoice voice;
        std::string why;
        if (!ParseVoice(text, voice, why))
            return Fail(sourceName, voices->line, why, error);
        std::vector<double> mono(frames, 0.0);
        double beat = 0.0;
        // The notes repeat until the track ends; notes that would ring past the end are cut there.
        for (size_t n = 0; beat * beatSeconds < seconds; n = (n + 1) % voice.notes.size()) {
            const SNote& note = voice.notes[n];
            if (note.midi >= 0) {
                // Note 69 is A4 at 440 Hz and 12 notes double the frequency: C4 (60) gives about
                // 261.6 Hz.
                const double frequency = 440.0 * std::pow(2.0, (note.midi + 12 * voice.octave - 69) / 12.0);
                // The start is worked out from the beat count, so rounding does not pile up: at
                // 120 bpm, beat 3 is 1.5 s or frame 66150. A voice repeats at its own length,
                // independent of the others.
                RenderNote(voice.instrument, frequency, note.beats * beatSeconds,
                           static_cast<size_t>(beat * beatSeconds * kMusicRate), voice.gain, random, mono);
            }
            beat += note.beats;
        }
        // Equal-power pan.
        const double angle = (voice.pan + 1.0) * 0.25 * 3.141592653589793;
        // Pan -1 gives angle 0, left only; 0 gives about 0.707 on both sides; 1 gives right only.
        for (size_t i = 0; i < frames; ++i) {
            left[i] += mono[i] * std::cos(angle);
            right[i] += mono[i] * std::sin(angle);
        }
    }
    // Starts above 0 so that a track of nothing but rests does not divide by zero below.
    double peak = 1e-9;
    for (size_t i = 0; i < frames; ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    // Short fades at both ends, so that the loop back to the start does not click.
    const size_t fade = std::min<size_t>(frames / 4, kMusicRate / 50);
    // The loudest sample of either channel lands at 80% of full scale, about 26214, so gain sets
    // only the balance between voices: a lone voice is as loud at 0.2 as at 0.8.
    const double scale = 0.8 * 32767.0 / peak;
    out.samples.resize(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        double g = scale;
        // The fades take 882 frames, 20 ms, as accepted tracks have at least 22050 frames. The
        // first and the last frame come out as exactly 0.
        if (i < fade)
            g *= double(i) / fade;
        if (frames - i <= fade)
            g *= double(frames - i - 1) / fade;
        out.samples[i * 2] = static_cast<int16_t>(std::lround(std::clamp(left[i] * g, -32767.0, 32767.0)));
        out.samples[i * 2 + 1] = static_cast<int16_t>(std::lround(std::clamp(right[i] * g, -32767.0, 32767.0)));
    }
    const double barFrames = bar * beatSeconds * kMusicRate;
    // At 120 bpm a bar of 4 beats is 88200 frames, so a 10 s track gets markers at 88200, 176400,
    // 264600 and 352800. Frame 0 gets none.
    for (int b = 1; b * barFrames < frames; ++b)
        out.switchMarkers.push_back(static_cast<int32_t>(std::lround(b * barFrames)));
    if (const CRegKey* loop = section.Find("loop"); loop != nullptr && !loop->value.floats.empty()) {
        const double at = loop->value.floats.front();
        if (!(at >= 0.0 && at < seconds))
            return Fail(sourceName, loop->line, "the loop marker lies outside the track", error);
        out.loopMarkers.push_back(static_cast<int32_t>(at * kMusicRate));
    }
    return true;
}

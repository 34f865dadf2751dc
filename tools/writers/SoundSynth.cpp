#include "writers/SoundSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

// A small generator of our own, so that the sounds do not depend on the game's random state.
class CSynthRandom {
public:
    explicit CSynthRandom(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
    uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    double Uniform() { return Next() / 4294967296.0; } // 0..1
    double Signed() { return Uniform() * 2.0 - 1.0; }

private:
    uint32_t m_state;
};

// A two-pole filter of the usual cookbook form.
class CBiquad {
public:
    void LowPass(double cutoff, double rate) { Set(cutoff, rate, false); }
    void HighPass(double cutoff, double rate) { Set(cutoff, rate, true); }
    double Run(double x)
    {
        const double y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }

private:
    void Set(double cutoff, double rate, bool high)
    {
        cutoff = std::clamp(cutoff, 10.0, rate * 0.45);
        const double w = kTwoPi * cutoff / rate;
        const double alpha = std::sin(w) / (2.0 * 0.7071);
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha;
        if (high) {
            m_b0 = (1.0 + c) / 2.0 / a0;
            m_b1 = -(1.0 + c) / a0;
        } else {
            m_b0 = (1.0 - c) / 2.0 / a0;
            m_b1 = (1.0 - c) / a0;
        }
        m_b2 = m_b0;
        m_a1 = -2.0 * c / a0;
        m_a2 = (1.0 - alpha) / a0;
    }

    double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    double m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};

struct SLayer {
    std::string kind; // noise, tone, crackle
    std::map<std::string, double> values;
    double Get(const char* key, double fallback) const
    {
        const auto found = values.find(key);
        return found == values.end() ? fallback : found->second;
    }
};

const char* const kLayerKeys[] = {"at", "len", "attack", "decay", "release", "gain", "lp", "lp1", "hp", "f0", "f1",
                                  "wave", "am", "amdepth", "repeat", "every", "jitter", "density", "vibrato",
                                  "vibdepth"};

bool ParseLayer(const std::string& text, SLayer& layer, std::string& why)
{
    std::istringstream words(text);
    words >> layer.kind;
    if (layer.kind != "noise" && layer.kind != "tone" && layer.kind != "crackle") {
        why = "a layer starts with noise, tone or crackle, not \"" + layer.kind + "\"";
        return false;
    }
    std::string word;
    while (words >> word) {
        const size_t equals = word.find('=');
        if (equals == std::string::npos) {
            why = "\"" + word + "\" is not key=value";
            return false;
        }
        const std::string key = word.substr(0, equals);
        if (std::find(std::begin(kLayerKeys), std::end(kLayerKeys), key) == std::end(kLayerKeys)) {
            why = "unknown layer key \"" + key + "\"";
            return false;
        }
        char* end = nullptr;
        const std::string value = word.substr(equals + 1);
        const double number = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !std::isfinite(number)) {
            why = "\"" + word + "\" has no number";
            return false;
        }
        layer.values[key] = number;
    }
    return true;
}

double Wave(int shape, double phase)
{
    const double p = phase / kTwoPi;
    switch (shape) {
    case 1: return p < 0.5 ? 1.0 : -1.0;
    case 2: return 2.0 * p - 1.0;
    case 3: return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    default: return std::sin(phase);
    }
}

// Adds one layer (all its repeats) into the buffer.
void RenderLayer(const SLayer& layer, double rate, double duration, CSynthRandom& random, std::vector<double>& out)
{
    const double at = layer.Get("at", 0.0);
    const double length = layer.Get("len", duration - at);
    const double attack = std::max(layer.Get("attack", 0.002), 1.0 / rate);
    const double decay = layer.Get("decay", 0.0);
    const double release = std::max(layer.Get("release", 0.01), 1.0 / rate);
    const double gain = layer.Get("gain", 1.0);
    const double lp = layer.Get("lp", 0.0), lp1 = layer.Get("lp1", lp), hp = layer.Get("hp", 0.0);
    const double f0 = layer.Get("f0", 440.0), f1 = layer.Get("f1", f0);
    const int shape = static_cast<int>(layer.Get("wave", 0.0));
    const double am = layer.Get("am", 0.0), amDepth = layer.Get("amdepth", 0.0);
    const int repeat = std::max(1, static_cast<int>(layer.Get("repeat", 1.0)));
    const double every = layer.Get("every", length);
    const double jitter = layer.Get("jitter", 0.0);
    const double density = layer.Get("density", 30.0);
    const double vibrato = layer.Get("vibrato", 0.0), vibDepth = layer.Get("vibdepth", 0.0);

    for (int r = 0; r < repeat; ++r) {
        const double start = at + r * every + jitter * every * 0.3 * random.Uniform();
        const double pitch = 1.0 + jitter * 0.2 * random.Signed();
        const double amPhase = random.Uniform() * kTwoPi;
        const size_t first = static_cast<size_t>(start * rate);
        const size_t count = static_cast<size_t>(length * rate);
        CBiquad low, high;
        if (hp > 0)
            high.HighPass(hp, rate);
        double phase = 0.0, pop = 0.0;
        for (size_t n = 0; n < count && first + n < out.size(); ++n) {
            const double t = n / rate;
            const double along = count > 1 ? static_cast<double>(n) / (count - 1) : 0.0;
            double source = 0.0;
            if (layer.kind == "noise") {
                source = random.Signed();
            } else if (layer.kind == "tone") {
                const double f = (f0 + (f1 - f0) * along) * pitch * (1.0 + vibDepth * std::sin(kTwoPi * vibrato * t));
                phase = std::fmod(phase + kTwoPi * f / rate, kTwoPi);
                source = Wave(shape, phase);
            } else { // crackle: sparse pops that die away quickly
                if (random.Uniform() < density / rate)
                    pop = random.Signed();
                source = pop;
                pop *= 0.93;
            }
            if (lp > 0) {
                // The cut-off may sweep; it is set again every 32 samples.
                if (n % 32 == 0)
                    low.LowPass(lp + (lp1 - lp) * along, rate);
                source = low.Run(source);
            }
            if (hp > 0)
                source = high.Run(source);
            double envelope = std::min(1.0, t / attack);
            if (decay > 0)
                envelope *= std::exp(-t / decay);
            envelope *= std::min(1.0, (length - t) / release);
            if (am > 0)
                envelope *= 1.0 - amDepth * (0.5 + 0.5 * std::sin(kTwoPi * am * t + amPhase));
            out[first + n] += source * envelope * gain;
        }
    }
}

bool Fail(std::string& error, const std::string& source, int line, const std::string& why)
{
    error = source + ":" + std::to_string(line) + ": " + why;
    return false;
}

} // namespace

bool SynthesizeSound(const CRegSection& section, const std::string& sourceName, SSynthSound& out, std::string& error)
{
    out = SSynthSound();
    const CRegKey* name = section.Find("name");
    const CRegKey* duration = section.Find("duration");
    const CRegKey* layers = section.Find("layers");
    if (name == nullptr || name->value.strings.empty())
        return Fail(error, sourceName, section.line, "[" + section.name + "] needs string name");
    if (duration == nullptr || duration->value.floats.empty() || !(duration->value.floats[0] > 0.0f)
        || duration->value.floats[0] > 30.0f)
        return Fail(error, sourceName, section.line, "[" + section.name + "] needs float duration, 0 to 30 seconds");
    if (layers == nullptr || layers->value.strings.empty())
        return Fail(error, sourceName, section.line, "[" + section.name + "] needs string[] layers");
    out.name = name->value.strings[0];
    out.names = name->value.strings;
    for (const std::string& each : out.names)
        if (each.empty())
            return Fail(error, sourceName, name->line, "[" + section.name + "] has an empty name");
    if (const CRegKey* rate = section.Find("rate"); rate != nullptr && !rate->value.ints.empty())
        out.rate = static_cast<uint32_t>(std::clamp(rate->value.ints[0], 8000, 48000));
    uint32_t seed = 1;
    if (const CRegKey* key = section.Find("seed"); key != nullptr && !key->value.ints.empty())
        seed = static_cast<uint32_t>(key->value.ints[0]);
    bool loop = false;
    if (const CRegKey* key = section.Find("loop"); key != nullptr && !key->value.ints.empty())
        loop = key->value.ints[0] != 0;
    double peak = 0.8;
    if (const CRegKey* key = section.Find("peak"); key != nullptr && !key->value.floats.empty())
        peak = std::clamp<double>(key->value.floats[0], 0.01, 1.0);
    if (const CRegKey* key = section.Find("encoding"); key != nullptr && !key->value.strings.empty()) {
        if (key->value.strings[0] == "ima")
            out.encoding = EWaveEncoding::ImaAdpcm;
        else if (key->value.strings[0] != "pcm")
            return Fail(error, sourceName, key->line, "encoding is \"pcm\" or \"ima\"");
    }

    const double rate = out.rate;
    const double seconds = duration->value.floats[0];
    // A loop is made longer by its cross-fade, whose tail then runs into the start.
    const double fade = loop ? std::min(0.25, seconds / 4) : 0.0;
    std::vector<double> mix(static_cast<size_t>((seconds + fade) * rate), 0.0);
    CSynthRandom random(seed);
    for (const std::string& text : layers->value.strings) {
        SLayer layer;
        std::string why;
        if (!ParseLayer(text, layer, why))
            return Fail(error, sourceName, layers->line, why);
        RenderLayer(layer, rate, seconds + fade, random, mix);
    }
    const size_t frames = static_cast<size_t>(seconds * rate);
    if (loop) {
        const size_t fadeFrames = mix.size() - frames;
        for (size_t i = 0; i < fadeFrames; ++i) {
            const double w = static_cast<double>(i) / fadeFrames;
            mix[i] = mix[i] * w + mix[frames + i] * (1.0 - w);
        }
    }
    mix.resize(frames);
    double loudest = 0.0;
    for (double v : mix)
        loudest = std::max(loudest, std::fabs(v));
    const double scale = loudest > 0 ? peak * 32767.0 / loudest : 0.0;
    out.samples.resize(frames);
    for (size_t i = 0; i < frames; ++i)
        out.samples[i] = static_cast<int16_t>(std::lround(std::clamp(mix[i] * scale, -32767.0, 32767.0)));
    return true;
}

bool BuildSynthWave(const SSynthSound& sound, std::vector<uint8_t>& image, std::string& error)
{
    return BuildWave(sound.samples, 1, sound.rate, sound.encoding, image, error);
}

// The sample movies: each frame drawn from the parameters in movies/movies.txt and encoded by the
// movie writer.
#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TextCoverage.h"
#include "databuilder/DataBuilder.h"
#include "platform/Text.h"
#include "writers/MovieWriter.h"

namespace {

struct SRgb {
    float r, g, b;
};

// Takes the low 24 bits of a hexadecimal number as red, green and blue: "FF8000" gives 255, 128,
// 0.
SRgb Hex(const std::string& text)
{
    const uint32_t v = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    return {static_cast<float>((v >> 16) & 255), static_cast<float>((v >> 8) & 255), static_cast<float>(v & 255)};
}

// Splits the key's first string at spaces into hex colours. A missing key or a short list is
// filled up with black to count entries, so the drawing functions can index their colours without
// checking; surplus colours are kept.
std::vector<SRgb> Colours(const CRegSection& section, const char* key, size_t count)
{
    std::vector<SRgb> out;
    if (const CRegKey* k = section.Find(key); k != nullptr && !k->value.strings.empty()) {
        std::string text = k->value.strings[0];
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = std::min(text.find(' ', at), text.size());
            if (end > at)
                out.push_back(Hex(text.substr(at, end - at)));
            at = end + 1;
        }
    }
    out.resize(std::max(out.size(), count), SRgb{0, 0, 0});
    return out;
}

// Blends from a at t = 0 to b at t = 1. Callers count on the clamp: the clouds of DrawTitle can
// ask for (1 - 0.55) * 2.5 = 1.125.
SRgb Mix(SRgb a, SRgb b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

SRgb Scale(SRgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }

// Packs to 0x00RRGGBB. Blending and scaling may carry a channel past 255; clamping before the
// rounding caps it at 255.5, cut to 255, so it can't spill into its neighbour.
uint32_t Pack(SRgb c)
{
    const auto q = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
    return (q(c.r) << 16) | (q(c.g) << 8) | q(c.b);
}

// A repeatable hash of a lattice point, 0..1.
float Hash(int x, int y, int seed)
{
    // Unsigned arithmetic wraps by definition, so negative coordinates are fine. The result
    // depends on the arguments alone, which keeps patterns steady from frame to frame.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Sixteen bits divided by 65535 include both ends, so exactly 1.0 can occur; DrawCredits has
    // to allow for that.
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Smooth value noise.
float Noise(float x, float y, int seed)
{
    // floor, not a plain cast, keeps the cells even across zero: x = -0.25 falls in cell -1 at fx
    // = 0.75.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    // Smoothstep weights have no slope at 0 and 1, so neighbouring cells join without creases; fx
    // = 0.25 gives 0.15625.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = Hash(x0, y0, seed), b = Hash(x0 + 1, y0, seed), c = Hash(x0, y0 + 1, seed),
                d = Hash(x0 + 1, y0 + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Parameters of one movie, filled and checked by BuildMovies: the drawing functions rely on
// positive sizes, at least three sky colours and two sea colours.
struct SMovie {
    int width, height, frames, seed;
    std::vector<SRgb> sky, sea;
    SRgb land;
    std::string title;
};

// The sun rises behind the island; the sea shimmers and mirrors it.
void DrawSunrise(const SMovie& m, int frame, std::vector<uint32_t>& pixels)
{
    // Runs from 0 on the first frame to 1 on the last; max avoids a division by zero for a movie
    // of one frame, which stays at 0.
    const float t = static_cast<float>(frame) / static_cast<float>(std::max(m.frames - 1, 1));
    const float w = static_cast<float>(m.width), h = static_cast<float>(m.height);
    const float horizon = 0.62f * h;
    // y grows downwards: the sun starts 20 pixels under the horizon and ends 70 above it. At 240
    // high the horizon is 148.8 and sunY goes from 168.8 to 78.8.
    const float sunX = 0.7f * w, sunY = horizon + 20.0f - 90.0f * t, sunR = 0.06f * w;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float sunDistance = std::hypot(fx - sunX, fy - sunY);
            SRgb c;
            if (fy < horizon) {
                const SRgb night = Mix(m.sky[0], m.sky[1], fy / horizon);
                c = Mix(night, Mix(m.sky[2], m.sky[1], std::pow(fy / horizon, 3.0f)), t);
                c = Mix(c, SRgb{255, 236, 180}, 0.6f * std::exp(-sunDistance / (4.0f * sunR)) * (0.4f + t));
                // Clouds drift to the left.
                const float cloud = Noise(fx * 0.03f + static_cast<float>(frame) * 0.05f, fy * 0.08f, m.seed);
                // Subtracting the threshold lets a cloud begin at weight 0, so its edge is soft.
                // The lowest 30% of the sky stays clear of clouds.
                if (cloud > 0.62f && fy < horizon * 0.7f)
                    c = Mix(c, Mix(SRgb{60, 50, 70}, SRgb{250, 220, 200}, t), (cloud - 0.62f) * 2.0f);
                // Painted after the clouds and before the island, so the disc covers the first and
                // is hidden by the second.
                if (sunDistance < sunR)
                    c = Mix(SRgb{255, 250, 220}, SRgb{255, 200, 120}, sunDistance / sunR);
                // The island: low hills with a ragged forest edge.
                const float island = (fx > 0.12f * w && fx < 0.58f * w)
                                         ? horizon - 30.0f * std::sin((fx - 0.12f * w) / (0.46f * w) * 3.14159f) -
                                               6.0f * Noise(fx * 0.15f, 0.0f, m.seed + 1)
                                         : horizon;
                if (fy > island)
                    c = Mix(m.land, Scale(m.land, 0.5f + 0.3f * t), Noise(fx * 0.2f, fy * 0.2f, m.seed + 2));
            } else {
                const float depth = (fy - horizon) / (h - horizon);
                c = Mix(Mix(m.sea[1], m.sea[0], depth), Scale(m.sea[1], 1.6f), t * (1.0f - depth) * 0.5f);
                // Dividing by 0.3 + depth lowers the frequency towards the viewer, from 0.4 to
                // about 0.09 per pixel, so near waves are longer.
                const float wave =
                    std::sin(fx * 0.12f / (0.3f + depth) + fy * 0.9f - static_cast<float>(frame) * 0.6f) *
                    Noise(fx * 0.05f, fy * 0.3f, m.seed + 3);
                c = Scale(c, 0.9f + 0.12f * wave);
                // The sun's road on the water.
                const float road = std::exp(-std::abs(fx - sunX) / (8.0f + 40.0f * depth)) * t;
                if (wave > 0.1f)
                    c = Mix(c, SRgb{255, 220, 160}, road * 0.8f);
            }
            pixels[static_cast<size_t>(y) * m.width + x] = Pack(c);
        }
    }
}

// A ring of runes around a compass star: one more rune lights with every frame.
void DrawProgress(const SMovie& m, int frame, std::vector<uint32_t>& pixels)
{
    const float cx = 0.5f * static_cast<float>(m.width), cy = 0.5f * static_cast<float>(m.height);
    const float outer = 0.4f * static_cast<float>(m.height), inner = outer * 0.78f;
    // One stone per frame: frame 0 lights segment 0 and the last frame completes the ring.
    const int segments = std::max(m.frames, 1);
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
            const float r = std::hypot(dx, dy);
            SRgb c = Mix(m.sky[1], m.sky[0], r / (0.8f * static_cast<float>(m.width)));
            c = Scale(c, 0.85f + 0.3f * Noise(static_cast<float>(x) * 0.08f, static_cast<float>(y) * 0.08f, m.seed));
            // With the arguments in this order the angle is 0 at the top and grows clockwise; the
            // left half comes out negative and is moved up by a full turn. With 12 segments a
            // pixel straight to the right gets position 3.
            float angle = std::atan2(dx, -dy);
            if (angle < 0)
                angle += 6.2831853f;
            const float position = angle / 6.2831853f * static_cast<float>(segments);
            const int segment = static_cast<int>(position);
            const float within = position - static_cast<float>(segment);
            if (r > inner && r < outer && within > 0.08f && within < 0.92f) {
                const bool lit = segment <= frame;
                SRgb stone = lit ? m.sea[0] : Scale(m.sea[1], 0.5f);
                // A rune: a stroke down the middle of the stone and a notch chosen by the segment.
                const float across = (r - inner) / (outer - inner);
                // The notch sits 0.3 to 0.7 of the way across the stone; its hash takes no frame
                // number, so a rune keeps its shape when it lights.
                const bool stroke = std::abs(within - 0.5f) < 0.07f ||
                                    (std::abs(across - (0.3f + 0.4f * Hash(segment, 0, m.seed))) < 0.09f &&
                                     within > 0.3f && within < 0.7f);
                if (stroke)
                    stone = lit ? SRgb{255, 244, 200} : Scale(m.sea[1], 0.8f);
                const float bevel = 1.0f - 0.35f * std::abs(across - 0.5f) * 2.0f;
                c = Scale(stone, bevel);
            }
            // The compass star in the middle, turning slowly.
            const float star = std::abs(std::cos(2.0f * (angle + 0.05f * static_cast<float>(frame))));
            // The absolute cosine of twice the angle peaks four times a turn, giving four points;
            // the eighth power makes them slim, and between them the radius drops to a quarter.
            if (r < inner * 0.55f * (0.25f + 0.75f * std::pow(star, 8.0f)))
                c = Mix(m.sea[1], m.sea[0], 1.0f - r / (inner * 0.55f));
            pixels[static_cast<size_t>(y) * m.width + x] = Pack(c);
        }
    }
}

// Lines of names (word blocks) scrolling up over a starry sky.
void DrawCredits(const SMovie& m, int frame, std::vector<uint32_t>& pixels)
{
    const int lineHeight = 18, scroll = frame * 2;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            SRgb c = Mix(m.sky[0], m.sky[1], static_cast<float>(y) / static_cast<float>(m.height));
            // About three pixels in a thousand become stars. The hash takes neither frame nor
            // scroll, so they stand still behind the text.
            if (Hash(x, y, m.seed) > 0.997f)
                c = SRgb{220, 220, 255};
            // Row within the column of text, which starts at mid-height on frame 0. Rows above its
            // first line are negative and skipped.
            const int contentY = y + scroll - m.height / 2;
            if (contentY >= 0) {
                const int line = contentY / lineHeight, inLine = contentY % lineHeight;
                // Lines repeat in fours: a heading, two lines of names, an empty one.
                const bool heading = line % 4 == 0;
                const int glyphHeight = heading ? 9 : 7;
                if (line % 4 != 3 && inLine >= 4 && inLine < 4 + glyphHeight) {
                    // Words of letters centred on the line; letters are 6 pixels wide with a gap.
                    const int words = 2 + static_cast<int>(Hash(line, 1, m.seed) * 2.0f);
                    int total = 0;
                    // words is 2 or 3, and 4 only when the hash is exactly 1.0, so four entries
                    // are enough.
                    int lengths[4];
                    for (int wd = 0; wd < words; ++wd) {
                        // The lengths come from the hash, so each pixel of a line works out the
                        // same words, 3 to 8 letters long (9 at a hash of exactly 1.0).
                        lengths[wd] = 3 + static_cast<int>(Hash(line, 10 + wd, m.seed) * 6.0f);
                        total += lengths[wd] * 6 + (wd > 0 ? 8 : 0);
                    }
                    int at = (m.width - total) / 2;
                    for (int wd = 0; wd < words; ++wd) {
                        const int length = lengths[wd] * 6;
                        if (x >= at && x < at + length && (x - at) % 6 < 5) {
                            const int letter = (x - at) / 6;
                            const int gx = (x - at) % 6, gy = inLine - 4;
                            // A letter-like pattern of strokes, fixed by its place.
                            const float pattern = Hash(line * 64 + wd * 16 + letter, gy / 3 * 3 + gx / 2, m.seed);
                            // The hash is shared by blocks of up to two columns by three rows,
                            // which makes strokes instead of specks. The left column and the
                            // bottom row are drawn in every letter to hold it together.
                            if (pattern > 0.45f || gx == 0 || gy == glyphHeight - 1)
                                c = heading ? m.sea[0] : m.sea[1];
                        }
                        at += length + 8;
                    }
                }
            }
            pixels[static_cast<size_t>(y) * m.width + x] = Pack(c);
        }
    }
}

// Coverage (0..1) of a line of text in a serif face, drawn at four times the size and averaged
// down so that the letters' edges are smooth; width x height of the movie, centred on (cx, cy).
std::vector<float> TitleMask(const std::string& text, int width, int height, float cx, float cy, int points)
{
    constexpr int kSuper = 4;
    std::vector<float> mask(static_cast<size_t>(width) * height, 0.0f);
    std::unique_ptr<CTextFont> font = CTextFont::CreatePointFont(points * 10 * kSuper, "Times New Roman");
    if (!font || text.empty())
        return mask;
    const SIZE extent = font->GetTextExtent(text.c_str(), text.size());
    // Pen and baseline are in the fourfold scale: cx = 160 becomes 640, and a text 400 wide starts
    // at 440.
    const int pen = static_cast<int>(cx * kSuper) - extent.cx / 2;
    const int base = static_cast<int>(cy * kSuper) - font->GetLineHeight() / 2 + font->GetAscent();
    AddTextCoverage(mask, width, height, *font, text, pen, base, kSuper);
    return mask;
}

// The opening title of the credits: the game's name in gold comes out of the dusk while the view
// drifts along a coast, clouds pass and the sea rolls below.
void DrawTitle(const SMovie& m, int frame, std::vector<uint32_t>& pixels)
{
    const float w = static_cast<float>(m.width), h = static_cast<float>(m.height);
    const float t = static_cast<float>(frame) / static_cast<float>(std::max(m.frames - 1, 1));
    // Kept between calls, because the mask is the same for each frame of a movie. The key holds
    // what it depends on, title and size; it is never empty, so the first call builds the mask.
    static std::vector<float> mask;
    static std::string maskKey;
    const std::string key = m.title + "/" + std::to_string(m.width) + "x" + std::to_string(m.height);
    if (maskKey != key) {
        // High in the sky, above the pages that the credits lay over the movie.
        mask = TitleMask(m.title, m.width, m.height, 0.5f * w, 0.13f * h, std::max(8, m.height / 10));
        maskKey = key;
    }
    // The view shifts 40 pixels over the movie; the headland takes 0.6 of that, 24 pixels, which
    // sets it apart in depth from the sea.
    const float pan = 40.0f * t;
    const float horizon = 0.64f * h;
    // The title comes up over the first third and then stays.
    const float fade = std::clamp(t * 3.0f - 0.2f, 0.0f, 1.0f);
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            const float fx = static_cast<float>(x) + pan, fy = static_cast<float>(y);
            SRgb c;
            if (fy < horizon) {
                c = Mix(m.sky[0], m.sky[1], std::pow(fy / horizon, 1.6f));
                // The afterglow low over the sea.
                c = Mix(c, m.sky[2], 0.5f * std::exp(-(horizon - fy) / (0.12f * h)));
                const float cloud = Noise(fx * 0.02f + static_cast<float>(frame) * 0.04f, fy * 0.07f, m.seed) * 0.7f +
                                    Noise(fx * 0.05f, fy * 0.15f, m.seed + 5) * 0.3f;
                if (cloud > 0.55f)
                    c = Mix(c, Mix(m.sky[0], m.sky[2], fy / horizon), (cloud - 0.55f) * 2.5f);
                // A headland with a tower, drifting slower than the clouds.
                const float lx = static_cast<float>(x) + pan * 0.6f;
                const float ridge = horizon - 0.16f * h * std::exp(-std::pow((lx - 0.3f * w) / (0.22f * w), 2.0f)) -
                                    4.0f * Noise(lx * 0.1f, 0.0f, m.seed + 1);
                const bool tower = std::abs(lx - 0.27f * w) < 0.012f * w && fy > horizon - 0.27f * h;
                if (fy > ridge || tower)
                    c = Scale(m.land, 0.8f + 0.4f * Noise(lx * 0.3f, fy * 0.3f, m.seed + 2));
            } else {
                const float depth = (fy - horizon) / (h - horizon);
                c = Mix(m.sea[1], m.sea[0], depth);
                // Swells stretched along the horizon, nearer ones larger; the afterglow glints on
                // their crests.
                const float swell = Noise(fx * 0.025f / (0.15f + depth), fy * 0.6f / (0.15f + depth), m.seed + 3);
                const float wave = std::sin(swell * 9.0f - static_cast<float>(frame) * 0.35f);
                c = Scale(c, 0.92f + 0.1f * wave);
                // The factor 4 stretches the top quarter of the wave to 0..1, so a glint grows
                // from nothing to a weight of 0.3 at the horizon.
                if (wave > 0.75f)
                    c = Mix(c, m.sky[2], 0.3f * (1.0f - depth) * (wave - 0.75f) * 4.0f);
            }
            const size_t at = static_cast<size_t>(y) * m.width + x;
            // A dark rim under the letters, then the gold lit from above.
            float rim = 0.0f;
            // Looking up and to the left by one and two pixels puts the dark rim to the lower
            // right of the letters. The tests on x and y keep the index inside the mask.
            for (int d = 1; d <= 2 && y >= d && x >= d; ++d)
                rim = std::max(rim, mask[at - static_cast<size_t>(d) * m.width - static_cast<size_t>(d)]);
            // Rim first, gold over it: the other way round the rim would darken the letters.
            c = Mix(c, SRgb{12, 8, 4}, std::min(1.0f, rim) * 0.8f * fade);
            // fade leaves 0 at about t = 0.067 and reaches 1 at t = 0.4.
            const float letter = std::min(1.0f, mask[at]) * fade;
            if (letter > 0.0f) {
                // x is used without pan, as the letters stand still; the sine moves a band of
                // light 120 pixels to the right over the movie.
                const float shine = 0.75f + 0.5f * (1.0f - fy / h) +
                                    0.25f * std::sin(static_cast<float>(x) * 0.05f - t * 6.0f);
                c = Mix(c, Scale(SRgb{236, 190, 92}, shine), letter);
            }
            pixels[at] = Pack(c);
        }
    }
}

// The sound tracks, 16-bit stereo at kMovieSoundRate. "dawn": the swell of the sea under a warm chord
// that rises with the sun; "night": slow soft chords that change every few seconds; "dusk": a low pad
// with a bell now and then. A repeatable generator of the seed makes the noise and the bells.
constexpr int kMovieSoundRate = 44100;
constexpr double kSoundPi = 3.14159265358979323846;

// Linear congruential generator modulo 2^32. The low bits of such a generator repeat quickly, so
// the top 24 are used; dividing by 2^23 and subtracting 1 gives -1 up to just under 1.
struct SSoundNoise {
    uint32_t state;
    double Next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

// A chord of sines with the weight of each note, each with a slow shimmer of its own.
double Chord(const std::vector<double>& notes, double t)
{
    double v = 0.0;
    for (size_t i = 0; i < notes.size(); ++i) {
        const double shimmer = 1.0 + 0.002 * std::sin(2.0 * kSoundPi * (0.3 + 0.1 * static_cast<double>(i)) * t);
        v += std::sin(2.0 * kSoundPi * notes[i] * shimmer * t) / static_cast<double>(notes.size());
    }
    return v;
}

// Returns interleaved left and right samples: 2 seconds give 88200 pairs, 176400 values. Noise,
// filter and bell state run on from sample to sample, so the samples must be made in order. An
// unknown kind yields silence.
std::vector<int16_t> MovieSound(const std::string& kind, double seconds, int seed)
{
    const size_t count = static_cast<size_t>(seconds * kMovieSoundRate);
    std::vector<int16_t> out(count * 2, 0);
    SSoundNoise noise{static_cast<uint32_t>(seed) * 2654435761u + 1u};
    double lowLeft = 0.0, lowRight = 0.0, bell = 0.0, bellPitch = 1174.66;
    size_t nextBell = kMovieSoundRate / 2;
    const std::vector<double> dawn = {110.0, 164.81, 220.0, 277.18};
    const std::vector<double> nightA = {110.0, 220.0, 261.63, 329.63};
    const std::vector<double> nightF = {87.31, 174.61, 220.0, 261.63};
    const std::vector<double> dusk = {73.42, 146.83, 220.0, 293.66};
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kMovieSoundRate;
        // Fades in over 1.5 seconds and out over the last one; the smaller wins, so a short movie
        // still begins and ends quietly.
        const double fadeIn = std::min(1.0, t / 1.5), fadeOut = std::min(1.0, (seconds - t) / 1.0);
        const double edge = std::max(0.0, std::min(fadeIn, fadeOut));
        double left = 0.0, right = 0.0;
        if (kind == "dawn") {
            // The sea: noise through a soft low-pass, swelling every eight seconds or so.
            lowLeft += 0.06 * (noise.Next() - lowLeft);
            // Each channel draws its own noise, which spreads the sea between the sides. Adding or
            // reordering Next calls changes the track of a given seed.
            lowRight += 0.06 * (noise.Next() - lowRight);
            const double swell = 0.55 + 0.45 * std::sin(2.0 * kSoundPi * 0.12 * t - 1.2);
            const double rise = std::min(1.0, t / seconds * 1.4);
            const double pad = Chord(dawn, t) * 0.22 * rise;
            left = lowLeft * 0.9 * swell + pad;
            // The right side moves against the left: its factor is 0.5 when swell is 1 and 1.04
            // when swell is 0.1, so the sea sways across.
            right = lowRight * 0.9 * (1.1 - swell * 0.6) + pad;
        } else if (kind == "night") {
            const double bar = std::fmod(t, 6.0);
            const std::vector<double>& chord = bar < 3.0 ? nightA : nightF;
            const double within = std::fmod(t, 3.0);
            const double swell = std::min(1.0, within / 0.8) * std::exp(-0.35 * within);
            const double v = Chord(chord, t) * 0.3 * swell;
            left = v * 1.05;
            right = v * 0.95;
        } else if (kind == "dusk") {
            const double pad = Chord(dusk, t) * 0.2;
            // An exact match is enough, as i takes every value and nextBell jumps 1.2 to 2.8
            // seconds ahead.
            if (i == nextBell) {
                bell = 0.25;
                // 0 to 5 whole semitones above 880 Hz: Next lies below 1, so (Next + 1) * 3 stays
                // under 6.
                bellPitch = 880.0 * std::pow(2.0, static_cast<double>(static_cast<int>((noise.Next() + 1.0) * 3.0)) / 12.0);
                nextBell += static_cast<size_t>(kMovieSoundRate * (1.2 + 0.8 * (noise.Next() + 1.0)));
            }
            const double ring = bell * (std::sin(2.0 * kSoundPi * bellPitch * t) + 0.4 * std::sin(2.0 * kSoundPi * bellPitch * 2.76 * t));
            bell *= 0.99985;
            left = pad + ring * 0.7;
            right = pad + ring * 0.4;
        }
        // Full scale is 30000, a little under the 16-bit limit of 32767; the clamp keeps the cast
        // in range.
        out[i * 2] = static_cast<int16_t>(std::lround(std::clamp(left * edge, -1.0, 1.0) * 30000.0));
        out[i * 2 + 1] = static_cast<int16_t>(std::lround(std::clamp(right * edge, -1.0, 1.0) * 30000.0));
    }
    return out;
}

} // namespace

// Builds each section into one movie file under the game folder: checks the keys, picks the
// drawing function, makes the whole sound track, then adds the frames, each with its share of
// sound. The first failure ends the run; movies finished before it are not removed.
bool CDataBuilder::BuildMovies(const std::string& source, const std::string& folder)
{
    CRegDocument document;
    if (!ReadSource(source, document))
        return false;
    for (const CRegSection& section : document.sections) {
        const CRegKey* name = section.Find("name");
        const CRegKey* kind = section.Find("kind");
        const CRegKey* size = section.Find("size");
        const CRegKey* fps = section.Find("fps");
        const CRegKey* frames = section.Find("frames");
        const CRegKey* seed = section.Find("seed");
        // Seed, title, sound and colours may be missing: the seed is then 1, the colours black,
        // the title and the track empty.
        if (name == nullptr || kind == nullptr || size == nullptr || size->value.ints.size() != 2 || fps == nullptr ||
            frames == nullptr || name->value.strings.empty() || kind->value.strings.empty() ||
            fps->value.ints.empty() || frames->value.ints.empty())
            return Fail(source + ": movie [" + section.name + "] needs name, kind, size, fps and frames");
        SMovie movie{size->value.ints[0], size->value.ints[1], frames->value.ints[0],
                     seed != nullptr && !seed->value.ints.empty() ? seed->value.ints[0] : 1,
                     Colours(section, "sky", 3), Colours(section, "sea", 2), Colours(section, "land", 1)[0], ""};
        if (const CRegKey* title = section.Find("title"); title != nullptr && !title->value.strings.empty())
            movie.title = title->value.strings[0];
        if (movie.width <= 0 || movie.height <= 0 || movie.width > 2048 || movie.height > 2048 || movie.frames <= 0)
            return Fail(source + ": movie [" + section.name + "] has a bad size");
        const std::string& what = kind->value.strings[0];
        void (*draw)(const SMovie&, int, std::vector<uint32_t>&) = what == "sunrise"    ? DrawSunrise
                                                                   : what == "progress" ? DrawProgress
                                                                   : what == "credits"  ? DrawCredits
                                                                   : what == "title"    ? DrawTitle
                                                                                        : nullptr;
        if (draw == nullptr)
            return Fail(source + ": movie [" + section.name + "] has an unknown kind \"" + what + "\"");
        const std::string path = m_gameFolder + "/" + folder + "/" + name->value.strings[0];
        std::filesystem::create_directories(m_gameFolder + "/" + folder);
        std::string soundKind;
        if (const CRegKey* sound = section.Find("sound"); sound != nullptr && !sound->value.strings.empty())
            soundKind = sound->value.strings[0];
        // MovieSound would answer an unknown kind with silence, so a misspelt name has to be
        // caught here.
        if (!soundKind.empty() && soundKind != "dawn" && soundKind != "night" && soundKind != "dusk")
            return Fail(source + ": movie [" + section.name + "] has an unknown sound \"" + soundKind + "\"");
        const int framesPerSecond = fps->value.ints[0];
        if (framesPerSecond <= 0)
            return Fail(source + ": movie [" + section.name + "] has a bad rate");
        const std::vector<int16_t> sound =
            soundKind.empty() ? std::vector<int16_t>()
                              : MovieSound(soundKind, static_cast<double>(movie.frames) / framesPerSecond, movie.seed);
        CMovieWriter writer;
        if (!writer.Open(path, movie.width, movie.height, framesPerSecond, sound.empty() ? 0 : kMovieSoundRate))
            return Fail(path + ": " + writer.GetError());
        // One buffer serves all frames; each drawing function writes every pixel, so it needs no
        // clearing.
        std::vector<uint32_t> pixels(static_cast<size_t>(movie.width) * movie.height);
        const size_t soundFrames = sound.size() / 2;
        for (int frame = 0; frame < movie.frames; ++frame) {
            draw(movie, frame, pixels);
            if (!writer.AddFrame(pixels.data()))
                return Fail(path + ": " + writer.GetError());
            // The picture's share of the sound track follows it.
            const size_t from = soundFrames * static_cast<size_t>(frame) / static_cast<size_t>(movie.frames);
            // Multiplying before dividing makes the shares meet without gap or overlap and add up
            // to the whole track: 44100 pairs over 24 frames alternate between 1837 and 1838.
            const size_t to = soundFrames * static_cast<size_t>(frame + 1) / static_cast<size_t>(movie.frames);
            // from and to count sample pairs, hence from * 2 in the array. Without a track both
            // are 0 and nothing is added.
            if (to > from && !writer.AddSound(sound.data() + from * 2, to - from))
                return Fail(path + ": " + writer.GetError());
        }
        if (!writer.Finish())
            return Fail(path + ": " + writer.GetError());
    }
    return true;
}

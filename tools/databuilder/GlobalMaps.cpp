// The global maps of the regions (data/globalmap/<region>.txt): the painted map of the region
// (sea, shallows, an inked coast, beaches, meadows, shaded hills, forests of single crowns, lakes,
// islets out at sea and dashed paths on paper), its grey twin for zones not yet known (the land in the
// tones of old paper, the sea a faded blue, so that an unknown region still reads as land and sea), the small picture the markers are
// painted with, and the figures of the map screen: the map, one overlay per zone laid out on the
// same picture, the party's pin and ring, the quest banner and the briefing huts. Everything follows
// from the source and its seed, so a build always makes the same bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "RegSources.h"
#include "TilingNoise.h"
#include "platform/FileSystem.h"
#include "writers/FigWriter.h"
#include "writers/MMPWriter.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

// The map's square reaches far out to sea round the island, so its picture is large.
constexpr int kMapSide = 512;
// The areas below are given in texels of this side, so changing it means laying them out again.
constexpr int kSysSide = 128;
constexpr float kPi = 3.14159265f;

// Map points are measured from the middle of the square, x to the east and y to the north. The
// same pair also serves as (radius, height) in the profiles of the turned solids.
struct SPoint {
    float x = 0.0f, y = 0.0f;
};

// One region as read from its [map] section. Everything here is in map units, the same units the
// figures are built in, so the picture and the meshes agree without further scaling.
struct SRegionMap {
    std::string region;
    // The side of the whole square: with 6.4 the coordinates run from -3.2 to 3.2.
    float size = 6.4f;
    int seed = 1;
    std::vector<SPoint> coast;
    // Each hill is x, y, radius and height; overlapping hills add up in HeightAt.
    std::vector<std::array<float, 4>> hills;
    // Forests, lakes and islets are circles: x, y, radius. PaintPoint roughens their edges with
    // noise.
    std::vector<std::array<float, 3>> forests;
    std::vector<std::array<float, 3>> lakes;
    std::vector<std::array<float, 3>> islets;
    std::vector<std::vector<SPoint>> paths;
};

// One [figure NAME] section. Margin, centre and outline matter to the kind "zone" alone; the other
// kinds are built without them.
struct SFigureSource {
    std::string name;
    std::string kind;
    float margin = 0.0f;
    SPoint centre;
    std::vector<SPoint> outline;
};

// ---- reading ----

bool Fail(std::string& error, const std::string& source, const CRegSection& section, const std::string& what)
{
    // The message leads with source and line, like a compiler's. The constant false lets a caller
    // report and leave in one statement.
    error = source + ":" + std::to_string(section.line) + ": [" + section.name + "] " + what;
    return false;
}

// Pairs up a flat list x, y, x, y. Points are appended to what `out` already holds, so a key given
// twice adds to its list. An empty list succeeds and adds nothing, which is why callers check the
// count themselves.
bool Points(const std::vector<float>& values, std::vector<SPoint>& out)
{
    // An odd count is refused before the first point is added, so a failure leaves `out` as it
    // was.
    if (values.size() % 2 != 0)
        return false;
    for (size_t i = 0; i + 1 < values.size(); i += 2)
        out.push_back({values[i], values[i + 1]});
    return true;
}

// Fills the map and its figures from one document and stops at the first mistake with its message
// in `error`. The outputs may be half filled by then, so they are to be used after a true result
// alone.
bool ReadRegion(const CRegDocument& document, const std::string& source, SRegionMap& map,
                std::vector<SFigureSource>& figures, std::string& error)
{
    bool haveMap = false;
    for (const CRegSection& section : document.sections) {
        if (section.name == "map") {
            haveMap = true;
            for (const CRegKey& key : section.keys) {
                const CRegValue& v = key.value;
                bool ok = true;
                // Name and shape of the value are tested together, so a known key with the wrong
                // number of values falls through to the last else and is reported like an unknown
                // one.
                if (key.name == "Region" && v.strings.size() == 1)
                    map.region = v.strings[0];
                else if (key.name == "Size" && v.floats.size() == 1 && v.floats[0] > 0.5f && v.floats[0] < 100.0f)
                    map.size = v.floats[0];
                else if (key.name == "Seed" && v.ints.size() == 1)
                    map.seed = v.ints[0];
                else if (key.name == "Coast")
                    ok = Points(v.floats, map.coast) && map.coast.size() >= 3;
                else if (key.name == "Hills" && v.floats.size() % 4 == 0)
                    for (size_t i = 0; i < v.floats.size(); i += 4)
                        map.hills.push_back({v.floats[i], v.floats[i + 1], v.floats[i + 2], v.floats[i + 3]});
                else if ((key.name == "Forests" || key.name == "Lakes" || key.name == "Islets") && v.floats.size() % 3 == 0)
                    for (size_t i = 0; i < v.floats.size(); i += 3)
                        (key.name == "Forests" ? map.forests : key.name == "Lakes" ? map.lakes : map.islets)
                            .push_back({v.floats[i], v.floats[i + 1], v.floats[i + 2]});
                else if (key.name == "Paths")
                    for (const std::string& text : v.strings) {
                        std::vector<float> numbers;
                        // Each path is one string of numbers, read one after another. In "1.5 2"
                        // the first number uses 3 characters, the blank is skipped, and reading
                        // goes on at position 4.
                        size_t at = 0;
                        while (at < text.size()) {
                            size_t used = 0;
                            try {
                                numbers.push_back(std::stof(text.substr(at), &used));
                            } catch (...) {
                                return Fail(error, source, section, "a path holds numbers only: \"" + text + "\"");
                            }
                            // `used` counts from the start of the cut-off rest, not of the whole
                            // text, so it is added to `at` and not assigned.
                            at += used;
                            // Blanks are skipped here so that a text ending in one finishes the
                            // loop; std::stof would throw on a rest made of blanks alone.
                            while (at < text.size() && text[at] == ' ')
                                ++at;
                        }
                        std::vector<SPoint> path;
                        // An empty string holds no numbers and ends up here too, refused for
                        // having fewer than two points.
                        if (!Points(numbers, path) || path.size() < 2)
                            return Fail(error, source, section, "a path needs two points or more");
                        map.paths.push_back(path);
                    }
                else
                    ok = false;
                if (!ok)
                    return Fail(error, source, section, "unknown key or wrong value: \"" + key.name + "\"");
            }
        } else if (section.name.rfind("figure ", 0) == 0) {
            SFigureSource figure;
            figure.name = section.name.substr(7);
            for (const CRegKey& key : section.keys) {
                const CRegValue& v = key.value;
                std::vector<SPoint> centre;
                // The last branch does its work inside the condition: Points appends the outline
                // while being tested, and what is neither a good Outline nor an earlier key is an
                // error. A Centre with two points also lands there.
                if (key.name == "Kind" && v.strings.size() == 1)
                    figure.kind = v.strings[0];
                else if (key.name == "Margin" && v.floats.size() == 1)
                    figure.margin = v.floats[0];
                else if (key.name == "Centre" && Points(v.floats, centre) && centre.size() == 1)
                    figure.centre = centre[0];
                else if (!(key.name == "Outline" && Points(v.floats, figure.outline)))
                    return Fail(error, source, section, "unknown key or wrong value: \"" + key.name + "\"");
            }
            static const char* const kinds[] = {"map", "zone", "pin", "ring", "banner", "hut"};
            // A section without a Kind still has the empty string and is refused here.
            // BuildMarkerMesh relies on this check, since it would leave the mesh empty for a kind
            // it does not know.
            if (std::find(std::begin(kinds), std::end(kinds), figure.kind) == std::end(kinds))
                return Fail(error, source, section, "Kind is map, zone, pin, ring, banner or hut");
            if (figure.kind == "zone" && figure.outline.size() < 3)
                return Fail(error, source, section, "a zone needs an outline of three points or more");
            figures.push_back(figure);
        } else {
            return Fail(error, source, section, "sections are [map] and [figure NAME]");
        }
    }
    // The coast is tested for being there at all; that it has three points or more was checked
    // when its key was read.
    if (!haveMap || map.region.empty() || map.coast.empty()) {
        error = source + ": needs a [map] with a Region and a Coast";
        return false;
    }
    return true;
}

// ---- geometry ----

bool Inside(const std::vector<SPoint>& polygon, float x, float y)
{
    // Even-odd test: a ray runs from the point towards greater x, and every edge it crosses flips
    // the answer. In the square from (0, 0) to (2, 2) the point (1, 1) crosses the right edge
    // alone, so it is inside.
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const SPoint& a = polygon[i];
        const SPoint& b = polygon[j];
        // The first comparison holds only when the ends lie on different sides of the ray, so b.y
        // - a.y is not zero in the division. Counting a corner exactly at height y as below makes
        // two edges meeting there give one crossing, not two.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// Distance from (x, y) to the nearest point of the segment. `along`, when asked for, receives how
// far that point lies from a, in map units. For a (0, 0), b (4, 0) and the point (5, 3), t is
// 1.25, clamped to 1, giving a distance of about 3.16 and 4 along.
float SegmentDistance(const SPoint& a, const SPoint& b, float x, float y, float* along = nullptr)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    // A segment of no length has t = 0 and is treated as the point a.
    float t = length2 > 0.0f ? ((x - a.x) * dx + (y - a.y) * dy) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    if (along != nullptr)
        *along = t * std::sqrt(length2);
    const float px = a.x + t * dx - x, py = a.y + t * dy - y;
    return std::sqrt(px * px + py * py);
}

// Positive inside the coast, negative at sea.
float CoastDistance(const std::vector<SPoint>& coast, float x, float y)
{
    float best = 1e9f;
    for (size_t i = 0, j = coast.size() - 1; i < coast.size(); j = i++)
        best = std::min(best, SegmentDistance(coast[j], coast[i], x, y));
    // The distance itself has no sign; the polygon test supplies it. The order of the points,
    // clockwise or not, makes no difference.
    return Inside(coast, x, y) ? best : -best;
}

// Map coordinates in, a larger scale giving finer grain. Callers treat the result as 0 to 1 and
// take off 0.5 where they want it to swing both ways. Each use passes its own offset to the seed,
// so that the patterns do not line up.
float Noise(float x, float y, float scale, int seed) { return TilingValueNoise(x * scale + 64.0f, y * scale + 64.0f, 4096, seed); }

// Height of the land at a point, summed over the hills. Each falls from its full height in the
// middle to nothing at its radius: a hill of height 1 and radius 2 gives 0.75 squared, about 0.56,
// at distance 1.
float HeightAt(const SRegionMap& map, float x, float y)
{
    float h = 0.0f;
    for (const auto& hill : map.hills) {
        const float dx = x - hill[0], dy = y - hill[1];
        // Squaring this factor makes the slope run out to zero at the foot, so no crease shows
        // there in the shading.
        const float f = std::max(0.0f, 1.0f - (dx * dx + dy * dy) / (hill[2] * hill[2]));
        h += hill[3] * f * f;
    }
    // Roughness is added where there is already a hill and grows with the height up to 1, so
    // meadows stay flat and the feet of hills stay smooth.
    if (h > 0.0f)
        h += (Noise(x, y, 6.0f, map.seed + 5) - 0.5f) * 0.25f * std::min(h, 1.0f);
    return h;
}

// Channels count from 0 to 255 but are kept as floats and may run past the range between steps;
// Pack brings them back.
struct SRgb {
    float r = 0, g = 0, b = 0;
};

// The clamp is part of the bargain: callers pass ramps that start below 0 or end above 1. The
// stone of the hills uses (h - 0.7) * 2, which changes nothing up to a height of 0.7 and is
// complete from 1.2.
SRgb Mix(const SRgb& a, const SRgb& b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
SRgb Scale(const SRgb& c, float f) { return {c.r * f, c.g * f, c.b * f}; }

// Alpha goes in the top byte, then red, green and blue: {70, 146, 160} becomes 0xFF4692A0.
// Clamping comes before the shifts, so a channel that is too bright cannot spill into its
// neighbour.
uint32_t Pack(const SRgb& c, int alpha = 255)
{
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return static_cast<uint32_t>(alpha) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// ---- the painted map ----

// `sea` tells whether the point lies at sea (lakes count as land).
SRgb PaintPoint(const SRegionMap& map, float x, float y, bool& sea)
{
    const int seed = map.seed;
    // Two grains of noise shift the shore, by up to about 0.145 either way while the noise stays
    // within 0 to 1. The straight edges of the coast polygon so become bays and headlands.
    const float ragged = (Noise(x, y, 2.5f, seed) - 0.5f) * 0.22f + (Noise(x, y, 9.0f, seed + 1) - 0.5f) * 0.07f;
    float land = CoastDistance(map.coast, x, y);
    // Islets: round rocks of meadow and beach, as ragged as the main coast.
    for (const auto& islet : map.islets) {
        const float dx = x - islet[0], dy = y - islet[1];
        // An islet's radius less the distance has the same sign as the coast's measure, so the
        // larger of the two joins both lands. Where the coast gives -1.5 and an islet 0.2, the
        // point is land.
        land = std::max(land, islet[2] - std::sqrt(dx * dx + dy * dy));
    }
    // This one ragged distance decides everything near the shore: sea below 0, sand up to 0.07, a
    // blend to 0.11, trees from 0.12, and ink within 0.014 of zero. Moving one limit means looking
    // at the others.
    const float d = land + ragged;
    sea = d < 0.0f;
    const SRgb deep{24, 58, 104}, shallow{70, 146, 160}, sand{226, 206, 150}, ink{58, 48, 36};
    SRgb colour;
    if (d < 0.0f) {
        // Shallow at the shore, fully deep from 0.55 out.
        colour = Mix(shallow, deep, -d / 0.55f);
        // Lines of surf along the shore, as a map maker draws them.
        for (float band : {0.08f, 0.17f, 0.28f}) {
            const float wobble = (Noise(x, y, 5.0f, seed + 2) - 0.5f) * 0.03f;
            // The strength falls with the distance of the band, 0.47, 0.38 and 0.27, so the lines
            // fade out to sea.
            if (std::fabs(-d - band + wobble) < 0.011f)
                colour = Mix(colour, SRgb{190, 215, 215}, 0.55f - band);
        }
        colour = Scale(colour, 0.92f + 0.12f * Noise(x, y, 14.0f, seed + 3));
    } else {
        // Meadows of two greens, then the beach along the shore.
        const float meadow = Noise(x, y, 3.0f, seed + 4);
        colour = Mix(SRgb{102, 142, 64}, SRgb{146, 170, 84}, meadow);
        colour = Scale(colour, 0.9f + 0.15f * Noise(x, y, 18.0f, seed + 6));
        // Hills: browner and stonier with height, shaded from the north-west.
        const float h = HeightAt(map, x, y);
        if (h > 0.02f) {
            // The slope is taken from heights a little to each side, so the roughness of HeightAt
            // is shaded along with the hill.
            const float e = 0.03f;
            const float gx = (HeightAt(map, x + e, y) - HeightAt(map, x - e, y)) / (2 * e);
            const float gy = (HeightAt(map, x, y + e) - HeightAt(map, x, y - e)) / (2 * e);
            const float lx = -0.55f, ly = 0.55f, lz = 0.63f;
            const float n = std::sqrt(gx * gx + gy * gy + 1.0f);
            // Dividing by lz makes level ground come out as 1, whatever the direction of the
            // light. The scale below is then 1.05 for level ground, more on slopes facing the
            // north-west and less on those turned away.
            const float light = (-gx * lx - gy * ly + lz) / n / lz;
            colour = Mix(colour, SRgb{156, 132, 84}, h * 1.2f);
            colour = Mix(colour, SRgb{176, 168, 150}, (h - 0.7f) * 2.0f);
            colour = Scale(colour, std::clamp(0.55f + 0.5f * light, 0.45f, 1.35f));
            // Contour strokes every fifth of the height.
            const float contour = std::fmod(h * 5.0f, 1.0f);
            if (h > 0.15f && (contour < 0.06f || contour > 0.97f))
                colour = Mix(colour, ink, 0.35f);
        }
        // Forests: single crowns on a jittered grid, lit from the north-west.
        float forest = 0.0f;
        for (const auto& f : map.forests) {
            const float dx = x - f[0], dy = y - f[1];
            // 1 in the middle of a forest, 0 at its radius and less beyond; the strongest forest
            // counts.
            forest = std::max(forest, 1.0f - std::sqrt(dx * dx + dy * dy) / f[2]);
        }
        // While the noise stays within 0 to 1 this adds at most 0.25. Outside the circles the sum
        // therefore cannot pass the limit below, and no stray trees appear in the meadows.
        forest += (Noise(x, y, 5.0f, seed + 7) - 0.5f) * 0.5f;
        if (forest > 0.25f && d > 0.12f) {
            // The dark ground between the crowns replaces meadow and hill shading alike.
            colour = SRgb{46, 78, 38};
            const float cell = 0.1f;
            // Floor before the cast keeps cells even across zero: x = -0.05 belongs to cell -1,
            // while a bare cast would give 0.
            const int cx = static_cast<int>(std::floor(x / cell)), cy = static_cast<int>(std::floor(y / cell));
            // Crowns have a radius of 0.062 in cells of 0.1 and so reach into the next cell, but
            // no further; one ring of neighbours is enough. Where crowns overlap the later one
            // wins, and since the cells are visited in the same order from every point, the same
            // crown lies on top throughout.
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox) {
                    const int gx = cx + ox, gy = cy + oy;
                    const float jx = TilingLatticeValue(gx, gy, 4096, seed + 8), jy = TilingLatticeValue(gx, gy, 4096, seed + 9);
                    const float tx = (static_cast<float>(gx) + 0.2f + 0.6f * jx) * cell;
                    const float ty = (static_cast<float>(gy) + 0.2f + 0.6f * jy) * cell;
                    const float r = cell * 0.62f;
                    const float dx = x - tx, dy = y - ty;
                    const float dist = std::sqrt(dx * dx + dy * dy);
                    if (dist < r) {
                        // Brighter towards the upper left of the crown; the factor in the Scale
                        // below darkens it towards the rim, so that it looks round.
                        const float lit = 0.75f + 0.6f * (-dx + dy) / r * 0.5f;
                        const SRgb crown = Mix(SRgb{52, 100, 44}, SRgb{84, 130, 56}, TilingLatticeValue(gx, gy, 4096, seed + 10));
                        colour = Scale(crown, std::clamp(lit * (1.0f - 0.35f * dist / r), 0.4f, 1.3f));
                    }
                }
        }
        // Painted after hills and trees so that the beach covers them. Up to d = 0.07 it is pure
        // sand, at 0.09 half sand and half what was there.
        if (d < 0.11f)
            colour = Mix(Scale(sand, 0.94f + 0.1f * Noise(x, y, 30.0f, seed + 11)), colour, (d - 0.07f) / 0.04f);
    }
    // Lakes with their inked banks.
    for (const auto& lake : map.lakes) {
        // Lakes are laid over the finished land and leave `sea` alone, so the grey twin shows them
        // in paper tones.
        const float dx = x - lake[0], dy = y - lake[1];
        const float dist = std::sqrt(dx * dx + dy * dy) + (Noise(x, y, 8.0f, seed + 12) - 0.5f) * 0.06f;
        if (dist < lake[2])
            colour = Mix(shallow, deep, (lake[2] - dist) / lake[2] * 0.6f);
        else if (dist < lake[2] + 0.015f)
            colour = ink;
    }
    // Paths: dashes of trodden earth.
    for (const auto& path : map.paths) {
        // Length of the path before this segment. Carrying it on keeps the dashes even round the
        // corners instead of starting afresh at each point.
        float run = 0.0f;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            float along = 0.0f;
            const float dist = SegmentDistance(path[i], path[i + 1], x, y, &along);
            // A dash of 0.09 and a gap of 0.05. With 0.3 behind and 0.2 along, the remainder of
            // 0.5 by 0.14 is 0.08, so the point is painted.
            if (dist < 0.028f && std::fmod(run + along, 0.14f) < 0.09f)
                colour = Mix(colour, SRgb{116, 80, 46}, 0.85f);
            const float dx = path[i + 1].x - path[i].x, dy = path[i + 1].y - path[i].y;
            run += std::sqrt(dx * dx + dy * dy);
        }
    }
    // The inked coast line.
    if (std::fabs(d) < 0.014f)
        colour = Mix(colour, ink, 0.8f);
    // Paper: a little grain and darker edges.
    const float half = map.size / 2.0f;
    // Distance to the nearest side of the square. The picture is at 0.7 of its brightness on the
    // very edge and at full from 0.25 inwards. Coming last, this dims the ink and the paths as
    // well.
    const float edge = std::min(half - std::fabs(x), half - std::fabs(y));
    colour = Scale(colour, (0.93f + 0.08f * Noise(x, y, 40.0f, seed + 13)) * std::clamp(0.7f + edge * 1.2f, 0.7f, 1.0f));
    return colour;
}

// `argb` must hold side times side texels, row by row. The archive gets the picture after it was
// built without error, so a failure adds nothing under this name.
bool WritePicture(CResWriter& archive, const std::string& name, int side, const std::vector<uint32_t>& argb, std::string& error)
{
    std::vector<uint8_t> bytes;
    std::string what;
    if (!BuildMMP(MMPTagByName("8888"), static_cast<uint32_t>(side), static_cast<uint32_t>(side), 1, argb, {}, bytes, what)) {
        error = name + ": " + what;
        return false;
    }
    archive.Add(name, bytes);
    return true;
}

// Stored row r of a picture is texture coordinate v = r / side: the north of the map comes last.
bool PaintMaps(const SRegionMap& map, CResWriter& archive, std::string& error)
{
    std::vector<uint32_t> colour(kMapSide * kMapSide), grey(kMapSide * kMapSide);
    for (int row = 0; row < kMapSide; ++row)
        for (int column = 0; column < kMapSide; ++column) {
            // The half takes the middle of the texel: column 0 of a map of size 6.4 is painted for
            // x = -3.19375. MapTexel is the inverse of this, and the two must change together.
            const float x = (static_cast<float>(column) + 0.5f) / kMapSide * map.size - map.size / 2.0f;
            const float y = (static_cast<float>(row) + 0.5f) / kMapSide * map.size - map.size / 2.0f;
            bool sea = false;
            const SRgb c = PaintPoint(map, x, y, sea);
            colour[static_cast<size_t>(row * kMapSide + column)] = Pack(c);
            // Unknown land in the tones of old paper, the sea round it a faded blue.
            const float lum = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
            // Each tone keeps a share of the brightness and adds a tint, so the drawing stays
            // legible while its own colours go. The sea cannot become darker than (60, 85, 115).
            const SRgb paper = sea ? SRgb{lum * 0.5f + 60, lum * 0.65f + 85, lum * 0.7f + 115}
                                   : SRgb{lum * 0.78f + 38, lum * 0.72f + 30, lum * 0.58f + 18};
            grey[static_cast<size_t>(row * kMapSide + column)] = Pack(paper);
        }
    // The pictures are named after the region, and the second is not attempted when the first
    // fails.
    return WritePicture(archive, map.region + "Map.mmp", kMapSide, colour, error) &&
           WritePicture(archive, map.region + "MapG.mmp", kMapSide, grey, error);
}

// ---- the markers' picture ----

// Places on the markers' picture, in texels (u0, v0, u1, v1).
struct SArea {
    int u0, v0, u1, v1;
};
// The eight areas tile the picture in two columns and four rows of 64 by 32 texels. PaintMarkers
// fills them and SMeshBuilder::Vertex maps onto them, so moving an area here moves both.
constexpr SArea kPinArea{0, 0, 64, 32};
constexpr SArea kHeadArea{64, 0, 128, 32};
constexpr SArea kBannerArea{0, 32, 64, 64};
constexpr SArea kWoodArea{64, 32, 128, 64};
constexpr SArea kWallArea{0, 64, 64, 96};
constexpr SArea kThatchArea{64, 64, 128, 96};
constexpr SArea kRingArea{0, 96, 64, 128};
constexpr SArea kDoorArea{64, 96, 128, 128};

bool PaintMarkers(const SRegionMap& map, CResWriter& archive, std::string& error)
{
    std::vector<uint32_t> argb(kSysSide * kSysSide, 0xFF000000u);
    const int seed = map.seed + 40;
    // Runs `paint` for each texel of an area. s and t go from 0 to 1 within the area, for shapes;
    // u and v are texels of the whole picture, for noise.
    auto fill = [&](const SArea& area, auto paint) {
        for (int v = area.v0; v < area.v1; ++v)
            for (int u = area.u0; u < area.u1; ++u) {
                const float s = (static_cast<float>(u - area.u0) + 0.5f) / static_cast<float>(area.u1 - area.u0);
                const float t = (static_cast<float>(v - area.v0) + 0.5f) / static_cast<float>(area.v1 - area.v0);
                argb[static_cast<size_t>(v * kSysSide + u)] = Pack(paint(s, t, u, v));
            }
    };
    // Round things lit from one side: s goes once round them.
    auto lathe = [](const SRgb& base, float s, float t) {
        // Brightest at s of about 0.38. The cosine has the same value at s = 0 and s = 1, so no
        // seam shows where the area closes round a solid.
        const float light = std::max(0.0f, std::cos(s * 2.0f * kPi - 2.4f));
        return Scale(base, 0.45f + 0.7f * light + 0.15f * t);
    };
    fill(kPinArea, [&](float s, float t, int, int) { return lathe(SRgb{196, 38, 32}, s, t); });
    fill(kHeadArea, [&](float s, float t, int, int) {
        SRgb c = lathe(SRgb{232, 182, 60}, s, t);
        // The glint covers about 0.06 of the way round to each side of the brightest line.
        return std::cos(s * 2.0f * kPi - 2.4f) > 0.93f ? Mix(c, SRgb{255, 250, 220}, 0.6f) : c;
    });
    fill(kBannerArea, [&](float s, float, int u, int v) {
        // A red stripe down the middle, from 0.36 to 0.64 of the width, with gold on both sides.
        SRgb c = std::fabs(s - 0.5f) < 0.14f ? SRgb{186, 40, 36} : SRgb{236, 204, 84};
        return Scale(c, 0.85f + 0.2f * std::sin(s * 9.0f) * 0.5f + 0.06f * Noise(u, v, 0.3f, seed));
    });
    fill(kWoodArea, [&](float s, float, int u, int v) {
        // Slow along u and quick along v, which draws the noise out into streaks along u.
        const float grain = Noise(static_cast<float>(u) * 0.2f, static_cast<float>(v) * 2.0f, 1.0f, seed + 1);
        return Scale(SRgb{112, 76, 42}, 0.7f + 0.4f * grain + 0.1f * s);
    });
    fill(kWallArea, [&](float s, float t, int u, int v) {
        // Four upright beams at each quarter of the width, and one lying along the top and the
        // bottom.
        const bool beam = std::fmod(s * 4.0f, 1.0f) < 0.12f || t < 0.1f || t > 0.9f;
        const SRgb plaster = Scale(SRgb{218, 202, 168}, 0.9f + 0.15f * Noise(u, v, 0.4f, seed + 2));
        return beam ? SRgb{84, 56, 34} : plaster;
    });
    fill(kThatchArea, [&](float, float t, int u, int v) {
        // The other way round from the wood: the strokes run along v, which on the hut's roof
        // leads from the eaves up to the ridge.
        const float stroke = Noise(static_cast<float>(u) * 1.5f, static_cast<float>(v) * 0.15f, 1.0f, seed + 3);
        return Scale(SRgb{196, 154, 72}, 0.65f + 0.45f * stroke + 0.15f * t);
    });
    fill(kRingArea, [&](float s, float t, int, int) {
        return Scale(SRgb{246, 236, 200}, 0.8f + 0.2f * std::cos(s * 2.0f * kPi - 2.4f) + 0.05f * t);
    });
    fill(kDoorArea, [&](float s, float, int u, int v) {
        // Five boards with a dark joint at the left of each.
        return Scale(SRgb{64, 42, 26}, 0.8f + 0.3f * Noise(u, v, 0.5f, seed + 4) + (std::fmod(s * 5.0f, 1.0f) < 0.1f ? -0.3f : 0.0f));
    });
    return WritePicture(archive, map.region + "Sys.mmp", kSysSide, argb, error);
}

// ---- the figures ----

struct SMeshBuilder {
    // Vertices and texture coordinates are added in pairs, so one index names both. Triangle
    // depends on that when it fills its corners.
    SFigMesh mesh;

    // The one variant must be there before the first Vertex call, which writes into it.
    SMeshBuilder() { mesh.variants.resize(1); }

    // The index has 16 bits, which limits a figure to 65536 vertices. Normals are numbered the
    // same way and grow by two with every triangle.
    uint16_t Vertex(float x, float y, float z, float u, float v)
    {
        mesh.variants[0].push_back({x, y, z});
        mesh.texCoords.push_back({u, v});
        return static_cast<uint16_t>(mesh.variants[0].size() - 1);
    }
    uint16_t Vertex(float x, float y, float z, const SArea& area, float s, float t)
    {
        // Half a texel in from the area's edges, so neighbours never bleed in.
        const float u = (static_cast<float>(area.u0) + 0.5f + s * static_cast<float>(area.u1 - area.u0 - 1)) / kSysSide;
        const float v = (static_cast<float>(area.v0) + 0.5f + t * static_cast<float>(area.v1 - area.v0 - 1)) / kSysSide;
        return Vertex(x, y, z, u, v);
    }
    // Both faces: the screens draw interface figures from either side.
    void Triangle(uint16_t a, uint16_t b, uint16_t c)
    {
        // The cross product of two edges gives a flat normal, pointing to the side from which a,
        // b, c run anticlockwise.
        const SFigVec3& pa = mesh.variants[0][a];
        const SFigVec3& pb = mesh.variants[0][b];
        const SFigVec3& pc = mesh.variants[0][c];
        const float ux = pb.x - pa.x, uy = pb.y - pa.y, uz = pb.z - pa.z;
        const float vx = pc.x - pa.x, vy = pc.y - pa.y, vz = pc.z - pa.z;
        float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const float n = std::sqrt(nx * nx + ny * ny + nz * nz);
        // A triangle without area has no direction, and dividing would give NaN. Such triangles do
        // occur: at the pin's tip, where the radius is zero, one half of each quad collapses.
        if (n > 0.0f)
            nx /= n, ny /= n, nz /= n;
        else
            nx = 0.0f, ny = 0.0f, nz = 1.0f;
        mesh.normals.push_back({nx, ny, nz});
        mesh.normals.push_back({-nx, -ny, -nz});
        const auto front = static_cast<uint16_t>(mesh.normals.size() - 2), back = static_cast<uint16_t>(mesh.normals.size() - 1);
        mesh.triangles.push_back({SFigCorner{a, front, a}, SFigCorner{b, front, b}, SFigCorner{c, front, c}});
        // The back swaps b and c, so that its winding agrees with the turned normal.
        mesh.triangles.push_back({SFigCorner{a, back, a}, SFigCorner{c, back, c}, SFigCorner{b, back, b}});
    }
    // Corners are given in order round the rim; the cut runs from a to c, and each half gets its
    // own normal.
    void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
    {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }
    // A solid of revolution about z from a profile of (radius, height), painted round an area.
    void Lathe(const std::vector<SPoint>& profile, const SArea& area, int sides, float z0 = 0.0f)
    {
        std::vector<std::vector<uint16_t>> rings;
        for (size_t k = 0; k < profile.size(); ++k) {
            std::vector<uint16_t> ring;
            // The picture is spread evenly over the profile's points, not by their heights. The
            // division needs a profile of at least two points.
            const float t = static_cast<float>(k) / static_cast<float>(profile.size() - 1);
            // One vertex more than there are sides: the last stands where the first does but has s
            // = 1. Without it the last side would run the whole picture backwards to s = 0.
            for (int i = 0; i <= sides; ++i) {
                const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(sides);
                ring.push_back(Vertex(profile[k].x * std::cos(a), profile[k].x * std::sin(a), z0 + profile[k].y, area,
                                      static_cast<float>(i) / static_cast<float>(sides), t));
            }
            rings.push_back(ring);
        }
        for (size_t k = 0; k + 1 < rings.size(); ++k)
            for (int i = 0; i < sides; ++i)
                Quad(rings[k][i], rings[k][i + 1], rings[k + 1][i + 1], rings[k + 1][i]);
    }
    // An axis-aligned box from (x0, y0, z0) to (x1, y1, z1), every side painted with the area.
    void Box(float x0, float y0, float z0, float x1, float y1, float z1, const SArea& area)
    {
        // Corners 0 to 3 go round the bottom, 4 to 7 stand above them in the same order.
        const float p[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                               {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
        // Four sides and the top; the underside gets no face.
        const int faces[5][4] = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {4, 5, 6, 7}};
        for (const auto& f : faces) {
            // Each face has its own four vertices, since a corner shared by three faces needs
            // different texture coordinates in each.
            const uint16_t a = Vertex(p[f[0]][0], p[f[0]][1], p[f[0]][2], area, 0, 0);
            const uint16_t b = Vertex(p[f[1]][0], p[f[1]][1], p[f[1]][2], area, 1, 0);
            const uint16_t c = Vertex(p[f[2]][0], p[f[2]][1], p[f[2]][2], area, 1, 1);
            const uint16_t d = Vertex(p[f[3]][0], p[f[3]][1], p[f[3]][2], area, 0, 1);
            Quad(a, b, c, d);
        }
    }
};

// The map's own texture coordinates, shared by the map and the zone overlays.
void MapTexel(const SRegionMap& map, float x, float y, float& u, float& v)
{
    // The middle of the map is (0.5, 0.5); on a map of size 6.4, x = 1.6 gives u = 0.75.
    u = (x + map.size / 2.0f) / map.size;
    v = (y + map.size / 2.0f) / map.size;
}

void BuildMapMesh(const SRegionMap& map, SMeshBuilder& b)
{
    constexpr int kCells = 16;
    std::vector<uint16_t> grid;
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i) {
            const float x = (static_cast<float>(i) / kCells - 0.5f) * map.size;
            const float y = (static_cast<float>(j) / kCells - 0.5f) * map.size;
            float u = 0, v = 0;
            MapTexel(map, x, y, u, v);
            grid.push_back(b.Vertex(x, y, 0.0f, u, v));
        }
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            // A row of the grid has 17 vertices, one more than its cells. For i = 2 and j = 1 the
            // corners are 19, 20, 37 and 36.
            const int at = j * (kCells + 1) + i;
            b.Quad(grid[at], grid[at + 1], grid[at + kCells + 2], grid[at + kCells + 1]);
        }
}

// The overlay is a fan of triangles from the zone's centre to its outline, textured with the same
// coordinates as the map so that the drawing runs on beneath it. The centre must see the whole
// outline, or triangles would fold over each other and leave the zone.
void BuildZoneMesh(const SRegionMap& map, const SFigureSource& zone, SMeshBuilder& b)
{
    // Just over the map, so that the overlay is the one that shows.
    constexpr float kLift = 0.01f;
    std::vector<SPoint> outline = zone.outline;
    // Outline points that are also coast points move away from the middle of the map by the
    // margin; with a margin of 0.5, (3, 4) becomes (3.3, 4.4). Points inland stay, so neighbouring
    // zones still meet. The comparison is exact: a coast point must be written with the same
    // numbers in both lists.
    for (SPoint& p : outline)
        for (const SPoint& c : map.coast)
            if (c.x == p.x && c.y == p.y) {
                const float length = std::sqrt(p.x * p.x + p.y * p.y);
                if (length > 0.0f)
                    p = {p.x + p.x / length * zone.margin, p.y + p.y / length * zone.margin};
                // Stopping at the first match keeps a point that has just moved from being
                // compared, and perhaps moved, again.
                break;
            }
    float u = 0, v = 0;
    MapTexel(map, zone.centre.x, zone.centre.y, u, v);
    const uint16_t centre = b.Vertex(zone.centre.x, zone.centre.y, kLift, u, v);
    std::vector<uint16_t> ring;
    for (const SPoint& p : outline) {
        MapTexel(map, p.x, p.y, u, v);
        ring.push_back(b.Vertex(p.x, p.y, kLift, u, v));
    }
    // The remainder joins the last point to the first and closes the fan.
    for (size_t i = 0; i < ring.size(); ++i)
        b.Triangle(centre, ring[i], ring[(i + 1) % ring.size()]);
}

// The markers stand on z = 0 with their origin at the foot, or in the middle for the ring.
void BuildMarkerMesh(const std::string& kind, SMeshBuilder& b)
{
    if (kind == "pin") {
        // A map pin standing on its point: the red shaft and the golden head.
        b.Lathe({{0.0f, 0.0f}, {0.02f, 0.08f}, {0.045f, 0.26f}, {0.06f, 0.42f}, {0.0f, 0.44f}}, kPinArea, 12);
        // Half a circle from the lower pole to the upper, turned into a ball of radius 0.13.
        // Centred at 0.55 it begins at 0.42, just below the shaft's top at 0.44, so no gap shows.
        std::vector<SPoint> head;
        for (int k = 0; k <= 6; ++k) {
            const float a = kPi * (static_cast<float>(k) / 6.0f - 0.5f);
            head.push_back({0.13f * std::cos(a), 0.13f * std::sin(a)});
        }
        b.Lathe(head, kHeadArea, 12, 0.55f);
    } else if (kind == "ring") {
        constexpr int kSegments = 24;
        std::vector<uint16_t> inner, outer;
        for (int i = 0; i <= kSegments; ++i) {
            const float a = 2.0f * kPi * static_cast<float>(i) / kSegments;
            const float s = static_cast<float>(i) / kSegments;
            // The height of 0.012 lies above both the map at 0 and the zone overlays at 0.01, so a
            // ring set at the map's level is not hidden by them.
            inner.push_back(b.Vertex(0.16f * std::cos(a), 0.16f * std::sin(a), 0.012f, kRingArea, s, 0.0f));
            outer.push_back(b.Vertex(0.25f * std::cos(a), 0.25f * std::sin(a), 0.012f, kRingArea, s, 1.0f));
        }
        for (int i = 0; i < kSegments; ++i)
            b.Quad(inner[i], outer[i], outer[i + 1], inner[i + 1]);
    } else if (kind == "banner") {
        // A pole with a two-coloured banner, a golden knob on top.
        b.Box(-0.05f, -0.05f, 0.0f, 0.05f, 0.05f, 1.6f, kWoodArea);
        // The cloth starts at the pole's side and narrows from 0.5 to 0.44 at its free end. t = 1
        // is the upper edge.
        const uint16_t a = b.Vertex(0.05f, 0.0f, 1.55f, kBannerArea, 0.0f, 1.0f);
        const uint16_t c = b.Vertex(0.8f, 0.0f, 1.42f, kBannerArea, 1.0f, 1.0f);
        const uint16_t d = b.Vertex(0.8f, 0.0f, 0.98f, kBannerArea, 1.0f, 0.0f);
        const uint16_t e = b.Vertex(0.05f, 0.0f, 1.05f, kBannerArea, 0.0f, 0.0f);
        b.Quad(a, c, d, e);
        std::vector<SPoint> knob;
        for (int k = 0; k <= 4; ++k) {
            const float angle = kPi * (static_cast<float>(k) / 4.0f - 0.5f);
            knob.push_back({0.1f * std::cos(angle), 0.1f * std::sin(angle)});
        }
        // From 1.58 to 1.78, so the knob sits a little way down over the pole's end at 1.6.
        b.Lathe(knob, kHeadArea, 8, 1.68f);
    } else if (kind == "hut") {
        // Timbered walls under a thatched gable roof, the door to the south.
        b.Box(-0.5f, -0.38f, 0.0f, 0.5f, 0.38f, 0.55f, kWallArea);
        // How far the roof reaches past the walls on every side. The eaves at 0.5 lie below the
        // wall's top at 0.55, but over the wall itself the slope has already risen to about 0.63.
        const float e = 0.12f;
        const uint16_t sl = b.Vertex(-0.5f - e, -0.38f - e, 0.5f, kThatchArea, 0, 0);
        const uint16_t sr = b.Vertex(0.5f + e, -0.38f - e, 0.5f, kThatchArea, 1, 0);
        const uint16_t rr = b.Vertex(0.5f + e, 0.0f, 1.05f, kThatchArea, 1, 1);
        const uint16_t rl = b.Vertex(-0.5f - e, 0.0f, 1.05f, kThatchArea, 0, 1);
        b.Quad(sl, sr, rr, rl);
        const uint16_t nl = b.Vertex(-0.5f - e, 0.38f + e, 0.5f, kThatchArea, 0, 0);
        const uint16_t nr = b.Vertex(0.5f + e, 0.38f + e, 0.5f, kThatchArea, 1, 0);
        const uint16_t rr2 = b.Vertex(0.5f + e, 0.0f, 1.05f, kThatchArea, 1, 1);
        const uint16_t rl2 = b.Vertex(-0.5f - e, 0.0f, 1.05f, kThatchArea, 0, 1);
        b.Quad(nl, nr, rr2, rl2);
        // The gables.
        for (float x : {-0.5f, 0.5f}) {
            const uint16_t g0 = b.Vertex(x, -0.38f, 0.55f, kWallArea, 0.0f, 0.0f);
            const uint16_t g1 = b.Vertex(x, 0.38f, 0.55f, kWallArea, 1.0f, 0.0f);
            // The gable ends at 1.0, under the ridge at 1.05, so its tip does not poke through the
            // thatch.
            const uint16_t g2 = b.Vertex(x, 0.0f, 1.0f, kWallArea, 0.5f, 1.0f);
            b.Triangle(g0, g1, g2);
        }
        // The door stands 0.005 in front of the wall; in the same plane the two would fight for
        // the same pixels.
        const uint16_t d0 = b.Vertex(-0.13f, -0.385f, 0.0f, kDoorArea, 0, 0);
        const uint16_t d1 = b.Vertex(0.13f, -0.385f, 0.0f, kDoorArea, 1, 0);
        const uint16_t d2 = b.Vertex(0.13f, -0.385f, 0.36f, kDoorArea, 1, 1);
        const uint16_t d3 = b.Vertex(-0.13f, -0.385f, 0.36f, kDoorArea, 0, 1);
        b.Quad(d0, d1, d2, d3);
    }
}

// Every region source of the folder, read and checked.
bool ReadRegions(const std::string& folder, std::vector<std::pair<SRegionMap, std::vector<SFigureSource>>>& out,
                 std::string& error)
{
    // A missing folder means no regions and is no error; the builds then add nothing.
    if (!std::filesystem::exists(folder))
        return true;
    return ForEachRegSource(
        folder,
        [&](const std::filesystem::path& source, const CRegDocument& document) {
            // Fresh for each source, so no list carries over from the region before.
            SRegionMap map;
            std::vector<SFigureSource> figures;
            if (!ReadRegion(document, source.string(), map, figures, error))
                return false;
            out.emplace_back(map, figures);
            return true;
        },
        error);
}

} // namespace

// Adds three pictures for each region. All sources are read before the first is painted, so a
// mistake in any of them leaves the archive untouched; a failure while writing can leave earlier
// pictures in it.
bool BuildGlobalMapPictures(const std::string& folder, CResWriter& archive, std::string& error)
{
    std::vector<std::pair<SRegionMap, std::vector<SFigureSource>>> regions;
    if (!ReadRegions(folder, regions, error))
        return false;
    for (const auto& [map, figures] : regions)
        if (!PaintMaps(map, archive, error) || !PaintMarkers(map, archive, error))
            return false;
    return true;
}

bool BuildGlobalMapFigures(const std::string& folder, CResWriter& archive, std::string& error)
{
    std::vector<std::pair<SRegionMap, std::vector<SFigureSource>>> regions;
    if (!ReadRegions(folder, regions, error))
        return false;
    for (const auto& [map, figures] : regions)
        for (const SFigureSource& figure : figures) {
            // A new builder for each figure, since vertex numbers start from 0 in each.
            SMeshBuilder builder;
            if (figure.kind == "map")
                BuildMapMesh(map, builder);
            else if (figure.kind == "zone")
                BuildZoneMesh(map, figure, builder);
            else
                BuildMarkerMesh(figure.kind, builder);
            std::vector<uint8_t> bytes;
            std::string what;
            if (!BuildFig(builder.mesh, bytes, what)) {
                error = folder + ": [figure " + figure.name + "] " + what;
                return false;
            }
            // The entry bears the figure's name without its region, unlike the pictures, so names
            // should differ across all region sources.
            archive.Add(figure.name + ".fig", bytes);
        }
    return true;
}

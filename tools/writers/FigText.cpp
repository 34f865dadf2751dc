/*
 * Turns a model described in named sections into meshes, and those into archive entries.
 * ParseFigModel reads the model's own section first, for its morph rules and turn, then makes each
 * other section a part: primitives and listed triangles become surfaces, which BuildMesh numbers
 * into one mesh with a set of positions per morph corner. The parents are checked next, and the
 * turn is applied last. BuildFigModel writes the parts as separate entries or, for an animated
 * model, as a model set. A description based on another goes through MergeFigLike before the
 * parse, since the parser refuses the "like" key.
 */
#include "writers/FigText.h"
#include "writers/AnimWriter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <ranges>
#include <sstream>
#include <tuple>

namespace {

constexpr float kPi = 3.14159265358979f;
// Bounds the sides and rings of a primitive and the number of pairs in a profile alike.
constexpr int kMaxSides = 64;
// Coordinates, sizes and scales are metres or factors: a larger number is a typing mistake, and
// keeping them small keeps every product finite.
constexpr float kMaxNumber = 10000.0f;

struct SFigTextVertex {
    SFigVec3 p;
    float u = 0.0f, v = 0.0f;
};

// Triangles over vertices of one surface. A smooth surface shares normals between triangles that
// meet at a position; a flat one gives every triangle its own.
struct SFigSurface {
    // A position may stand here several times with different texture coordinates, as along the
    // seam of a cylinder; BuildMesh merges equal positions by value.
    std::vector<SFigTextVertex> vertices;
    std::vector<std::array<uint32_t, 3>> triangles;
    bool smooth = true;
};

SFigVec3 Add(SFigVec3 a, SFigVec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
SFigVec3 Sub(SFigVec3 a, SFigVec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
SFigVec3 Scale(SFigVec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
SFigVec3 Mul(SFigVec3 a, SFigVec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// For two edges of a counter-clockwise triangle the result points out of its face and is twice as
// long as its area. BuildMesh needs both: the direction for the normal, the length to weigh it and
// to find triangles without area.
SFigVec3 Cross(SFigVec3 a, SFigVec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(SFigVec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// Nothing is looked up or shared here; the returned index counts within this surface only, so it
// can't be used in the triangles of another.
uint32_t AddVertex(SFigSurface& s, SFigVec3 p, float u, float v)
{
    s.vertices.push_back({p, u, v});
    return static_cast<uint32_t>(s.vertices.size() - 1);
}

// Corners in counter-clockwise order seen from the side the face looks to.
void AddQuad(SFigSurface& s, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    s.triangles.push_back({a, b, c});
    s.triangles.push_back({a, c, d});
}

// A flat rectangle around centre, spanned by right and up (right x up points out of the face),
// its texture laid out in metres times the tiling: u to the right, v downwards.
void AddFace(SFigSurface& s, SFigVec3 centre, SFigVec3 right, SFigVec3 up, float halfRight, float halfUp,
    const float tile[2])
{
    SFigVec3 r = Scale(right, halfRight), t = Scale(up, halfUp);
    // A face 2 wide and 1 high with a tile of 0.5 spans u from 0 to 1 and v from 0 to 0.5. The
    // upper corners get v = 0, so the picture stands upright.
    float u1 = 2 * halfRight * tile[0], v1 = 2 * halfUp * tile[1];
    uint32_t a = AddVertex(s, Sub(Sub(centre, r), t), 0, v1);
    uint32_t b = AddVertex(s, Sub(Add(centre, r), t), u1, v1);
    uint32_t c = AddVertex(s, Add(Add(centre, r), t), u1, 0);
    uint32_t d = AddVertex(s, Add(Sub(centre, r), t), 0, 0);
    AddQuad(s, a, b, c, d);
}

// Six faces around the origin. For each, right x up must give the outward axis, as (0, 1, 0) x (0,
// 0, 1) gives +x; swapping the two would turn the face inside out. The four side faces keep z as
// up, so their textures stand upright.
void Box(std::vector<SFigSurface>& out, SFigVec3 size, const float tile[2])
{
    SFigSurface s;
    s.smooth = false;
    const SFigVec3 h = Scale(size, 0.5f);
    AddFace(s, {h.x, 0, 0}, {0, 1, 0}, {0, 0, 1}, h.y, h.z, tile);
    AddFace(s, {-h.x, 0, 0}, {0, -1, 0}, {0, 0, 1}, h.y, h.z, tile);
    AddFace(s, {0, h.y, 0}, {-1, 0, 0}, {0, 0, 1}, h.x, h.z, tile);
    AddFace(s, {0, -h.y, 0}, {1, 0, 0}, {0, 0, 1}, h.x, h.z, tile);
    AddFace(s, {0, 0, h.z}, {1, 0, 0}, {0, 1, 0}, h.x, h.y, tile);
    AddFace(s, {0, 0, -h.z}, {1, 0, 0}, {0, -1, 0}, h.x, h.y, tile);
    out.push_back(std::move(s));
}

// Turns a profile of (radius, height) points, bottom first, around the z axis; the radius is
// scaled by rx along x and ry along y. An end whose radius is not 0 gets a flat cap.
void Revolve(std::vector<SFigSurface>& out, const std::vector<std::pair<float, float>>& profile, float rx, float ry,
    int sides, bool smooth, const float tile[2], bool open = false)
{
    SFigSurface side;
    side.smooth = smooth;
    // The length of the way round, from the mean of the two radii: rx = ry = 0.5 gives 3.14. For
    // an ellipse it is an approximation, used for the texture only.
    const float around = kPi * (rx + ry);
    // The distance along the profile from its top point, summed downwards, so v is 0 at the top
    // and grows towards the bottom. The radius steps are scaled by the mean of rx and ry. A
    // profile needs at least one point here, or size() - 1 would wrap; Primitive passes two or
    // more.
    std::vector<float> along(profile.size(), 0.0f);
    for (size_t j = profile.size() - 1; j-- > 0;) {
        float dr = (profile[j + 1].first - profile[j].first) * (rx + ry) / 2, dz = profile[j + 1].second - profile[j].second;
        along[j] = along[j + 1] + std::sqrt(dr * dr + dz * dz);
    }
    // The remainder makes column i = sides land on exactly the same floats as column 0. Computing
    // it from the full angle could miss by a rounding error, and the smooth normals, which are
    // summed by exact position, would then break along the seam.
    auto ring = [&](float r, float z, int i) {
        float a = 2 * kPi * static_cast<float>(i % sides) / static_cast<float>(sides);
        return SFigVec3{r * rx * std::cos(a), r * ry * std::sin(a), z};
    };
    // One column more than there are sides: the last repeats the first position with the far end's
    // u, so the texture doesn't run backwards across the closing side. Eight sides make nine
    // vertices per ring.
    const uint32_t columns = static_cast<uint32_t>(sides) + 1;
    for (size_t j = 0; j < profile.size(); ++j)
        for (int i = 0; i <= sides; ++i)
            AddVertex(side, ring(profile[j].first, profile[j].second, i),
                static_cast<float>(i) / static_cast<float>(sides) * around * tile[0], along[j] * tile[1]);
    for (uint32_t j = 0; j + 1 < profile.size(); ++j)
        for (uint32_t i = 0; i < static_cast<uint32_t>(sides); ++i)
            AddQuad(side, j * columns + i, j * columns + i + 1, (j + 1) * columns + i + 1, (j + 1) * columns + i);
    out.push_back(std::move(side));

    for (bool top : {false, true}) {
        // Caps are surfaces of their own with flat normals, so the edge between the side and its
        // lid stays sharp even on a smooth shape.
        const auto& end = top ? profile.back() : profile.front();
        if (end.first <= 0.0f || open)
            continue;
        SFigSurface cap;
        cap.smooth = false;
        SFigVec3 centre{0, 0, end.second};
        // The texture's middle sits at the centre of the cap, and the rim is laid out from there
        // in model units times the tile.
        uint32_t c = AddVertex(cap, centre, 0.5f, 0.5f);
        for (int i = 0; i < sides; ++i) {
            SFigVec3 p = ring(end.first, end.second, i);
            AddVertex(cap, p, 0.5f + p.x * tile[0], 0.5f - p.y * tile[1]);
        }
        for (uint32_t i = 0; i < static_cast<uint32_t>(sides); ++i) {
            // The rim starts after the centre, and the remainder closes the fan: with 8 sides the
            // last triangle joins rim vertices 8 and 1. The order is turned round for the bottom
            // cap, which looks down.
            uint32_t a = c + 1 + i, b = c + 1 + (i + 1) % sides;
            cap.triangles.push_back(top ? std::array<uint32_t, 3>{c, a, b} : std::array<uint32_t, 3>{c, b, a});
        }
        out.push_back(std::move(cap));
    }
}

// A convex outline of (x, z) points in the x-z plane, made into a slab along y.
void Extrude(std::vector<SFigSurface>& out, std::vector<std::pair<float, float>> outline, float depth, const float tile[2])
{
    // Twice the signed area of the outline, positive when it runs counter-clockwise with x to the
    // right and z up. The windings below are laid out for that direction, so an outline given the
    // other way round is reversed first.
    float area = 0.0f;
    for (size_t i = 0; i < outline.size(); ++i) {
        const auto& a = outline[i];
        const auto& b = outline[(i + 1) % outline.size()];
        area += a.first * b.second - b.first * a.second;
    }
    if (area < 0.0f)
        std::reverse(outline.begin(), outline.end());
    const float hy = depth / 2;
    const uint32_t n = static_cast<uint32_t>(outline.size());
    // The cap at -hy looks along -y and the one at hy along +y. The second gets the opposite
    // winding and a negated u, so that its texture isn't mirrored when seen from its own side.
    for (float y : {-hy, hy}) {
        SFigSurface cap;
        cap.smooth = false;
        for (const auto& [x, z] : outline)
            AddVertex(cap, {x, y, z}, (y < 0 ? x : -x) * tile[0], -z * tile[1]);
        // A fan from the first corner: 5 points make the triangles 0-1-2, 0-2-3 and 0-3-4. This
        // holds for convex outlines only, since on others a triangle could reach outside the
        // shape.
        for (uint32_t i = 1; i + 1 < n; ++i)
            cap.triangles.push_back(y < 0 ? std::array<uint32_t, 3>{0, i, i + 1} : std::array<uint32_t, 3>{0, i + 1, i});
        out.push_back(std::move(cap));
    }
    SFigSurface sides;
    sides.smooth = false;
    // The way covered so far, so that u runs on from one edge to the next. The last edge ends at
    // the full length while the first begins at 0, so the edges can't share their corner vertices.
    float perimeter = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        const auto& a = outline[i];
        const auto& b = outline[(i + 1) % n];
        float length = std::hypot(b.first - a.first, b.second - a.second);
        uint32_t af = AddVertex(sides, {a.first, -hy, a.second}, perimeter * tile[0], 0);
        uint32_t ab = AddVertex(sides, {a.first, hy, a.second}, perimeter * tile[0], depth * tile[1]);
        uint32_t bb = AddVertex(sides, {b.first, hy, b.second}, (perimeter + length) * tile[0], depth * tile[1]);
        uint32_t bf = AddVertex(sides, {b.first, -hy, b.second}, (perimeter + length) * tile[0], 0);
        AddQuad(sides, af, ab, bb, bf);
        perimeter += length;
    }
    out.push_back(std::move(sides));
}

// What one primitive's text says, with the defaults for clauses it leaves out. ParseClauses fills
// it; Primitive reads the shape from it, and ParseFigModel uses the placing and the texture
// windows afterwards.
struct SFigClauses {
    SFigVec3 at{0, 0, 0};
    SFigVec3 size{1, 1, 1};
    SFigVec3 turn{0, 0, 0};
    int sides = 8;
    int rings = 6;
    float top = 1.0f;
    float tile[2] = {1.0f, 1.0f};
    bool flat = false;
    // A lathe left open at its ends: a dome or a bowl seen from inside has no lid across its rim.
    bool open = false;
    // Pairs in one flat list: radius and height for a lathe, x and z for an extrusion. It stays
    // empty when the clause is missing, which those two kinds refuse.
    std::vector<float> profile;
    // The texture laid flat from the front: u along x, v along y of the placed shape, across the
    // window (x0, y0)-(x1, y1) in the model's frame, times the tile.
    bool project = false;
    // Used only with project set; ParseClauses lets no window through whose x1 or y1 would make
    // the division by its span one by zero.
    float window[4] = {};
    // The shape's texture coordinates, whatever their span, fitted into the window (u0, v0)-(u1, v1)
    // of the texture: parts that share one picture each take their own piece of it (a unit's skin).
    bool atlas = false;
    float atlasWindow[4] = {};
    // The part of the texture the window lands on, (u0, v0)-(u1, v1): the whole of it unless given.
    float onto[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

// The token has to be a number down to its last character, so "2x" is none. A value beyond
// kMaxNumber, an infinity or a NaN also fails, as the comparison is false for them. The value is
// written even when the answer is false.
bool IsNumber(const std::string& token, float& value)
{
    char* end = nullptr;
    value = std::strtof(token.c_str(), &end);
    return !token.empty() && end == token.c_str() + token.size() && std::fabs(value) <= kMaxNumber;
}

// A window of the texture, u0 v0 u1 v1, each from 0 to 1 with u1 above u0 and v1 above v0.
bool ParseAtlasWindow(const std::vector<float>& numbers, float window[4], std::string& error)
{
    // The count is tested first, so the corners are compared only when all four are there. On
    // failure the window keeps what it held.
    const bool inside = numbers.size() == 4 &&
        std::all_of(numbers.begin(), numbers.end(), [](float n) { return n >= 0.0f && n <= 1.0f; });
    if (!inside || numbers[2] <= numbers[0] || numbers[3] <= numbers[1]) {
        error = "an atlas window is u0 v0 u1 v1 from 0 to 1, with u1 above u0 and v1 above v0";
        return false;
    }
    std::copy(numbers.begin(), numbers.end(), window);
    return true;
}

// Fits the texture coordinates of one shape's surfaces into the window: their bounds map onto it.
void FitIntoAtlas(SFigSurface* first, SFigSurface* last, const float window[4])
{
    // The bounds start inverted, so the first vertex sets both. They are taken over all surfaces
    // of the range together, which keeps a cylinder's side and its caps in proportion to one
    // another.
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (const SFigSurface& s : std::ranges::subrange(first, last))
        for (const SFigTextVertex& v : s.vertices) {
            lo[0] = std::min(lo[0], v.u), hi[0] = std::max(hi[0], v.u);
            lo[1] = std::min(lo[1], v.v), hi[1] = std::max(hi[1], v.v);
        }
    auto fit = [&](float value, int axis) {
        const float span = hi[axis] - lo[axis];
        // With u from 2 to 6 and a window from 0.5 to 1, u = 3 gives t = 0.25 and lands on 0.625.
        // Coordinates that are all alike have no span to divide by and go to the middle of the
        // window.
        const float t = span > 0.0f ? (value - lo[axis]) / span : 0.5f;
        return window[axis] + t * (window[axis + 2] - window[axis]);
    };
    for (SFigSurface& s : std::ranges::subrange(first, last))
        for (SFigTextVertex& v : s.vertices) {
            v.u = fit(v.u, 0);
            v.v = fit(v.v, 1);
        }
}

// "at 0 0 1  size 2 2 2  turn 0 0 45  sides 8  tile 0.5": each word followed by its numbers.
bool ParseClauses(const std::string& text, SFigClauses& c, std::string& error)
{
    // Clauses may come in any order, and a repeated one replaces the earlier. On failure c may
    // hold the clauses read before the faulty one.
    std::istringstream in(text);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;)
        tokens.push_back(token);
    for (size_t i = 0; i < tokens.size();) {
        std::string word = tokens[i++];
        std::vector<float> numbers;
        float value;
        char* end = nullptr;
        // The numbers of a clause are consumed further down, so one that turns up here either has
        // no word before it or was refused by IsNumber. In "tile 1 20000" the tile takes the 1 for
        // both directions, and 20000 then arrives here as a word.
        std::strtof(word.c_str(), &end);
        if (end == word.c_str() + word.size()) {
            error = "\"" + word + "\" stands where a clause belongs, or is larger than 10000";
            return false;
        }
        // Takes every number up to the next word, without regard to how many the clause wants; the
        // branches judge the count, so the message can say how many were found.
        while (i < tokens.size() && IsNumber(tokens[i], value)) {
            numbers.push_back(value);
            ++i;
        }
        auto want = [&](size_t count) {
            if (numbers.size() == count)
                return true;
            error = "\"" + word + "\" takes " + std::to_string(count) + " numbers, not " + std::to_string(numbers.size());
            return false;
        };
        if (word == "at" || word == "size" || word == "turn") {
            if (!want(3))
                return false;
            SFigVec3& v = word == "at" ? c.at : word == "size" ? c.size : c.turn;
            v = {numbers[0], numbers[1], numbers[2]};
        } else if (word == "sides" || word == "rings") {
            if (!want(1))
                return false;
            // Three sides are the fewest that enclose anything, and two rings give a sphere its
            // two poles and an equator. The comparison with floor refuses fractions such as 7.5.
            const float least = word == "sides" ? 3.0f : 2.0f;
            if (numbers[0] < least || numbers[0] > kMaxSides || numbers[0] != std::floor(numbers[0])) {
                error = "\"" + word + "\" is a whole number from " + std::to_string(int(least)) + " to " +
                        std::to_string(kMaxSides);
                return false;
            }
            (word == "sides" ? c.sides : c.rings) = static_cast<int>(numbers[0]);
        } else if (word == "top") {
            if (!want(1))
                return false;
            if (numbers[0] < 0) {
                error = "\"top\" is not negative";
                return false;
            }
            c.top = numbers[0];
        } else if (word == "tile") {
            // A single number counts for both directions: "tile 0.5" is the same as "tile 0.5
            // 0.5".
            if (numbers.size() == 1)
                numbers.push_back(numbers[0]);
            if (!want(2))
                return false;
            c.tile[0] = numbers[0];
            c.tile[1] = numbers[1];
        } else if (word == "flat") {
            if (!want(0))
                return false;
            c.flat = true;
        } else if (word == "open") {
            if (!want(0))
                return false;
            c.open = true;
        } else if (word == "project") {
            // A window, then optionally the rectangle of the texture it is laid onto.
            if (numbers.size() == 8) {
                // The last four numbers are checked as a texture window and then cut off, so the
                // tests below see the same four numbers in the short and the long form.
                if (!ParseAtlasWindow({numbers.begin() + 4, numbers.end()}, c.onto, error))
                    return false;
                numbers.resize(4);
            }
            if (!want(4))
                return false;
            // y1 below y0 runs v down the shape, as a picture's rows run from its top.
            if (numbers[2] <= numbers[0] || numbers[3] == numbers[1]) {
                error = "\"project\" takes a window x0 y0 x1 y1 with x1 above x0 and y1 apart from y0, and "
                        "optionally the texture's rectangle u0 v0 u1 v1";
                return false;
            }
            c.project = true;
            std::copy(numbers.begin(), numbers.end(), c.window);
        } else if (word == "atlas") {
            if (!want(4) || !ParseAtlasWindow(numbers, c.atlasWindow, error))
                return false;
            c.atlas = true;
        } else if (word == "profile") {
            if (numbers.size() < 4 || numbers.size() % 2 != 0 || numbers.size() > 2 * kMaxSides) {
                error = "\"profile\" takes 2 to " + std::to_string(kMaxSides) + " pairs of numbers";
                return false;
            }
            c.profile = numbers;
        } else {
            error = "\"" + word + "\" is no clause (at, size, turn, sides, rings, top, tile, flat, open, profile, project, atlas)";
            return false;
        }
    }
    return true;
}

// Rotation about x, then y, then z (degrees), then the move to the position.
SFigVec3 Place(SFigVec3 p, const SFigClauses& c)
{
    // The order of the three rotations matters, and each works on the result of the one before. A
    // turn of 0 0 90 takes (1, 0, 0) to (0, 1, 0); the move follows, so a shape turns about its
    // own origin and not the model's.
    const float rad = kPi / 180.0f;
    float ca = std::cos(c.turn.x * rad), sa = std::sin(c.turn.x * rad);
    p = {p.x, ca * p.y - sa * p.z, sa * p.y + ca * p.z};
    float cb = std::cos(c.turn.y * rad), sb = std::sin(c.turn.y * rad);
    p = {cb * p.x + sb * p.z, p.y, -sb * p.x + cb * p.z};
    float cc = std::cos(c.turn.z * rad), sc = std::sin(c.turn.z * rad);
    p = {cc * p.x - sc * p.y, sc * p.x + cc * p.y, p.z};
    return Add(p, c.at);
}

// Builds the shape around its own origin, unplaced, and appends its surfaces to out. The checks of
// size and profile come before anything is appended, so a failure adds nothing.
bool Primitive(const std::string& kind, const SFigClauses& c, std::vector<SFigSurface>& out, std::string& error)
{
    const SFigVec3 s = c.size;
    if (s.x <= 0 || s.y <= 0 || s.z <= 0) {
        error = "a size is above 0";
        return false;
    }
    const bool smooth = !c.flat;
    std::vector<std::pair<float, float>> profile;
    if (kind == "box") {
        Box(out, s, c.tile);
    } else if (kind == "cylinder" || kind == "cone") {
        // The radii are factors of half the size, so a size of 2 2 3 gives a radius of 1 and
        // heights from -1.5 to 1.5. A cone is the same profile with its top radius at 0, whatever
        // "top" says.
        profile = {{1.0f, -s.z / 2}, {kind == "cone" ? 0.0f : c.top, s.z / 2}};
        Revolve(out, profile, s.x / 2, s.y / 2, c.sides, smooth, c.tile);
    } else if (kind == "sphere" || kind == "capsule") {
        // A capsule is a cylinder with half spheres for ends, as round as its narrower side.
        const float cap = kind == "sphere" ? s.z / 2 : std::min(std::min(s.x, s.y), s.z) / 2;
        // Half the length of the straight part; 0 for a sphere. A capsule of size 1 1 3 has cap =
        // 0.5 and middle = 1, so its straight side runs from -1 to 1 and its tips lie at -1.5 and
        // 1.5.
        const float middle = s.z / 2 - cap;
        // Rings are rounded up to an even number so that one of them falls on the equator: 5 and 6
        // both give half = 3 and seven points. The radius at the poles is set to exactly 0, since
        // a cosine that is only nearly 0 would make Revolve add a tiny cap.
        const int half = (c.rings + 1) / 2;
        for (int j = 0; j <= 2 * half; ++j) {
            float lat = kPi * (static_cast<float>(j) / static_cast<float>(2 * half) - 0.5f);
            float r = j == 0 || j == 2 * half ? 0.0f : std::cos(lat);
            float z = cap * std::sin(lat);
            // The equator goes in twice, once at each end of the straight part, and the strip
            // between the two is the cylinder. When middle is 0 the two coincide, and BuildMesh
            // leaves out the strip's triangles as they have no area.
            if (kind == "capsule" && j == half) {
                profile.emplace_back(1.0f, -middle);
                profile.emplace_back(1.0f, middle);
            } else {
                profile.emplace_back(r, z + (j < half ? -middle : middle));
            }
        }
        Revolve(out, profile, s.x / 2, s.y / 2, c.sides, smooth, c.tile);
    } else if (kind == "lathe" || kind == "extrude") {
        if (c.profile.empty()) {
            error = "a " + kind + " needs a profile";
            return false;
        }
        for (size_t i = 0; i + 1 < c.profile.size(); i += 2)
            profile.emplace_back(c.profile[i], c.profile[i + 1]);
        if (kind == "lathe") {
            for (auto& point : profile) {
                if (point.first < 0) {
                    error = "a lathe's radii are not negative";
                    return false;
                }
                // Only the heights are scaled here; Revolve multiplies the radii by the size's x
                // and y. Unlike a cylinder's, a lathe's measures are neither halved nor centred:
                // the profile 0.5 0 0.5 2 at size 1 1 1 is 1 wide and stands on z = 0, 2 high.
                point.second *= s.z;
            }
            Revolve(out, profile, s.x, s.y, c.sides, smooth, c.tile, c.open);
        } else {
            if (profile.size() < 3) {
                error = "an extrusion's outline has at least 3 points";
                return false;
            }
            for (auto& point : profile)
                point = {point.first * s.x, point.second * s.z};
            Extrude(out, profile, s.y, c.tile);
        }
    } else {
        error = "\"" + kind + "\" is no primitive (box, cylinder, cone, sphere, capsule, lathe, extrude)";
        return false;
    }
    return true;
}

// Scales for the three morph parameters at both of their ends. A parameter without a rule keeps 1,
// 1, 1, so it changes nothing in the product that VariantScale forms; given tells whether there
// was a rule at all.
struct SFigMorphRule {
    bool given = false;
    SFigVec3 scale[3][2];  // per parameter, at 0 and at 1
};

// The comparison is negated so that a NaN, which compares false with everything, is refused along
// with the numbers that are too large.
bool InRange(const std::vector<float>& values)
{
    for (float v : values)
        if (!(std::fabs(v) <= kMaxNumber))
            return false;
    return true;
}

bool ReadMorphRule(const CRegSection& section, const std::string& source, SFigMorphRule& rule, std::string& error)
{
    for (int a = 0; a < 3; ++a) {
        for (auto& s : rule.scale[a])
            s = {1, 1, 1};
        // The keys count from 1 and the array from 0, so "Morph 1" fills scale[0]. Its first three
        // values are the scale at 0, the last three the one at 1.
        const CRegKey* key = section.Find("Morph " + std::to_string(a + 1));
        if (key == nullptr)
            continue;
        const auto& f = key->value.floats;
        if (key->value.type != ERegType::FloatArray || f.size() != 6 || !InRange(f)) {
            error = source + ":" + std::to_string(key->line) + ": a morph rule is float[] with 6 values of at most 10000";
            return false;
        }
        rule.scale[a][0] = {f[0], f[1], f[2]};
        rule.scale[a][1] = {f[3], f[4], f[5]};
        rule.given = true;
    }
    return true;
}

// Bit a of the variant says which end parameter a stands at. Variant 5, binary 101, multiplies the
// first rule at 1, the second at 0 and the third at 1, axis by axis.
SFigVec3 VariantScale(const SFigMorphRule& rule, int variant)
{
    SFigVec3 s{1, 1, 1};
    for (int a = 0; a < 3; ++a)
        s = Mul(s, rule.scale[a][(variant >> a) & 1]);
    return s;
}

// The place in the list is the type's code, so "um" is 1 and "tm" is 3. An entry put in or taken
// out shifts every code behind it.
const char* const kTextureTypes[] = {"nn", "um", "uw", "tm", "hm", "hs", "spm", "sm", "om", "wtm", "wts", "",
    "sps", "at1", "at2", "at3", "at4"};
// Codes run on from the 17 texture types: "le" is 17 and "sk" is 21, as FigMaterialTypeCode counts
// them.
const char* const kMaterialTypes[] = {"le", "wo", "me", "cl", "sk", "st", "mg", "wt", "cr"};

std::string Lower(std::string text)
{
    for (char& ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// Turns the surfaces into the part's mesh: positions, normals and coordinates numbered once each.
void BuildMesh(const std::vector<SFigSurface>& surfaces, bool morph, const SFigMorphRule& model,
    const SFigMorphRule& part, SFigVec3 pivot, SFigMesh& mesh)
{
    // Numbers are given by exact value across all surfaces of the part, so positions that differ
    // in the last bit stay apart. The indices are 16 bits wide; ParseFigModel limits the vertices
    // before it calls this, which keeps the numbers of positions and coordinates within them.
    std::map<std::tuple<float, float, float>, uint16_t> positions, normals;
    std::map<std::pair<float, float>, uint16_t> texCoords;
    mesh.variants.assign(morph ? 8 : 1, {});
    std::vector<SFigVec3> base;
    // A new key gets the map's size as its number, and append adds the value to the matching list
    // at the same moment. Number and place agree only while both grow together, so the mesh must
    // come in with empty lists.
    auto number = [](auto& map, const auto& key, auto&& append) {
        auto found = map.find(key);
        if (found != map.end())
            return found->second;
        uint16_t n = static_cast<uint16_t>(map.size());
        map.emplace(key, n);
        append();
        return n;
    };
    for (const SFigSurface& s : surfaces) {
        std::vector<SFigVec3> faceNormals;
        // One sum per position and surface. Triangles that meet at a position share a normal even
        // if their vertices differ in u and v, while those of another surface have no part in it,
        // so edges between surfaces stay sharp.
        std::map<std::tuple<float, float, float>, SFigVec3> smoothSums;
        for (const auto& t : s.triangles) {
            // Left unscaled on purpose: its length is twice the triangle's area, so large
            // triangles weigh more in the smooth sum than slivers do.
            SFigVec3 n = Cross(Sub(s.vertices[t[1]].p, s.vertices[t[0]].p), Sub(s.vertices[t[2]].p, s.vertices[t[0]].p));
            faceNormals.push_back(n);
            for (uint32_t k : t) {
                const SFigVec3& p = s.vertices[k].p;
                SFigVec3& sum = smoothSums[{p.x, p.y, p.z}];
                sum = Add(sum, n);
            }
        }
        for (size_t f = 0; f < s.triangles.size(); ++f) {
            // A triangle without area is no face (the tips of cones and spheres).
            if (Length(faceNormals[f]) < 1e-10f)
                continue;
            std::array<SFigCorner, 3> corners;
            for (int k = 0; k < 3; ++k) {
                const SFigTextVertex& v = s.vertices[s.triangles[f][k]];
                SFigVec3 n = s.smooth ? smoothSums[{v.p.x, v.p.y, v.p.z}] : faceNormals[f];
                // Opposite faces can cancel each other in a smooth sum; the lower bound keeps that
                // from becoming a division by zero.
                n = Scale(n, 1.0f / std::max(Length(n), 1e-20f));
                corners[k].position = number(positions, std::make_tuple(v.p.x, v.p.y, v.p.z), [&] { base.push_back(v.p); });
                corners[k].normal = number(normals, std::make_tuple(n.x, n.y, n.z), [&] { mesh.normals.push_back(n); });
                corners[k].texCoord =
                    number(texCoords, std::make_pair(v.u, v.v), [&] { mesh.texCoords.push_back({v.u, v.v}); });
            }
            mesh.triangles.push_back(corners);
        }
    }
    for (size_t v = 0; v < mesh.variants.size(); ++v) {
        // The pivot moves with the model's scale, while the part's shape grows around it by its
        // own. With the pivot at x = 2, a point at 3, a model scale of 1.5 and a part scale of 1,
        // the point lands on 2 * 1.5 + 1 * 1 = 4. Without a part rule both scales are the same,
        // and this is simply the point times the scale. The normals are those of the unscaled
        // shape in every variant.
        SFigVec3 modelScale = morph ? VariantScale(model, static_cast<int>(v)) : SFigVec3{1, 1, 1};
        SFigVec3 partScale = part.given ? VariantScale(part, static_cast<int>(v)) : modelScale;
        for (const SFigVec3& p : base)
            mesh.variants[v].push_back(Add(Mul(pivot, modelScale), Mul(Sub(p, pivot), partScale)));
    }
}

std::string At(const std::string& source, int line)
{
    return source + ":" + std::to_string(line) + ": ";
}

} // namespace

// The name of the model this one is based on; empty when there is no model section, no "like" in
// it, or its value isn't a string.
std::string FigLikeName(const CRegDocument& document)
{
    const CRegSection* model = document.Find("model");
    const CRegKey* like = model != nullptr ? model->Find("like") : nullptr;
    return like != nullptr && like->value.type == ERegType::String ? like->value.strings.front() : std::string();
}

// Lays own over like. The sections and keys of like keep their order, with values replaced where
// own has the same key; new keys follow at the end of their section and new sections at the end of
// the document. "Like" itself is left out from both sides, because ParseFigModel takes it for an
// unknown key of the model section.
CRegDocument MergeFigLike(const CRegDocument& like, const CRegDocument& own)
{
    auto isLike = [](const CRegSection& section, const CRegKey& key) {
        return Lower(section.name) == "model" && Lower(key.name) == "like";
    };
    // A key set to a single empty string is how own removes a key of like. Such a key never
    // reaches the result, even if like has none of that name. Sections can't be removed this way:
    // one of like's stays even when all its keys are gone.
    auto dropped = [](const CRegKey& key) {
        return key.value.type == ERegType::String && key.value.strings.size() == 1 && key.value.strings.front().empty();
    };
    CRegDocument out;
    // Marks the sections of own that have found their match. When a name occurs twice in both
    // documents, the first goes with the first and the second with the second; what is unmarked at
    // the end is new.
    std::vector<bool> used(own.sections.size(), false);
    for (const CRegSection& base : like.sections) {
        CRegSection merged;
        merged.name = base.name;
        merged.line = base.line;
        const CRegSection* change = nullptr;
        for (size_t i = 0; i < own.sections.size(); ++i)
            if (!used[i] && Lower(own.sections[i].name) == Lower(base.name)) {
                change = &own.sections[i];
                used[i] = true;
                break;
            }
        for (const CRegKey& key : base.keys) {
            if (isLike(base, key))
                continue;
            // Three outcomes: the key isn't in own and is kept, it is dropped and vanishes, or
            // own's key takes its place.
            const CRegKey* changed = change != nullptr ? change->Find(key.name) : nullptr;
            if (changed == nullptr)
                merged.keys.push_back(key);
            else if (!dropped(*changed))
                merged.keys.push_back(*changed);
        }
        // Only keys that like's section doesn't have are added here; the others were dealt with in
        // the loop above and would otherwise stand twice.
        if (change != nullptr)
            for (const CRegKey& key : change->keys)
                if (!isLike(*change, key) && !dropped(key) && base.Find(key.name) == nullptr)
                    merged.keys.push_back(key);
        out.sections.push_back(std::move(merged));
    }
    for (size_t i = 0; i < own.sections.size(); ++i) {
        if (used[i])
            continue;
        // A copy, since own must stay as it is while the removing keys and "like" are taken out.
        CRegSection section = own.sections[i];
        std::erase_if(section.keys, [&](const CRegKey& key) { return isLike(section, key) || dropped(key); });
        out.sections.push_back(std::move(section));
    }
    return out;
}

// Case doesn't matter. An unknown or empty name gives -1, which ParseFigModel reports as an error.
int FigTextureTypeCode(const std::string& name)
{
    const std::string lowered = Lower(name);
    for (int i = 0; i < static_cast<int>(std::size(kTextureTypes)); ++i)
        if (!lowered.empty() && lowered == kTextureTypes[i])
            return i;
    return -1;
}

int FigMaterialTypeCode(const std::string& name)
{
    const std::string lowered = Lower(name);
    for (int i = 0; i < static_cast<int>(std::size(kMaterialTypes)); ++i)
        if (lowered == kMaterialTypes[i])
            return 17 + i;
    return -1;
}

// Stops at the first error, with the source and in most cases the line in front of the message.
// out is reset at the start and filled as the parts are read, so after a failure it may hold some
// of them and isn't to be used.
bool ParseFigModel(const CRegDocument& document, const std::string& modelName, const std::string& source,
    SFigModel& out, std::string& error)
{
    out = SFigModel();
    out.name = modelName;
    SFigMorphRule modelRule;
    if (const CRegSection* model = document.Find("model")) {
        if (!ReadMorphRule(*model, source, modelRule, error))
            return false;
        for (const CRegKey& key : model->keys) {
            if (Lower(key.name) == "animated") {
                if (key.value.type != ERegType::Int) {
                    error = At(source, key.line) + "\"Animated\" is int";
                    return false;
                }
                out.animated = key.value.ints.front() != 0;
            } else if (Lower(key.name) == "turn") {
                if (key.value.type != ERegType::Float || !InRange(key.value.floats)) {
                    error = At(source, key.line) + "\"Turn\" is float, degrees of at most 10000";
                    return false;
                }
                out.turn = key.value.floats.front();
            } else if (Lower(key.name).rfind("morph ", 0) != 0) {
                error = At(source, key.line) +
                        "the model section holds only \"Animated\", \"Turn\" and \"Morph 1\" to \"Morph 3\"";
                return false;
            }
        }
    }
    // Decides for the whole model whether its meshes have 8 variants or 1. It must be known before
    // the first part is built, which is why the model section is read ahead of the others wherever
    // it stands.
    out.morph = modelRule.given;
    for (const CRegSection& section : document.sections) {
        if (Lower(section.name) == "model")
            continue;
        SFigModelPart part;
        part.name = section.name;
        SFigMorphRule partRule;
        if (!ReadMorphRule(section, source, partRule, error))
            return false;
        // A part's rule only replaces the model's scale in its variants, and without a rule for
        // the model there is just the one variant.
        if (partRule.given && !out.morph) {
            error = At(source, section.line) + "a part's morph rule needs the model's";
            return false;
        }
        // The pivot is the point the part's morph scale leaves in place; the joint is where the
        // part hangs on the skeleton, and BuildFigModelSet measures offsets between joints. Both
        // default to the origin.
        SFigVec3 pivot{0, 0, 0}, joint{0, 0, 0};
        std::vector<SFigSurface> surfaces;
        // Kept until all keys are read, since vertices, triangles and coordinates may come in any
        // order and are only checked against one another afterwards. They point into the document,
        // which doesn't change meanwhile.
        const CRegKey *vertices = nullptr, *triangles = nullptr, *uv = nullptr;
        bool flat = false;
        bool partAtlas = false;
        float partAtlasWindow[4] = {};
        // The primitives without a window of their own, as ranges of the part's surfaces.
        std::vector<std::pair<size_t, size_t>> partAtlasShapes;
        // The defaults are the codes of "um" and "sk".
        int textureType = 1, materialType = 21;
        for (const CRegKey& key : section.keys) {
            const std::string name = Lower(key.name);
            const CRegValue& value = key.value;
            // Checked once for every key of the part, so the branches below needn't test pivots,
            // joints or listed vertices again.
            if (!InRange(value.floats)) {
                error = At(source, key.line) + "numbers are at most 10000";
                return false;
            }
            auto fail = [&](const std::string& what) {
                error = At(source, key.line) + what;
                return false;
            };
            if (name.rfind("morph ", 0) == 0)
                continue;
            if (name == "parent" || name == "texture" || name == "texture type" || name == "material type") {
                if (value.type != ERegType::String)
                    return fail("\"" + key.name + "\" is a string");
                const std::string& text = value.strings.front();
                if (name == "parent")
                    part.parent = text;
                else if (name == "texture")
                    part.texture = text;
                else if (name == "texture type" && (textureType = FigTextureTypeCode(text)) < 0)
                    return fail("\"" + text + "\" is no texture type");
                else if (name == "material type" && (materialType = FigMaterialTypeCode(text)) < 0)
                    return fail("\"" + text + "\" is no material type");
            } else if (name == "pivot" || name == "joint") {
                if (value.type != ERegType::FloatArray || value.floats.size() != 3)
                    return fail("\"" + key.name + "\" is float[] x, y, z");
                (name == "pivot" ? pivot : joint) = {value.floats[0], value.floats[1], value.floats[2]};
            } else if (name == "atlas") {
                std::string what;
                if (value.type != ERegType::FloatArray || !ParseAtlasWindow(value.floats, partAtlasWindow, what))
                    return fail("\"Atlas\" is float[] u0, v0, u1, v1: " + what);
                partAtlas = true;
            } else if (name == "vertices" || name == "uv") {
                if (value.type != ERegType::FloatArray)
                    return fail("\"" + key.name + "\" is float[]");
                (name == "uv" ? uv : vertices) = &key;
            } else if (name == "triangles") {
                if (value.type != ERegType::IntArray)
                    return fail("\"Triangles\" is int[]");
                triangles = &key;
            } else if (name == "flat") {
                if (value.type != ERegType::Int)
                    return fail("\"Flat\" is int");
                flat = value.ints.front() != 0;
            } else {
                if (value.type != ERegType::String)
                    return fail("a primitive is a string of clauses");
                SFigClauses clauses;
                std::string what;
                // Any key that has no meaning of its own is a primitive, and its kind is the first
                // word of its name. "Box lid" and "Box base" are both boxes, so one part can hold
                // several under distinct names.
                const std::string kind = name.substr(0, name.find(' '));
                std::vector<SFigSurface> shape;
                if (!ParseClauses(value.strings.front(), clauses, what) || !Primitive(kind, clauses, shape, what))
                    return fail(what);
                for (SFigSurface& s : shape) {
                    // The projection reads the position after Place, since its window lies in the
                    // model's frame. For a window from x = -1 to 1 laid onto u from 0.5 to 1 with
                    // a tile of 1, a vertex at x = 0.5 gets 0.5 + 0.5 * 1.5 / 2 = 0.875.
                    for (SFigTextVertex& v : s.vertices) {
                        v.p = Place(v.p, clauses);
                        if (clauses.project) {
                            const float* w = clauses.window;
                            const float* o = clauses.onto;
                            v.u = o[0] + (o[2] - o[0]) * (v.p.x - w[0]) / (w[2] - w[0]) * clauses.tile[0];
                            v.v = o[1] + (o[3] - o[1]) * (v.p.y - w[1]) / (w[3] - w[1]) * clauses.tile[1];
                        }
                    }
                }
                // A shape's own window wins over the part's. For the others the range is noted
                // before their surfaces are appended, as indices, because the list may move in
                // memory while it grows.
                if (clauses.atlas)
                    FitIntoAtlas(shape.data(), shape.data() + shape.size(), clauses.atlasWindow);
                else
                    partAtlasShapes.emplace_back(surfaces.size(), surfaces.size() + shape.size());
                for (SFigSurface& s : shape)
                    surfaces.push_back(std::move(s));
            }
        }
        // Done after all keys are read, so "Atlas" may stand before or after the primitives. Each
        // shape is fitted into the whole window by itself. Listed vertices are appended further
        // down and keep the coordinates given for them.
        if (partAtlas)
            for (const auto& [first, last] : partAtlasShapes)
                FitIntoAtlas(surfaces.data() + first, surfaces.data() + last, partAtlasWindow);
        if ((vertices != nullptr) != (triangles != nullptr)) {
            error = At(source, section.line) + "listed vertices come with their triangles";
            return false;
        }
        if (vertices != nullptr) {
            const auto& p = vertices->value.floats;
            const auto& t = triangles->value.ints;
            // Seven floats would give two vertices and leave one over, so the remainder is tested
            // as well. Without a "UV" key all coordinates are 0.
            const size_t count = p.size() / 3;
            if (p.size() % 3 != 0 || t.size() % 3 != 0 || (uv != nullptr && uv->value.floats.size() != 2 * count)) {
                error = At(source, vertices->line) + "vertices are x, y, z triples, triangles index triples and "
                        "\"UV\" one u, v pair per vertex";
                return false;
            }
            SFigSurface s;
            s.smooth = !flat;
            for (size_t i = 0; i < count; ++i)
                AddVertex(s, {p[3 * i], p[3 * i + 1], p[3 * i + 2]}, uv ? uv->value.floats[2 * i] : 0.0f,
                    uv ? uv->value.floats[2 * i + 1] : 0.0f);
            // Indices count from 0, as do the triangles in the message. The bounds are checked
            // before the conversion to unsigned, which would turn a negative index into a huge
            // one.
            for (size_t i = 0; i < t.size(); i += 3) {
                for (size_t k = 0; k < 3; ++k)
                    if (t[i + k] < 0 || static_cast<size_t>(t[i + k]) >= count) {
                        error = At(source, triangles->line) + "triangle " + std::to_string(i / 3) + " numbers a vertex that isn't listed";
                        return false;
                    }
                s.triangles.push_back({uint32_t(t[i]), uint32_t(t[i + 1]), uint32_t(t[i + 2])});
            }
            surfaces.push_back(std::move(s));
        }
        part.mesh.textureType = static_cast<uint32_t>(textureType);
        part.mesh.materialType = static_cast<uint32_t>(materialType);
        // Counted over all surfaces before equal ones are merged, so the limit is reached sooner
        // than the mesh alone would need.
        size_t vertexCount = 0;
        for (const SFigSurface& s : surfaces)
            vertexCount += s.vertices.size();
        if (vertexCount > 65535) {
            error = At(source, section.line) + "a part holds at most 65535 vertices";
            return false;
        }
        BuildMesh(surfaces, out.morph, modelRule, partRule, pivot, part.mesh);
        // The joint rides with the model's scale, as a part's pivot does.
        for (size_t v = 0; v < part.mesh.variants.size(); ++v)
            part.joints.push_back(Mul(joint, out.morph ? VariantScale(modelRule, static_cast<int>(v)) : SFigVec3{1, 1, 1}));
        out.parts.push_back(std::move(part));
    }
    if (out.parts.empty()) {
        error = source + ": a model has at least one part";
        return false;
    }
    // A part is never its own parent: one that names itself finds nothing here, and the caller
    // reports the parent as missing.
    auto parentOf = [&](const SFigModelPart& part) -> const SFigModelPart* {
        for (const SFigModelPart& other : out.parts)
            if (other.name == part.parent && &other != &part)
                return &other;
        return nullptr;
    };
    for (const SFigModelPart& part : out.parts) {
        if (part.parent.empty())
            continue;
        if (parentOf(part) == nullptr) {
            error = source + ": the parent \"" + part.parent + "\" of \"" + part.name + "\" is no part of the model";
            return false;
        }
        // A skeleton is a tree: going up from any part reaches a root.
        const SFigModelPart* up = &part;
        // Among n parts a way up without repeats has at most n stops, so a part that still has a
        // parent after n steps lies on or below a circle. A missing parent further up ends the
        // walk quietly; that part is reported when its own turn comes.
        for (size_t steps = 0; up != nullptr && !up->parent.empty(); ++steps) {
            if (steps == out.parts.size()) {
                error = source + ": the parents of \"" + part.name + "\" go round in a circle";
                return false;
            }
            up = parentOf(*up);
        }
    }
    // The turn comes last, after the morph rules and texture projections have read the model as
    // it is described.
    if (out.turn != 0.0f) {
        // Every variant's positions, the normals and the joints take the same turn. They have to
        // stay together, since BuildFigModelSet subtracts the joints from the positions.
        float c = 1.0f, s = 0.0f;
        FigTurnCosSin(out.turn, c, s);
        auto turned = [c, s](SFigVec3& p) { p = {c * p.x - s * p.y, s * p.x + c * p.y, p.z}; };
        for (SFigModelPart& part : out.parts) {
            for (auto& variant : part.mesh.variants)
                std::for_each(variant.begin(), variant.end(), turned);
            std::for_each(part.mesh.normals.begin(), part.mesh.normals.end(), turned);
            std::for_each(part.joints.begin(), part.joints.end(), turned);
        }
    }
    return true;
}

// Cosine and sine of an angle in degrees, exact for whole quarter turns. There the library
// functions would leave tiny remainders instead of 0, and straight edges would come out slightly
// askew.
void FigTurnCosSin(float degrees, float& c, float& s)
{
    const float quarters = degrees / 90.0f;
    if (quarters == std::floor(quarters) && std::fabs(quarters) < 1e6f) {
        static constexpr float kCos[4] = {1, 0, -1, 0};
        // Brings the quarter into 0 to 3 for negative angles too: -90 degrees gives -1, then 3,
        // with a cosine of 0. The sine is the cosine one quarter earlier, here kCos[2] = -1.
        const int q = static_cast<int>(std::fmod(quarters, 4.0f) + 4.0f) % 4;
        c = kCos[q];
        s = kCos[(q + 3) % 4];
        return;
    }
    const double radians = static_cast<double>(degrees) * 3.14159265358979323846 / 180.0;
    c = static_cast<float>(std::cos(radians));
    s = static_cast<float>(std::sin(radians));
}

namespace {

// The model set of an animated model. The skeleton lists every parent before its children (the game
// links a node to its parent as it is added), so the parts go in the order of a walk from the roots.
bool BuildFigModelSet(const SFigModel& model, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& animations,
    std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries, std::string& error)
{
    std::vector<const SFigModelPart*> order;
    std::vector<bool> placed(model.parts.size(), false);
    // Each pass places the parts whose parent is already in order, so a child listed before its
    // parent waits for a later one. The loop ends only if every parent exists and none go round in
    // a circle, which ParseFigModel has checked.
    while (order.size() < model.parts.size())
        for (size_t i = 0; i < model.parts.size(); ++i) {
            const SFigModelPart& part = model.parts[i];
            bool parentPlaced = part.parent.empty();
            for (const SFigModelPart* done : order)
                parentPlaced = parentPlaced || done->name == part.parent;
            if (!placed[i] && parentPlaced) {
                placed[i] = true;
                order.push_back(&part);
            }
        }
    SModelSetSource set;
    set.name = model.name;
    for (const SFigModelPart* part : order) {
        set.skeleton.emplace_back(part->name, part->parent);
        // A copy, because the vertices are moved so that the part's joint becomes their origin,
        // each variant by its own joint. With the parent's joint at z = 1 and the part's at 1.5, a
        // vertex at 1.75 is stored as 0.25, and the bone's offset is 0.5; added up along the
        // skeleton they give 1.75 again.
        SFigMesh mesh = part->mesh;
        for (size_t v = 0; v < mesh.variants.size(); ++v)
            for (SFigVec3& p : mesh.variants[v])
                p = Sub(p, part->joints[v]);
        std::vector<uint8_t> bytes;
        if (!BuildFig(mesh, bytes, error)) {
            error = model.name + ", part " + part->name + ": " + error;
            return false;
        }
        set.parts.emplace_back(part->name, std::move(bytes));
        const SFigModelPart* parent = nullptr;
        for (const SFigModelPart& other : model.parts)
            if (other.name == part->parent)
                parent = &other;
        // Eight points, one per morph corner (a plain model repeats its one joint).
        std::vector<CVector> points;
        // All parts of a model have the same number of joints, so the variant chosen for the part
        // also fits its parent. A root has no parent to subtract and keeps its joint as the offset
        // from the model's origin.
        for (size_t v = 0; v < 8; ++v) {
            const size_t variant = v < part->joints.size() ? v : 0;
            SFigVec3 offset = parent ? Sub(part->joints[variant], parent->joints[variant]) : part->joints[variant];
            points.push_back({offset.x, offset.y, offset.z});
        }
        set.bones.emplace_back(part->name, std::move(points));
    }
    set.animations = animations;
    return BuildModelSet(set, entries, error);
}

} // namespace

// Appends to entries and leaves what is there. A mesh that can't be built ends the work with the
// part's name in the message; for a still model the link list and the parts before it are then
// already appended, so entries is complete only when this returns true.
bool BuildFigModel(const SFigModel& model, std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries,
    std::string& error, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& animations)
{
    std::vector<std::pair<std::string, std::string>> links;
    for (const SFigModelPart& part : model.parts)
        links.emplace_back(part.name, part.parent);
    // Only an animated model carries the animations; for a still one they are ignored.
    if (model.animated)
        return BuildFigModelSet(model, animations, entries, error);
    // The link list keeps the document's order of the parts. Unlike in a model set, the meshes
    // here keep their positions in the model's frame, and the joints aren't written.
    entries.emplace_back(model.name + ".lnk", BuildLnk(links));
    for (const SFigModelPart& part : model.parts) {
        std::vector<uint8_t> bytes;
        if (!BuildFig(part.mesh, bytes, error)) {
            error = model.name + ", part " + part.name + ": " + error;
            return false;
        }
        entries.emplace_back(model.name + part.name + ".fig", std::move(bytes));
    }
    return true;
}

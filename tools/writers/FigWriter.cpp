/*
 * Writes and reads the binary entries of a model: the mesh entry that starts with "FIG" and the
 * list of parts with their parents. BuildFig checks the mesh, gives each distinct corner a number,
 * then emits header, bounds, positions, normals, texture coordinates, indices, corners and extra
 * pairs in that fixed order. DumpFig finds the same sections by computing their offsets from the
 * header's counts, so a change to the layout in one has to be made in the other. BuildLnk and
 * ReadLnk mirror each other in the same way. Writing goes through the little-endian Put helpers,
 * reading through CFigBytes.
 */
#include "writers/FigWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <tuple>

namespace {

// Four bytes of "FIG" and the variant digit, then nine 32-bit values: 4 + 9 * 4 = 40. The bounds
// begin right after.
constexpr uint32_t kFigHeaderSize = 40;
// Two ends for each of three morph parameters give 2 * 2 * 2 variants; Blend8 relies on their
// order.
constexpr uint32_t kMorphVariants = 8;
// Everything a mesh numbers is stored in 16 bits.
constexpr size_t kMaxNumbered = 65535;

// The low byte goes first whatever the host's own byte order, as CFigBytes::U16 expects.
void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Writes the float's bit pattern unchanged; memcpy gets at the bits without breaking the aliasing
// rules. CFigBytes::Float does the reverse.
void PutFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}

// The low and high corners are offsets from the centre, not positions in the model's frame.
struct SFigBounds {
    SFigVec3 centre, low, high;
    float radius = 0.0f;
};

// The box of the positions, its centre, the corners as offsets from it and the half diagonal; an
// empty list gives empty bounds.
SFigBounds BoundsOf(const std::vector<SFigVec3>& positions)
{
    SFigBounds bounds;
    if (positions.empty())
        return bounds;
    // Starting from a real position rather than from zero keeps the origin out of the box of a
    // mesh that lies away from it.
    SFigVec3 low = positions.front(), high = positions.front();
    for (const SFigVec3& p : positions) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    bounds.centre = {(low.x + high.x) / 2.0f, (low.y + high.y) / 2.0f, (low.z + high.z) / 2.0f};
    // With x running from 2 to 6 the centre is 4, low is -2 and high is 2.
    bounds.low = {low.x - bounds.centre.x, low.y - bounds.centre.y, low.z - bounds.centre.z};
    bounds.high = {high.x - bounds.centre.x, high.y - bounds.centre.y, high.z - bounds.centre.z};
    SFigVec3 half = {(high.x - low.x) / 2.0f, (high.y - low.y) / 2.0f, (high.z - low.z) / 2.0f};
    // The radius reaches the corners of the box, so it can be larger than the distance to the
    // farthest position. Half sizes of 3, 4 and 0 give 5.
    bounds.radius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
    return bounds;
}

float Component(const SFigVec3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Little-endian reads that never run past the end: a failed read leaves the reader failed.
class CFigBytes {
public:
    // Keeps a reference to the bytes and no copy, so the vector must outlive the reader and stay
    // unchanged.
    explicit CFigBytes(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    // Compares with what is left instead of adding to m_At, so a huge size can't overflow. The
    // subtraction can't wrap because m_At stays at or below the size of the bytes.
    bool Has(uint64_t size) const { return m_Ok && size <= m_Bytes.size() - m_At; }
    bool Skip(uint64_t size)
    {
        if (!Has(size))
            return m_Ok = false;
        m_At += static_cast<size_t>(size);
        return true;
    }
    // A failed read gives 0, and the Skip after it marks the reader failed. Callers may therefore
    // read several values and ask Ok() once.
    uint32_t U32()
    {
        uint32_t value = 0;
        if (Has(4))
            for (int i = 0; i < 4; ++i)
                value |= static_cast<uint32_t>(m_Bytes[m_At + i]) << (8 * i);
        Skip(4);
        return value;
    }
    uint16_t U16()
    {
        uint16_t value = 0;
        if (Has(2))
            value = static_cast<uint16_t>(m_Bytes[m_At] | m_Bytes[m_At + 1] << 8);
        Skip(2);
        return value;
    }
    float Float()
    {
        uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    size_t At() const { return m_At; }
    // The clamp keeps m_At within the bytes, which Has depends on. Seeking doesn't clear an
    // earlier failure.
    void Seek(size_t at) { m_At = std::min(at, m_Bytes.size()); }
    bool Ok() const { return m_Ok; }

private:
    const std::vector<uint8_t>& m_Bytes;
    size_t m_At = 0;
    bool m_Ok = true;
};

// t isn't limited to 0..1; values outside that range extrapolate.
float Lerp(float x, float y, float t)
{
    return x + t * (y - x);
}

// The three-step blend of the morph layout: along the first parameter, the second, the third.
float Blend8(const float v[8], float p1, float p2, float p3)
{
    // The variant's number is read as bits: 1 for the first parameter, 2 for the second, 4 for the
    // third. Parameters 1, 0, 1 pick v[5] out of e45, then that over e01.
    float e01 = Lerp(v[0], v[1], p1), e23 = Lerp(v[2], v[3], p1);
    float e45 = Lerp(v[4], v[5], p1), e67 = Lerp(v[6], v[7], p1);
    return Lerp(Lerp(e01, e23, p2), Lerp(e45, e67, p2), p3);
}

// Passes three numbers every time; a format that uses fewer ignores the rest, as the radius line
// does. A result longer than the buffer is cut off.
void Appendf(std::string& text, const char* format, double a, double b, double c)
{
    char line[160];
    std::snprintf(line, sizeof line, format, a, b, c);
    text += line;
}

} // namespace

bool BuildFig(const SFigMesh& mesh, std::vector<uint8_t>& out, std::string& error)
{
    // All checks come before out is cleared, so a refused mesh leaves the caller's bytes as they
    // were.
    const size_t variantCount = mesh.variants.size();
    if (variantCount != 1 && variantCount != kMorphVariants) {
        error = "a mesh has 1 or 8 variants, not " + std::to_string(variantCount);
        return false;
    }
    // Needs the check above: front() on an empty list of variants would be undefined.
    const size_t vertexCount = mesh.variants.front().size();
    for (const auto& variant : mesh.variants)
        if (variant.size() != vertexCount) {
            error = "the variants of a mesh differ in their number of positions";
            return false;
        }
    if (vertexCount > kMaxNumbered || mesh.normals.size() > kMaxNumbered || mesh.texCoords.size() > kMaxNumbered) {
        error = "a mesh holds at most 65535 positions, normals and texture coordinates";
        return false;
    }
    if (mesh.triangles.size() * 3 > std::numeric_limits<uint32_t>::max()) {
        error = "too many triangles";
        return false;
    }

    using Triple = std::tuple<uint16_t, uint16_t, uint16_t>;
    std::vector<Triple> corners;
    std::vector<std::pair<uint16_t, uint16_t>> extras;
    for (const auto& triangle : mesh.triangles)
        for (const SFigCorner& c : triangle) {
            // Checked before anything is stored, because the numbers of the corners are later
            // written without another look.
            if (c.position >= vertexCount || c.normal >= mesh.normals.size() || c.texCoord >= mesh.texCoords.size()) {
                error = "a triangle corner numbers past the positions, normals or texture coordinates";
                return false;
            }
            corners.emplace_back(c.position, c.normal, c.texCoord);
            extras.emplace_back(c.position, c.normal);
        }
    // Sorting puts equal corners side by side for unique and also allows the binary search that
    // numbers the indices. Two triangles sharing an edge with the same normals and texture
    // coordinates shrink from six corners to four.
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    std::sort(extras.begin(), extras.end());
    extras.erase(std::unique(extras.begin(), extras.end()), extras.end());
    // Pads the pairs to a multiple of four. The last pair's normal number counts up, so three
    // pairs ending in (7, 2) gain (7, 3). An empty list is already a multiple of four, so back()
    // isn't called on it.
    while (extras.size() % 4 != 0)
        extras.emplace_back(extras.back().first, static_cast<uint16_t>(extras.back().second + 1));
    // Tested after duplicates are gone, since the indices written below number the distinct
    // corners in 16 bits.
    if (corners.size() > kMaxNumbered) {
        error = "a mesh holds at most 65535 corners";
        return false;
    }

    const bool morph = variantCount == kMorphVariants;
    // Rounds up to whole blocks of four: five vertices take two blocks. The header stores blocks,
    // so the exact vertex count isn't kept in the entry.
    const uint32_t blocks = static_cast<uint32_t>((vertexCount + 3) / 4);
    const uint32_t normalBlocks = static_cast<uint32_t>((mesh.normals.size() + 3) / 4);
    out.clear();
    out.insert(out.end(), {'F', 'I', 'G', static_cast<uint8_t>(morph ? '8' : '1')});
    PutU32(out, blocks);
    PutU32(out, normalBlocks);
    PutU32(out, static_cast<uint32_t>(mesh.texCoords.size()));
    // Counts indices, three per triangle, not triangles.
    PutU32(out, static_cast<uint32_t>(mesh.triangles.size() * 3));
    PutU32(out, static_cast<uint32_t>(corners.size()));
    PutU32(out, static_cast<uint32_t>(extras.size()));
    PutU32(out, 0);
    PutU32(out, mesh.materialType);
    PutU32(out, mesh.textureType);

    // Bounds: the plain entry's one set, or each field in its eight variants.
    std::vector<SFigBounds> bounds;
    for (const auto& variant : mesh.variants)
        bounds.push_back(BoundsOf(variant));
    // Fields are the outer loop: the centres of all variants come first, then all low corners,
    // then all high corners, with the radii after them. DumpFig's offsets and strides follow this
    // order.
    for (const SFigVec3 SFigBounds::*field : {&SFigBounds::centre, &SFigBounds::low, &SFigBounds::high})
        for (const SFigBounds& b : bounds) {
            PutFloat(out, (b.*field).x);
            PutFloat(out, (b.*field).y);
            PutFloat(out, (b.*field).z);
        }
    for (const SFigBounds& b : bounds)
        PutFloat(out, b.radius);

    // Positions lane by lane; lanes past the last vertex repeat vertex 0.
    for (uint32_t block = 0; block < blocks; ++block)
        for (int axis = 0; axis < 3; ++axis)
            for (const auto& variant : mesh.variants)
                for (uint32_t lane = 0; lane < 4; ++lane) {
                    // With five vertices, lanes 5 to 7 of the second block take vertex 0.
                    // Repeating a real vertex keeps the padding inside the bounds.
                    size_t k = block * 4 + lane;
                    PutFloat(out, Component(variant[k < vertexCount ? k : 0], axis));
                }
    // Normals lane by lane with a fourth row of 1.0; lanes past the last normal repeat it.
    for (uint32_t block = 0; block < normalBlocks; ++block) {
        // Normals are written once, without variants, even for a morph mesh. An empty list has no
        // blocks, so the size minus one below isn't reached with zero.
        for (int axis = 0; axis < 3; ++axis)
            for (uint32_t lane = 0; lane < 4; ++lane) {
                size_t k = std::min<size_t>(block * 4 + lane, mesh.normals.size() - 1);
                PutFloat(out, Component(mesh.normals[k], axis));
            }
        for (uint32_t lane = 0; lane < 4; ++lane)
            PutFloat(out, 1.0f);
    }
    for (const auto& uv : mesh.texCoords) {
        PutFloat(out, uv[0]);
        PutFloat(out, uv[1]);
    }
    for (const auto& triangle : mesh.triangles)
        for (const SFigCorner& c : triangle) {
            Triple key(c.position, c.normal, c.texCoord);
            // The key is certain to be found, as every corner was put into the list above; its
            // place in the sorted list is its index.
            PutU16(out, static_cast<uint16_t>(std::lower_bound(corners.begin(), corners.end(), key) - corners.begin()));
        }
    for (const Triple& c : corners) {
        PutU16(out, std::get<0>(c));
        PutU16(out, std::get<1>(c));
        PutU16(out, std::get<2>(c));
    }
    for (const auto& e : extras) {
        PutU16(out, e.first);
        PutU16(out, e.second);
    }
    return true;
}

// Each text is stored as a 32-bit length and its bytes with no terminator, name before parent. An
// empty parent is just a length of 0.
std::vector<uint8_t> BuildLnk(const std::vector<std::pair<std::string, std::string>>& parts)
{
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(parts.size()));
    for (const auto& [name, parent] : parts)
        for (const std::string* text : {&name, &parent}) {
            PutU32(out, static_cast<uint32_t>(text->size()));
            out.insert(out.end(), text->begin(), text->end());
        }
    return out;
}

bool ReadLnk(const std::vector<uint8_t>& bytes, std::vector<std::pair<std::string, std::string>>& parts,
    std::string& error)
{
    parts.clear();
    CFigBytes in(bytes);
    uint32_t count = in.U32();
    // Every pair takes at least its two lengths: a count beyond that can't be right.
    if (!in.Ok() || !in.Has(uint64_t(count) * 8)) {
        error = "the part count doesn't fit the entry";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::string names[2];
        for (std::string& name : names) {
            uint32_t length = in.U32();
            size_t at = in.At();
            // Covers a cut-off length as well as a cut-off text: a failed length reads as 0, but
            // Skip(0) still fails on a failed reader. Parts read before the failure stay in the
            // list.
            if (!in.Skip(length)) {
                error = "part " + std::to_string(i) + " runs past the end of the entry";
                return false;
            }
            name.assign(reinterpret_cast<const char*>(bytes.data()) + at, length);
        }
        parts.emplace_back(names[0], names[1]);
    }
    return true;
}

bool DumpFig(const std::vector<uint8_t>& bytes, float p1, float p2, float p3, std::string& text, std::string& error)
{
    // The size is tested first, so the header can be read below without asking Ok().
    if (bytes.size() < kFigHeaderSize || std::memcmp(bytes.data(), "FIG", 3) != 0) {
        error = "no FIG entry (it starts without \"FIG\" or is shorter than its header)";
        return false;
    }
    CFigBytes in(bytes);
    in.Skip(4);
    uint32_t counts[6];
    for (uint32_t& count : counts)
        count = in.U32();
    in.U32();
    const uint32_t materialType = in.U32(), textureType = in.U32();
    const bool morph = bytes[3] == '8';
    const uint32_t variants = morph ? kMorphVariants : 1;
    const auto [P, N, T, I, C, E] = counts;
    // Per variant there are 40 bytes of bounds and 48 per position block (three axes of four
    // floats); a normal block has a fourth row and takes 64. A plain quad with P 1, N 1, T 4, I 6,
    // C 4 and E 4 needs 40 + 40 + 48 + 64 + 32 + 12 + 24 + 16 = 276. Longer entries are accepted.
    const uint64_t size = kFigHeaderSize + 40ull * variants + uint64_t(P) * 48 * variants + 64ull * N + 8ull * T +
                          2ull * I + 6ull * C + 4ull * E;
    if (size > bytes.size()) {
        error = "the counts need " + std::to_string(size) + " bytes, the entry has " + std::to_string(bytes.size());
        return false;
    }

    text = std::string(morph ? "FIG8 (morph, 8 variants)" : "FIG (plain)") + "\n";
    text += "position blocks " + std::to_string(P) + " (" + std::to_string(4ull * P) + " vertices), normal blocks " +
            std::to_string(N) + ", texture coordinates " + std::to_string(T) + "\n";
    text += "indices " + std::to_string(I) + " (" + std::to_string(I / 3) + " triangles), corners " +
            std::to_string(C) + ", extra values " + std::to_string(E) + "\n";
    text += "material type " + std::to_string(materialType) + ", texture type " + std::to_string(textureType) + "\n";
    Appendf(text, "morph parameters %g %g %g\n", p1, p2, p3);

    // Reads one value from each variant, stride bytes apart, and blends them. A plain entry fills
    // and returns v[0] alone, so the stride has no effect there.
    auto blended = [&](size_t at, size_t stride) {
        float v[kMorphVariants];
        CFigBytes field(bytes);
        for (uint32_t i = 0; i < variants; ++i) {
            field.Seek(at + i * stride);
            v[i] = field.Float();
        }
        return morph ? Blend8(v, p1, p2, p3) : v[0];
    };
    const size_t boundsAt = kFigHeaderSize;
    float box[3][3];
    for (int field = 0; field < 3; ++field)
        for (int axis = 0; axis < 3; ++axis)
            box[field][axis] = blended(boundsAt + (field * variants * 3 + axis) * 4, 12);
    float radius = blended(boundsAt + 9 * variants * 4, 4);
    Appendf(text, "bounds centre %g %g %g\n", box[0][0], box[0][1], box[0][2]);
    Appendf(text, "bounds minimum %g %g %g (offset)\n", box[1][0], box[1][1], box[1][2]);
    Appendf(text, "bounds maximum %g %g %g (offset)\n", box[2][0], box[2][1], box[2][2]);
    Appendf(text, "bounds radius %g\n", radius, 0, 0);

    if (P > 0) {
        float low[3], high[3];
        const size_t positionsAt = boundsAt + 40 * variants;
        for (uint32_t block = 0; block < P; ++block)
            for (int axis = 0; axis < 3; ++axis)
                for (uint32_t lane = 0; lane < 4; ++lane) {
                    size_t at = positionsAt + block * 48 * variants + axis * 16 * variants + lane * 4;
                    // Within a block each axis holds four lanes per variant, so the same lane of
                    // the next variant is 16 bytes on.
                    float v = blended(at, 16);
                    // The first lane of the first block seeds the range of each axis; the padded
                    // lanes are measured as well.
                    if (block == 0 && lane == 0)
                        low[axis] = high[axis] = v;
                    low[axis] = std::min(low[axis], v);
                    high[axis] = std::max(high[axis], v);
                }
        Appendf(text, "positions from %g %g %g", low[0], low[1], low[2]);
        Appendf(text, " to %g %g %g\n", high[0], high[1], high[2]);
    }
    if (I % 3 != 0)
        text += "warning: the index count is no multiple of 3\n";

    // Numbers that point past their lists draw garbage or nothing: say so.
    CFigBytes numbers(bytes);
    // Jumps to the indices, which follow the texture coordinates. The corners come straight after
    // them, so the two loops must run in this order on the one reader.
    numbers.Seek(boundsAt + 40 * variants + uint64_t(P) * 48 * variants + 64ull * N + 8ull * T);
    uint32_t badIndices = 0, badCorners = 0;
    for (uint32_t i = 0; i < I; ++i)
        badIndices += numbers.U16() >= C;
    for (uint32_t i = 0; i < C; ++i) {
        const uint16_t position = numbers.U16(), normal = numbers.U16(), texCoord = numbers.U16();
        // Compares with whole blocks, since the entry doesn't tell padded lanes from real ones.
        // Bad numbers lead to a warning in the text, not to a false return.
        badCorners += position >= 4ull * P || normal >= 4ull * N || texCoord >= T;
    }
    if (badIndices != 0)
        text += "warning: " + std::to_string(badIndices) + " indices number past the corners\n";
    if (badCorners != 0)
        text += "warning: " + std::to_string(badCorners) + " corners number past the positions, normals or texture coordinates\n";
    return true;
}

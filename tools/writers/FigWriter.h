// Writes mesh entries (".fig", plain and eight-variant morph) and part lists (".lnk") from a mesh
// held as plain lists, and prints what an entry holds.
//
// A mesh is given as positions (one list per variant: 1 for a plain entry, 8 for a morph entry, the
// variant of morph corner (i1, i2, i3) at i1 + 2 i2 + 4 i3), normals, texture coordinates and
// triangles whose corners number into those three lists independently. The writer lays it out as
// the game draws it:
//   - corners: the distinct (position, normal, texture coordinate) triples, sorted;
//   - indices: for every triangle corner the number of its triple among the corners;
//   - extra values: the distinct (position, normal) pairs, sorted, padded to a multiple of four with
//     copies of the last pair whose normal number counts on by one;
//   - position and normal blocks of four lanes; unused lanes repeat position 0 and the last normal;
//   - bounds per variant: box centre, box corners as offsets from it, radius to a box corner.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SFigVec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct SFigCorner {
    uint16_t position = 0;
    uint16_t normal = 0;
    uint16_t texCoord = 0;
};

struct SFigMesh {
    uint32_t materialType = 21;
    uint32_t textureType = 1;
    // 1 list (plain entry) or 8 (morph entry), all of the same length.
    std::vector<std::vector<SFigVec3>> variants;
    std::vector<SFigVec3> normals;
    std::vector<std::array<float, 2>> texCoords;
    std::vector<std::array<SFigCorner, 3>> triangles;
};

// False with a reason when the mesh can't be written: a variant count other than 1 or 8, variants of
// different lengths, a corner numbering past its list, or more than 65535 of anything numbered.
bool BuildFig(const SFigMesh& mesh, std::vector<uint8_t>& out, std::string& error);

// The ".lnk" entry: the count, then every (part name, parent name) as length-prefixed strings.
std::vector<uint8_t> BuildLnk(const std::vector<std::pair<std::string, std::string>>& parts);

// Header counts, type codes, the bounds blended at the morph parameters (p1, p2, p3) and the box of
// the positions at those parameters; false with a reason when the bytes are no complete FIG entry.
bool DumpFig(const std::vector<uint8_t>& bytes, float p1, float p2, float p3, std::string& text, std::string& error);

// The parts and their parents, one line each; false with a reason when the bytes don't hold a part list.
bool ReadLnk(const std::vector<uint8_t>& bytes, std::vector<std::pair<std::string, std::string>>& parts,
    std::string& error);

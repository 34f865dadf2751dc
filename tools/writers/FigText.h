// The text description of a model (described in data/README.md, "Figures"): a source of the data
// folder's format whose sections are the model's parts, each built from generated primitives (box,
// cylinder, cone, sphere, capsule, lathe, extrusion) or listed vertices and triangles, with morph
// rules that make every part an eight-variant mesh. BuildFigModel turns it into the model's entries:
// "<model>.lnk" and "<model><part>.fig" for every part.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "writers/FigWriter.h"
#include "writers/RegCompiler.h"

struct SFigModelPart {
    std::string name;
    std::string parent;
    // The sample texture the part's coordinates are laid out for ("wood", "skin"...); the entry
    // itself carries only the type codes, the object's data names its textures.
    std::string texture;
    SFigMesh mesh;
    // The point the part turns about in an animated model, in the model's frame: one per variant of
    // the mesh (moved with the model's morph scale); the model's origin when the text names none.
    std::vector<SFigVec3> joints;
};

struct SFigModel {
    std::string name;
    bool morph = false;
    // An animated model is written as a model set (".mod", ".bon" and later ".anm") instead of loose
    // entries; its part meshes are then given about their joints.
    bool animated = false;
    // Degrees about z by which the whole model was turned once built ("Turn" in [model]): its
    // parts, joints and normals here, and its animations as BuildAnimText makes them. A creature
    // described facing +x is turned by -90 to lead with its -y axis, as the game's units walk.
    float turn = 0.0f;
    std::vector<SFigModelPart> parts;
};

// The cosine and sine of a turn of the given degrees, exact for whole quarter turns (so that a
// turned model keeps its numbers: x and y trade places).
void FigTurnCosSin(float degrees, float& c, float& s);

// The texture type and material type codes by their short names ("um", "wo"...); -1 when unknown.
int FigTextureTypeCode(const std::string& name);
int FigMaterialTypeCode(const std::string& name);

// The model a description is made like: the text of "Like" in its [model] section, or empty.
std::string FigLikeName(const CRegDocument& document);
// A description made like another ("like"): the other's sections in their order, where the
// description's own section of a name changes the other's: its keys take the place of the keys of
// the same name (a key given an empty text leaves the other's key out), its further keys follow;
// the description's further sections come last. "Like" itself is left out.
CRegDocument MergeFigLike(const CRegDocument& like, const CRegDocument& own);

// False with "<sourceName>:<line>: <what is wrong>" in error.
bool ParseFigModel(const CRegDocument& document, const std::string& modelName, const std::string& sourceName,
    SFigModel& out, std::string& error);

// The entries of the model, as (name, bytes): its ".lnk" first, then one ".fig" per part; for an
// animated model its ".mod" (skeleton and part meshes about their joints) and ".bon" (every part's
// joint as an offset from its parent's, one point per variant) instead.
// The animations (entries by name, AnimText.h) go into the ".anm" of an animated model.
bool BuildFigModel(const SFigModel& model, std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries,
    std::string& error, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& animations = {});

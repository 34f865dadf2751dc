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
};

struct SFigModel {
    std::string name;
    bool morph = false;
    std::vector<SFigModelPart> parts;
};

// The texture type and material type codes by their short names ("um", "wo"...); -1 when unknown.
int FigTextureTypeCode(const std::string& name);
int FigMaterialTypeCode(const std::string& name);

// False with "<sourceName>:<line>: <what is wrong>" in error.
bool ParseFigModel(const CRegDocument& document, const std::string& modelName, const std::string& sourceName,
    SFigModel& out, std::string& error);

// The entries of the model: its ".lnk" first, then one ".fig" per part, as (name, bytes).
bool BuildFigModel(const SFigModel& model, std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries,
    std::string& error);

// The text of a model's animations (described in data/README.md, "Animations"): a source of the data
// folder's format with one section per animation, each a few key poses at chosen key frames. A pose
// turns joints relative to their parents and may move the root. The builder fills every key frame
// between two poses (the turns blended along the shorter arc, the move straight) and writes one
// track block per part: the root's rotation and position keys, the other parts' rotation keys in the
// form the game composes them (a part's sampled rotation is applied after its parent's whole
// orientation, in the model's frame).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "writers/AnimWriter.h"
#include "writers/FigText.h"
#include "writers/RegCompiler.h"

struct SAnimTextInfo {
    std::string name;
    uint32_t length = 0; // in key frames: the last pose's frame, or "Length" of a looping animation
    bool loop = false;
};

// The turn of "a b c" degrees about x, then y, then z.
CQuaternion AnimTurn(float ax, float ay, float az);

// The animation entries of the model by animation name (for BuildFigModel), and what each is. The
// model must be animated. False with "<sourceName>:<line>: <what is wrong>" in error.
bool BuildAnimText(const CRegDocument& document, const SFigModel& model, const std::string& sourceName,
    std::vector<std::pair<std::string, std::vector<uint8_t>>>& animations, std::vector<SAnimTextInfo>& info,
    std::string& error);

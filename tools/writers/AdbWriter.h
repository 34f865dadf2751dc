// Writes a model's animation database (".adb"): a 44-byte header (the entry count at 4, the three
// speed values a, c and b at 32, 36 and 40) and one 88-byte entry per animation entry, in order. An
// entry holds the animation's name (the name of its tracks in the model's ".anm" archive), its own
// position, its selector word (condition bits 0-14, kind bits above; bits 30-31 binary 10 for a
// looping animation), its requirement word, its chance, its length in key frames and its hit frame,
// and what the client shows of it (stride, sound time and numbers, a bow's draw and release times,
// step times). All little-endian; the layout is that of world/objects/AnimationDatabase.h.
//
// Its text (data/anims/databases.txt, described in data/README.md, "Animation databases") has one
// section per model, "[<model>]" with "float[] sizes = a, c, b", and one per animation,
// "[<model> <animation>]", whose entries (one per selector) follow in the order of the text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "writers/AnimText.h"
#include "writers/RegCompiler.h"

struct SAdbEntry {
    std::string name;
    uint32_t selector = 0;
    uint32_t requirement = 0;
    int32_t chance = 100;
    uint32_t length = 0;
    int32_t hitFrame = 0;
    float stride = 0.0f;
    float soundTime = -1.0f;
    std::vector<int32_t> sounds; // at most 4
    float drawTime = 0.0f;
    float releaseTime = 0.0f;
    std::vector<int32_t> steps; // key frames, at most 4
};

struct SAdbModel {
    std::string name;
    float sizes[3] = {0.0f, 0.0f, 0.0f}; // a, c, b
    std::vector<SAdbEntry> entries;
};

// The bytes of the database; false with a message when a list is too long or a name does not fit.
bool WriteAdb(const SAdbModel& model, std::vector<uint8_t>& out, std::string& error);

// The databases of the text, each entry's length and loop taken from the model's animations (the
// loop bits of a selector must agree with them). False with "<sourceName>:<line>: <what is wrong>".
bool ParseAdbText(const CRegDocument& document, const std::string& sourceName,
                  const std::vector<std::pair<std::string, std::vector<SAnimTextInfo>>>& animations,
                  std::vector<SAdbModel>& out, std::string& error);

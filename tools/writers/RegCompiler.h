// The readable source format of the game's data (described in data/README.md) and its compiler to
// binary registry files (".reg"). A source is a list of sections, each holding typed keys:
//
//     # a comment
//     [Logic]
//     float GuardStayTime = 10.0
//     int QuestsToRespawn = 3
//     float[] Attack = 1.0, 1.0, 1.0
//     string Title = "Brantovelle"
//     string Intro = """
//     Lines taken as they stand,
//     up to the closing quotes.
//     """
//
// The data builder reads every source through ParseRegSource; the tests build fixtures with it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/resources/FileRegistry.h"
#include "core/base/StringHelpers.h"

struct CRegValue {
    ERegType type = ERegType::Int;
    // Only the list of the type's element kind is used; a scalar has one element.
    std::vector<int32_t> ints;
    std::vector<float> floats;
    CStringArray strings;
};

struct CRegKey {
    std::string name;
    CRegValue value;
    int line = 0;
};

struct CRegSection {
    std::string name;
    std::vector<CRegKey> keys;
    int line = 0;
    // Names compare without regard to letter case, as the game finds them.
    const CRegKey* Find(std::string_view key) const;
};

struct CRegDocument {
    std::vector<CRegSection> sections;
    const CRegSection* Find(std::string_view section) const;
};

// Limits of the binary format: table sizes, name lengths, text lengths and array counts are 16-bit
// (and 0xFFFF ends a chain).
constexpr size_t kRegMaxCount = 0xFFFF;

// False with "<sourceName>:<line>: <what is wrong>" in error.
bool ParseRegSource(const std::string& text, const std::string& sourceName, CRegDocument& out, std::string& error);

// Lays the document out as a ".reg" file; each table is a coalesced hash table, so every name's
// chain from its hash index reaches it. False when something exceeds the format's limits.
bool CompileReg(const CRegDocument& document, std::vector<uint8_t>& out, std::string& error);

// Both steps at once.
bool CompileRegSource(const std::string& text, const std::string& sourceName, std::vector<uint8_t>& out,
                      std::string& error);

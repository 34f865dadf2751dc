// A zone's whole objects file: one root chunk whose children are the world settings, the records of
// the objects block, the zone script, the side block with the chunks that switch its applying, and
// the coarse path graph. The zone loader turns the records into a world; the tools write and print
// files through it.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "world/objects/records/MobRecord.h"

// Chunk ids of the root's children.
namespace MobChunk {
// The root chunk. Readers do not test its id; the zone script is looked for inside the record 0xA000,
// so files are written with that id.
constexpr uint32_t kRoot = 0xA000;
constexpr uint32_t kWorldSettings = 0xABD0;
// The five children of the world settings, read in their order whatever their ids.
constexpr uint32_t kWindDirection = 0xABD1;
constexpr uint32_t kWindStrength = 0xABD2;
constexpr uint32_t kTimeOfDay = 0xABD3;
constexpr uint32_t kFurtherValue1 = 0xABD4;
constexpr uint32_t kFurtherValue2 = 0xABD5;
constexpr uint32_t kObjects = 0xB000;
// The zone script as plain zero-terminated text, and stored scrambled.
constexpr uint32_t kPlainScript = 0xACCEECCA;
constexpr uint32_t kScrambledScript = 0xACCEECCB;
constexpr uint32_t kSides = 0xDDDDDDD1;
// The two field chunks of the side block.
constexpr uint32_t kSideRelations = 0xDDDDDDD2;
constexpr uint32_t kSideNames = 0xDDDDDDD3;
constexpr uint32_t kRelationsOn = 0xC000;
constexpr uint32_t kRelationsOff = 0xD000;
// The zone's coarse path graph, in the graph's own stream form.
constexpr uint32_t kGraph = 0x31415926;
} // namespace MobChunk

// The side block: how each of the 32 sides stands to each other (0 friendly, 1 neutral, 2 hostile)
// and a player name per side.
struct CMobSideSetup {
    static constexpr int kSides = 32;

    CMobSideSetup();
    // The sides j that side s is hostile to, as a mask.
    uint32_t HostileMask(int side) const;

    int32_t relations[kSides][kSides];
    std::vector<std::string> playerNames;
};

// The world settings chunk: the wind direction, then the wind strength, the time of day in hours
// and two values the server does not use. A child that the chunk lacks keeps its default.
struct CMobWorldSettings {
    CVector vector{0.0f, 1.0f, 0.0f};
    float values[4] = {0.0f, 14.0f, 0.2f, 0.6f};
};

// A new record of the class that the chunk id selects; null for an id outside the table.
std::unique_ptr<CMobRecord> MakeMobRecord(uint32_t chunkId);

class CMobFile {
public:
    // False with the error (naming the file and the fault) when the file cannot be read whole;
    // nothing of a failed file is kept.
    bool Read(const std::string& name, std::string& error);
    bool ReadBytes(const std::string& name, const std::vector<uint8_t>& bytes, std::string& error);
    std::vector<uint8_t> WriteBytes();
    // Written to a temporary file and renamed into place.
    bool Write(const std::string& name, std::string& error);

    std::optional<CMobWorldSettings> worldSettings;
    std::vector<std::unique_ptr<CMobRecord>> records;
    // The largest object key among the records (-1 without any).
    int32_t largestKey = -1;
    // The id the root chunk was read with (written as it is).
    uint32_t rootId = MobChunk::kRoot;
    // The zone script as the two script chunks hold it: plain and (descrambled) scrambled.
    std::optional<std::string> plainScript;
    std::optional<std::string> scrambledScript;
    // Which of the two script chunks came last (the loader takes that one).
    bool plainScriptLast = false;
    // The seed that the script text is scrambled with when written.
    uint32_t scriptSeed = 0x1F2E3D4C;
    std::optional<CMobSideSetup> sides;
    // The coarse path graph's stream, when the file carries one.
    std::optional<std::vector<uint8_t>> graph;
    // The last of the chunks 0xC000 and 0xD000 (none: the relations apply).
    std::optional<uint32_t> relationsSwitch;

    bool AppliesRelations() const
    {
        return relationsSwitch.value_or(MobChunk::kRelationsOn) != MobChunk::kRelationsOff;
    }
    // The script text that the zone loader compiles: the last script chunk read ("" without one).
    std::string LastScript() const;
    // The script text that reloading the zone script takes from the record 0xA000: the scrambled
    // text, else the plain one ("" without either or under another root).
    std::string ZoneScript() const;

private:
    bool ReadFrom(class CChunkFile& file, std::string& error);
    void ReadWorldSettings(class CChunk& chunk);
    void ReadObjects(class CChunk& chunk);
    void ReadSides(class CChunk& chunk);
};

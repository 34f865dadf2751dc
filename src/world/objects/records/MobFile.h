// A zone's whole objects file: the world settings, the records of the objects block, the zone
// script's name and text, and the side block with the chunks that switch its applying. The zone
// loader turns the records into a world; the tools write and print files through it.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "world/objects/records/MobRecord.h"

// Top-level chunk ids.
namespace MobChunk {
constexpr uint32_t kWorldSettings = 0xABD0;
constexpr uint32_t kObjects = 0xB000;
constexpr uint32_t kScriptName = 0xACCEECCA;
constexpr uint32_t kScriptText = 0xACCEECCB;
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

// The vector and four floats of chunk 0xABD0, which the server world keeps.
struct CMobWorldSettings {
    CVector vector;
    float values[4] = {};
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
    std::optional<std::string> scriptName;
    std::optional<std::string> scriptText;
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

private:
    bool ReadFrom(class CChunkFile& file, std::string& error);
};

/*
 * Turns a zone's objects file into records and optional blocks, and those back into bytes. Read
 * loads the file and hands it to ReadBytes, where a scratch object walks the root's children
 * through ReadFrom and replaces this one only on success. Blocks that were absent stay unset, and
 * WriteBytes leaves them out again. The order of the two script chunks is remembered, because it
 * decides which text LastScript returns.
 */
#include "world/objects/records/MobFile.h"

#include <algorithm>
#include <cstdio>

#include "core/streams/ChunkFile.h"
#include "platform/FileSystem.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/objects/records/MobPointRecords.h"
#include "world/objects/records/MobUnitRecord.h"

namespace {

constexpr int32_t kHostile = 2;
// A ".mob" is read whole into memory; larger files are refused before they are read.
constexpr uint64_t kLargestFile = 256u * 1024u * 1024u;

} // namespace

// The defaults make a side friendly to itself and neutral to the others, with the names Player-0
// to Player-31. ReadSides starts from them, so a side block without its second field keeps these
// names.
CMobSideSetup::CMobSideSetup()
{
    for (int i = 0; i < kSides; ++i) {
        for (int j = 0; j < kSides; ++j)
            relations[i][j] = i == j ? 0 : 1;
        char name[16];
        std::snprintf(name, sizeof name, "Player-%i", i);
        playerNames.push_back(name);
    }
}

// Only the side's own row is read, so the answer need not be mutual. The index wraps by masking,
// which works because kSides is a power of two: side 33 reads row 1. If that row holds 2 in
// columns 3 and 5, the mask is 0x28.
uint32_t CMobSideSetup::HostileMask(int side) const
{
    uint32_t mask = 0;
    for (int j = 0; j < kSides; ++j)
        if (relations[side & (kSides - 1)][j] == kHostile)
            mask |= 1u << j;
    return mask;
}

std::unique_ptr<CMobRecord> MakeMobRecord(uint32_t chunkId)
{
    switch (chunkId) {
    case MobChunk::kObject:
        return std::make_unique<CMobObjectRecord>();
    case MobChunk::kLight:
        return std::make_unique<CMobLightRecord>();
    case MobChunk::kSound:
        return std::make_unique<CMobSoundRecord>();
    case MobChunk::kParticleSource:
        return std::make_unique<CMobParticleSourceRecord>();
    case MobChunk::kUnit:
        return std::make_unique<CMobUnitRecord>();
    case MobChunk::kTorch:
        return std::make_unique<CMobTorchRecord>();
    case MobChunk::kMagicTrap:
        return std::make_unique<CMobMagicTrapRecord>();
    case MobChunk::kLever:
        return std::make_unique<CMobLeverRecord>();
    default:
        return nullptr;
    }
}

bool CMobFile::Read(const std::string& name, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(name, bytes, kLargestFile)) {
        error = name + ": the file cannot be read";
        return false;
    }
    return ReadBytes(name, bytes, error);
}

bool CMobFile::ReadBytes(const std::string& name, const std::vector<uint8_t>& bytes, std::string& error)
{
    CChunkFile file;
    file.OpenBytes(name, bytes);
    // Parsing into a separate object leaves this one untouched on failure. On success every member
    // is replaced, including scriptSeed, which falls back to its default because ReadFrom does not
    // set it; a caller's own seed has to be set after reading.
    CMobFile read;
    if (!read.ReadFrom(file, error))
        return false;
    *this = std::move(read);
    return true;
}

std::string CMobFile::LastScript() const
{
    // With no script chunk read the flag is false, so the scrambled text is tried first. The other
    // text steps in when the preferred one is unset, but not when it is set and empty.
    const std::optional<std::string>& last = plainScriptLast ? plainScript : scrambledScript;
    const std::optional<std::string>& other = plainScriptLast ? scrambledScript : plainScript;
    return last.value_or(other.value_or(std::string()));
}

std::string CMobFile::ZoneScript() const
{
    if (rootId != MobChunk::kRoot)
        return "";
    // The order of the chunks plays no part here. In a file holding both with the plain one last,
    // LastScript gives the plain text while this gives the scrambled one.
    return scrambledScript.value_or(plainScript.value_or(std::string()));
}

bool CMobFile::ReadFrom(CChunkFile& file, std::string& error)
{
    // The whole file is one root chunk; bytes after it are not part of the zone.
    CChunk root(&file);
    if (!root.ReadHeader()) {
        error = file.HasFailed() ? file.GetError() : file.GetName() + ": the file holds no root chunk";
        return false;
    }
    rootId = root.GetId();
    CChunk top(&root);
    // Children may come in any order. A repeated settings, script, side or graph chunk replaces
    // the earlier one, while a further objects chunk adds its records. The length counts the
    // header, so one equal to the header size means no payload: an empty script chunk neither sets
    // its text nor changes plainScriptLast.
    while (top.ReadHeader()) {
        // A child without payload only switches the relations.
        if (top.GetLength() == CChunk::kHeaderSize && top.GetId() != MobChunk::kRelationsOn &&
            top.GetId() != MobChunk::kRelationsOff)
            continue;
        switch (top.GetId()) {
        case MobChunk::kWorldSettings:
            ReadWorldSettings(top);
            break;
        case MobChunk::kObjects:
            ReadObjects(top);
            break;
        case MobChunk::kPlainScript:
            plainScript = top.ReadCString();
            plainScriptLast = true;
            break;
        case MobChunk::kScrambledScript:
            scrambledScript = top.ReadScrambledString();
            plainScriptLast = false;
            break;
        case MobChunk::kSides:
            ReadSides(top);
            break;
        case MobChunk::kRelationsOn:
        case MobChunk::kRelationsOff:
            relationsSwitch = top.GetId();
            break;
        // The stream is kept undecoded and written back as it is. The remainder is clamped at 0
        // because a negative one would become a huge size_t.
        case MobChunk::kGraph: {
            // The chunk reader has checked the length against the file.
            std::vector<uint8_t> stream(static_cast<size_t>(std::max(top.GetRemaining(), 0)));
            top.ReadBytes(stream.data(), static_cast<int32_t>(stream.size()));
            graph = std::move(stream);
            break;
        }
        default:
            break;
        }
    }
    // The child readers report nothing themselves, so a failure inside any of them is caught here,
    // before ReadBytes takes over the result.
    if (file.HasFailed()) {
        error = file.GetError();
        return false;
    }
    return true;
}

void CMobFile::ReadWorldSettings(CChunk& chunk)
{
    // Five children in their order: the wind direction, then four floats.
    CMobWorldSettings settings;
    CChunk field(&chunk);
    if (field.ReadHeader())
        settings.vector = field.ReadVector();
    // Fields are matched by position, not by id. A chunk with only three children sets the vector
    // and the first two values, leaving 0.2 and 0.6 in the others.
    for (float& value : settings.values)
        if (field.ReadHeader())
            value = field.ReadFloat();
    worldSettings = settings;
}

void CMobFile::ReadObjects(CChunk& chunk)
{
    CChunk recordChunk(&chunk);
    while (recordChunk.ReadHeader()) {
        std::unique_ptr<CMobRecord> record = MakeMobRecord(recordChunk.GetId());
        // A record of an unknown id is passed over and not kept, so writing the file again drops
        // it.
        if (record == nullptr)
            continue;
        record->Read(recordChunk);
        if (record->objectKey > largestKey)
            largestKey = record->objectKey;
        records.push_back(std::move(record));
    }
}

void CMobFile::ReadSides(CChunk& chunk)
{
    CMobSideSetup setup;
    CChunk field(&chunk);
    if (field.ReadHeader()) {
        // A field too short for the table fails the file.
        for (auto& row : setup.relations)
            for (int32_t& relation : row)
                relation = field.ReadInt();
    }
    if (field.ReadHeader())
        field.ReadStringArray(setup.playerNames);
    sides = std::move(setup);
}

std::vector<uint8_t> CMobFile::WriteBytes()
{
    CChunkFile file;
    file.CreateInMemory("objects");
    CChunk root(&file);
    root.BeginWrite(rootId);
    CChunk top(&root);
    if (worldSettings) {
        top.BeginWrite(MobChunk::kWorldSettings);
        CChunk field(&top);
        field.WriteVectorField(MobChunk::kWindDirection, worldSettings->vector);
        // The order must match that of the values array, since ReadWorldSettings goes by position
        // and ignores these ids.
        const uint32_t ids[] = {MobChunk::kWindStrength, MobChunk::kTimeOfDay, MobChunk::kFurtherValue1,
                                MobChunk::kFurtherValue2};
        for (int i = 0; i < 4; ++i)
            field.WriteFloatField(ids[i], worldSettings->values[i]);
        top.EndWrite();
    }
    top.BeginWrite(MobChunk::kObjects);
    for (auto& record : records)
        record->Write(top);
    top.EndWrite();
    // The chunk read last wins, so the one that was read last is written last.
    auto writeScrambled = [&] {
        if (scrambledScript) {
            // The text is held descrambled and scrambled anew with scriptSeed, so the stored bytes
            // can differ from those read although the text is the same.
            std::vector<uint8_t> stored = ScrambleBlock(*scrambledScript, scriptSeed);
            top.WriteBytesField(MobChunk::kScrambledScript, stored.data(), static_cast<int32_t>(stored.size()));
        }
    };
    auto writePlain = [&] {
        if (plainScript) {
            // Zero-terminated, so that the text ends where the chunk does.
            top.WriteBytesField(MobChunk::kPlainScript, plainScript->c_str(),
                                static_cast<int32_t>(plainScript->size() + 1));
        }
    };
    if (plainScriptLast) {
        writeScrambled();
        writePlain();
    } else {
        writePlain();
        writeScrambled();
    }
    if (sides) {
        top.BeginWrite(MobChunk::kSides);
        CChunk field(&top);
        field.BeginWrite(MobChunk::kSideRelations);
        // Row by row, 32 times 32 values, the same order in which ReadSides fills the table.
        for (const auto& row : sides->relations)
            for (int32_t relation : row)
                field.WriteInt(relation);
        field.EndWrite();
        field.WriteStringArrayField(MobChunk::kSideNames, sides->playerNames);
        top.EndWrite();
    }
    if (graph)
        top.WriteBytesField(MobChunk::kGraph, graph->data(), static_cast<int32_t>(graph->size()));
    // Written without payload; ReadFrom exempts the two switch ids from its skipping of empty
    // children, so the switch survives a round trip.
    if (relationsSwitch)
        top.WriteHeader(*relationsSwitch, 0);
    root.EndWrite();
    return file.GetBytes();
}

bool CMobFile::Write(const std::string& name, std::string& error)
{
    std::vector<uint8_t> bytes = WriteBytes();
    if (!platform::WriteFileAtomic(name, bytes.data(), bytes.size())) {
        error = name + ": the file cannot be written";
        return false;
    }
    return true;
}

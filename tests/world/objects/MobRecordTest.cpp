// The records of the objects file: defaults, the fields' bytes, the writers' orders and quirks, and
// files from outside that must be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "world/objects/records/MobFile.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/objects/records/MobPointRecords.h"
#include "world/objects/records/MobUnitRecord.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lowest byte first, whatever the machine's own order: 0xB001 becomes 01 B0 00 00.
void Put32(Bytes& bytes, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * b)));
}

void PutFloat(Bytes& bytes, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Put32(bytes, bits);
}

// Builds a chunk as id, size and payload. The size counts its own 8 header bytes, so a payload of
// 4 bytes is stored with size 12; nested chunks are just a payload made of chunks.
Bytes Chunk(uint32_t id, const Bytes& payload)
{
    Bytes bytes;
    Put32(bytes, id);
    Put32(bytes, static_cast<uint32_t>(payload.size() + 8));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A tagged number takes 12 bytes in all, a tagged byte 9.
Bytes Int(uint32_t tag, int32_t value)
{
    Bytes payload;
    Put32(payload, static_cast<uint32_t>(value));
    return Chunk(tag, payload);
}

Bytes Byte(uint32_t tag, uint8_t value)
{
    return Chunk(tag, {value});
}

// Reads one record chunk (the whole bytes) as the record of its id.
template <class Record>
std::unique_ptr<Record> ReadRecord(const Bytes& bytes, std::string* error = nullptr)
{
    // The chunk reads through a pointer to this file, so the file has to outlive it.
    CChunkFile file;
    file.OpenBytes("zone.mob", bytes);
    CChunk chunk(&file);
    EXPECT_TRUE(chunk.ReadHeader());
    auto record = MakeMobRecord(chunk.GetId());
    EXPECT_NE(dynamic_cast<Record*>(record.get()), nullptr);
    record->Read(chunk);
    // A caller that passes error expects a fault and gets the message; without it a fault fails
    // the test.
    if (error != nullptr)
        *error = file.GetError();
    else
        EXPECT_FALSE(file.HasFailed()) << file.GetError();
    return std::unique_ptr<Record>(dynamic_cast<Record*>(record.release()));
}

// Writes the record alone.
Bytes WriteRecord(CMobRecord& record)
{
    // The bytes returned start with the record's own 8-byte header, which the tests below step
    // over with begin() + 8.
    CChunkFile file;
    file.CreateInMemory("zone.mob");
    record.Write(file);
    return file.GetBytes();
}

TEST(MobRecord, AnEmptyObjectRecordHasTheDefaults)
{
    auto record = ReadRecord<CMobObjectRecord>(Chunk(0xB001, {}));
    EXPECT_EQ(record->objectKey, -1);
    EXPECT_EQ(record->objectKind, 0);
    EXPECT_EQ(record->modelName, "none");
    EXPECT_EQ(record->defencePrototype, "none");
    EXPECT_EQ(record->morph[0], 0.5f);
    EXPECT_EQ(record->morph[2], 0.5f);
    EXPECT_TRUE(record->visible);
    EXPECT_FALSE(record->marked);
    EXPECT_EQ(record->side, 0);
    EXPECT_EQ(record->orientation.w, 1.0f);
    EXPECT_EQ(record->GetRecordType(), MobRecordType::Object);
    EXPECT_STREQ(record->GetDisplayName(), "-1");
}

TEST(MobRecord, AKeyOnlyRecordIsTwentyBytes)
{
    // Outer id 0xB001 with size 0x14 = 20: its own 8 header bytes and one inner chunk 0xB002 of
    // 12, which holds the key 7.
    Bytes bytes = {0x01, 0xB0, 0, 0, 0x14, 0, 0, 0, 0x02, 0xB0, 0, 0, 0x0C, 0, 0, 0, 7, 0, 0, 0};
    auto record = ReadRecord<CMobObjectRecord>(bytes);
    EXPECT_EQ(record->objectKey, 7);
}

TEST(MobRecord, ObjectFieldsAreWrittenInTheirOrderWithTheMorphQuirk)
{
    CMobObjectRecord record;
    record.objectKey = 12;
    record.morph[0] = 0.1f;
    record.morph[1] = 0.2f;
    record.morph[2] = 0.3f;
    record.side = 4;
    Bytes bytes = WriteRecord(record);
    // The record header, then 0xB00D (an empty list: count 0), 0xB011 side, 0xB002 key...
    Bytes head = Join({Chunk(0xB00D, {0, 0, 0, 0}), Byte(0xB011, 4), Int(0xB002, 12), Int(0xB003, 0),
                       Chunk(0xB004, {'n', 'o', 'n', 'e'})});
    // Guards the iterator arithmetic below: without it, too short a record would make the range
    // run past the end.
    ASSERT_GT(bytes.size(), 8 + head.size());
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 8 + static_cast<long>(head.size())), head);
    // The file holds the first two morph values swapped, so 0.1, 0.2, 0.3 is stored as 0.2, 0.1,
    // 0.3 in the last chunk of the record. The reader swaps them back; changing just one side
    // would mix up the two values.
    Bytes morph;
    PutFloat(morph, 0.2f);
    PutFloat(morph, 0.1f);
    PutFloat(morph, 0.3f);
    Bytes tail = Chunk(0xB00C, morph);
    EXPECT_EQ(Bytes(bytes.end() - static_cast<long>(tail.size()), bytes.end()), tail);

    auto back = ReadRecord<CMobObjectRecord>(bytes);
    EXPECT_EQ(back->morph[0], 0.1f);
    EXPECT_EQ(back->morph[1], 0.2f);
    EXPECT_EQ(back->morph[2], 0.3f);
    EXPECT_EQ(back->objectKey, 12);
    EXPECT_EQ(back->side, 4);
}

TEST(MobRecord, FlagsReadAsOneOrAsNonzero)
{
    // visible demands exactly 1, so a 2 hides the object, while the light's flag below accepts the
    // same 2 as set.
    auto object = ReadRecord<CMobObjectRecord>(Chunk(0xB001, Join({Byte(0xB014, 2), Byte(0xB013, 1)})));
    EXPECT_FALSE(object->visible);
    EXPECT_TRUE(object->marked);
    auto light = ReadRecord<CMobLightRecord>(Chunk(0xAA01, Byte(0xAA06, 2)));
    EXPECT_TRUE(light->lightFlag);
    EXPECT_EQ(light->radius, 10.0f);
    EXPECT_STREQ(light->GetDisplayName(), "Light");
}

TEST(MobRecord, TheSingleTargetTagBelongsToMagicTrapsOnly)
{
    Bytes field = Byte(0xBBAC0005, 1);
    auto trap = ReadRecord<CMobMagicTrapRecord>(Chunk(0xBBAB0000, field));
    EXPECT_TRUE(trap->trap.singleTarget);
    EXPECT_EQ(trap->trap.period, 15);
    EXPECT_EQ(trap->trap.sideMask, -1);
    // The foreign tag stands in front of the state, so reading the state correctly shows that the
    // lever steps over the unknown field by its size.
    auto lever = ReadRecord<CMobLeverRecord>(Chunk(0xBBAC0000, Join({field, Byte(0xBBAC0002, 1)})));
    EXPECT_EQ(lever->lever.state, 1);
    EXPECT_EQ(lever->lever.count, 2);
    auto unit = ReadRecord<CMobUnitRecord>(Chunk(0xBBBB0000, field));
    EXPECT_EQ(unit->unitName, "none");
}

TEST(MobRecord, TorchesLeversAndTrapsRoundTrip)
{
    CMobTorchRecord torch;
    auto plain = ReadRecord<CMobTorchRecord>(Chunk(0xBBBF0000, {}));
    EXPECT_EQ(plain->flameSize, 0.7f);
    EXPECT_EQ(plain->soundName, "nature\\fire\\small.wav");
    torch.flameOffset = {0, 0, 1.5f};
    torch.flameSize = 2.0f;
    Bytes torchBytes = WriteRecord(torch);
    Bytes offset;
    PutFloat(offset, 0);
    PutFloat(offset, 0);
    PutFloat(offset, 1.5f);
    Bytes first = Chunk(0xBBBF0002, offset);
    // The offset is the first field after the record header and takes 8 + 3 x 4 = 20 bytes.
    EXPECT_EQ(Bytes(torchBytes.begin() + 8, torchBytes.begin() + 8 + 20), first);
    EXPECT_EQ(ReadRecord<CMobTorchRecord>(torchBytes)->flameSize, 2.0f);

    CMobLeverRecord lever;
    lever.lever.lock = {8, 42, 0};
    lever.lever.state = 300; // one byte in the file
    lever.lever.count = 3;
    lever.lever.cyclic = true;
    auto leverBack = ReadRecord<CMobLeverRecord>(WriteRecord(lever));
    EXPECT_EQ(leverBack->lever.lock.keyId, 42);
    EXPECT_EQ(leverBack->lever.state, 300 & 0xFF);
    EXPECT_EQ(leverBack->lever.count, 3);
    EXPECT_TRUE(leverBack->lever.cyclic);

    CMobMagicTrapRecord trap;
    trap.trap.circles = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    trap.trap.targets = {{1, 1}};
    trap.trap.spellName = "Fireball";
    Bytes trapBytes = WriteRecord(trap);
    auto trapBack = ReadRecord<CMobMagicTrapRecord>(trapBytes);
    ASSERT_EQ(trapBack->trap.circles.size(), 3u);
    EXPECT_EQ(trapBack->trap.circles[2].radius, 9.0f);
    EXPECT_EQ(trapBack->trap.targets.size(), 1u);
    EXPECT_EQ(trapBack->trap.spellName, "Fireball");
    // The circles field: 8 + 4 + 36 bytes.
    Bytes circlesHeader = {0x03, 0x00, 0xAB, 0xBB, 48, 0, 0, 0, 3, 0, 0, 0};
    // Searched for anywhere in the record, so the test fixes the bytes of the field and not its
    // place.
    EXPECT_NE(std::search(trapBytes.begin(), trapBytes.end(), circlesHeader.begin(), circlesHeader.end()),
              trapBytes.end());
    // A zero count with nothing behind it is a valid, empty list.
    EXPECT_TRUE(ReadRecord<CMobMagicTrapRecord>(Chunk(0xBBAB0000, Int(0xBBAB0003, 0)))->trap.circles.empty());
}

TEST(MobRecord, PointRecordsRoundTrip)
{
    CMobSoundRecord sound;
    sound.soundNames = {"a.wav", "b.wav"};
    sound.ambient = true;
    sound.position = {1, 2, 3};
    auto back = ReadRecord<CMobSoundRecord>(WriteRecord(sound));
    EXPECT_EQ(back->soundNames, sound.soundNames);
    EXPECT_TRUE(back->ambient);
    EXPECT_EQ(back->outerRange, 15);
    EXPECT_EQ(back->position.z, 3.0f);
    CMobParticleSourceRecord particles;
    // Needs two bytes, so a kind stored in one would come back as 1.
    particles.particleKind = 8193;
    particles.objectKey = 5;
    auto particlesBack = ReadRecord<CMobParticleSourceRecord>(WriteRecord(particles));
    EXPECT_EQ(particlesBack->particleKind, 8193);
    EXPECT_EQ(particlesBack->objectKey, 5);
    EXPECT_EQ(particlesBack->particleScale, 1.0f);
}

TEST(MobUnitRecord, RoutesKeepTheirDefaultsAndLevels)
{
    auto plain = ReadRecord<CMobUnitRecord>(Chunk(0xBBBB0000, {}));
    EXPECT_EQ(plain->routeCount, 0);
    // The five routes do not share one set of defaults: word9 is 1 in route 0 but 0 in route 1,
    // and route 4 starts with type 3.
    EXPECT_EQ(plain->routes[0].word9, 1);
    EXPECT_EQ(plain->routes[1].word9, 0);
    EXPECT_EQ(plain->routes[4].type, 3);

    // Each route chunk fills the next route, even an empty one. In the second, 0xBBBC0009 at 1
    // gives level 2; in the third, the two tags together end at level 0; in the fourth, 0xBBBC000D
    // at 5 appears as flag 8, so the stored number is not taken over as it is.
    auto levels = ReadRecord<CMobUnitRecord>(Chunk(
        0xBBBB0000, Join({Chunk(0xBBBC0000, {}), Chunk(0xBBBC0000, Byte(0xBBBC0009, 1)),
                          Chunk(0xBBBC0000, Join({Byte(0xBBBC000E, 3), Byte(0xBBBC0001, 1)})),
                          Chunk(0xBBBC0000, Byte(0xBBBC000D, 5))})));
    EXPECT_EQ(levels->routeCount, 4);
    EXPECT_EQ(levels->routes[0].level, 0);
    EXPECT_EQ(levels->routes[1].level, 2);
    EXPECT_EQ(levels->routes[2].level, 0);
    EXPECT_EQ(levels->routes[3].flags, 8);
}

TEST(MobUnitRecord, WritesFiveRoutesAtItsPosition)
{
    CMobUnitRecord unit;
    unit.position = {10, 20, 0};
    unit.unitName = "Guard";
    // Stored in one byte, so 0x1FF comes back as 0xFF.
    unit.setup.fullSetup = 0x1FF;
    unit.setup.image[4] = 9;
    unit.setup.lists[1] = {"potion"};
    CRoutePoint point;
    point.position = {3, 4, 0};
    point.entries.push_back({{1, 1, 1}, 0.5f, -2, 9});
    unit.routes[2].points.push_back(point);
    unit.routes[2].level = 1;
    auto back = ReadRecord<CMobUnitRecord>(WriteRecord(unit));
    // The writer puts out all five routes although one was filled, and gives each the unit's
    // position as origin, so neither the count nor the origins need setting beforehand.
    EXPECT_EQ(back->routeCount, 5);
    for (const CUnitRoute& route : back->routes)
        EXPECT_EQ(route.origin.y, 20.0f);
    EXPECT_EQ(back->unitName, "Guard");
    EXPECT_EQ(back->setup.fullSetup, 0xFF);
    EXPECT_EQ(back->setup.image[4], 9);
    EXPECT_EQ(back->setup.lists[1], (std::vector<std::string>{"potion"}));
    ASSERT_EQ(back->routes[2].points.size(), 1u);
    EXPECT_EQ(back->routes[2].points[0].entries[0].number, -2);
    EXPECT_EQ(back->routes[2].points[0].entries[0].code, 9);
    EXPECT_EQ(back->routes[2].level, 1);
    EXPECT_EQ(back->routes[0].word9, 1);
}

TEST(MobUnitRecord, ExtraRoutesAreSkippedAndAWrongImageIsRefused)
{
    // Seven routes with types 0 to 6. The fifth keeps type 4, which shows that the two beyond it
    // are dropped and do not overwrite the last.
    Bytes routes;
    for (int i = 0; i < 7; ++i)
        routes = Join({routes, Chunk(0xBBBC0000, Int(0xBBBC0003, i))});
    auto many = ReadRecord<CMobUnitRecord>(Chunk(0xBBBB0000, routes));
    EXPECT_EQ(many->routeCount, 5);
    EXPECT_EQ(many->routes[4].type, 4);

    std::string error;
    // A hundred zero bytes; the image must have exactly its 172 bytes, and the message names both
    // sizes.
    ReadRecord<CMobUnitRecord>(Chunk(0xBBBB0000, Chunk(0xBBBB0004, Bytes(100))), &error);
    EXPECT_NE(error.find("zone.mob: a parameter image of 100 bytes instead of 172"), std::string::npos) << error;
}

TEST(MobFile, TheWholeFileRoundTrips)
{
    CMobFile file;
    file.worldSettings = CMobWorldSettings{{1, 2, 3}, {4, 5, 6, 7}};
    auto tree = std::make_unique<CMobObjectRecord>();
    tree->objectKey = 30;
    tree->objectKind = 53;
    file.records.push_back(std::move(tree));
    file.records.push_back(std::make_unique<CMobLightRecord>());
    file.records.push_back(std::make_unique<CMobUnitRecord>());
    file.plainScript = "plain()\n";
    file.scrambledScript = "Worldscript()\n";
    file.sides.emplace();
    // A relation of 2 is hostile, and HostileMask sets one bit for each such side: 2 and 5 give 4
    // + 32 = 36.
    file.sides->relations[1][2] = 2;
    file.sides->relations[1][5] = 2;
    file.relationsSwitch = MobChunk::kRelationsOff;

    CMobFile back;
    std::string error;
    ASSERT_TRUE(back.ReadBytes("zone.mob", file.WriteBytes(), error)) << error;
    ASSERT_EQ(back.records.size(), 3u);
    EXPECT_EQ(back.records[0]->GetRecordType(), MobRecordType::Object);
    EXPECT_EQ(back.records[1]->GetRecordType(), MobRecordType::Light);
    EXPECT_EQ(back.records[2]->GetRecordType(), MobRecordType::Unit);
    // Only the tree was given a key, so its 30 is the largest.
    EXPECT_EQ(back.largestKey, 30);
    EXPECT_EQ(back.scrambledScript, file.scrambledScript);
    EXPECT_EQ(back.plainScript, file.plainScript);
    // The scrambled script is written after the plain one, and the last script read wins.
    EXPECT_EQ(back.LastScript(), "Worldscript()\n");
    EXPECT_EQ(back.rootId, MobChunk::kRoot);
    EXPECT_EQ(back.worldSettings->values[3], 7.0f);
    ASSERT_TRUE(back.sides);
    EXPECT_EQ(back.sides->HostileMask(1), (1u << 2) | (1u << 5));
    EXPECT_EQ(back.sides->playerNames[31], "Player-31");
    EXPECT_FALSE(back.AppliesRelations());
}

// One root chunk holding every kind of child: the world settings as five value chunks, the objects
// block with a record of every class, both script chunks, the side block, the coarse graph and a
// switch of the relations.
TEST(MobFile, AFileOfEveryChunkKindHasTheseBytes)
{
    CMobFile file;
    file.worldSettings = CMobWorldSettings{{0.5f, -1, 0}, {0.25f, 9, 0.2f, 0.6f}};
    std::vector<std::unique_ptr<CMobRecord>> kinds;
    kinds.push_back(std::make_unique<CMobObjectRecord>());
    kinds.push_back(std::make_unique<CMobLightRecord>());
    kinds.push_back(std::make_unique<CMobSoundRecord>());
    kinds.push_back(std::make_unique<CMobParticleSourceRecord>());
    kinds.push_back(std::make_unique<CMobUnitRecord>());
    kinds.push_back(std::make_unique<CMobTorchRecord>());
    kinds.push_back(std::make_unique<CMobMagicTrapRecord>());
    kinds.push_back(std::make_unique<CMobLeverRecord>());
    Bytes records;
    for (auto& record : kinds) {
        // Written out before the record is moved into the file, since record is empty afterwards.
        // The records block must then be the plain joining of these single outputs.
        const Bytes one = WriteRecord(*record);
        records.insert(records.end(), one.begin(), one.end());
        file.records.push_back(std::move(record));
    }
    file.plainScript = "Go";
    file.scrambledScript = "A";
    file.scriptSeed = 1;
    file.sides.emplace();
    // One name in place of the default list, so the count in front of the names is 1.
    file.sides->playerNames = {"P"};
    file.graph = Bytes{9, 8, 7};
    file.relationsSwitch = MobChunk::kRelationsOff;

    Bytes wind;
    for (float v : {0.5f, -1.0f, 0.0f})
        PutFloat(wind, v);
    Bytes strength, hour, first, second;
    PutFloat(strength, 0.25f);
    PutFloat(hour, 9.0f);
    PutFloat(first, 0.2f);
    PutFloat(second, 0.6f);
    Bytes relations;
    // The default table: 0 towards oneself and 1 towards the rest, as 32 x 32 numbers of 4 bytes,
    // 4096 in all.
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j)
            Put32(relations, i == j ? 0 : 1);
    Bytes names;
    Put32(names, 1);
    // Names are chunks without a closing zero, in contrast to the plain script, which ends in one.
    names = Join({names, Chunk(0xDDDDDDD3, {'P'})});
    // Seed 1, then 'A' (0x41) XOR bits 16..23 of 1 x 214013 + 2531011 = 2745024 (0x29E2C0): 0x29.
    const Bytes scrambled = {1, 0, 0, 0, 0x41 ^ 0x29};
    // The writer's order of children is part of what is compared. The relations switch is a chunk
    // with no payload: that it is there is its whole message.
    const Bytes expected = Chunk(
        0xA000,
        Join({Chunk(0xABD0, Join({Chunk(0xABD1, wind), Chunk(0xABD2, strength), Chunk(0xABD3, hour),
                                  Chunk(0xABD4, first), Chunk(0xABD5, second)})),
              Chunk(0xB000, records), Chunk(0xACCEECCA, {'G', 'o', 0}), Chunk(0xACCEECCB, scrambled),
              Chunk(0xDDDDDDD1, Join({Chunk(0xDDDDDDD2, relations), Chunk(0xDDDDDDD3, names)})),
              Chunk(0x31415926, {9, 8, 7}), Chunk(0xD000, {})}));
    EXPECT_EQ(file.WriteBytes(), expected);

    CMobFile back;
    std::string error;
    // Reads the hand-built bytes, not the writer's, so a mistake shared by writer and reader
    // cannot hide.
    ASSERT_TRUE(back.ReadBytes("zone.mob", expected, error)) << error;
    EXPECT_EQ(back.records.size(), 8u);
    EXPECT_EQ(back.worldSettings->vector.y, -1.0f);
    EXPECT_EQ(back.worldSettings->values[1], 9.0f);
    EXPECT_EQ(back.plainScript, "Go");
    EXPECT_EQ(back.scrambledScript, "A");
    EXPECT_EQ(back.LastScript(), "A");
    EXPECT_EQ(back.ZoneScript(), "A");
    EXPECT_EQ(back.graph, (Bytes{9, 8, 7}));
    EXPECT_FALSE(back.AppliesRelations());
}

// The root's id is not tested; settings children that the chunk lacks keep their defaults; the
// script chunk read last is the loader's, while reloading the zone script prefers the scrambled
// text of the record 0xA000.
TEST(MobFile, RootAndSettingsDefaultsAndTheScriptChunks)
{
    Bytes hour;
    PutFloat(hour, 7.0f);
    Bytes wind;
    for (float v : {1.0f, 0.0f, 0.0f})
        PutFloat(wind, v);
    // The text ends at the zero, so the x behind it must not appear.
    const Bytes plain = Chunk(0xACCEECCA, {'P', 'l', 0, 'x'});
    const Bytes scrambled = Chunk(0xACCEECCB, {0, 0, 0, 0});
    CMobFile read;
    std::string error;
    // The settings children carry ids that differ from the writer's: they are read by their place,
    // the first as the vector, the next ones as values[0] and values[1]. So 7.0 lands in
    // values[1], and the two missing values stay 0.2 and 0.6.
    ASSERT_TRUE(read.ReadBytes("zone.mob",
                               Chunk(0x1234, Join({Chunk(0xABD0, Join({Chunk(0x77, wind), Chunk(0x78, {0, 0, 0, 0}),
                                                                       Chunk(0x79, hour)})),
                                                   scrambled, plain})),
                               error))
        << error;
    EXPECT_EQ(read.rootId, 0x1234u);
    EXPECT_EQ(read.worldSettings->vector.x, 1.0f);
    EXPECT_EQ(read.worldSettings->values[1], 7.0f);
    EXPECT_EQ(read.worldSettings->values[2], 0.2f);
    EXPECT_EQ(read.worldSettings->values[3], 0.6f);
    EXPECT_EQ(read.LastScript(), "Pl");
    EXPECT_EQ(read.ZoneScript(), ""); // not under the record 0xA000

    // A settings chunk without payload sets nothing.
    ASSERT_TRUE(read.ReadBytes("zone.mob", Chunk(0xA000, Join({plain, Chunk(0xABD0, {})})), error)) << error;
    EXPECT_EQ(read.ZoneScript(), "Pl");
    // The settings from the first read into this object are gone as well, so a read starts from
    // nothing.
    EXPECT_FALSE(read.worldSettings);
}

TEST(MobFile, SideDefaultsAreFriendlyToSelfAndNeutralElsewhere)
{
    CMobSideSetup sides;
    EXPECT_EQ(sides.relations[3][3], 0);
    EXPECT_EQ(sides.relations[3][4], 1);
    // 1 stands for neutral and does not count as hostile, so the mask is empty.
    EXPECT_EQ(sides.HostileMask(3), 0u);
    EXPECT_EQ(sides.playerNames[0], "Player-0");
    EXPECT_TRUE(CMobFile().AppliesRelations());
}

// Unknown record chunks are skipped; a damaged file is refused whole and keeps nothing.
TEST(MobFile, DamagedFilesAreRefusedWithoutCrashing)
{
    CMobFile file;
    auto unit = std::make_unique<CMobUnitRecord>();
    unit->routes[0].points.resize(2);
    unit->routes[0].points[0].entries.resize(2);
    file.records.push_back(std::move(unit));
    auto trap = std::make_unique<CMobMagicTrapRecord>();
    trap->trap.circles.resize(2);
    file.records.push_back(std::move(trap));
    file.scrambledScript = "text";
    Bytes good = file.WriteBytes();
    // Without the root's 8-byte header, so that the children can go under another root.
    const Bytes goodChildren(good.begin() + 8, good.end());

    // This root holds two objects blocks. Their records add up: one from the first, where 0x1234
    // is skipped, and two from the good file.
    Bytes withUnknown = Chunk(
        0xA000, Join({Chunk(0xB000, Join({Chunk(0x1234, {1, 2}), Chunk(0xB001, Int(0xB002, 3))})), goodChildren}));
    CMobFile read;
    std::string error;
    ASSERT_TRUE(read.ReadBytes("zone.mob", withUnknown, error)) << error;
    EXPECT_EQ(read.records.size(), 3u);

    // 8 bytes stand where the table needs 32 x 32 x 4 = 4096.
    Bytes shortSides = Chunk(0xA000, Chunk(0xDDDDDDD1, Chunk(0xDDDDDDD2, Bytes(8))));
    EXPECT_FALSE(read.ReadBytes("zone.mob", shortSides, error));
    EXPECT_NE(error.find("past the end of its chunk"), std::string::npos) << error;

    // The world settings' children are values of their own: a float of two bytes is a fault that
    // names its chunk.
    Bytes shortSetting = Chunk(0xA000, Chunk(0xABD0, Join({Chunk(0xABD1, Bytes(12)), Chunk(0xABD2, {1, 2})})));
    EXPECT_FALSE(read.ReadBytes("zone.mob", shortSetting, error));
    EXPECT_NE(error.find("chunk 0xABD2"), std::string::npos) << error;

    EXPECT_FALSE(read.ReadBytes("zone.mob", {}, error));
    EXPECT_EQ(error, "zone.mob: the file holds no root chunk");

    // The sizes in the headers stay as they were, so the root claims 3 bytes that are gone.
    Bytes cut(good.begin(), good.end() - 3);
    EXPECT_FALSE(read.ReadBytes("zone.mob", cut, error));
    // rfind from position 0 finds the text only at the very start, so the message must begin with
    // the file name.
    EXPECT_EQ(error.rfind("zone.mob: ", 0), 0u) << error;
    EXPECT_EQ(read.records.size(), 3u); // the last good read stays

    // The fixed seed repeats the same damage on each run.
    std::mt19937 random(7);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = good;
        for (int flips = 0; flips < 3; ++flips)
            damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
        CMobFile any;
        // A new byte may equal the old one or fall into plain data, so a round may succeed; what
        // is asked is that a refusal has a message and that no input crashes the reader.
        if (!any.ReadBytes("zone.mob", damaged, error)) {
            ++refused;
            EXPECT_FALSE(error.empty());
        }
    }
    EXPECT_GT(refused, 0);
}

} // namespace

// The objects-file loader against a recording world: settings, relations, record order and
// duplicates, magic traps, unit records, progress steps and the script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/server/zone/ZoneObjectsLoader.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/objects/records/MobUnitRecord.h"
#include "writers/MobText.h"

namespace {

// Drives CreateMapObjectsFromFile without a real world: a test writes objects-file text, Parse
// turns it into a CMobFile, and the loader calls back into this target, which answers its
// questions and logs what it is told. Tests then compare the logs with literal lists, so call
// order counts as much as content. Each load gets a fresh target because the logs only grow. The
// parsed file is used up by the load, so a second load needs a second parse.
class CRecordingTarget : public CZoneLoadTarget {
public:
    void SetTimeOfDay(float hour) override { log.push_back("time " + std::to_string(hour)); }
    void SetWind(const CVector& direction, float force) override
    {
        log.push_back("wind " + std::to_string(direction.x) + " " + std::to_string(force));
    }
    // Acts as the upper limit in the wind test: a file force of 0.9 is logged as 0.4, while 0.25
    // passes unchanged.
    float GetDefaultWindForce() override { return 0.4f; }
    bool UsesAutomaticQuantization() override { return quantize; }
    void SetRelation(int32_t i, int32_t j, int32_t relation) override
    {
        // Counts each pair whatever its value, so a full table of 32 by 32 sides gives 1024; only
        // pairs with relation 2 are also listed by name.
        ++relationsSet;
        if (relation == 2)
            hostile.push_back(std::to_string(i) + ">" + std::to_string(j));
    }
    int32_t CreateObjectFromRecord(CMobRecord& record) override
    {
        auto* object = dynamic_cast<CMobObjectRecord*>(&record);
        // A record that is an object is logged by its model name, another kind by its type number,
        // so the list shows both which records arrived and in what order.
        created.push_back(object != nullptr ? object->modelName : std::to_string(static_cast<int>(record.recordType)));
        if (auto* trap = dynamic_cast<CMobMagicTrapRecord*>(&record)) {
            // A later trap overwrites these two fields, so a test that reads them should hold a
            // single trap.
            trapMask = trap->trap.sideMask;
            trapPosition = trap->trap.trapPosition;
        }
        // A stand-in object pointer: the loader only hands it on.
        record.worldObject = reinterpret_cast<CMapObject*>(&record);
        return record.objectKey;
    }
    void SetUnitRecords(CMapObject*, CMobUnitRecord& record) override { unitsWithRecords.push_back(record.unitName); }
    void CompileZoneScript(const std::string& text) override { scripts.push_back(text); }
    void ShowLoadingProgress(int step) override { steps.push_back(step); }

    std::vector<std::string> log;
    bool quantize = false;
    int relationsSet = 0;
    std::vector<std::string> hostile;
    std::vector<std::string> created;
    int32_t trapMask = 0;
    CVector trapPosition;
    std::vector<std::string> unitsWithRecords;
    std::vector<std::string> scripts;
    std::vector<int> steps;
};

// A parse error fails the test through EXPECT_TRUE but does not stop it; the caller still receives
// whatever was read.
CMobFile Parse(const std::string& text)
{
    CMobFile file;
    std::string error;
    EXPECT_TRUE(ParseMobText(text, "test", file, error)) << error;
    return file;
}

// The records carry no key, so none replaces another and the loader sees exactly count of them;
// the models m0, m1 and so on tell them apart.
std::string Objects(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "[object o" + std::to_string(i) + "]\nint kind = 55\nstring model = \"m" + std::to_string(i) + "\"\n";
    return text;
}

// Fills only row 1 of the table: side 1 holds 2 towards sides 0 and 2. The text ends inside the
// [sides] block, so a line appended to it, such as "int apply = 0", still belongs to that block.
const std::string kHostileSides = "[sides]\nint[] relations 1 = 2, 0, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, "
                                  "1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1\n";

TEST(ZoneObjectsLoader, AppliesTheFilesRelationsOnlyWhenSwitchedOn)
{
    struct Case {
        std::string text;
        int relationsSet;
    } cases[] = {
        {kHostileSides, 1024},
        {kHostileSides + "int apply = 1\n", 1024},
        {kHostileSides + "int apply = 0\n", 0},
        {"", 0}, // no side block: the world keeps its relations
    };
    for (const Case& c : cases) {
        CMobFile file = Parse(c.text);
        CRecordingTarget world;
        EXPECT_TRUE(CreateMapObjectsFromFile(file, world, false));
        EXPECT_EQ(c.relationsSet, world.relationsSet) << c.text;
        if (c.relationsSet != 0) {
            // Row 1 begins 2, 0, 2, so the hostile pairs are 1>0 and 1>2. The reverse pairs are
            // absent: the loader does not mirror a relation.
            EXPECT_EQ(world.hostile, (std::vector<std::string>{"1>0", "1>2"}));
        }
    }
}

TEST(ZoneObjectsLoader, WorldSettingsSetTheClockAndAWindNoStrongerThanTheSetting)
{
    CRecordingTarget world;
    // The first of the values is the wind force and the second the hour: 10 is logged as the time,
    // and 0.9 is cut to the target's 0.4.
    CMobFile file = Parse("[world]\nfloat[] vector = 1, 0, 0\nfloat[] values = 0.9, 10, 0.2, 0.6\n");
    CreateMapObjectsFromFile(file, world, true);
    EXPECT_EQ(world.log, (std::vector<std::string>{"time 10.000000", "wind 1.000000 0.400000"}));

    CRecordingTarget calm;
    CMobFile light = Parse("[world]\nfloat[] vector = 1, 0, 0\nfloat[] values = 0.25, 6, 0, 0\n");
    CreateMapObjectsFromFile(light, calm, true);
    EXPECT_EQ(calm.log.back(), "wind 1.000000 0.250000");

    // Without a [world] block neither the clock nor the wind is touched, so the log stays empty.
    CRecordingTarget none;
    CMobFile bare = Parse(Objects(1));
    CreateMapObjectsFromFile(bare, none, true);
    EXPECT_TRUE(none.log.empty());
}

TEST(ZoneObjectsLoader, ALaterRecordWithTheSameKeyReplacesTheEarlierOne)
{
    CMobFile file = Parse("[object a]\nint key = 7\nstring model = \"first\"\n"
                          "[object b]\nstring model = \"keyless\"\n"
                          "[object c]\nint key = 7\nstring model = \"second\"\n"
                          "[object d]\nstring model = \"keyless too\"\n");
    CRecordingTarget world;
    CreateMapObjectsFromFile(file, world, true);
    // The survivor keeps its own place in the file rather than that of the record it replaces, so
    // "second" comes after "keyless". Records without a key never count as duplicates of one
    // another.
    EXPECT_EQ(world.created, (std::vector<std::string>{"keyless", "second", "keyless too"}));
    // The loader empties the record list, so nothing may look for records in the file after a
    // load.
    EXPECT_TRUE(file.records.empty());
}

TEST(ZoneObjectsLoader, ProgressIsShownInAtMostFourSteps)
{
    struct Case {
        int records;
        std::vector<int> steps;
    } cases[] = {
        {0, {}}, {1, {2}}, {4, {2, 3, 4, 5}}, {7, {2, 3, 4}}, {25, {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        CMobFile file = Parse(Objects(c.records));
        CRecordingTarget world;
        CreateMapObjectsFromFile(file, world, true);
        EXPECT_EQ(c.steps, world.steps) << c.records << " records";
    }
}

TEST(ZoneObjectsLoader, MagicTrapsTakeTheirSidesEnemiesAndUnitsTheirRecords)
{
    // The trap's own sideMask of 99 is there to be overwritten. The two units with key 2 collide,
    // so only the later one, "Other", is created.
    CMobFile file = Parse(kHostileSides + "int apply = 0\n" +
                          "[magictrap t]\nint kind = 59\nint side = 1\nfloat[] position = 4, 5, 6\nint sideMask = 99\n"
                          "[unit u]\nint kind = 51\nstring unitName = \"Guard\"\n"
                          "[unit kept]\nint key = 2\nint kind = 51\nstring model = \"unmoco2\"\nstring unitName = \"Kept\"\n"
                          "[unit other]\nint key = 2\nint kind = 51\nstring model = \"unmoco3\"\nstring unitName = \"Other\"\n");
    CRecordingTarget world;
    CreateMapObjectsFromFile(file, world, true);
    // Relations switched off still give traps the table's enemies.
    EXPECT_EQ(world.trapMask, 0b101);
    EXPECT_EQ(world.trapPosition.x, 4.0f);
    EXPECT_EQ(world.trapPosition.z, 6.0f);
    EXPECT_EQ(world.unitsWithRecords, (std::vector<std::string>{"Guard", "Other"}));

    // Loaded alone, "Kept" has no rival for its key, yet gets no unit records. With this model the
    // unit is left out of that call, so its absence above is not due to the duplicate key alone.
    CMobFile kept = Parse("[unit kept]\nint key = 2\nint kind = 51\nstring model = \"unmoco2\"\nstring unitName = \"Kept\"\n");
    CRecordingTarget second;
    CreateMapObjectsFromFile(kept, second, true);
    EXPECT_TRUE(second.unitsWithRecords.empty());
}

// The script chunk read last is compiled, whether it holds the text plain or scrambled.
TEST(ZoneObjectsLoader, CompilesTheLastScriptChunkUnlessSkipped)
{
    struct Case {
        std::string script;
        std::string compiled;
    } cases[] = {
        {"string plain = \"Plain( )\"\nstring text = \"WorldScript( )\"\n", "WorldScript( )"},
        {"string text = \"WorldScript( )\"\nstring plain = \"Plain( )\"\n", "Plain( )"},
        {"string plain = \"Plain( )\"\n", "Plain( )"},
    };
    for (const Case& c : cases) {
        CMobFile file = Parse("[script]\n" + c.script);
        CMobFile read;
        std::string error;
        // Through the file's bytes, so that the chunk order is the file's.
        ASSERT_TRUE(read.ReadBytes("zone.mob", file.WriteBytes(), error)) << error;
        CRecordingTarget world;
        // The last argument false lets the script be compiled; the load at the end of this test
        // passes true and expects no script at all.
        CreateMapObjectsFromFile(read, world, false);
        EXPECT_EQ(world.scripts, (std::vector<std::string>{c.compiled})) << c.script;
    }

    CMobFile skipped = Parse("[script]\nstring text = \"WorldScript( )\"\n");
    CRecordingTarget skippedWorld;
    CreateMapObjectsFromFile(skipped, skippedWorld, true);
    EXPECT_TRUE(skippedWorld.scripts.empty());
}

// With the setting on, the objects of one model share at most four morph settings; units and
// other models keep theirs.
TEST(ZoneObjectsLoader, AutomaticQuantizationSnapsEachModelsMorphSettings)
{
    std::string text;
    for (int i = 0; i < 5; ++i)
        text += "[object pine" + std::to_string(i) + "]\nint kind = 53\nstring model = \"pine\"\n";
    // The same model with a second distinct setting: two settings are within the limit of four, so
    // this one must not be merged with the five plain pines.
    text += "[object odd]\nint kind = 53\nstring model = \"pine\"\nfloat[] morph = 0, 0, 1\n";
    text += "[object oak]\nint kind = 53\nstring model = \"oak\"\nfloat[] morph = 0.3, 0.6, 0.5\n";
    // Shares the model name "pine" but has a unit's kind, to show that the kind, not only the
    // model, decides who is snapped.
    text += "[object guard]\nint kind = 51\nstring model = \"pine\"\nfloat[] morph = 0.3, 0.6, 0.5\n";
    // The records live until the loader has made their objects.
    struct CMorphTarget : CRecordingTarget {
        std::vector<CVector> morphs;
        int32_t CreateObjectFromRecord(CMobRecord& record) override
        {
            // The morph is read straight through the cast pointer, so the text of this test may
            // hold only records that derive from CMobObjectRecord.
            auto* object = dynamic_cast<CMobObjectRecord*>(&record);
            morphs.push_back({object->morph[0], object->morph[1], object->morph[2]});
            return -1;
        }
    };
    for (bool on : {false, true}) {
        CMobFile file = Parse(text);
        CMorphTarget target;
        target.quantize = on;
        CreateMapObjectsFromFile(file, target, true);
        const std::vector<CVector>& morphs = target.morphs;
        ASSERT_EQ(morphs.size(), 8u);
        // The pines name no morph and so start at 0.5. Snapped, 0.5 * 127 = 63.5 comes down to
        // step 63, about 0.496. The expected value uses the same float product, which is what
        // allows an exact comparison.
        const float half = on ? 63.0f * 0.007874016f : 0.5f;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(morphs[i].x, half) << on;
            EXPECT_EQ(morphs[i].z, half) << on;
        }
        EXPECT_EQ(morphs[5].x, 0.0f) << on;
        // 127 steps of 0.007874016 come to a hair over 1, hence the tolerance here.
        EXPECT_NEAR(morphs[5].z, 1.0f, 1e-6f) << on;
        // A model with one object is snapped to steps of 1/127; an object of a unit kind keeps its settings.
        EXPECT_EQ(morphs[6].x, on ? 38.0f * 0.007874016f : 0.3f) << on;
        EXPECT_EQ(morphs[7].x, 0.3f) << on;
        EXPECT_EQ(morphs[7].y, 0.6f) << on;
    }
}

} // namespace

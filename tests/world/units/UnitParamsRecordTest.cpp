// The parameter record as a byte image (save, load of older versions, refusal of cut or impossible
// images), the reset, the 264-byte summary, armour and the stat gifts.
#include <cstring>

#include "RuleFakes.h"
#include "core/streams/MemoryStream.h"
#include "world/rules/HitPointSummary.h"
#include "world/rules/RuleMath.h"
#include "world/rules/UnitParamsSummary.h"

namespace {

std::vector<uint8_t> SaveImage(const CUnitParams& p)
{
    CMemoryStream stream;
    p.Save(stream);
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

float FloatAt(const std::vector<uint8_t>& image, int offset) { return GetF32(image.data() + offset); }
int32_t IntAt(const std::vector<uint8_t>& image, int offset) { return GetI32(image.data() + offset); }

// The position is put back to 0 because writing moves it, and the version is set because Load
// decides by it how many bytes to read.
CMemoryStream StreamOf(const std::vector<uint8_t>& bytes, int32_t version)
{
    CMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Seek(0);
    stream.SetVersion(version);
    return stream;
}

} // namespace

// Each field is checked at a fixed byte offset, so one that moves fails its own line; images
// already saved depend on these places.
TEST_F(RulesTest, RecordSavesItsImageAtTheFieldOffsets)
{
    params.reserved = 0x11223344;
    params.experience = 123.5f;
    params.movementType = 1;
    params.speedClass1 = 0xBEEF;
    params.speedClass3 = 0x1234;
    params.naturalDamageShares[6] = 0.25f;
    params.naturalWeaponType = 8;
    params.senses[5].current = 9.0f;
    params.presence[0].base = 3.0f;
    params.bodyParts[2].layers[1].protection[3] = 7.5f;
    params.bodyParts[5].state = HL_CRIPPLED;
    params.bodyParts[5].share = 0.5f;
    params.useSkills[0] = 11;
    params.skills[7] = 22;
    params.perkLevels[25] = 3;
    params.hitFlags = 0x0F;
    params.fixedMaxHitPoints = 77.0f;
    params.pendingExperience = -5.0f;

    std::vector<uint8_t> image = SaveImage(params);
    ASSERT_EQ(image.size(), 1796u);
    EXPECT_EQ(IntAt(image, 0), 0x11223344);
    EXPECT_EQ(FloatAt(image, 4), 123.5f);
    EXPECT_EQ(IntAt(image, 96), 1);
    EXPECT_EQ(GetU16(image.data() + 104), 0xBEEF);
    EXPECT_EQ(GetU16(image.data() + 110), 0x1234);
    EXPECT_EQ(FloatAt(image, 144 + 24), 0.25f);
    EXPECT_EQ(IntAt(image, 172), 8);
    EXPECT_EQ(FloatAt(image, 176 + 44), 9.0f);
    EXPECT_EQ(FloatAt(image, 224), 3.0f);
    // Part 2 begins at 272 + 488 = 760; 8 bytes lead to its layers, 72 pass layer 0, 4 lead to the
    // protections and 12 pass three floats, giving 856.
    EXPECT_EQ(FloatAt(image, 272 + 2 * 244 + 8 + 72 + 4 + 12), 7.5f);
    EXPECT_EQ(IntAt(image, 272 + 5 * 244 + 224), HL_CRIPPLED);
    EXPECT_EQ(FloatAt(image, 272 + 5 * 244 + 240), 0.5f);
    // Six parts of 244 bytes end at 272 + 1464 = 1736, where the one-byte fields begin: three
    // bytes of use skills, eight of skills from 1739 and then the perk levels from 1747.
    EXPECT_EQ(image[1736], 11);
    EXPECT_EQ(image[1739 + 7], 22);
    EXPECT_EQ(image[1747 + 25], 3);
    EXPECT_EQ(IntAt(image, 1784), 0x0F);
    EXPECT_EQ(FloatAt(image, 1788), 77.0f);
    EXPECT_EQ(FloatAt(image, 1792), -5.0f);

    CUnitParams loaded;
    CMemoryStream stream = StreamOf(image, CDataStream::kCurrentVersion);
    ASSERT_TRUE(loaded.Load(stream));
    // Saving the loaded record again compares all 1796 bytes, so fields with no line of their own
    // above are covered too.
    EXPECT_EQ(SaveImage(loaded), image);
}

// An image is 4 bytes longer from version 69, from 80 and from 99 on; the cases stand on both
// sides of each limit.
TEST_F(RulesTest, OlderSavesReadShorterImages)
{
    struct Case {
        int32_t version;
        int bytes;
    } cases[] = {{68, 1784}, {69, 1788}, {79, 1788}, {80, 1792}, {98, 1792}, {99, 1796}};
    CUnitParams source;
    source.experience = 10.0f;
    source.hitFlags = 1;
    source.fixedMaxHitPoints = 2.0f;
    source.pendingExperience = 3.0f;
    const std::vector<uint8_t> image = SaveImage(source);
    for (const Case& c : cases) {
        CUnitParams target;
        target.hitFlags = 100;
        target.fixedMaxHitPoints = 200.0f;
        target.pendingExperience = 300.0f;
        std::vector<uint8_t> stored(image.begin(), image.begin() + c.bytes);
        stored.push_back(0xAB); // what follows the record in the save
        CMemoryStream stream = StreamOf(stored, c.version);
        ASSERT_TRUE(target.Load(stream)) << c.version;
        // Load has to stop exactly before the extra byte, or whatever follows the record in a save
        // would be read out of step.
        EXPECT_EQ(stream.GetPosition(), c.bytes);
        EXPECT_EQ(target.experience, 10.0f);
        EXPECT_EQ(target.hitFlags, c.bytes > 1784 ? 1 : 100);
        EXPECT_EQ(target.fixedMaxHitPoints, c.bytes > 1788 ? 2.0f : 200.0f);
        // Unlike the two fields before it, pendingExperience becomes 0 when the image ends before
        // it. Version 79 stores 1788 bytes: hitFlags turns 1, fixedMaxHitPoints stays 200 and
        // pendingExperience ends as 0.
        EXPECT_EQ(target.pendingExperience, c.bytes > 1792 ? 3.0f : 0.0f);
    }
}

TEST_F(RulesTest, CutOrImpossibleImagesAreRefusedAndLeaveTheRecord)
{
    const std::vector<uint8_t> image = SaveImage(params);
    // The image was taken before this change, so an experience of 42 afterwards shows that the
    // refused Load wrote nothing there.
    params.experience = 42.0f;
    std::string error;

    std::vector<uint8_t> cut(image.begin(), image.begin() + 1795);
    CMemoryStream cutStream = StreamOf(cut, CDataStream::kCurrentVersion);
    EXPECT_FALSE(params.Load(cutStream, &error));
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
    EXPECT_EQ(params.experience, 42.0f);

    // Part 3 has its state at offset 272 + 732 + 224 = 1228, and the second case sets the highest
    // byte of that same word. Perk level 4 is refused, while a level of 3 loads in the first test.
    struct Case {
        int offset;
        uint8_t value;
        const char* words;
    } cases[] = {
        {272 + 3 * 244 + 224, 9, "body-part state"},
        {272 + 3 * 244 + 224 + 3, 0x80, "body-part state"}, // negative
        {1747 + 4, 4, "perk level"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = image;
        bad[c.offset] = c.value;
        CMemoryStream stream = StreamOf(bad, CDataStream::kCurrentVersion);
        EXPECT_FALSE(params.Load(stream, &error));
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
        EXPECT_EQ(params.experience, 42.0f);
    }
}

TEST_F(RulesTest, ClearResetsTheRulesFieldsAndKeepsTheRest)
{
    params.experience = 5.0f;
    params.pendingExperience = 5.0f;
    params.modeFactor2 = 1.5f;
    params.naturalSpread = 7.0f;
    params.naturalWeaponType = 2;
    params.naturalAttackPeriod = 9.0f;
    params.fixedMaxHitPoints = 60.0f;
    params.reserved = 3;
    params.bodyParts[1].layers[2].protection[0] = 4.0f;
    params.bodyParts[1].layers[2].unused[0] = 4.0f;
    params.bodyParts[1].layers[2].active = 3;
    params.skills[2] = 9;
    params.hitFlags = 7;
    params.Clear();
    EXPECT_EQ(params.experience, 0.0f);
    EXPECT_EQ(params.pendingExperience, 0.0f);
    EXPECT_EQ(params.naturalSpread, 1.0f);
    EXPECT_EQ(params.naturalWeaponType, 8);
    EXPECT_EQ(params.skills[2], 0);
    EXPECT_EQ(params.hitFlags, 0);
    const CBodyPart& body = params.bodyParts[1];
    EXPECT_EQ(body.kind, BODY_PART_RESET);
    EXPECT_EQ(body.state, HL_ABSENT);
    EXPECT_EQ(body.maxHitPoints, 0.0f);
    EXPECT_EQ(body.layers[2].protection[0], 0.0f);
    EXPECT_EQ(body.layers[2].active, 0);
    // Untouched: mode factors, attack period, fixed maximum, the reserved word, part sizes and shares,
    // the second vector of each layer.
    EXPECT_EQ(params.modeFactor2, 1.5f);
    EXPECT_EQ(params.naturalAttackPeriod, 9.0f);
    EXPECT_EQ(params.fixedMaxHitPoints, 60.0f);
    EXPECT_EQ(params.reserved, 3);
    EXPECT_EQ(body.baseMax, 1.0f);
    EXPECT_EQ(body.share, 0.4f);
    EXPECT_EQ(body.layers[2].unused[0], 4.0f);
}

TEST_F(RulesTest, SummaryIsTheRoundedRecord)
{
    params.experience = 100.5f;      // ties to even: 100
    params.experienceSpent = 30.0f;
    params.pendingExperience = -0.5f; // free 70.0
    params.strength = 300.0f;         // wraps to 44 in the byte
    params.dexterity = 24.5f;         // 24
    params.intelligence = 25.5f;      // 26
    params.movementType = 1;
    params.modeFactor3 = 2.0f;        // 255
    params.modeFactor2 = 1.0f;        // 127.5 -> 128
    params.modeFactor1 = 5.0f;        // saturates at 255
    params.modeFactor0 = 0.0f;
    params.moveSpeed = 12.0f;         // 306 -> 255
    params.actionSpeed = 15.2f;
    params.loadLimit = 70000.0f;      // low 16 bits
    params.naturalMinDamage = 3.9f;   // truncated: 3
    params.naturalDamageRange = 2.1f;
    params.naturalWeaponType = 0x108;
    params.senses[0].current = 20.4f;
    params.presence[3].current = 1.5f;
    params.bodyParts[0].layers[0].protection[1] = 1.25f;
    params.bodyParts[0].layers[1].protection[1] = 1.25f;
    // The three layers are added before rounding; rounded one by one, 1.25 would give 1 each and 3
    // in all.
    params.bodyParts[0].layers[2].protection[1] = 1.25f; // 3.75 -> 4
    params.bodyParts[0].instantMask = 0x1FF;
    params.bodyParts[0].hitPoints = -12.5f;               // -12
    params.skills[1] = 17;
    params.perkLevels[3] = 2;
    params.perkTail[0] = 9;
    params.hitFlags = 0x10A;

    CUnitParamsSummary summary;
    // Set before the fill because FillNetworkSummary does not write this field, and it must still
    // be 21 afterwards.
    summary.lastHitWeaponClass = 21;
    params.FillNetworkSummary(summary);
    uint8_t b[CUnitParamsSummary::kSize];
    summary.Write(b);
    EXPECT_EQ(GetI32(b + 4), 100);
    EXPECT_EQ(GetI32(b + 8), 70);
    // The bytes from 12 on are strength, dexterity, intelligence, movement type, mode factors 3
    // down to 0, move speed and action speed. The action speed of 15.2 is rounded without a scale.
    const uint8_t expected12[] = {44, 24, 26, 1, 255, 128, 255, 0, 255, 15};
    EXPECT_EQ(std::memcmp(b + 12, expected12, sizeof expected12), 0);
    EXPECT_EQ(GetU16(b + 22), 70000 & 0xFFFF);
    EXPECT_EQ(b[29], 3);
    EXPECT_EQ(b[30], 2);
    EXPECT_EQ(b[31], 0x08);
    EXPECT_EQ(GetU16(b + 32), 21); // left as it was
    EXPECT_EQ(b[34], 20);
    EXPECT_EQ(b[43], 2);
    EXPECT_EQ(GetI32(b + 48), 0);     // head kind
    EXPECT_EQ(b[52], 0xFF);           // low byte of the instant mask
    EXPECT_EQ(GetI16(b + 48 + 6 + 2), 4);
    EXPECT_EQ(GetI32(b + 48 + 20), HL_INTACT);
    EXPECT_EQ(GetI16(b + 48 + 24), -12);
    EXPECT_EQ(GetI16(b + 48 + 26), 50);
    EXPECT_EQ(b[219 + 1], 17);
    EXPECT_EQ(b[227 + 3], 2);
    EXPECT_EQ(b[227 + 26], 9);
    EXPECT_EQ(b[263], 0x0A);

    CUnitParamsSummary copy;
    copy.Read(b);
    uint8_t again[CUnitParamsSummary::kSize];
    copy.Write(again);
    EXPECT_EQ(std::memcmp(b, again, sizeof b), 0);

    // A fresh summary is not all zero: the weapon class starts at 7 and the last part has the kind
    // BODY_PART_RESET.
    CUnitParamsSummary cleared;
    cleared.Write(b);
    EXPECT_EQ(GetU16(b + 32), 7);
    EXPECT_EQ(GetI32(b + 48 + 28 * 5), BODY_PART_RESET);
    EXPECT_EQ(b[4], 0);
}

TEST_F(RulesTest, ShownProtectionWeighsThePartsByKind)
{
    CUnitParamsSummary s;
    const int kinds[kBodyPartCount] = {0, 1, 2, 3, 4, 5};
    for (int p = 0; p < kBodyPartCount; ++p) {
        s.bodyParts[p].kind = kinds[p];
        s.bodyParts[p].state = HL_INTACT;
        s.bodyParts[p].protection[0] = static_cast<int16_t>(p == 1 ? 12 : 0);
    }
    s.bodyParts[5].state = HL_CRIPPLED; // left out
    CHitPointSummary h;
    h.protection[0] = 1;
    h.protection[1] = 2;
    float out[kDamageKindCount];
    s.GetProtection(h, out, true);
    // Kind 1 weighs 30 and the five parts that still count weigh 85 together, so the body gives 12
    // * 30 / 85, about 4.24; the hit-point protection of 1 is added whole, without a weight.
    EXPECT_FLOAT_EQ(out[0], 12.0f * 30.0f / 85.0f + 1.0f);
    EXPECT_FLOAT_EQ(out[1], 2.0f);

    g_settings.difficulty = 2;
    g_gameRules.absorption[2] = 1.5f;
    // With false the parts add nothing: the hit-point protections are multiplied by the absorption
    // of difficulty 2, giving 1 * 1.5 and 2 * 1.5.
    s.GetProtection(h, out, false);
    EXPECT_FLOAT_EQ(out[0], 1.5f);
    EXPECT_FLOAT_EQ(out[1], 3.0f);

    // A kind that no body part has (from the network) weighs nothing.
    s.bodyParts[0].kind = 1000;
    s.bodyParts[0].protection[0] = 1000;
    s.GetProtection(h, out, true);
    // The weights fall from 85 to 75, and the 1000 of protection goes with the unknown kind. The
    // result is 4.8 + 1 = 5.8; the absorption of 1.5, still set, does not enter.
    EXPECT_FLOAT_EQ(out[0], 12.0f * 30.0f / 75.0f + 1.0f);
}

TEST_F(RulesTest, ArmourGoesToTheLayersOfTheCoveredParts)
{
    CFakeItem legs;
    legs.slot = 2;
    legs.vector1[0] = 100.0f;
    legs.vector2[0] = 3.0f;
    legs.flag1 = 0x100;
    legs.flag2 = 0x2;
    params.AddArmour(legs);
    for (int p = 0; p < kBodyPartCount; ++p) {
        const CArmourLayer& outer = params.bodyParts[p].layers[LAYER_OUTER];
        const bool leg = p == 4 || p == 5;
        // The outer layer of the legs takes the 3.0 of vector2 and not the 100.0 of vector1; the
        // mask comes from flag2.
        EXPECT_EQ(outer.protection[0], leg ? 3.0f : 0.0f) << p;
        EXPECT_EQ(outer.itemMask, leg ? 0x2 : 0) << p;
        EXPECT_EQ(outer.active, leg ? 3 : 0) << p;
        EXPECT_EQ(params.bodyParts[p].layers[LAYER_INNER].active, 0);
    }

    CFakeItem shirt;
    shirt.slot = 3;
    shirt.vector1[1] = 5.0f;
    shirt.vector2[1] = 2.0f;
    params.bodyParts[ToIndex(HitLocation::RHand)].state = HL_ABSENT;
    params.AddArmour(shirt);
    params.AddArmour(shirt);
    // Armour adds up: two shirts give part 1 twice the 5.0 of vector1, while part 2 gets twice the
    // 2.0 of vector2. The absent part gets no layer.
    EXPECT_EQ(params.bodyParts[1].layers[LAYER_INNER].protection[1], 10.0f);
    EXPECT_EQ(params.bodyParts[2].layers[LAYER_INNER].protection[1], 4.0f);
    EXPECT_EQ(params.bodyParts[3].layers[LAYER_INNER].active, 0);

    // Rebuilding takes only the equipped items that are not broken.
    CFakeItem broken = shirt;
    broken.durability = 0.4f;
    unit.equipment[2] = &legs;
    unit.equipment[3] = &broken;
    params.RebuildArmour(unit);
    // The two shirts' 10.0 is gone and the legs stay at 3.0 instead of 6.0, so RebuildArmour
    // empties the layers before it adds the equipment.
    EXPECT_EQ(params.bodyParts[1].layers[LAYER_INNER].protection[1], 0.0f);
    EXPECT_EQ(params.bodyParts[4].layers[LAYER_OUTER].protection[0], 3.0f);

    // The body's protections as the server half and the AI compare them.
    unit.defence.kinds[0].protection = 1.0f;
    params.bodyParts[1].layers[LAYER_NATURAL].protection[0] = 2.0f;
    params.bodyParts[1].layers[LAYER_NATURAL].active = 2;
    params.bodyParts[1].layers[LAYER_OUTER].protection[0] = 4.4f;
    params.bodyParts[1].layers[LAYER_OUTER].active = 3;
    CProtectionTail tail;
    params.SumBodyProtection(&unit, unit.defence, tail);
    // 1.0 from the defence, 2.0 natural and 4.4 outer make 7.4, stored as 7 under index 1 for
    // damage kind 0. For a unit that is not named the outer layer is left out, which gives 3.
    EXPECT_EQ(tail.values[1], 7);
    unit.named = false;
    params.SumBodyProtection(&unit, unit.defence, tail);
    EXPECT_EQ(tail.values[1], 3);
    CProtectionTail other;
    other.values[1] = 1;
    other.values[2] = 5;
    other.values[7] = -1; // 65535 unsigned
    // Index 1 gives 3 - 1 = 2, index 2 is below the other side and counts nothing, and index 7
    // gives 0 - (-1) = 1 because the values are signed here; GetMaxProtection reads the same -1
    // unsigned.
    EXPECT_EQ(SumPositiveDifferences(tail, other), 2 + 1);
    EXPECT_EQ(GetMaxProtection(other), 65535);
}

TEST_F(RulesTest, StatGiftsApplyOnTheServerOnly)
{
    params.experience = 50.0f;
    unit.serverHalf = false;
    EXPECT_FALSE(params.GiveStrength(5, &unit));
    EXPECT_EQ(params.strengthBase, 25.0f);
    EXPECT_TRUE(unit.channels.empty());

    unit.serverHalf = true;
    EXPECT_TRUE(params.GiveStrength(25, &unit));
    EXPECT_EQ(params.strengthBase, 50.0f);
    EXPECT_EQ(params.strength, 50.0f);
    EXPECT_FLOAT_EQ(unit.defence.maxHitPoints, 60.0f);
    EXPECT_FLOAT_EQ(unit.morph[1], 0.7f);
    // A strength gift also brings the maximum hit points and the morph value up to date, and
    // channels 1 and 4 are noted in this order.
    EXPECT_EQ(unit.channels, (std::vector<int>{1, 4}));

    unit.channels.clear();
    unit.morph[2] = 0.1f;
    EXPECT_TRUE(params.GiveDexterity(5, &unit));
    EXPECT_EQ(unit.morph[2], 0.0f);
    EXPECT_EQ(unit.channels, (std::vector<int>{1, 4}));

    unit.channels.clear();
    EXPECT_TRUE(params.GiveIntelligence(-30, &unit));
    // 25 - 30 = -5: a gift can take a value below 0, which the mana cost has to bear. No channel
    // is touched for intelligence.
    EXPECT_EQ(params.intelligence, -5.0f);
    EXPECT_TRUE(unit.channels.empty());
    // No intelligence left: spells cost the most, not infinitely much.
    EXPECT_EQ(params.GetManaCostFactor(), 25.0f);
    CUnitParamsSummary s;
    s.intelligence = 0;
    EXPECT_EQ(s.GetManaCostFactor(), 25.0f);
    // Matches 25 / intelligence: 25 / 50 = 0.5, with 25 as the upper limit.
    s.intelligence = 50;
    EXPECT_EQ(s.GetManaCostFactor(), 0.5f);

    float a, b;
    params.strength = 35.0f;
    params.dexterity = 15.0f;
    params.GetMorphValues(a, b);
    EXPECT_FLOAT_EQ(a, 1.0f);
    EXPECT_FLOAT_EQ(b, 0.8f * 1.0f + 0.2f);
}

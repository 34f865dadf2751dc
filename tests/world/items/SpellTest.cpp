// Spells: texts and rune lists, the rune rules of the container, the 62-byte spell stream and the
// questions the rules ask of a spell.
#include "ItemFixtures.h"

#include <cmath>

#include "core/streams/MemoryStream.h"

namespace {

// A prototype at position 0 with the given area and allowances, and runes of the given codes and
// strengths (each with mana 1, price 10, skill 2).
void UseTestSpells(float area, std::vector<std::pair<std::string, float>> runes)
{
    CSpellPrototype p;
    p.name = "Test";
    p.key = "test";
    p.price = 100;
    p.manaCost = 10;
    p.range = 20;
    p.area = area;
    p.amount = 8;
    p.targetCount = 2;
    p.duration = 100;
    p.skillLevel = 3;
    p.delivery = CSpellPrototype::kMissile;
    for (uint8_t& b : p.allowance)
        b = 1;
    CSpellPrototype closed = p;
    closed.key = "closed";
    for (uint8_t& b : closed.allowance)
        b = 0;
    g_spellDatabase.SetPrototypes({p, closed});
    std::vector<CRuneRecord> records;
    for (auto& [code, strength] : runes) {
        CRuneRecord r;
        r.name = code;
        std::strncpy(r.code, code.c_str(), 3);
        r.strength = strength;
        r.manaCost = 1;
        r.price = 10;
        r.skillLevel = 2;
        records.push_back(r);
    }
    g_spellDatabase.SetRunes(records);
}

std::vector<uint8_t> Saved(CSpell& spell)
{
    CMemoryStream stream;
    spell.Save(stream);
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

} // namespace

class SpellTest : public ItemTest {};

TEST_F(SpellTest, TextsWithBlanksBracesAndUnknownRunes)
{
    UseTestSpells(0, {{"r", 1.0f}, {"e", 0.5f}});
    CSpell* plain = Spell("test");
    ASSERT_NE(plain, nullptr);
    for (const char* text : {"  test  ", "test{}", "test{ ; ;}", "test { }}}"}) {
        CSpell* same = Spell(text);
        ASSERT_NE(same, nullptr) << text;
        EXPECT_EQ(Saved(*same), Saved(*plain)) << text;
    }
    CSpell* withRunes = Spell("test{ r ; e }");
    ASSERT_NE(withRunes, nullptr);
    EXPECT_EQ(withRunes->GetRuneCount(), 2);
    EXPECT_FLOAT_EQ(withRunes->range, 40.0f);
    // An unknown code, and a brace that is not at the end, are skipped.
    CSpell* skipped = Spell("test{r;zz;e}x}");
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(skipped->GetRuneCount(), 1);
    // A prototype that forbids every letter takes none of them.
    EXPECT_EQ(Spell("closed{r;e}")->GetRuneCount(), 0);
    // A text that names no prototype makes nothing and ends nothing.
    EXPECT_EQ(Spell("nothing{r}"), nullptr);
    EXPECT_EQ(Spell(""), nullptr);
    EXPECT_NE(ConsoleLines().find("No valid spell prototype"), std::string::npos);
}

TEST_F(SpellTest, RuneRules)
{
    UseTestSpells(100, {{"a", 1.0f}, {"m", -2.0f}, {"e", -3.0f}, {"t", -2.0f}, {"d", 0.25f}, {"fe", 0}, {"it", 0},
                        {"ic", 0}, {"x", 5}});
    CSpell* spell = Spell("test{a;m;e;t;d;fe;it;ic;x}");
    ASSERT_NE(spell, nullptr);
    EXPECT_NEAR(spell->effect.radius, std::sqrt(200.0f / 3.1415927f), 1e-4);
    EXPECT_NEAR(spell->effect.radius, 7.98f, 0.01f);
    EXPECT_EQ(spell->effect.amount, 0.0f);          // held at 0
    EXPECT_EQ(spell->effect.duration, 125u);
    EXPECT_EQ(spell->targetCount, -2);              // no lower bound
    EXPECT_EQ(spell->manaCost, 10.0f);              // never below the prototype's
    EXPECT_EQ(spell->flags, CSpell::kMissile | CSpell::kFilterHostile | CSpell::kSelfTriggered | CSpell::kNoImpact);
    EXPECT_EQ(spell->runeTally, 9);
    EXPECT_EQ(spell->requiredSkill, 3 + 18);
    EXPECT_FLOAT_EQ(spell->price, 190.0f);
    EXPECT_EQ(spell->effect.type, 0);
    EXPECT_EQ(spell->effect.power, 16);
    // More than 8 runes: all count, the 8 lowest bytes are kept, sorted.
    EXPECT_EQ(spell->GetRuneCount(), 8);
    EXPECT_EQ(std::vector<uint8_t>(spell->runes, spell->runes + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(spell->HasTriggerRune());
    // Order does not matter.
    EXPECT_EQ(Saved(*Spell("test{x;ic;it;fe;d;t;e;m;a}")), Saved(*spell));
    // Without an area rune the radius stays the prototype's area of 0.
    UseTestSpells(0, {{"r", 1.0f}});
    EXPECT_EQ(Spell("test{r}")->effect.radius, 0.0f);
}

TEST_F(SpellTest, FromRunesOffersOnlyTheFirstEight)
{
    UseTestSpells(0, {{"r", 0.1f}});
    const CRuneRecord* r = &g_spellDatabase.runes[0];
    std::vector<const CRuneRecord*> ten(10, r);
    CSpell* spell = Spells().CreateSpellFromRunes(&g_spellDatabase.prototypes[0], ten);
    ASSERT_NE(spell, nullptr);
    EXPECT_EQ(spell->runeTally, 8);
    EXPECT_NEAR(spell->range, 20.0f * 1.8f, 1e-4);
    // The container went back to the manager; only the spell stays.
    EXPECT_EQ(Spells().GetInstanceCount(), 1);
}

TEST_F(SpellTest, StreamIsSixtyTwoBytesInItsOrder)
{
    CSpell* spell = Spell("fireball{a1;e1}");
    ASSERT_NE(spell, nullptr);
    spell->SetState(0x11223344);
    std::vector<uint8_t> bytes = Saved(*spell);
    ASSERT_EQ(bytes.size(), 62u);
    EXPECT_EQ(bytes[0], 3);  // effect type: fireball's position
    EXPECT_EQ(bytes[1], 16); // power
    const uint8_t range[4] = {0x00, 0x00, 0xB0, 0x41}; // 22.0
    EXPECT_TRUE(std::equal(range, range + 4, bytes.begin() + 18));
    // Runes a1 (position 0) and e1 (position 3) as bytes 1 and 4.
    EXPECT_EQ(bytes[46], 1);
    EXPECT_EQ(bytes[47], 4);
    EXPECT_EQ(bytes[48], 0);
    const uint8_t state[4] = {0x44, 0x33, 0x22, 0x11};
    EXPECT_TRUE(std::equal(state, state + 4, bytes.begin() + 54));

    CSpell* loaded = Spells().NewSpell();
    CMemoryStream stream;
    stream.Write(bytes.data(), 62);
    stream.Seek(0);
    loaded->Load(stream);
    EXPECT_TRUE(stream.IsOk());
    EXPECT_EQ(Saved(*loaded), bytes);

    // A cut stream changes nothing.
    CSpell* other = Spells().NewSpell();
    const std::vector<uint8_t> before = Saved(*other);
    CMemoryStream cut;
    cut.Write(bytes.data(), 50);
    cut.Seek(0);
    other->Load(cut);
    EXPECT_FALSE(cut.IsOk());
    EXPECT_EQ(Saved(*other), before);
}

TEST_F(SpellTest, QuestionsByPrototypePosition)
{
    struct Case {
        const char* key;
        int damageKind;
        bool unitTargeted;
    };
    for (const Case& c : {Case{"firearrow", kDamageThermal, true}, Case{"spark", kDamageElectrical, true},
                          Case{"acidrain", kDamageChemical, true}, Case{"shocktouch", kDamageElectrical, false},
                          Case{"heal", kDamageGeneral, false}, Case{"lichdom", kDamageGeneral, true}}) {
        CSpell* spell = Spell(c.key);
        ASSERT_NE(spell, nullptr) << c.key;
        EXPECT_EQ(spell->GetDamageKind(), c.damageKind) << c.key;
        EXPECT_EQ(spell->IsUnitTargeted(), c.unitTargeted) << c.key;
        EXPECT_EQ(GetSpellPrototype(*spell)->key, c.key);
    }
    CSpell* spell = Spell("heal{fe}");
    EXPECT_FALSE(spell->HasTriggerRune());
    // A filter accepts units only.
    EXPECT_FALSE(spell->AcceptsTarget(nullptr, spell));
    EXPECT_TRUE(Spell("heal")->AcceptsTarget(nullptr, spell));
    // A clone is an equal spell of the manager.
    CSpell* clone = spell->Clone(Spells());
    EXPECT_NE(clone, spell);
    EXPECT_EQ(Saved(*clone), Saved(*spell));
}

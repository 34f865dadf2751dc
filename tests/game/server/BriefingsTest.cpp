// Briefings and mercenaries against a recording world: the script text, the rewards and their
// order, the refusals of names and completions, and the mercenaries' values.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/objects/NameObjectId.h"
#include "game/players/Player.h"
#include "runtime/Settings.h"
#include "game/server/QuestDatabase.h"
#include "game/server/WorldServer.h"
#include "support/GameDatabases.h"
#include "game/server/zone/Briefings.h"
#include "script/Script.h"
#include "world/rules/UnitsDatabase.h"

namespace {

// A fake world keeps variables in a plain map and writes the requests of CBriefings as log lines,
// so rewards and their order compare as text. A completion test seeds a name with 1, the offered
// state, calls CompleteBriefing, then reads the log, the compiled scripts, the run count and the
// party; a paid briefing ends at 2. The mercenary tests take the same path through a fixture, with
// values that are worked out anew from the party and the hire. The last test repeats a payment on
// a real CWorldServer, where the variables live in the player's party.
class CRecordingBriefingWorld : public CBriefingWorld {
public:
    CRecordingBriefingWorld()
    {
        player.playerId = 3;
        record.name = "OldKey complete";
        record.experience = 150.0f;
        // The fraction tells truncation from rounding: from 10, truncation gives 12 and rounding
        // would give 13.
        record.money = 2.9f;
        record.giveItems = {"healing potion"};
        record.removeItems = {"old_key"};
        // Given quests and available zones arrive through RaiseVariable, completed ones through
        // SetVariable with 2; the log keeps the two apart as "raise" and "set".
        record.giveQuests = {"q.Wolves"};
        record.completeQuests = {"q.OldKey"};
        record.availableZones = {"z.Dz1D"};
        record.completeZones = {"z.Tz2T"};
    }

    bool IsNetworkGame() override { return network; }
    void SendQuestMessage(const std::string& quest) override { log.push_back("quest message " + quest); }
    std::vector<CPlayer*> GetPlayers() override { return {&player}; }
    // The match is exact and covers the record's whole name, space included. Null for another key
    // is what sends a lookup by character on to the topic.
    const CBriefingRecord* FindBriefing(const std::string& key) override
    {
        return key == record.name ? &record : nullptr;
    }
    // The cast to int keeps the log line short: to_string on the float itself would write
    // "150.000000".
    void GiveExperience(CPlayer&, float experience) override { log.push_back("xp " + std::to_string(int(experience))); }
    // Only the first name is logged, and front() needs a non-empty list, so the record must keep
    // at least one item to give.
    void GiveItems(CPlayer&, const CStringArray& names) override { log.push_back("give " + names.front()); }
    void RemoveQuestItems(CPlayer&, const CStringArray& names) override
    {
        if (!names.empty())
            log.push_back("remove " + names.front());
    }
    void SetVariable(CPlayer&, const std::string& name, float value) override
    {
        values[name] = value;
        log.push_back("set " + name + " " + std::to_string(int(value)));
    }
    // The larger value wins, so a quest already at 2 is not set back to 1. The line is logged even
    // when the value stays as it was, and it leaves the value out.
    void RaiseVariable(CPlayer&, const std::string& name, float value) override
    {
        values[name] = std::max(values[name], value);
        log.push_back("raise " + name);
    }
    // Looking with count first keeps a read from adding the name to the map.
    float GetVariable(CPlayer&, const std::string& name) override { return values.count(name) ? values[name] : 0.0f; }
    // Being in the map is what counts as alive; the stored bool is not read.
    bool IsUnitAlive(int32_t key) override { return alive.count(key) != 0; }
    // A unit without an entry gives an empty name, which is how a test says that the mercenary has
    // no unit in the zone.
    std::string GetUnitPrototypeName(int32_t key) override { return prototypes.count(key) ? prototypes[key] : ""; }
    void RemoveUnit(int32_t key) override { log.push_back("remove unit " + std::to_string(key)); }
    std::string GetZoneName() override { return zone; }
    int32_t GetGameMode() override { return mode; }
    void CompileZoneScript(const std::string& text) override { scripts.push_back(text); }
    void RunZoneScript() override { ++runs; }

    // The log from the first entry that starts with the prefix.
    std::vector<std::string> From(const std::string& prefix) const
    {
        // The search is pinned to position 0, so the prefix matches only at the start of an entry.
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind(prefix, 0) == 0)
                return std::vector<std::string>(log.begin() + static_cast<long>(i), log.end());
        // With no match the result is empty, which the refusal test reads as "nothing was paid".
        return {};
    }

    CPlayer player;
    CBriefingRecord record;
    bool network = false;
    // One map serves the whole world, as the player argument is ignored. Reading it with [] in a
    // test adds a missing name as 0.
    std::map<std::string, float> values;
    std::map<int32_t, std::string> prototypes;
    std::map<int32_t, bool> alive;
    std::string zone = "Tz1T";
    // In mode 1 a completion compiles its text without running the script; in mode 3 it also runs
    // it, five times.
    int32_t mode = 1;
    std::vector<std::string> log;
    std::vector<std::string> scripts;
    int runs = 0;
};

// Dots divide the name into three parts, and the middle one, "OldKey complete", is the record's
// key.
const std::string kName = "b.OldKey complete.elder";

TEST(Briefings, TheScriptIsToldOfACompletionInTheGamesOwnText)
{
    // The text is spelled out here once, so the other tests can compare with CompletionScript
    // itself. The two literals join into one string.
    EXPECT_EQ("WorldScript( GSSetVar( 3,\"b.OldKey complete.elder\",2 ) #OnBriefingComplete( 3, "
              "\"b.OldKey complete.elder\" ) )",
              CBriefings::CompletionScript(3, kName));
    // The value's number comes first in the call but after the mercenary in the text: 10 and 7
    // give merc7 and n10_7.
    EXPECT_EQ("b.merc7.n10_7", CBriefings::BriefingValue(10, 7));
    EXPECT_EQ("amerc_7", CBriefings::HireValue(7));
}

TEST(Briefings, AnOfferedBriefingPaysItsRewardsInOrderOnce)
{
    CRecordingBriefingWorld world;
    world.values[kName] = 1.0f;
    world.player.party.money = 10;
    CBriefings briefings(world);
    ASSERT_TRUE(briefings.CompleteBriefing(3, kName));
    EXPECT_EQ(12, world.player.party.money); // 2.9 adds 2
    // Money is missing from this list because it is added to the party directly, not through a
    // call that the world logs.
    EXPECT_EQ(world.From("xp"), (std::vector<std::string>{"xp 150", "give healing potion", "remove old_key",
                                                          "raise q.Wolves", "set q.OldKey 2", "raise z.Dz1D",
                                                          "set z.Tz2T 2"}));
    EXPECT_EQ(world.scripts, (std::vector<std::string>{CBriefings::CompletionScript(3, kName)}));
    EXPECT_EQ(0, world.runs);
    EXPECT_EQ(2.0f, world.values[kName]);

    // The second completion of the same briefing pays nothing and tells the script nothing.
    EXPECT_FALSE(briefings.CompleteBriefing(3, kName));
    EXPECT_EQ(12, world.player.party.money);
    EXPECT_EQ(1u, world.scripts.size());
}

TEST(Briefings, NegativeMoneyIsCutTowardZeroAndABriefingZoneRunsTheScriptFiveTimes)
{
    CRecordingBriefingWorld world;
    // Truncation makes this -1, so 10 becomes 9; rounding down would take 2 and leave 8.
    world.record.money = -1.5f;
    world.mode = 3;
    world.values[kName] = 1.0f;
    world.player.party.money = 10;
    ASSERT_TRUE(CBriefings(world).CompleteBriefing(3, kName));
    EXPECT_EQ(9, world.player.party.money);
    EXPECT_EQ(5, world.runs);
}

TEST(Briefings, CompletionsThatAreNotOfferedKnownOrSafeAreRefused)
{
    // Each row breaks a rule of its own. The last is well formed, offered and has a record, but is
    // 218 characters long, so its length alone refuses it.
    struct Case {
        std::string name;
        float value;
        int32_t player;
    } cases[] = {
        {kName, 0.0f, 3},                                  // never offered
        {kName, 2.0f, 3},                                  // completed before
        {kName, 1.0f, 4},                                  // no such player
        {"b.Unknown.elder", 1.0f, 3},                      // no such record
        {"OldKey complete", 1.0f, 3},                      // two parts: no record key
        {"b.OldKey complete.\" ) KillScript( \"", 1.0f, 3}, // would end the string
        {"b.OldKey complete.elder\n", 1.0f, 3},            // would end the line
        {"", 1.0f, 3},
        {"b.OldKey complete." + std::string(200, 'x'), 1.0f, 3},
    };
    for (const Case& c : cases) {
        // A new world for each row keeps one case's values and log out of the next.
        CRecordingBriefingWorld world;
        world.values[c.name] = c.value;
        EXPECT_FALSE(CBriefings(world).CompleteBriefing(c.player, c.name)) << c.name;
        EXPECT_TRUE(world.scripts.empty()) << c.name;
        EXPECT_EQ(0, world.player.party.money) << c.name;
        EXPECT_TRUE(world.From("xp").empty()) << c.name;
    }
}

TEST(Briefings, ATopicOfTheConversationScreenIsPaidByItsRecord)
{
    // The conversation screen offers "b.<character>.<topic>": no record is named by the character,
    // so the topic's record pays.
    const std::string name = "b.elder.OldKey complete";
    CRecordingBriefingWorld world;
    world.values[name] = 1.0f;
    ASSERT_TRUE(CBriefings(world).CompleteBriefing(3, name));
    // The mark goes on the full offered name, not on the record's name, so the same topic offered
    // by another character has a value of its own.
    EXPECT_EQ(world.values[name], 2.0f);
    EXPECT_EQ(world.From("xp"), (std::vector<std::string>{"xp 150", "give healing potion", "remove old_key",
                                                          "raise q.Wolves", "set q.OldKey 2", "raise z.Dz1D",
                                                          "set z.Tz2T 2"}));
}

TEST(Briefings, ANetworkGameOnlyHandsTheQuestWithItsStepOn)
{
    CRecordingBriefingWorld world;
    world.network = true;
    world.values["b.elder.Barrow_1"] = 1.0f;
    CBriefings briefings(world);
    // The world has no record for Barrow_1, yet the call succeeds: here the message alone is the
    // outcome.
    EXPECT_TRUE(briefings.CompleteBriefing(3, "b.elder.Barrow_1"));
    EXPECT_FALSE(briefings.CompleteBriefing(3, "OldKey complete"));
    // The whole log is compared rather than a part from From(), so a reward or a "set" line would
    // fail the test as well.
    EXPECT_EQ(world.log, (std::vector<std::string>{"quest message Barrow_1"}));
    EXPECT_TRUE(world.scripts.empty());
}

TEST(Briefings, TheCompletionTextCompilesInTheScriptMachine)
{
    // The zone's script provides the script that hears of completions.
    CScript script;
    // This text has to load first, because the completion's text starts #OnBriefingComplete by
    // name.
    ASSERT_EQ(1, script.Load("GlobalVars( who : float )\n"
                             "Script #OnBriefingComplete( p : float, n : string ) ( if () then ( who = p ) )",
                             0))
        << script.GetErrorText();
    ASSERT_EQ(1, script.Load(CBriefings::CompletionScript(3, kName), 1)) << script.GetErrorText();
    script.Run();
    // The variable who is the only global and so has index 0; it becomes 3 when the player's
    // number arrives as p.
    EXPECT_EQ(3.0f, script.globals.floats[0]);
}

class MercenaryTest : public ::testing::Test {
protected:
    // The database is a global filled once for the suite, while each test gets its own fixture and
    // so a fresh world.
    static void SetUpTestSuite() { LoadUnitsDatabase(g_unitsDatabase, SampleResources() + "database.res"); }
    // Mercenary 1's value n.
    float B(int n) { return world.values[CBriefings::BriefingValue(n, 1)]; }
    // The key is made from the mercenary's name, and its hero in the party and its unit in the
    // zone share it.
    int32_t Key(int i) { return NameToObjectId(CBriefings::MercenaryName(i).c_str()); }

    CRecordingBriefingWorld world;
};

TEST_F(MercenaryTest, AMercenaryHiredAwayFromItsUnitBecomesAHumanHero)
{
    world.values[CBriefings::BriefingValue(1, 1)] = 1.0f;
    world.values[CBriefings::HireValue(1)] = 1.0f;
    ASSERT_TRUE(CBriefings(world).CompleteBriefing(3, CBriefings::BriefingValue(1, 1)));
    CPartyHero* hero = world.player.party.FindHero(Key(1));
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ("Human Hero", hero->prototype);
    EXPECT_EQ(2.0f, world.values[CBriefings::HireValue(1)]);
    // In the party and in its own zone: it may be sent away, nothing else is offered.
    EXPECT_EQ(1.0f, B(2));
    // Unlike an ordinary briefing, this one ends at 0 and not 2: the values are worked out again
    // after the hire, so the offer can return later.
    EXPECT_EQ(0.0f, B(1));
    EXPECT_EQ(0.0f, B(3));
    // No record pays, yet the script hears of it.
    EXPECT_EQ(1u, world.scripts.size());
}

TEST_F(MercenaryTest, AMercenaryHiredInTheZoneTakesItsUnitsPrototype)
{
    // With an entry under the unit's key the hero takes this prototype instead of "Human Hero".
    world.prototypes[Key(2)] = "unhuma Bandit";
    world.values[CBriefings::BriefingValue(3, 2)] = 1.0f;
    ASSERT_TRUE(CBriefings(world).CompleteBriefing(3, CBriefings::BriefingValue(3, 2)));
    ASSERT_NE(world.player.party.FindHero(Key(2)), nullptr);
    EXPECT_EQ("unhuma Bandit", world.player.party.FindHero(Key(2))->prototype);
}

TEST_F(MercenaryTest, DismissalRemovesTheHeroAndTheUnit)
{
    // The id of "merc1" equals Key(1), so the dismissal finds this hero although no hire came
    // before.
    ASSERT_NE(world.player.party.AddHero("merc1", "Human Hero", ""), nullptr);
    world.values[CBriefings::BriefingValue(10, 1)] = 1.0f;
    ASSERT_TRUE(CBriefings(world).CompleteBriefing(3, CBriefings::BriefingValue(10, 1)));
    EXPECT_EQ(world.player.party.FindHero(Key(1)), nullptr);
    // The entry may stand anywhere in the log, since the recalculated values are logged too.
    EXPECT_NE(std::find(world.log.begin(), world.log.end(), "remove unit " + std::to_string(Key(1))), world.log.end());
}

TEST_F(MercenaryTest, TheValuesFollowThePartyAndTheHire)
{
    struct Case {
        const char* what;
        int living;   // living heroes of the party (not mercenary 1)
        float hired;  // amerc_1
        float b8;
        // Only the numbers listed are checked; a row says nothing about the others.
        std::map<int, float> expected;
    } cases[] = {
        {"not hired: offered", 1, 0.0f, 0.0f, {{11, 1.0f}}},
        {"not hired, turned down", 1, 0.0f, 1.0f, {{11, 0.0f}}},
        {"hired before: offered again", 1, 1.0f, 0.0f, {{1, 1.0f}, {3, 0.0f}, {9, 0.0f}, {11, 0.0f}}},
        {"hired and left: asked back", 2, 2.0f, 0.0f, {{1, 0.0f}, {3, 1.0f}, {9, 0.0f}}},
        {"three living heroes: no room", 3, 2.0f, 0.0f, {{1, 0.0f}, {3, 0.0f}, {9, 1.0f}}},
    };
    for (const Case& c : cases) {
        // This world hides the fixture's, so heroes and values of one row do not reach the next.
        CRecordingBriefingWorld world;
        for (int h = 0; h < c.living; ++h) {
            // Distinct names give each hero its own unit key, which the count of living heroes
            // needs.
            CPartyHero* hero = world.player.party.AddHero("hero" + std::to_string(h), "Human Hero", "");
            ASSERT_NE(hero, nullptr);
            world.alive[hero->unitKey] = true;
        }
        world.values[CBriefings::HireValue(1)] = c.hired;
        world.values[CBriefings::BriefingValue(8, 1)] = c.b8;
        // The update runs on its own, without a completion. With amerc_1 at 2, two living heroes
        // set value 3 to 1; a third turns it to 0 and sets value 9 instead.
        CBriefings(world).UpdateMercenaryBriefings();
        for (auto [n, value] : c.expected)
            EXPECT_EQ(value, world.values[CBriefings::BriefingValue(n, 1)]) << c.what << ": value " << n;
    }
}

} // namespace

namespace {

// The server world's side: its player, quests database, items and zone script.
TEST(WorldServerBriefings, TheServerWorldPaysAnOfferedBriefingToItsPlayerOnce)
{
    LoadInstallationDatabases(SampleResources());
    CWorldServer world;
    world.Create(g_settings);
    CPlayer* player = world.GetPlayerManager()->CreatePlayer();
    // The number is fixed by hand so that the call below can name the player.
    player->playerId = 5;
    const std::string name = "b.OldKey receive.elder";
    player->party.values.Set(name, 1.0f);

    world.CompleteBriefing(5, name);
    EXPECT_EQ(2.0f, player->party.values.Get(name));
    EXPECT_EQ(1.0f, player->party.values.Get("q.OldKey"));
    EXPECT_EQ(1.0f, player->party.values.Get("z.Tz2T"));
    ASSERT_EQ(1u, player->items.size()); // the healing potion, given to the player
    EXPECT_TRUE(player->party.inventory.empty());
    // The zone script took the completion's text (its world script ran the briefing's value).
    EXPECT_FALSE(world.zoneScriptMachine.GetScript().worldLists.empty());

    // Setting the quest back to 0 makes a second payment visible, as it would raise the value to 1
    // again.
    player->party.values.Set("q.OldKey", 0.0f);
    world.CompleteBriefing(5, name);
    EXPECT_EQ(1u, player->items.size());
    EXPECT_EQ(0.0f, player->party.values.Get("q.OldKey")); // a paid briefing pays nothing again
    world.Destroy();
}

} // namespace

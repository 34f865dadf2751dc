// What a new game of the sample installation shows of the units the server reports: a unit of
// nobody that comes into the party's view fades in (the status packet's list of units in view), one
// that stays in view or belongs to the player does not, and a unit that dies leaves a pool of blood
// where it lies (the death packet).
#include "NewGameFixture.h"

#include <algorithm>
#include <cmath>

#include "client/prints/PrintsDatabase.h"
#include "game/players/PlayerClient.h"
#include "world/rules/DamageRecord.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/UnitClientSpecific.h"

namespace {

class UnitPresenceTest : public NewGameFixture {
protected:
    UnitPresenceTest() : NewGameFixture(0) {}
    // The prints of the ground, as the game has them from its start.
    static void SetUpTestSuite()
    {
        NewGameFixture::SetUpTestSuite();
        ASSERT_EQ(LoadPrintsDatabase(std::string(BRANTOVELLE_GAME_DIR) + "/res/"), 1);
    }
    static void TearDownTestSuite() { g_printsDatabase = CPrintsDatabase(); }

    // A living unit of nobody that the client knows and whose blood pools, one the party sees
    // when asked; null when none.
    static CUnit* Stranger(bool seen = false)
    {
        const std::vector<int32_t>& view = g_worldClient.GetPlayerClient()->viewKeys;
        for (auto& [key, object] : g_worldClient.objects) {
            auto* unit = dynamic_cast<CUnit*>(object);
            const CUnitBaseRecord* base = unit != nullptr ? unit->GetBaseRecord() : nullptr;
            if (unit != nullptr && !unit->HasOwner() && !unit->IsDead() && base != nullptr && base->bloodType >= 1 &&
                base->bloodType <= 4 && (!seen || std::find(view.begin(), view.end(), key) != view.end()))
                return unit;
        }
        return nullptr;
    }
    static float Fade(CUnit* unit) { return dynamic_cast<CUnitClientSpecific&>(*unit->GetHalf()).GetFade(); }
    // The server's status packet with this list of units in view, sent by the player's server end
    // and read by the client world's next segment, with nothing of the server's between.
    void SendView(const std::vector<int32_t>& keys)
    {
        CPlayerClient* end = g_worldClient.GetPlayerClient();
        CStateStream& out = ServerEnd()->Outgoing();
        out.WriteUInt8(96);
        out.WriteUInt8(0);
        out.WriteInt32(-1);
        out.WriteInt32(static_cast<int32_t>(keys.size()));
        for (int32_t key : keys)
            out.WriteInt32(key);
        out.WriteInt32(end->danger);
        const std::vector<int32_t> group = end->heroGroupKeys;
        out.WriteInt32(static_cast<int32_t>(group.size()));
        for (int32_t key : group)
            out.WriteInt32(key);
        ServerEnd()->Send();
        g_worldClient.Segment();
    }
    // Lying bodies' pools use the print's second pair of pictures (a hit's drops the first).
    static int LyingPoolsNear(const CVector& at)
    {
        int count = 0;
        for (const CBloodPrint& pool : g_worldClient.bloodPrints) {
            const float row = std::fmod(pool.cellV, 0.5f);
            if (std::fabs(row - 0.25f) < 1e-4f && std::fabs(pool.x - at.x) < 2.0f && std::fabs(pool.y - at.y) < 2.0f)
                ++count;
        }
        return count;
    }
};

TEST_F(UnitPresenceTest, AUnitOfNobodyComingIntoViewFadesInOnceAndAnOwnedOneDoesNot)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CUnit* stranger = Stranger();
    ASSERT_NE(stranger, nullptr) << "the sample zone has units of nobody near the party";
    CUnit* hero = screen->GetSelectedUnits().front();
    constexpr float kStep = 1.0f / 15.0f;
    const struct {
        CUnit* unit;
        bool fades;
    } cases[] = {{stranger, true}, {hero, false}};
    for (const auto& c : cases) {
        std::vector<int32_t> view = g_worldClient.GetPlayerClient()->viewKeys;
        std::erase(view, c.unit->GetKey());
        SendView(view);
        EXPECT_EQ(c.unit->GetState() & 0x400000u, 0u);
        EXPECT_FLOAT_EQ(Fade(c.unit), 1.0f);
        view.push_back(c.unit->GetKey());
        SendView(view);
        EXPECT_NE(c.unit->GetState() & 0x400000u, 0u);
        // The segment that read the list has already taken the first step of the fade.
        EXPECT_NEAR(Fade(c.unit), c.fades ? kStep : 1.0f, 1e-5f) << c.unit->GetKey();
        // The same list again: the unit was in view before, so it fades on undisturbed.
        SendView(view);
        EXPECT_NEAR(Fade(c.unit), c.fades ? 2.0f * kStep : 1.0f, 1e-5f) << c.unit->GetKey();
    }
}

TEST_F(UnitPresenceTest, AUnitThatDiesLeavesAPoolOfBloodWhereItLies)
{
    ASSERT_NE(StartNewGame(), nullptr);
    // Deaths are told to the players who see the unit.
    CUnit* stranger = Stranger(true);
    ASSERT_NE(stranger, nullptr);
    const int32_t key = stranger->GetKey();
    ASSERT_EQ(LyingPoolsNear(stranger->m_LocalPosition), 0);
    // The blow a zone script's KillUnit deals.
    ServerUnit(key)->ApplyHit(CDamageRecord(), nullptr, nullptr);
    // The server reports the death once its animation has played out.
    for (int i = 0; i < 200 && LyingPoolsNear(stranger->m_LocalPosition) == 0; ++i)
        Step();
    ASSERT_EQ(g_worldClient.GetObject(key), stranger);
    EXPECT_TRUE(stranger->IsDead());
    EXPECT_EQ(LyingPoolsNear(stranger->m_LocalPosition), 1);
    // It is reported once: the body bleeds once.
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_EQ(LyingPoolsNear(stranger->m_LocalPosition), 1);
}

} // namespace

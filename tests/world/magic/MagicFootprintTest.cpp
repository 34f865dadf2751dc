// Walls, clouds and trap fields mark their area in the AI map while they last, and a loaded effect
// marks it again.
#include <gtest/gtest.h>

#include "ai/AIMapFixtures.h"
#include "core/streams/MemoryStream.h"
#include "world/magic/WorldSpellCaster.h"
#include "world/magic/MagicFixtures.h"

using namespace magic_fixtures;

TEST(MagicFootprint, APoisonCloudMarksItsDiscUntilItFades)
{
    ai_fixtures::CLoadedMap loaded(ai_fixtures::FlatMap());
    ASSERT_EQ(loaded.loaded, 1);
    CMagicWorldFake world;
    world.aiMap = &loaded.map;
    CUnit* mage = world.AddUnit({2, 2, 0});
    CSpell spell;
    MakeSpell(spell, 8, 10.0f, 8, 2.0f);
    spell.flags = CSpell::kMissile;
    const CVector centre{16.0f, 16.0f, 0.0f};
    CWorldSpellCaster(world).CastSpell(&spell, mage, {}, nullptr, centre, 0);
    ASSERT_EQ(world.running.Size(), 1u);
    EXPECT_TRUE(loaded.map.IsInAreaMark(centre));
    EXPECT_TRUE(loaded.map.IsInAreaMark({17.5f, 16.0f, 0.0f}));
    EXPECT_FALSE(loaded.map.IsInAreaMark({20.0f, 16.0f, 0.0f}));

    // Saved and loaded into a second list, the cloud marks its area again: dropping the running
    // one leaves the loaded one's mark.
    CMemoryStream saved;
    world.running.Save(saved);
    for (int i = 0; i < 10; ++i)
        world.Tick();
    EXPECT_FALSE(loaded.map.IsInAreaMark(centre));
    saved.Seek(0);
    CMagicEffectList list;
    ASSERT_TRUE(list.Load(saved, &world));
    EXPECT_TRUE(loaded.map.IsInAreaMark(centre));
    list.Clear();
    EXPECT_FALSE(loaded.map.IsInAreaMark(centre));
}

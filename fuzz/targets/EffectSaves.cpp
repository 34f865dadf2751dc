// Saved effect objects and running magic effects: the first byte chooses an effect class to load
// the rest into, or (past the classes) the world's list of magic effects.
#include "FuzzTarget.h"
#include "world/effects/EffectFixtures.h"
#include "world/magic/MagicFixtures.h"
#include "world/magic/WorldSpellCaster.h"

namespace {

// The first byte of the input is an index into this table, so the order of the classes is part of
// the input format, and moving one changes what existing inputs load. An index from 0 to 10 loads
// the rest into an effect of that class and runs one segment; a higher one loads the list of magic
// effects and, if that succeeds, ticks its world three times. Seeds writes the same leading byte
// before what the objects save.
constexpr int32_t kClasses[] = {72, 73, 74, 75, 77, 78, 90, 91, 94, 99, 101};

void Run(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    CMemoryStream stream;
    FuzzFillStream(stream, data + 1, size - 1);
    if (data[0] < std::size(kClasses)) {
        effect_fixtures::CWorldFake world;
        auto* effect = dynamic_cast<CEffect*>(world.manager.RegisterInstant(kClasses[data[0]], -1));
        effect->Load(stream);
        effect->Segment();
        return;
    }
    magic_fixtures::CMagicWorldFake world;
    // The unit stands at the origin, as the mage does in the world that the "magic" seed is saved
    // from.
    world.AddUnit({0.0f, 0.0f, 0.0f});
    magic_fixtures::CMagicWorldFake* owner = &world;
    if (world.running.Load(stream, owner)) {
        for (int i = 0; i < 3; ++i)
            world.Tick();
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    effect_fixtures::CWorldFake server;
    for (size_t i = 0; i < std::size(kClasses); ++i) {
        auto* effect = dynamic_cast<CEffect*>(server.manager.RegisterInstant(kClasses[i], -1));
        effect->m_LocalPosition = {3.0f, 4.0f, 1.0f};
        CMemoryStream saved;
        // The index goes in, not the class number: 0 stands for class 72.
        saved.WriteUInt8(static_cast<uint8_t>(i));
        effect->Save(saved);
        seeds.Add(effect->GetClassName(), FuzzStreamBytes(saved));
    }
    magic_fixtures::CMagicWorldFake world;
    CUnit* mage = world.AddUnit({0.0f, 0.0f, 0.0f});
    for (int type : {0, 3, 6, 8, 24}) {
        CSpell spell;
        magic_fixtures::MakeSpell(spell, type, 10.0f, 20, 2.0f);
        // Types 0 and 24 are cast without the missile flag at a unit added for them; 3, 6 and 8
        // are missiles with no target unit, only the point.
        spell.flags = type == 0 || type == 24 ? 0 : CSpell::kMissile;
        CWorldSpellCaster(world).CastSpell(&spell, mage, {}, type == 0 || type == 24 ? world.AddUnit({4, 0, 0}) : nullptr,
                                           {4.0f, 0.0f, 0.0f}, 0);
    }
    CMemoryStream saved;
    // 0xFF lies past the 11 classes, so Run takes what follows as the list of magic effects.
    saved.WriteUInt8(0xFF);
    world.running.Save(saved);
    seeds.Add("magic", FuzzStreamBytes(saved));
}

const CFuzzTarget target("EffectSaves", Run, Seeds);

} // namespace

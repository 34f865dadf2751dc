// The manager: its index and references, recycling, pausing, purging, the pool; and the type table.
#include <set>

#include "core/base/ReportError.h"
#include "effects/particles/ParticleTypes.h"
#include "ParticleTestSupport.h"

namespace {

// Drives a particle manager tick by tick and checks who holds each system and record at each
// stage. A created system starts with one count, the index's; Segment moves the indexed systems
// and drops the finished ones, and the last Release puts the instance on a free list for its type
// id. Particle records travel separately, from the manager's pool into a system and back once the
// particle is removed. Lifetime tests lay the fixture's simple behaviour over a bare type, while
// the later ones check types as created. The fixture calls DestroyAll after each test, so a system
// must have left any local carrier by then.
TEST_F(ParticleTest, FinishedSystemsLeaveTheIndexAndAreReusedByTheirType)
{
    CParticle* system = MakeSystem(1);
    const int32_t key = system->GetKey();
    EXPECT_EQ(manager.FindIndexed(key), system);
    EXPECT_EQ(system->GetRefCount(), 1);
    EXPECT_EQ(system->GetType(), kBareParticleType);
    system->AttachTo(nullptr);
    manager.Segment(false); // one particle
    system->Detach();
    // The life of 1 counts down to 0 here, but a dead particle stays in the list until the
    // following tick, so the system is still indexed after this one.
    manager.Segment(false); // it dies
    EXPECT_EQ(manager.GetIndexedCount(), 1);
    manager.Segment(false); // gone: finished and released
    EXPECT_EQ(manager.GetIndexedCount(), 0);
    // Instances waiting on a free list are not counted here, which is why this is 0 while the free
    // count below is 1.
    EXPECT_EQ(manager.GetInstanceCount(), 0);
    EXPECT_EQ(manager.GetFreeCount(kBareParticleType), 1);
    EXPECT_EQ(manager.GetPoolSize(), 1);
    // The same type takes the released instance, built again from nothing.
    CParticle* again = manager.CreateParticle(kBareParticleType);
    EXPECT_EQ(again, system);
    // The address is reused but the key is new, so a key kept from the first life does not name
    // the second.
    EXPECT_NE(again->GetKey(), key);
    EXPECT_TRUE(again->GetParticles().empty());
    EXPECT_EQ(again->m_InitCallback, system->m_InitCallback);
    EXPECT_NE(again->m_InitCallback, &ParticleTestBehaviour::Init);
    // Another type builds a new one.
    EXPECT_NE(manager.CreateParticle(8193), system);
}

TEST_F(ParticleTest, ASystemHeldElsewhereOutlivesTheIndexAndPurgeLeavesIt)
{
    CParticle* held = MakeSystem(1);
    // With the index's count this makes two. Finishing gives up only the index's, so the pointer
    // stays valid until the Release at the end.
    held->AddRef(); // an effect object's count
    held->AttachTo(nullptr);
    CParticle* lasting = MakeSystem(1);
    lasting->StopEmitting(); // lasts, held only by the index
    manager.Segment(false);
    held->Detach();
    manager.Segment(false);
    manager.Segment(false);
    EXPECT_EQ(manager.FindIndexed(held->GetKey()), nullptr);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(manager.GetInstanceCount(), 2);
    // Purge drops only what nobody but the index holds.
    manager.Purge();
    EXPECT_EQ(manager.GetInstanceCount(), 1);
    EXPECT_EQ(manager.GetIndexedCount(), 0);
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
    EXPECT_EQ(manager.GetInstanceCount(), 0);
}

TEST_F(ParticleTest, WhilePausedOnlySystemsThatAskForItMove)
{
    CParticle* frozen = MakeSystem(5);
    CParticle* moving = MakeSystem(5);
    moving->SetState(moving->GetState() | CParticle::kTicksWhilePaused);
    manager.Segment(false);
    ASSERT_EQ(frozen->GetParticles().size(), 1u);
    manager.Segment(true);
    manager.Segment(true);
    EXPECT_EQ(frozen->GetParticles().size(), 1u);
    EXPECT_FLOAT_EQ(frozen->GetParticles()[0]->position.z, 0.0f);
    // One particle from the running tick and one from each paused tick. The first was born at z 0
    // and is not updated in its birth tick, so two updates bring it to 2; a life of 5 keeps it
    // alive throughout.
    EXPECT_EQ(moving->GetParticles().size(), 3u);
    EXPECT_FLOAT_EQ(moving->GetParticles()[0]->position.z, 2.0f);
}

TEST_F(ParticleTest, ThePoolLendsRecordsFirstInFirstOut)
{
    CParticleRecord* a = manager.AllocParticle();
    CParticleRecord* b = manager.AllocParticle();
    EXPECT_NE(a, b);
    manager.FreeParticle(b);
    manager.FreeParticle(a);
    // Freed in the order b, a, so b comes out first; a stack would hand back a.
    EXPECT_EQ(manager.AllocParticle(), b);
    EXPECT_EQ(manager.AllocParticle(), a);
    EXPECT_EQ(manager.GetPoolSize(), 0);
    manager.FreeParticle(a);
    manager.FreeParticle(b);
}

TEST_F(ParticleTest, DestroyAllLetsGoOfEverySystemAndRecord)
{
    ParticleTestCarrier carrier;
    for (int i = 0; i < 3; ++i)
        MakeSystem(10)->AttachTo(nullptr);
    CParticle* carried = MakeSystem(10);
    carried->AttachTo(&carrier);
    manager.Segment(false);
    // The carrier's list holds a count of its own. Unless it is given up first, the system would
    // outlive DestroyAll and the instance count would not reach 0.
    carried->AttachTo(nullptr);
    manager.DestroyAll();
    EXPECT_EQ(manager.GetIndexedCount(), 0);
    EXPECT_EQ(manager.GetInstanceCount(), 0);
    EXPECT_EQ(manager.GetPoolSize(), 0);
    ASSERT_EQ(manager.Create(nullptr), 1); // usable again
    EXPECT_NE(MakeSystem(), nullptr);
}

TEST(ParticleTypes, EveryTypeIdHasOneCaseAndATexture)
{
    const std::set<std::string> textures = {
        "ProtectionF", "ProtectionE", "AntiMagic", "ProtectionA", "FireSmoke", "RikArrowSmoke", "FireArrowSmoke",
        "AcidRay", "Link", "Stench", "TendriSmoke", "Explosion", "Vulkan", "Healing", "PoisonCloud", "Fireworks",
        "Tornado", "Banshee", "ChangeHero", "RainSnow", "ClayRing", "Teleport", "Stun", "Casting1", "Casting2",
        "Casting3", "Casting4", "Casting6", "Casting7", "Casting8", "TendriLight", "ShapeChange", "Bag",
        "VisionFog", "ZoneExit"};
    std::set<std::string> used;
    // The range is 83 consecutive ids sharing 35 texture names, so repeats are expected.
    for (int32_t type = 8192; type <= 8274; ++type) {
        const SParticleTypeInfo* info = FindParticleType(type);
        ASSERT_NE(info, nullptr) << type;
        EXPECT_EQ(info->type, type);
        ASSERT_NE(info->texture, nullptr) << type;
        EXPECT_TRUE(textures.count(info->texture)) << type;
        used.insert(info->texture);
    }
    // The check in the loop catches a name outside the list; this one catches a listed name that
    // no type uses.
    EXPECT_EQ(used, textures);
    EXPECT_EQ(FindParticleType(8191), nullptr);
    EXPECT_EQ(FindParticleType(8275), nullptr);
    // The set comparison would still pass if two types swapped textures, so some pairs are pinned
    // one by one.
    const std::pair<int32_t, const char*> samples[] = {{8192, "FireSmoke"}, {8194, "Explosion"}, {8231, "FireSmoke"},
        {8239, "Teleport"}, {8259, "Casting6"}, {8270, "RikArrowSmoke"}, {8274, "ChangeHero"}, {8273, "ZoneExit"}};
    for (const auto& [type, texture] : samples)
        EXPECT_STREQ(FindParticleType(type)->texture, texture) << type;
}

TEST_F(ParticleTest, CreateAppliesTheSharedDefaultsAndCutsTheFrames)
{
    CParticle* system = manager.CreateParticle(8220);
    EXPECT_EQ(system->m_FramesPerRow, 4);
    EXPECT_EQ(system->m_FrameCount, 16);
    EXPECT_EQ(system->m_MaxParticles, 500);
    EXPECT_EQ(system->m_EmissionChance, 100);
    ASSERT_EQ(system->GetFrames().GetSize(), 16);
    // Frame 5 of four columns: column 1, row 1, v counted from the bottom.
    const CSpriteFrame& f = system->GetFrames()[5];
    // Each edge moves inward by this much: a cell is 1/4 wide, so column 1 runs from 0.25 + e to
    // 0.5 - e. Row 1 has its top at 1 - 1/4 = 0.75, so v0 is the larger value and v1 the smaller.
    const float e = 1.0f / 512.0f;
    EXPECT_FLOAT_EQ(f.u0, 0.25f + e);
    EXPECT_FLOAT_EQ(f.u1, 0.5f - e);
    EXPECT_FLOAT_EQ(f.v0, 0.75f - e);
    EXPECT_FLOAT_EQ(f.v1, 0.5f + e);
    EXPECT_EQ(system->GetTexture(), world.textures.texture.get());
    ASSERT_FALSE(world.textures.requests.empty());
    EXPECT_EQ(world.textures.requests.back(), (std::pair<int32_t, std::string>{6, "Stun"}));
    // One shared case: 8230 is built the same.
    CParticle* other = manager.CreateParticle(8230);
    EXPECT_EQ(other->m_InitCallback, system->m_InitCallback);
    EXPECT_EQ(other->GetState(), system->GetState());
    EXPECT_STREQ(other->m_TextureName, system->m_TextureName);
}

TEST_F(ParticleTest, ATypeWithoutItsBehaviourYetShowsNothingAndEndsAtOnce)
{
    // Until the behaviours are built every type id makes such a system; its creator can place it,
    // attach it and scale it as any other.
    ParticleTestCarrier carrier;
    CParticle* system = manager.CreateParticle(kBareParticleType);
    ASSERT_NE(system, nullptr);
    system->AttachTo(&carrier);
    system->Scale(2.0f);
    EXPECT_EQ(system->GetState() & CParticle::kEmitting, 0u);
    manager.Segment(false);
    EXPECT_TRUE(system->GetParticles().empty());
    // A carried system lasts only while it emits or has particles, and this one does neither, so
    // the first tick drops it from the index. The carrier's count keeps the pointer usable until
    // the detach below.
    EXPECT_EQ(manager.GetIndexedCount(), 0);
    system->AttachTo(nullptr);
}

TEST_F(ParticleTest, AnUnknownTypeIdIsFatal)
{
    // The switch outlives this test, so it is set back once the report has been caught.
    SetFatalReportsThrow(true);
    std::string text;
    try {
        manager.CreateParticle(8275);
    } catch (const CFatalReport& report) {
        text = report.what();
    }
    SetFatalReportsThrow(false);
    // If nothing was thrown, text is still empty and the search fails, so a missing report fails
    // the test too.
    EXPECT_NE(text.find("CParticle::Create().\nUnknown ETypeID.\n"), std::string::npos) << text;
}

} // namespace

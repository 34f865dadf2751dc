// A client world for the tests of the client halves: the object-test world with the client's own
// halves, a real sound manager on the capture output over an archive of short waves, a real
// particle manager and real lights. What the world itself would do with a light (the terrain) and
// the speaking mark are only recorded.
#pragma once
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/objects/ClientSpecificManager.h"
#include "effects/ParticleTestSupport.h"
#include "render/materials/Light.h"
#include "sound/SoundFixture.h"
#include "world/objects/ClientWorldAnswers.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/ObjectFixtures.h"
#include "world/objects/client/ClientObjectWorld.h"
#include "world/objects/client/MapObjectClientSpecific.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/objects/client/TorchObjectClientSpecific.h"
#include "world/objects/statics/TorchObject.h"

// Torches for the halves' tests.
class CTorchTestManager : public CBaseManager {
public:
    CBaseObject* CreateInstance(int32_t type) override
    {
        return type == TypeNumber(ObjectKind::Torch) ? new CTorchObject : nullptr;
    }
    const char* GetClassName() const override { return "CTorchTestManager"; }
    ClassId GetClassId() const override { return ClassId::CMapObjectManager; }
};

class CHalvesTestWorld : public CClientWorldAnswers<CTestWorld> {
public:
    CHalvesTestWorld() : CClientWorldAnswers(false)
    {
        halves.GetFactories().Set(HalfKind::Object3D, &CObject3DClientSpecific::Make);
        halves.GetFactories().Set(HalfKind::MapObject, &CMapObjectClientSpecific::Make);
        halves.GetFactories().Set(HalfKind::Torch, &CTorchObjectClientSpecific::Make);
        halves.Create(this);
        particles.Create(nullptr);
        lights.Create(nullptr);
        torches.Create(this);
    }
    ~CHalvesTestWorld() override
    {
        // The objects go before the halves they hold, the halves before the particles and lights.
        objects.DestroyAll();
        torches.DestroyAll();
        halves.DestroyAll();
        particles.DestroyAll();
        lights.DestroyAll();
    }
    CParticleManager* GetParticleManager() override { return &particles; }
    // Prints are the client world's; the halves' tests ask for none.
    int32_t AddFootPrint(float, float, float, float, float, int32_t, float, bool, int32_t) override { return -1; }
    void AddBloodPrint(const CVector&, float, float, int32_t) override {}
    void RevealFootPrints(const CVector&, float) override {}

    // A registered, held object with the client's map-object half (and a 3D half when asked).
    CTestObject* MakeObject(int32_t kind, int32_t key, bool with3D = false)
    {
        auto* object = static_cast<CTestObject*>(objects.RegisterInstant(kind, key));
        object->AddRef();
        object->summary.hitPoints = object->summary.maxHitPoints = 10;
        object->AttachHalf(halves.RegisterInstant(TypeNumber(HalfKind::MapObject), -1));
        if (with3D)
            object->AttachHalf(halves.RegisterInstant(TypeNumber(HalfKind::Object3D), -1));
        return object;
    }

    // A held torch with the client's torch half.
    CTorchObject* MakeTorch(int32_t key)
    {
        auto* torch = static_cast<CTorchObject*>(torches.RegisterInstant(TypeNumber(ObjectKind::Torch), key));
        torch->AddRef();
        torch->AttachHalf(halves.RegisterInstant(TypeNumber(HalfKind::Torch), -1));
        return torch;
    }

    CClientSpecificManager halves;
    CTorchTestManager torches;
    ParticleTestWorld particleWorld;
    CParticleManager particles{particleWorld};
};

// The sound fixture with the halves' world; every wave the halves play is in the archive.
class ClientHalvesTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        for (const char* name : {"magic\\Fireshield\\start.wav", "magic\\Fireshield\\end.wav",
                                 "magic\\Invisibility\\start.wav", "magic\\Invisibility\\end.wav",
                                 "magic\\end1.wav", "magic\\Stench\\1.wav", "magic\\Stench\\2.wav",
                                 "magic\\Stench\\3.wav", "fire.wav", "voice1.wav", "voice2.wav"})
            AddWave(name, ConstantWave(44100));
        Open();
        world.sounds = &manager;
    }
    void TearDown() override
    {
        objectsHeld.clear();
        SoundFixture::TearDown();
    }

    // The names of the sounds now playing, in channel order.
    std::vector<std::string> Playing()
    {
        std::vector<std::string> names;
        for (int i = 0; i < kSoundChannelCount; ++i)
            if (manager.GetChannel(i).inUse)
                names.push_back(manager.GetChannel(i).name);
        return names;
    }
    int CountPlaying(const std::string& name)
    {
        auto names = Playing();
        return static_cast<int>(std::count(names.begin(), names.end(), name));
    }
    void StopAll() { manager.StopAllSounds(0); }

    CHalvesTestWorld world;
    std::vector<CTestObject*> objectsHeld;
};

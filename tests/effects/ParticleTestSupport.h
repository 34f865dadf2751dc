// A small client world and carrier for the particle tests: a seeded generator, fixed wind and tick
// fraction, one texture for every request, and a carrier that records its attachments.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/math/IsaacRandom.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleManager.h"
#include "effects/particles/ParticleWorld.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureHandle.h"

// The framework tests install their own behaviour over a type whose case sets nothing of its own yet
// (clay ring), so that no type's parameters leak into them.
constexpr int32_t kBareParticleType = 8216;

class ParticleTestTextures : public ITextureSource {
public:
    ParticleTestTextures()
    {
        texture = std::make_unique<CTexture>();
        texture->AddRef(); // the test owns it: the handles' releases never reach 0
    }
    CTexture* FindOrRegister(int32_t type, const std::string& name) override
    {
        requests.push_back({type, name});
        return texture.get();
    }
    int LoadTexture(CTexture& t) override
    {
        if (loadAnswer != 0)
            t.SetState(t.GetState() | kTextureLoaded);
        return loadAnswer;
    }

    std::unique_ptr<CTexture> texture;
    std::vector<std::pair<int32_t, std::string>> requests;
    int loadAnswer = 1;
};

class ParticleTestWorld : public IParticleWorld {
public:
    ParticleTestWorld()
    {
        CIsaacRandom::Words seed{};
        for (int i = 0; i < CIsaacRandom::kSize; ++i)
            seed[i] = 0x9E3779B9u * static_cast<uint32_t>(i + 1);
        random.InitSeeded(seed);
    }
    void GetWind(float out[4]) override
    {
        for (int i = 0; i < 4; ++i)
            out[i] = wind[i];
    }
    CVector GetSunColour() override { return sun; }
    float GetTickFraction() override { return tickFraction; }
    CIsaacRandom& GetRandom() override { return random; }
    void AddCameraShake(const CVector& point, float length, float amplitude, float decay) override
    {
        shakes.push_back({point, length, amplitude, decay});
    }
    CQuaternion GetCameraOrientation() override { return camera; }
    CVector GetCameraPosition() override { return eye; }
    ITextureSource& GetTextureSource() override { return textures; }
    float SampleHeight(float x, float) override { return ground + groundSlope * x; }
    float GetBridgeHeight(const CVector&, float height) override { return hasDeck ? std::max(height, deckHeight) : height; }
    void GetDeckAt(float, float, CVector& normal, float& height) override
    {
        normal = hasDeck ? deckNormal : CVector{0.0f, 0.0f, 1.0f};
        height = hasDeck ? deckHeight : 0.0f;
    }
    int32_t GetClientTick() override { return clientTick; }

    // One deck over the whole map when asked for.
    bool hasDeck = false;
    float deckHeight = 0.0f;
    CVector deckNormal{0.0f, 0.0f, 1.0f};
    int32_t clientTick = 0;

    // A ground plane rising along x.
    float ground = 0.0f;
    float groundSlope = 0.0f;
    float wind[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    float tickFraction = 1.0f;
    CVector sun{1.0f, 1.0f, 1.0f};
    CIsaacRandom random;
    CQuaternion camera;
    CVector eye{0.0f, 0.0f, 100.0f};
    ParticleTestTextures textures;
    // The camera shakes that the systems asked for.
    struct Shake {
        CVector point;
        float length, amplitude, decay;
    };
    std::vector<Shake> shakes;
};

// An object with a model and named parts that carries systems.
class ParticleTestCarrier : public CPlacedObject, public IParticleCarrier {
public:
    explicit ParticleTestCarrier(ClassId classId = ClassId::CUnit) : classId_(classId) {}
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "ParticleTestCarrier"; }
    ClassId GetClassId() const override { return classId_; }

    CPlacedObject& GetCarrierObject() override { return *this; }
    void UpdateCarrierBounds() override { ++boundsUpdates; }
    CBoundingVolume GetCarrierVolume() override { return volume; }
    bool FindCarrierPartPoint(const char* prefix, CVector& point) override
    {
        for (const auto& [name, p] : parts)
            if (name.rfind(prefix, 0) == 0) {
                point = p;
                return true;
            }
        return false;
    }
    CVector GetCarrierHandPosition() override { return hand; }
    float GetCarrierUnitRadius() override { return unitRadius; }
    void AttachParticle(CParticle& system) override
    {
        system.AddRef();
        attached.push_back(&system);
    }
    void DetachParticle(CParticle& system) override
    {
        std::erase(attached, &system);
        system.Release();
    }
    float GetCarrierRadius() override { return radius; }
    bool IsCarrierDead() override { return dead; }
    int32_t GetCarrierMovementMode() override { return movementMode; }
    // The unit's predicted path: one point per tick from tick 0, then the last point.
    CVector GetCarrierPositionAt(int32_t tick) override
    {
        if (path.empty())
            return m_WorldPosition;
        return path[static_cast<size_t>(std::clamp<int32_t>(tick, 0, static_cast<int32_t>(path.size()) - 1))];
    }

    ClassId classId_;
    CBoundingVolume volume;
    std::map<std::string, CVector> parts;
    CVector hand;
    float unitRadius = 0.5f;
    int boundsUpdates = 0;
    std::vector<CParticle*> attached;
    float radius = 1.0f;
    bool dead = false;
    int32_t movementMode = 0;
    std::vector<CVector> path;
};

// A simple behaviour for the framework tests: each particle sits where it was born, counts its
// life down and dies at 0; the init records the indices it was called with.
struct ParticleTestBehaviour {
    static inline std::vector<int> initIndices;
    static inline bool rejectAll = false;

    static int Init(CParticle& system, CParticleRecord& p, int index)
    {
        initIndices.push_back(index);
        if (rejectAll)
            return 0;
        p.position = system.m_EmitterPosition;
        p.size = system.m_ParticleSize;
        p.vector1 = p.vector2 = p.vector3 = {};
        p.frame = index % system.m_FrameCount;
        p.frameTimer = system.m_TicksPerFrame;
        p.life = system.m_ParticleLife;
        p.counter = 0;
        p.colour = 0xFFFFFFFF;
        return 1;
    }
    static int Update(CParticle&, CParticleRecord& p)
    {
        p.position.z += 1.0f;
        return --p.life > 0 ? 1 : 0;
    }
    // Makes a created system behave: emitting, life, one try per tick.
    static void Install(CParticle& system, int life = 3)
    {
        initIndices.clear();
        rejectAll = false;
        // The type's own behaviour is set aside: its source records and callbacks.
        system.SetState(system.GetState() | CParticle::kEmitting);
        system.m_SourceCallback = nullptr;
        system.SetSourceCount(0);
        system.m_InitCallback = Init;
        system.m_UpdateCallback = Update;
        system.m_ParticleLife = life;
        system.m_ParticlesPerTick = 1;
        system.m_EmissionChance = 100;
    }
};

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(manager.Create(nullptr), 1); }
    void TearDown() override { manager.DestroyAll(); }

    // A created system with the test behaviour (the type's own behaviour is not used).
    CParticle* MakeSystem(int life = 3, int32_t type = kBareParticleType)
    {
        CParticle* system = manager.CreateParticle(type);
        ParticleTestBehaviour::Install(*system, life);
        return system;
    }

    ParticleTestWorld world;
    CParticleManager manager{world};
};

// The particle fixture with a carrier: the systems made on it leave it before the manager goes.
class CarriedParticleTest : public ParticleTest {
protected:
    void TearDown() override
    {
        for (CParticle* system : made)
            system->AttachTo(nullptr);
        ParticleTest::TearDown();
    }
    // A system of the type with its own behaviour, of the size, on the carrier.
    CParticle* Make(int32_t type, float size = 1.0f)
    {
        CParticle* system = manager.CreateParticle(type);
        system->m_ParticleSize = size;
        system->AttachTo(&carrier);
        made.push_back(system);
        return system;
    }

    ParticleTestCarrier carrier;
    std::vector<CParticle*> made;
};

// A unit carrier with a body, feet and a hand for the tests of the carried behaviours, and small
// helpers to tick a system and to read its particles.
#pragma once
#include <cmath>
#include <vector>

#include "ParticleTestSupport.h"

class CarriedBehaviourTest : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        unit.m_WorldPosition = {10.0f, 20.0f, 0.0f};
        unit.volume.flags = BOUNDING_SPHERE;
        unit.volume.radius = 2.0f;
        unit.volume.centre = {0.0f, 0.0f, 1.0f};
        unit.volume.boxMax = {0.5f, 0.5f, 1.8f};
        unit.radius = 2.0f;
        unit.parts["bd"] = {10.0f, 20.0f, 1.0f};
        unit.hand = {10.5f, 20.0f, 1.2f};
    }
    void TearDown() override
    {
        // The carriers die with the test body: free their systems first.
        for (ParticleTestCarrier* carrier : {&unit, &other})
            for (CParticle* system : std::vector<CParticle*>(carrier->attached))
                system->AttachTo(nullptr);
        ParticleTest::TearDown();
    }

    CParticle* MakeCarried(int32_t type, ParticleTestCarrier& carrier)
    {
        CParticle* system = manager.CreateParticle(type);
        system->AttachTo(&carrier);
        return system;
    }
    CParticle* MakeFree(int32_t type, const CVector& at)
    {
        CParticle* system = manager.CreateParticle(type);
        system->m_LocalPosition = at;
        system->AttachTo(nullptr);
        return system;
    }
    // Ticks until the system ends; the number of ticks, or -1 when it did not end within the limit.
    static int TicksToEnd(CParticle& system, int limit)
    {
        for (int tick = 1; tick <= limit; ++tick)
            if (system.Segment() == 0)
                return tick;
        return -1;
    }
    static int Alpha(const CParticleRecord& p) { return static_cast<int>(p.colour >> 24); }
    static float Horizontal(const CVector& a, const CVector& b) { return std::hypot(a.x - b.x, a.y - b.y); }

    ParticleTestCarrier unit;
    ParticleTestCarrier other{ClassId::CParticle};
};

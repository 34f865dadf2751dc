// Owns every particle system of the client world: makes them by type id, keeps an index of the
// unfinished ones by key, ticks them once per client segment, draws them back to front once per
// frame, lets go of the finished ones and lends out the particle records of one shared pool.
#pragma once
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/objects/BaseManager.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleWorld.h"

class CD3DVisualizator;

class CParticleManager : public CBaseManager {
public:
    explicit CParticleManager(IParticleWorld& world) : m_World(&world) {}
    ~CParticleManager() override;

    int Init() override;
    void DestroyAll() override;
    const char* GetClassName() const override { return "CParticleManager"; }
    ClassId GetClassId() const override { return ClassId::CParticleManager; }
    CBaseObject* CreateInstance(int32_t type) override;

    // A new or recycled system of the type, held by the index; null only when no key is left. The
    // caller places it and may keep a count of its own.
    CParticle* CreateParticle(int32_t type);
    // One tick of every system; while paused only those that tick while paused. Answers 0.
    int Segment(bool paused);
    int Segment() override { return Segment(false); }
    // Lets go of the systems that nobody but the index holds.
    void Purge();
    // Draws the systems back to front; 0 when one failed to draw.
    int Draw(CD3DVisualizator& visualizator);

    CParticleRecord* AllocParticle();
    void FreeParticle(CParticleRecord* particle);

    IParticleWorld& GetParticleWorld() const { return *m_World; }
    // The system of the key while it is unfinished, else null.
    CParticle* FindIndexed(int32_t key) const;
    int GetIndexedCount() const { return static_cast<int>(m_Index.size()); }
    int GetPoolSize() const { return static_cast<int>(m_Pool.size()); }
    // The last frame's systems in the order they were drawn, with their depths along the view.
    const std::vector<std::pair<float, CParticle*>>& GetDrawOrder() const { return m_DrawOrder; }

private:
    void FreePool();

    IParticleWorld* m_World;
    std::deque<CParticleRecord*> m_Pool;
    std::unordered_map<int32_t, CParticle*> m_Index;
    // Every record the pool ever made; the pool hands them out and takes them back.
    std::vector<CParticleRecord*> m_Records;
    std::vector<std::pair<float, CParticle*>> m_DrawOrder;
};

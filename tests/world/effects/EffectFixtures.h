// A world for the effect tests: a server or client world with its own effect manager, objects and
// units placed by key, a ground given as a function, and records of the blows it delivers and the
// view grids it computes.
#pragma once
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ai/navigation/map/VisibleCellGrid.h"
#include "support/SilentUnitOwner.h"
#include "core/streams/MemoryStream.h"
#include "world/effects/Effect.h"
#include "world/effects/EffectManager.h"
#include "world/effects/EffectWorld.h"
#include "world/rules/DamageRecord.h"
#include "world/objects/MapObject.h"
#include "world/units/Unit.h"

namespace effect_fixtures {

class CTarget : public CMapObject {
public:
    const char* GetClassName() const override { return "CTarget"; }
    ClassId GetClassId() const override { return ClassId::CStone; }
};

struct SHit {
    CMapObject* target;
    CDamageRecord damage;
    CMapObject* attacker;
    CMapObject* source;
};

// The fake worlds' objects by key, and the units among them nearer than r to the point (x and y).
inline CMapObject* FindByKey(const std::map<int32_t, CMapObject*>& objects, int32_t key)
{
    auto it = objects.find(key);
    return it != objects.end() ? it->second : nullptr;
}
inline void FindUnitsNear(const std::map<int32_t, CMapObject*>& objects, const CVector& point, float r,
                          std::vector<CUnit*>& units)
{
    for (auto& [key, object] : objects) {
        auto* unit = dynamic_cast<CUnit*>(object);
        float dx = object->m_LocalPosition.x - point.x;
        float dy = object->m_LocalPosition.y - point.y;
        if (unit != nullptr && std::sqrt(dx * dx + dy * dy) < r)
            units.push_back(unit);
    }
}

class CWorldFake : public CManagerOwner, public CEffectWorld {
public:
    explicit CWorldFake(bool isServer = true) : server(isServer) { manager.Create(this); }
    ~CWorldFake() override { manager.DestroyAll(); }

    CWorld* GetWorld() override { return nullptr; }
    bool IsServer() const override { return server; }
    int32_t GetWorldTick() const override { return tick; }
    int32_t GetUpdateCounter() override { return updateCounter; }
    CMapObject* GetObject(int32_t key) override { return FindByKey(objects, key); }
    float GetSurfaceHeight(float x, float y) override { return ground ? ground(x, y) : 0.0f; }
    void FindUnitsInRadius(const CVector& point, float r, std::vector<CUnit*>& units) override
    {
        FindUnitsNear(objects, point, r, units);
    }
    void DeliverDamage(CMapObject& target, const CDamageRecord& damage, CMapObject* attacker,
                       CMapObject* source) override
    {
        hits.push_back({&target, damage, attacker, source});
    }
    CVector GetHandPosition(CUnit&) override { return hand; }
    void ComputeViewGrid(CUnit& watched, CUnit&, CVisibleCellGrid& grid) override
    {
        ++viewGrids;
        grid.Reset();
        grid.Cover(static_cast<int32_t>(watched.m_LocalPosition.x), static_cast<int32_t>(watched.m_LocalPosition.y), 1);
        grid.Mark(static_cast<int32_t>(watched.m_LocalPosition.x), static_cast<int32_t>(watched.m_LocalPosition.y));
    }

    template <class T>
    T* Create(ClassId id)
    {
        return dynamic_cast<T*>(manager.CreateEffect(id));
    }
    // A stone at the point under the key; owned by the world.
    CTarget* AddTarget(int32_t key, CVector at)
    {
        auto target = std::make_unique<CTarget>();
        target->m_LocalPosition = at;
        objects[key] = target.get();
        return static_cast<CTarget*>(owned.emplace_back(std::move(target)).get());
    }
    CUnit* AddUnit(int32_t key, CVector at)
    {
        auto unit = std::make_unique<CUnit>();
        unit->m_LocalPosition = at;
        objects[key] = unit.get();
        return static_cast<CUnit*>(owned.emplace_back(std::move(unit)).get());
    }
    void Remove(int32_t key) { objects.erase(key); }

    bool server;
    int32_t tick = 0;
    int32_t updateCounter = 0;
    std::function<float(float, float)> ground;
    std::map<int32_t, CMapObject*> objects;
    std::vector<std::unique_ptr<CMapObject>> owned;
    std::vector<SHit> hits;
    CVector hand;
    int viewGrids = 0;
    CEffectManager manager;
};

using Bytes = std::vector<uint8_t>;

inline Bytes BytesOf(CMemoryStream& stream)
{
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

inline CMemoryStream StreamOf(const Bytes& bytes)
{
    CMemoryStream stream;
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Seek(0);
    return stream;
}

// What the server sends when the effect appears at a client: its channel written against the
// creation baseline.
inline Bytes AppearedMessage(CEffect& effect)
{
    effect.WriteUpdate();
    return BytesOf(effect.GetChannel().GetOutputA());
}

} // namespace effect_fixtures

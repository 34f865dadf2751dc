// A server world for the magic tests: an effect manager whose effects see this world, units and
// objects by key, a flat or shaped ground, a spell table of 42 prototypes, and records of every
// operation the spells ask of the world.
#pragma once
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "ai/navigation/map/VisibleCellGrid.h"
#include "world/effects/EffectFixtures.h"
#include "world/effects/EffectManager.h"
#include "world/effects/EffectWorld.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "world/magic/MagicEffectList.h"
#include "world/magic/MagicWorld.h"
#include "world/rules/DamageRecord.h"
#include "world/units/Unit.h"

namespace magic_fixtures {

using effect_fixtures::CTarget;

// Gives the test's objects keys; the world keeps one count of each, and the manager deletes them.
class CKeyedObjects : public CBaseManager {
public:
    const char* GetClassName() const override { return "CKeyedObjects"; }
    ClassId GetClassId() const override { return ClassId::CMapObjectManager; }
    // Objects are made by CMagicWorldFake::Add and only registered here, so the manager has
    // nothing to create.
    CBaseObject* CreateInstance(int32_t) override { return nullptr; }
};

// One recorded delivery of damage. The pointers carry no reference but stay valid as long as the
// world, which deletes its objects only at its end. The attacker is null when none was named.
struct SHit {
    CMapObject* target;
    CDamageRecord damage;
    CMapObject* attacker;
};

// Every prototype has the base amount 10, area 10, light strength 2 rising by 2 / 4 a tick.
inline void FillSpellTable()
{
    // The table is global and is filled again by each new CMagicWorldFake, so a case that wants
    // other prototypes must set them after making its world. Types run from 0 to 41.
    std::vector<CSpellPrototype> prototypes(42);
    for (size_t i = 0; i < prototypes.size(); ++i) {
        prototypes[i].key = std::string("p").append(std::to_string(i));
        prototypes[i].amount = 10.0f;
        prototypes[i].area = 10.0f;
        prototypes[i].lightStrength = 2.0f;
        prototypes[i].lightRiseDivisor = 4.0f;
        prototypes[i].lightColour[0] = 1.0f;
    }
    g_spellDatabase.SetPrototypes(std::move(prototypes));
}

// A spell of the prototype position with the amount, duration and radius.
inline void MakeSpell(CSpell& spell, int type, float amount = 10.0f, uint32_t duration = 0, float radius = 0.0f)
{
    // The reset comes first, so speed, flags and other values must be set after this call.
    spell.Reset();
    // The type is stored twice, in the upper half of the user value and in the effect, and both
    // have to agree. Type 8 gives 8 x 65536 = 524288.
    spell.SetUserValue(type << 16);
    spell.effect.type = static_cast<uint8_t>(type);
    spell.effect.amount = amount;
    spell.effect.duration = duration;
    spell.effect.radius = radius;
}

// One object plays three parts: the owner of the effect manager, the world the visuals see and the
// world the magic effects see. Requests are mostly recorded or answered with a fixed value, so a
// case controls the outcome through the public fields.
class CMagicWorldFake : public CManagerOwner, public CEffectWorld, public CMagicWorld {
public:
    CMagicWorldFake()
    {
        FillSpellTable();
        manager.Create(this);
    }
    ~CMagicWorldFake() override
    {
        // The magic effects go first, while the visuals and objects they refer to still exist. The
        // map holds plain pointers and is emptied before the manager destroys the effects
        // themselves.
        running.Clear();
        effectMap.clear();
        manager.DestroyAll();
        objectKeys.DestroyAll();
    }

    CWorld* GetWorld() override { return nullptr; }
    bool IsServer() const override { return true; }
    int32_t GetWorldTick() const override { return tick; }
    int32_t GetUpdateCounter() override { return tick; }
    CMapObject* GetObject(int32_t key) override { return effect_fixtures::FindByKey(objects, key); }
    float GetSurfaceHeight(float x, float y) override { return GetHeight(x, y); }
    // The ground is flat at 0 unless a case supplies a function.
    float GetHeight(float x, float y) override { return ground ? ground(x, y) : 0.0f; }
    void FindUnitsInRadius(const CVector& point, float r, std::vector<CUnit*>& units) override
    {
        effect_fixtures::FindUnitsNear(objects, point, r, units);
    }
    void DeliverDamage(CMapObject& target, const CDamageRecord& damage, CMapObject* attacker, CMapObject*) override
    {
        // Damage is only noted. No unit loses health or dies from it; a case that needs a dead
        // unit sets that itself.
        hits.push_back({&target, damage, attacker});
    }
    CVector GetHandPosition(CUnit& unit) override { return unit.m_LocalPosition; }
    void ComputeViewGrid(CUnit&, CUnit&, CVisibleCellGrid&) override {}

    CEffect* CreateEffect(ClassId classId) override { return manager.CreateEffect(classId); }
    void AddEffect(CEffect* effect) override
    {
        effect->creationTick = tick;
        // This is the map's own reference, given back in RemoveEffect or when Tick finds the
        // effect over.
        effect->AddRef();
        effect->SetChanged();
        effectMap[effect->GetKey()] = effect;
    }
    void RemoveEffect(int32_t key) override
    {
        auto it = effectMap.find(key);
        if (it == effectMap.end())
            return;
        CEffect* effect = it->second;
        // The entry goes before the release: the effect can no longer be found by key when its
        // last reference may disappear. The flag is set while the pointer is still certain to be
        // valid.
        effectMap.erase(it);
        effect->SetState(effect->GetState() | CEffect::kFinished);
        effect->Release();
    }
    CEffect* FindEffect(int32_t key) override
    {
        auto it = effectMap.find(key);
        return it != effectMap.end() ? it->second : nullptr;
    }
    void AddMagicEffect(CMagicEffect* effect) override { running.Add(effect); }
    int32_t GetGameMode() const override { return gameMode; }
    CAIMap* GetAIMap() override { return aiMap; }
    bool MoveUnit(CUnit& unit, const CVector& point) override
    {
        // The move succeeds wherever the point lies, with no look at the ground or at other units.
        unit.m_LocalPosition = point;
        return true;
    }
    void ActivateAround(const CVector&, float) override { ++activations; }
    void HealUnit(CUnit& unit, float amount) override { heals.push_back({&unit, amount}); }
    bool IsAtFullHealth(CUnit&) override { return fullHealth; }
    void VoiceAck(CUnit&, int32_t ack) override { acks.push_back(ack); }
    void ResetOrders(CUnit&) override {}
    bool ChangeSideToward(CUnit& target, CUnit& caster, float) override
    {
        if (!charmWorks)
            return false;
        target.side = caster.side;
        return true;
    }
    float GetCharmBonus(CUnit&) override { return 0.0f; }
    void PropagateSound(CUnit&, const CVector&, float, int32_t) override { ++noises; }
    void AddPointOfInterest(CUnit&, const CVector&, float) override {}
    float GetPerceptionReach(CUnit&) override { return 10.0f; }
    // An empty set means that every unit has been seen. Putting one unit in makes all others
    // unseen.
    bool HasSeen(CUnit&, CUnit& unit) override { return seen.empty() || seen.count(&unit) != 0; }
    bool IsFriendly(int32_t, int32_t) override { return false; }
    bool CheckCastLineOfSight(const CSpell&, CUnit*, const CVector&, CUnit*, const CVector&) override { return true; }
    void NoteAttack(CUnit&, CUnit& target) override { attacked.push_back(&target); }
    const CEffectViewer* GetViewer(CUnit&) override { return viewer; }
    void RevealToPlayer(CUnit&, CMapObject&) override {}
    void PossessView(CUnit&, CUnit&) override {}

    template <class T>
    T* Add(CVector at)
    {
        auto* object = new T;
        // The key has to be given before the object can be entered in the map under it.
        objectKeys.RegisterWithNewKey(object);
        object->AddRef();
        object->m_LocalPosition = at;
        objects[object->GetKey()] = object;
        return object;
    }
    CUnit* AddUnit(CVector at) { return Add<CUnit>(at); }
    CTarget* AddTarget(CVector at) { return Add<CTarget>(at); }
    // The object leaves the world: the running effects are told, as the server world tells them.
    void Remove(CMapObject* object)
    {
        // The object is not deleted and keeps its reference, so a case may go on using its
        // pointer. It leaves the map first, so a lookup by key already fails while the effects are
        // being told.
        objects.erase(object->GetKey());
        running.OnObjectRemoved(object);
    }
    // The effects of a class now in the world.
    template <class T>
    std::vector<T*> Effects()
    {
        std::vector<T*> found;
        // The cast also accepts classes derived from T. The pointers are borrowed and come in the
        // order of the keys.
        for (auto& [key, effect] : effectMap)
            if (auto* typed = dynamic_cast<T*>(effect))
                found.push_back(typed);
        return found;
    }
    // One world tick: the effects, then the magic effects.
    void Tick()
    {
        ++tick;
        for (auto it = effectMap.begin(); it != effectMap.end();) {
            // A result of 0 means the visual is over. Erasing yields the next position, so the
            // iterator is advanced only in the other branch.
            if (it->second->Segment() == 0) {
                it->second->Release();
                it = effectMap.erase(it);
            } else {
                ++it;
            }
        }
        // A visual created during this update gets its first segment on the next tick.
        running.Update();
    }

    int32_t tick = 0;
    int32_t gameMode = 1;
    bool fullHealth = false;
    bool charmWorks = true;
    std::function<float(float, float)> ground;
    std::map<int32_t, CMapObject*> objects;
    std::vector<SHit> hits;
    std::vector<std::pair<CUnit*, float>> heals;
    std::vector<int32_t> acks;
    std::vector<CUnit*> attacked;
    std::set<CUnit*> seen;
    const CEffectViewer* viewer = nullptr;
    CAIMap* aiMap = nullptr;
    int activations = 0;
    int noises = 0;
    // Members are destroyed in reverse order, so the managers outlive the containers that refer to
    // their instances, in line with the destructor.
    CKeyedObjects objectKeys;
    CEffectManager manager;
    std::map<int32_t, CEffect*> effectMap;
    CMagicEffectList running;
};

} // namespace magic_fixtures

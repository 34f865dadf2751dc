// The unit half (half kind 72): what differs between a unit in the server world (CUnitServer, the
// authority: orders, combat, the parameter record) and in a client world (CUnitClientSpecific: the
// figure, its animation and sounds). The unit calls these operations and tells which world it runs
// in by the half's class id. The half keeps a back pointer to its unit, set by the unit's
// AttachHalf and cleared by the half's Init and Done.
#pragma once
#include <cstdint>

#include "core/objects/PlacedObject.h"
#include "world/objects/StagedLoad.h"

struct CAckSound;
class CMapObject;
class CPathGoal;
struct CBattleInfo;
struct CDamageRecord;
class CUnit;
class CUnitOwner;
class CUnitParams;

class CUnitSpecific : public CPlacedObject, public CStagedLoad {
public:
    int Init() override;
    void Done() override { m_Unit = nullptr; }
    // The half's part of its unit's save, read and taken through the staged steps.
    void Load(CDataStream& stream) override { LoadStaged(stream); }

    // What the unit relies on; the defaults do nothing.
    virtual void Clear() {}
    virtual int OnFiguresLoaded() { return 1; }
    virtual void OnAnimationChanged(float tick) { (void)tick; }
    // The goal that channel 10 carries: the server's unit path, or the client's own goal.
    virtual CPathGoal& GetPathGoal() = 0;
    virtual void OnOwnerChanged(CUnitOwner* player) { (void)player; }
    virtual int RecalculateParameters(bool full)
    {
        (void)full;
        return 0;
    }
    // The blow reaches the unit from an attacker (null for none) on behalf of a source object; 1
    // when it did damage. Only the server half takes hits.
    virtual int TakeHit(const CDamageRecord& record, CMapObject* attacker, CMapObject* source);
    // True when the healing changed anything.
    virtual bool Heal(float amount)
    {
        (void)amount;
        return false;
    }
    virtual void OnEquipmentChanged() {}
    virtual void UpdateLoadClass() {}
    virtual int GetLevel() = 0;
    // A weapon slot 0..3 or -1; true when the unit now wields a weapon.
    virtual bool SelectWeapon(int slot) = 0;
    virtual void OnItemEquipped(int32_t kindWord) = 0;
    virtual void OnItemUnequipped(int position) = 0;
    virtual void OnEquipmentCleared() {}
    virtual int OnItemsChanged() { return 0; }
    virtual void OnBodyPartsChanged() {}
    // Seven equipment ids or four weapon ids, -1 for empty.
    virtual void SetEquipmentIds(const int32_t* ids, int count);
    virtual void SetWeaponIds(const int32_t* ids, int count);
    // Whether equipment positions 3-6, or 0-2, hold items.
    virtual bool HasLowerEquipment() = 0;
    virtual bool HasUpperEquipment() = 0;
    virtual void ForgetEnemies() {}
    virtual void Advance(float tick) { (void)tick; }
    virtual void OnPathGoalReceived() {}
    virtual void OnObjectRemoved(CMapObject* object) { (void)object; }
    virtual void Settle() {}
    virtual void UpdateSenseFactors() {}
    virtual void OnBodyPartHit(int part, float ratioLost, int flags);
    virtual void OnHitShown(float ratioLost) { (void)ratioLost; }
    virtual void UpdateSilence() {}
    // Only a server half holds a parameter record; the others ignore it.
    virtual void SetParams(const CUnitParams& params) { (void)params; }
    // The attack information of the battle panel; a half without one fills zeros.
    virtual void GetBattleInfo(CBattleInfo& out);
    // The passability class of the AI map for a movement mode.
    virtual int32_t GetMovementClass(int32_t mode) const
    {
        (void)mode;
        return 3;
    }
    // Has the owning player's connection send the acknowledgement: only the server's half has one.
    virtual void PlayAck(int kind) { (void)kind; }
    // The client's presentation: the unit came into view (it fades in), it died (it bleeds where
    // it lies), and the mouth picture it moves while it speaks (loaded for the dialogue screen).
    // Other halves show nothing.
    virtual void OnAppear() {}
    virtual void Bleed() {}
    virtual void LoadMouthTexture() {}
    virtual void ReleaseMouthTexture() {}
    // The client's voice queue; the server half speaks through PlayAck and queues nothing.
    virtual void QueueAck(const CAckSound* record, int kind)
    {
        (void)record;
        (void)kind;
    }
    virtual void ClearAcks() {}

    CUnit* GetUnit() const { return m_Unit; }
    void SetUnit(CUnit* unit) { m_Unit = unit; }

protected:
    CUnit* m_Unit = nullptr;
};

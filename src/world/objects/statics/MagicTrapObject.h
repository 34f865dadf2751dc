// A magic trap: trigger circles on the ground and a spell. In entry mode (period 0 or less) it
// casts at each unit of a triggering side that walks into a circle, once until the unit has left
// again; in periodic mode it casts every period ticks at whatever stands inside. A spell that may
// aim at points is cast at the trap's fixed target points instead of the units, when it has any.
#pragma once
#include <vector>

#include "core/objects/InstanceRef.h"
#include "world/objects/MapObject.h"
#include "world/objects/records/MobObjectRecords.h"

class CObjectSpell;

class CMagicTrapObject : public CMapObject {
public:
    CMagicTrapObject() = default;
    ~CMagicTrapObject() override;

    int Init() override;
    void Done() override;
    int Segment() override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;
    const char* GetClassName() const override { return "CMagicTrapObject"; }
    ClassId GetClassId() const override { return ClassId::CMagicTrapObject; }

    bool IsMarked() override { return true; }
    // Drops every reference to the object from the inside list.
    void ForgetObject(CMapObject* object) override;

    // Side mask, spell, position, circles, targets, period and single target from the record's block.
    void SetupFromRecord(const CMagicTrapBlock& block);
    // Casts at the units, or at the target points; then the countdown starts again.
    void Fire(std::vector<CMapObject*>& units);

    CObjectSpell* GetSpell() const { return m_Spell; }
    const std::vector<CInstanceRef<CMapObject>>& GetInside() const { return m_Inside; }

    int32_t sideMask = -1;
    std::vector<CMagicTrapBlock::Circle> circles;
    std::vector<CMagicTrapBlock::Target> targets;
    int32_t period = 10;
    int32_t countdown = 0;
    int32_t singleTarget = 0;

private:
    void SetSpell(CObjectSpell* spell);
    // The living units of the triggering sides in each circle, in circle order.
    void CollectCandidates(std::vector<CMapObject*>& units);
    void TickEntryMode();
    void TickPeriodicMode();
    bool IsInsideSomeCircle(CMapObject& unit) const;

    CObjectSpell* m_Spell = nullptr;
    std::vector<CInstanceRef<CMapObject>> m_Inside;
};

// The behaviour of a unit that a player controls: it turns the player's orders into orders of the
// server unit, follows the unit's leader, lets a group walk to a place together and, when the
// unit's command flag is 1, defends the unit by itself.
#pragma once
#include <vector>

#include "ai/brain/Motivation.h"
#include "core/math/Vector.h"
#include "core/objects/InstanceRef.h"
#include "world/objects/MapObject.h"

class CUnit;

class CPlayerMotivation : public CReactionMotivation {
public:
    static constexpr int32_t kPlayerPower = 10;
    // Streams of these versions hold a list of references after the fields, read and dropped.
    static constexpr int32_t kOldListFirstVersion = 70;
    static constexpr int32_t kOldListLastVersion = 93;

    enum Mode : int32_t { kIdle = 0, kWalking = 1, kWalkingTogether = 2 };

    CPlayerMotivation() = default;
    ~CPlayerMotivation() override;

    void Reset() override;
    CMotivation* Clone() const override { return new CPlayerMotivation(*this); }
    int32_t GetPower(CUnitBrain& brain) override;
    void Update(CUnitBrain& brain) override;
    MotivationType GetType() const override { return MotivationType::Player; }
    void OnObjectRemoved(CMapObject* object) override;
    bool Load(CDataStream& stream, CUnitBrain& brain) override;
    void Save(CDataStream& stream) const override;

    // The player's orders.
    void OrderMove(CUnitBrain& brain, const CVector& point, bool several, bool orderFlag, const CVector& offset);
    void OrderMove2(CUnitBrain& brain, const CVector& point, bool several, bool orderFlag, const CVector& offset);
    void OrderAttack(CUnitBrain& brain, CMapObject* target, int32_t location, bool flag);
    void OrderInteract(CUnitBrain& brain, CMapObject* target, int32_t kind, int32_t value, bool flag);
    void OrderCastAtObject(CUnitBrain& brain, int32_t action, CMapObject* target, bool flag);
    void OrderCastAtPoint(CUnitBrain& brain, int32_t action, const CVector& point, bool flag);
    void SetLeader(CUnitBrain& brain, CMapObject* leader);

    bool IsFormationPlaceReachable(CUnitBrain& brain, const CVector& point, const CVector& place);
    bool IsGroupTogether(CUnitBrain& brain, bool loose);
    // The unit, its leaders up the chain, then every unit of its player led by one of them.
    void CollectParty(CUnitBrain& brain, std::vector<CUnit*>& list);
    void AddPartyAttackers(CUnitBrain& brain, std::vector<CUnit*>& list);
    void AutoDefend(CUnitBrain& brain);

    CMapObject* GetTarget() const { return m_Target.Get(); }
    CMapObject* GetLeader() const { return m_Leader.Get(); }
    CUnit* GetLeaderUnit() const;
    const CVector& GetMovePoint() const { return m_MovePoint; }
    int32_t GetMode() const { return m_Mode; }
    void SetMode(int32_t mode) { m_Mode = mode; }

protected:
    CPlayerMotivation(const CPlayerMotivation& other) = default;

private:
    void BeginMove(CUnitBrain& brain, int32_t mode, const CVector& point, bool orderFlag, const CVector& offset);
    void OrderAttackOn(CUnitBrain& brain, CMapObject* target);
    bool InDanger(CUnitBrain& brain) const;

    CInstanceRef<CMapObject> m_Target;
    CInstanceRef<CMapObject> m_Leader;
    CVector m_MovePoint;
    int32_t m_Mode = kIdle;
    uint8_t m_OrderFlag = 0;
};

// The player motivation of a unit's brain (type 6 only), or null.
CPlayerMotivation* FindPlayerMotivationOf(CUnit* unit);

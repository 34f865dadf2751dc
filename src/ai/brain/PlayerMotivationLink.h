// What the game protocol needs of a unit's brain to hand it the player's orders: the brain's Player
// motivation turns each order into orders of the server unit (moving in formation, following a
// leader, attacking, using spells and items, interacting). The unit brain implements these; the
// server end of the protocol calls nothing else of it.
#pragma once
#include <cstdint>

#include "core/math/Vector.h"

class CMapObject;

class CPlayerMotivationLink {
public:
    virtual ~CPlayerMotivationLink() = default;
    // Packet 48: walk to the point; the offset spreads a group around it.
    virtual void OrderMove(const CVector& point, bool several, bool orderFlag, const CVector& offset) = 0;
    // Packet 58: the group walks together.
    virtual void OrderMove2(const CVector& point, bool several, bool orderFlag, const CVector& offset) = 0;
    virtual void OrderAttack(CMapObject* target, int32_t hitLocation, bool flag) = 0;
    virtual void OrderInteract(CMapObject* target, int32_t kind, int32_t value, bool flag) = 0;
    // The action is a spell slot, or a quick-item slot with bit 31 set.
    virtual void OrderCastAtObject(int32_t action, CMapObject* target, bool flag) = 0;
    virtual void OrderCastAtPoint(int32_t action, const CVector& point, bool flag) = 0;
    // Null: the unit follows nobody.
    virtual void SetLeader(CMapObject* leader) = 0;
    virtual CMapObject* GetLeader() = 0;
};

// A unit brain that can hold a Player motivation.
class CPlayerBrainLink {
public:
    virtual ~CPlayerBrainLink() = default;
    // The brain's Player motivation, or null when it has none (tamed units have none).
    virtual CPlayerMotivationLink* FindPlayerMotivation() = 0;
};

// What a unit needs of the subsystems built on top of it: the items it carries and the item
// manager that makes and finds them, the player that owns it, and its world beyond what every
// world object sees (the tick, the players, the flight base, the fog of war). The item, player and
// world classes implement these; units call nothing else of theirs.
#pragma once
#include <climits>
#include <cstdint>
#include <vector>

#include "core/objects/BaseObject.h"
#include "core/math/Vector.h"
#include "world/rules/RuleItem.h"
#include "world/motion/UnitMotion.h"

class CUnit;

// A spell as its caster sees it.
class CUnitSpell {
public:
    virtual ~CUnitSpell() = default;
    virtual float GetManaCost() const = 0;
};

// One item: a counted instance of the item manager, identified on the wire by its kind word and in
// saves by its key.
class CUnitItem : public CBaseObject, public CRuleItem {
public:
    // Prototype kinds of quick items that carry a spell: paid from the charge (wands), used at once.
    static constexpr int32_t kWandKind = 5;
    static constexpr int32_t kSpellQuickKind = 8;
    // The prototype kind of a quick item that the unit lays as a trap where it stands.
    static constexpr int32_t kTrapKind = 2;
    // Weapon types that shoot.
    static constexpr int32_t kBowType = 5;
    static constexpr int32_t kCrossbowType = 6;

    // Prototype index in the high 16 bits, material or variant in the low 16 bits.
    virtual int32_t GetKindWord() const = 0;
    virtual float GetCharge() const = 0;
    // The charge a wand needs for one use.
    virtual float GetRequiredCharge() const = 0;
    // The kind code of the prototype, INT_MAX without one.
    virtual int32_t GetPrototypeKind() const = 0;
    // Weapons: the weapon type of the prototype; other items answer 0.
    virtual int32_t GetWeaponType() const = 0;
    // The spell the item carries, or null.
    virtual CUnitSpell* GetSpellRecord() const { return nullptr; }
};

// The world's item manager, as far as units use it.
class CUnitItemManager {
public:
    virtual ~CUnitItemManager() = default;
    // A new item, or null when the name is unknown.
    virtual CUnitItem* CreateItemByName(const char* name) = 0;
    virtual CUnitItem* CreateSpellItem(const char* name) = 0;
    // The item registered under the key, or null.
    virtual CUnitItem* FindItem(int32_t key) = 0;
};

// The slot lists of a hero record in a player's party data.
enum class HeroItemList : int32_t { Weapons = 0, QuickItems = 1, Spells = 2 };

// A player as its units see it.
class CUnitOwner {
public:
    virtual ~CUnitOwner() = default;
    // The key sent in channel 11.
    virtual int32_t GetKey() const = 0;
    // The player's id in the server's player table, which saves store.
    virtual int32_t GetPlayerId() const = 0;
    virtual void AddUnit(CUnit* unit) = 0;
    virtual void RemoveUnit(CUnit* unit) = 0;
    // The item in a slot of the unit's hero record (the client's view of a unit's items); null when
    // the player has no record of the unit or the slot is empty.
    virtual CUnitItem* GetHeroItem(CUnit* unit, HeroItemList list, int slot) = 0;
    // The item bookkeeping of broken equipment: a weapon slot broke, and the items taken off.
    virtual void OnWeaponBroken(CUnit* unit, int slot) = 0;
    virtual void AddItems(const std::vector<CUnitItem*>& items, int flag) = 0;
    // Sends a value for the unit to the player's client (the unit's acknowledgements go this way).
    virtual void SendUnitValue(CUnit* unit, int32_t value) = 0;
};

// The world as its units see it (besides CObjectWorld).
class CUnitWorld : public CMotionWorld {
public:
    // The server world (class id 8) rather than a client world.
    virtual bool IsServerWorld() const = 0;
    virtual int32_t GetCurrentTick() = 0;
    // The height above which flying units keep their flight height.
    virtual float GetFlightBaseHeight(float x, float y) = 0;
    virtual CUnitItemManager* GetItemManager() = 0;
    // Client: the player of this client's connection (null when none), and whether the connection
    // links every owned unit to that player.
    virtual CUnitOwner* GetLocalPlayer() = 0;
    virtual bool LinksEveryUnit() = 0;
    // Server: the player with this id in the player table, or null.
    virtual CUnitOwner* FindPlayer(int32_t id) = 0;
    // Client: 0 by day, 1 by night; and the fog of war that named units see through.
    virtual float GetNightFactor() = 0;
    virtual void AddSightCircle(const CVector& centre, float radius) = 0;
    // Server: whether the AI map lets units of the movement class stand at the point.
    virtual bool IsFreeForMovement(const CVector& point, int movementClass) = 0;
};

// The unit world of a registered instance, or null.
inline CUnitWorld* GetUnitWorld(const CBaseObject& object)
{
    return OwnerAs(object, &CManagerOwner::AsUnitWorld);
}

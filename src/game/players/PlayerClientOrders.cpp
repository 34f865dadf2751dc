// The orders that the battle screen gives the local player's units, as packets to the server.
#include "game/players/PacketFields.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "world/items/Item.h"
#include "world/units/Unit.h"

namespace {

// The prototype kind of a spell carrier.
constexpr int32_t kSpellCarrierKind = 8;

} // namespace

// Gives null without a player, for a key the player does not own, and for an owned object that is
// not a unit. The senders below take null as no local copy to change and still write their packet.
CUnit* CPlayerClient::FindOwnUnit(int32_t key) const
{
    if (player == nullptr)
        return nullptr;
    auto found = player->ownedUnits.find(key);
    return found != player->ownedUnits.end() ? dynamic_cast<CUnit*>(found->second) : nullptr;
}

// Runs ahead of the server's answer: the count stops at 0, and a missing unit, an empty slot or an
// item of another kind changes nothing. The callers send their request whatever happens here.
void CPlayerClient::UseQuickItemLocally(int32_t slot, int32_t unit)
{
    CUnit* own = FindOwnUnit(unit);
    auto* item = own != nullptr ? dynamic_cast<CItem*>(own->GetQuickItem(slot)) : nullptr;
    if (item != nullptr && item->GetPrototypeKind() == kSpellCarrierKind && item->count > 0)
        --item->count;
}

void CPlayerClient::SendQuickItemAtPoint(int32_t slot, int32_t unit, const CVector& point, bool flag)
{
    UseQuickItemLocally(slot, unit);
    // The slot travels in the action field with the kQuickItemAction bits set beside it, so quick
    // items share packet 50 with other casts. The or is done on unsigned values and cast back to
    // the field's signed type.
    SendCastAtPoint(static_cast<int32_t>(static_cast<uint32_t>(slot) | kQuickItemAction), unit, point, flag);
}

void CPlayerClient::SendQuickItemAtObject(int32_t slot, int32_t unit, int32_t target, bool flag)
{
    UseQuickItemLocally(slot, unit);
    SendCastAtObject(static_cast<int32_t>(static_cast<uint32_t>(slot) | kQuickItemAction), unit, target, flag);
}

// Writes the count first, then the keys: units 7 and 9 go out as 2, 7, 9, and an empty list as a
// single 0.
void CPlayerClient::WriteUnitList(const std::vector<int32_t>& units)
{
    m_out.WriteInt32(static_cast<int32_t>(units.size()));
    for (int32_t key : units)
        m_out.WriteInt32(key);
}

// The fields carry no names, so the order of these writes is the packet's format.
void CPlayerClient::SendPointOrder(const std::vector<int32_t>& units, int32_t mode, const CVector& point)
{
    m_out.WriteUInt8(48);
    WriteUnitList(units);
    m_out.WriteInt32(mode);
    WriteVector(m_out, point);
}

void CPlayerClient::SendPointOrder2(const std::vector<int32_t>& units, int32_t mode, const CVector& point)
{
    m_out.WriteUInt8(58);
    WriteUnitList(units);
    m_out.WriteInt32(mode);
    WriteVector(m_out, point);
}

void CPlayerClient::SendObjectOrder(const std::vector<int32_t>& units, int32_t target, int32_t hitLocation,
                                    int32_t flag)
{
    m_out.WriteUInt8(49);
    WriteUnitList(units);
    // The last three fields go out in the reverse of the parameter order: flag, hit location,
    // target.
    m_out.WriteInt32(flag);
    m_out.WriteInt32(hitLocation);
    m_out.WriteInt32(target);
}

void CPlayerClient::SendCastAtPoint(int32_t action, int32_t unit, const CVector& point, bool flag)
{
    m_out.WriteUInt8(50);
    m_out.WriteInt32(action);
    m_out.WriteInt32(unit);
    WriteVector(m_out, point);
    m_out.WriteUInt8(flag ? 1 : 0);
}

void CPlayerClient::SendCastAtObject(int32_t action, int32_t unit, int32_t target, bool flag)
{
    m_out.WriteUInt8(51);
    m_out.WriteInt32(action);
    m_out.WriteInt32(unit);
    m_out.WriteInt32(target);
    m_out.WriteUInt8(flag ? 1 : 0);
}

void CPlayerClient::SendWeaponChoice(int32_t unit, uint8_t slot)
{
    m_out.WriteUInt8(52);
    m_out.WriteInt32(unit);
    m_out.WriteUInt8(slot);
    if (CUnit* own = FindOwnUnit(unit))
        own->wantedWeapon = slot;
}

void CPlayerClient::SendMoveMode(int32_t unit, uint8_t mode)
{
    if (CUnit* own = FindOwnUnit(unit))
        own->wantedMovementMode = mode;
    m_out.WriteUInt8(53);
    m_out.WriteInt32(unit);
    m_out.WriteUInt8(mode);
}

void CPlayerClient::SendInteract(int32_t unit, int32_t target, int32_t kind, int32_t value, int32_t flag)
{
    m_out.WriteUInt8(54);
    // A count of 1 in front of the key makes this the same unit list that SendGroupInteract
    // writes, so packet 54 has one layout for both.
    m_out.WriteInt32(1);
    m_out.WriteInt32(unit);
    m_out.WriteInt32(flag);
    m_out.WriteInt32(kind);
    m_out.WriteInt32(value);
    m_out.WriteInt32(target);
}

void CPlayerClient::SendGroupInteract(const std::vector<int32_t>& units, int32_t target, int32_t flag)
{
    // The nearest able unit of the group loots the dead unit.
    constexpr int32_t kLootKind = 101013;
    m_out.WriteUInt8(54);
    WriteUnitList(units);
    m_out.WriteInt32(flag);
    m_out.WriteInt32(kLootKind);
    // Fills the place of SendInteract's value, which must be present for the target to be read
    // from the right position.
    m_out.WriteInt32(-1);
    m_out.WriteInt32(target);
}

void CPlayerClient::SendLeader(int32_t unit, int32_t leader)
{
    m_out.WriteUInt8(57);
    m_out.WriteInt32(unit);
    m_out.WriteInt32(leader);
}

void CPlayerClient::SendCommandFlag(int32_t unit, uint8_t flag)
{
    if (CUnit* own = FindOwnUnit(unit))
        own->SetCommandFlag(flag);
    m_out.WriteUInt8(59);
    m_out.WriteInt32(unit);
    m_out.WriteUInt8(flag);
}

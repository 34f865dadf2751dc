// The server end's outgoing packets that the world, the units, the scripts and the screens queue
// for the client beside the per-player update: values and texts, unit acknowledgements and route
// previews, experience, the camera, the party's named values and the party data.
#include "game/players/ItemRecords.h"
#include "game/players/PacketFields.h"
#include "game/players/Party.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "net/packets/PacketBlock.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/objects/MapObject.h"
#include "world/units/Unit.h"

// Turns events of the world, units, items and scripts into packets appended to the connection's
// m_out stream. A packet is an id byte followed by its fields, with no length written here, so the
// order and width of the writes are the format the client must read. Packets stay in call order,
// which matters where one builds on another, as the item states of packet 5 do for the keys of
// packet 6. The named value methods change the server's party as well as telling the client, so
// both copies move together. Units reach this end through the link looked up first.
CUnitPlayerLink* FindUnitPlayerLink(CUnitOwner* owner)
{
    // A null owner, an owner that is not a player and a player without a connection all end as
    // null, since dynamic_cast passes null through.
    auto* player = dynamic_cast<CPlayer*>(owner);
    return player != nullptr ? dynamic_cast<CPlayerServer*>(player->GetConnection()) : nullptr;
}

void CPlayerServer::SendRoutePreview(CUnit* unit, const CRouteList& cells, const CVector& goal, RouteKind kind,
                                     uint8_t flag, float time)
{
    if (unit == nullptr)
        return;
    // The flag travels in the marker field and the time in the value field of packet 14.
    SendUnitEffect(static_cast<int32_t>(kind), flag, goal.x, goal.y, unit->GetKey(), time, &cells);
}

bool CPlayerServer::IsLeader(CUnit* unit)
{
    return player->IsLeader(unit);
}

int32_t CPlayerServer::GetProtectionLevel()
{
    return player->protectionLevel;
}

// Outside state 1 nothing is queued, neither the states nor the money.
void CPlayerServer::OnItemsAdded(const std::vector<CItem*>& items, int32_t flag)
{
    if (state != kInWorld)
        return;
    // The new items' states, after those of the spells they carry.
    CStateStream states;
    WriteItemsWithSpells(items, states);
    // The states go ahead of packet 6, which names the items by key alone.
    m_out.WriteUInt8(5);
    WritePacketBlock(m_out, states);
    m_out.WriteUInt8(6);
    m_out.WriteInt32(player->party.money);
    m_out.WriteUInt8(static_cast<uint8_t>(flag));
    // Null entries are skipped and no count is sent; -1 ends the list, so keys 7, null, 9 go out
    // as 7, 9, -1.
    for (CItem* item : items)
        if (item != nullptr)
            m_out.WriteInt32(item->GetKey());
    m_out.WriteInt32(-1);
}

void CPlayerServer::OnItemsCleared()
{
    m_out.WriteUInt8(23);
}

void CPlayerServer::OnItemRemoved(CItem* item)
{
    m_out.WriteUInt8(10);
    m_out.WriteInt32(item->GetKey());
}

void CPlayerServer::OnItemCharge(CItem* item)
{
    m_out.WriteUInt8(20);
    m_out.WriteInt32(item->GetKey());
    m_out.WriteFloat(item->GetCharge());
}

void CPlayerServer::SendCharges()
{
    CItemManager* manager = player->party.GetItemManager();
    // The list holds keys, not pointers, so an item that is gone is simply not found and gets no
    // packet.
    for (int32_t key : player->recharging)
        if (auto* item = manager != nullptr ? dynamic_cast<CItem*>(manager->FindInstant(key)) : nullptr)
            OnItemCharge(item);
}

void CPlayerServer::SendUnitValue(int32_t unitKey, int32_t kind)
{
    m_out.WriteUInt8(11);
    m_out.WriteInt32(unitKey);
    m_out.WriteInt32(kind);
}

void CPlayerServer::SendMusic(const std::string& theme)
{
    m_out.WriteUInt8(13);
    m_out.WriteString(theme.c_str());
}

void CPlayerServer::SendUnitEffect(int32_t kind, int32_t marker, float x, float y, int32_t unitKey, float value,
                                   const CRouteList* route)
{
    m_out.WriteUInt8(14);
    m_out.WriteInt32(kind);
    m_out.WriteInt32(marker);
    m_out.WriteFloat(x);
    m_out.WriteFloat(y);
    m_out.WriteInt32(unitKey);
    m_out.WriteFloat(value);
    if (kind != 3) {
        // The route travels as one update channel of its own, from the next byte boundary.
        CStateStream channel;
        // Every kind but 3 promises a route, so a null one is coded as an empty list.
        WriteRouteCells(channel, route != nullptr ? *route : CRouteList{});
        if (channel.GetSize() > 0)
            m_out.Write(channel.GetBuffer(), channel.GetSize());
    }
}

void CPlayerServer::SendCameraMove(const CVector& from, const CVector& to, uint8_t mode)
{
    // The server's view point moves at once to the start of the camera move, not its end;
    // UpdateEffects measures effect distances from it.
    viewPoint = from;
    m_out.WriteUInt8(15);
    WriteVector(m_out, from);
    WriteVector(m_out, to);
    m_out.WriteUInt8(mode);
}

void CPlayerServer::SendValue(int32_t value, uint8_t code)
{
    m_out.WriteUInt8(18);
    m_out.WriteUInt8(code);
    m_out.WriteInt32(value);
}

void CPlayerServer::SendText(const std::string& text)
{
    m_out.WriteUInt8(19);
    m_out.WriteString(text.c_str());
}

void CPlayerServer::SendExperience(float amount)
{
    m_out.WriteUInt8(21);
    m_out.WriteFloat(amount);
}

void CPlayerServer::SendRemoveHeroWeapon(int32_t unitKey, int32_t slot)
{
    m_out.WriteUInt8(22);
    m_out.WriteInt32(unitKey);
    m_out.WriteInt32(slot);
}

void CPlayerServer::SendUnitExperience(int32_t unitKey, float amount)
{
    m_out.WriteUInt8(24);
    m_out.WriteInt32(unitKey);
    m_out.WriteFloat(amount);
}

void CPlayerServer::SendStatusByte(uint8_t kind, int32_t key)
{
    m_out.WriteUInt8(25);
    m_out.WriteUInt8(kind);
    m_out.WriteInt32(key);
}

void CPlayerServer::SendUnitDied(int32_t unitKey)
{
    m_out.WriteUInt8(67);
    m_out.WriteInt32(unitKey);
}

void CPlayerServer::SetVariable(const std::string& name, float value)
{
    // Unlike RaiseVariable, this sends the packet even when the value stays the same.
    player->party.values.Set(name, value);
    m_out.WriteUInt8(129);
    m_out.WriteString(name.c_str());
    m_out.WriteFloat(value);
}

void CPlayerServer::RaiseVariable(const std::string& name, float value)
{
    // With 3 held, raising to 2 or 3 sends nothing, while 5 is stored and sent.
    if (player->party.values.Get(name) >= value)
        return;
    SetVariable(name, value);
}

void CPlayerServer::RemoveVariable(const std::string& name)
{
    player->party.values.Remove(name);
    m_out.WriteUInt8(130);
    m_out.WriteString(name.c_str());
}

void CPlayerServer::SendParty()
{
    CStateStream block;
    // True includes the named values, which SendPartyData leaves out by passing false.
    player->party.Save(block, true);
    m_out.WriteUInt8(128);
    m_out.WriteBlock(block);
    // Only the full party restarts the countdown to the next resend; packet 131 leaves it running.
    DrawResendCountdown();
}

void CPlayerServer::SendPartyData()
{
    CStateStream block;
    player->party.Save(block, false);
    m_out.WriteUInt8(131);
    m_out.WriteBlock(block);
}

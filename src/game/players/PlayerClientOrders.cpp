// The orders that the battle screen gives the local player's units, as packets to the server.
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"

void CPlayerClient::WriteUnitList(const std::vector<int32_t>& units)
{
    m_out.WriteInt32(static_cast<int32_t>(units.size()));
    for (int32_t key : units)
        m_out.WriteInt32(key);
}

void CPlayerClient::WritePoint(const CVector& point)
{
    m_out.WriteFloat(point.x);
    m_out.WriteFloat(point.y);
    m_out.WriteFloat(point.z);
}

void CPlayerClient::SendPointOrder(const std::vector<int32_t>& units, int32_t mode, const CVector& point)
{
    m_out.WriteUInt8(48);
    WriteUnitList(units);
    m_out.WriteInt32(mode);
    WritePoint(point);
}

void CPlayerClient::SendPointOrder2(const std::vector<int32_t>& units, int32_t mode, const CVector& point)
{
    m_out.WriteUInt8(58);
    WriteUnitList(units);
    m_out.WriteInt32(mode);
    WritePoint(point);
}

void CPlayerClient::SendObjectOrder(const std::vector<int32_t>& units, int32_t target, int32_t hitLocation,
                                    int32_t flag)
{
    m_out.WriteUInt8(49);
    WriteUnitList(units);
    m_out.WriteInt32(flag);
    m_out.WriteInt32(hitLocation);
    m_out.WriteInt32(target);
}

void CPlayerClient::SendCastAtPoint(int32_t action, int32_t unit, const CVector& point, bool flag)
{
    m_out.WriteUInt8(50);
    m_out.WriteInt32(action);
    m_out.WriteInt32(unit);
    WritePoint(point);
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
}

void CPlayerClient::SendMoveMode(int32_t unit, uint8_t mode)
{
    m_out.WriteUInt8(53);
    m_out.WriteInt32(unit);
    m_out.WriteUInt8(mode);
}

void CPlayerClient::SendInteract(int32_t unit, int32_t target, int32_t kind, int32_t value, int32_t flag)
{
    m_out.WriteUInt8(54);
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
    m_out.WriteUInt8(59);
    m_out.WriteInt32(unit);
    m_out.WriteUInt8(flag);
}

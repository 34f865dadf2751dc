#include "game/players/Player.h"

#include <algorithm>

#include "game/players/PlayerConnection.h"
#include "world/effects/Effect.h"
#include "world/items/Item.h"
#include "world/objects/MapObject.h"

namespace {

// The known objects and effects: each entry holds one count, and the highest key is kept.
template <typename T> void AddKeyed(std::map<int32_t, T*>& map, T* entry, int32_t& highestKey)
{
    if (!map.emplace(entry->GetKey(), entry).second)
        return;
    entry->AddRef();
    highestKey = std::max(highestKey, entry->GetKey());
}

template <typename T> bool ForgetKeyed(std::map<int32_t, T*>& map, int32_t key)
{
    auto found = map.find(key);
    if (found == map.end())
        return false;
    T* entry = found->second;
    map.erase(found);
    entry->Release();
    return true;
}

template <typename T> T* FindKeyed(const std::map<int32_t, T*>& map, int32_t key)
{
    auto found = map.find(key);
    return found != map.end() ? found->second : nullptr;
}

template <typename T> void ReleaseKeyed(std::map<int32_t, T*>& map)
{
    for (auto& [key, entry] : map)
        entry->Release();
    map.clear();
}

} // namespace

CPlayer::CPlayer() = default;

CPlayer::~CPlayer()
{
    ReleaseKnown();
    ReleaseUnits();
    if (m_port)
        m_port->Close();
}

int CPlayer::Init()
{
    Done();
    return 1;
}

void CPlayer::Done()
{
    Reset();
    party.Done();
    party.Init();
    SetState(0);
    playerId = -1;
    if (m_port)
        m_port->Close();
    m_port.Release();
    m_connection.reset();
    mode = 0;
    // A player made again for a new connection must not log in with the party that an earlier
    // connection uploaded.
    accountKey = 0;
}

void CPlayer::SetConnection(std::unique_ptr<CPlayerConnection> connection)
{
    if (m_connection)
        m_connection->player = nullptr;
    m_connection = std::move(connection);
    if (m_connection)
        m_connection->player = this;
}

void CPlayer::SetPort(CMessagePort* port)
{
    if (m_port && m_connection)
        m_connection->Leave();
    Reset();
    if (m_port)
        m_port->Close();
    m_port.Release();
    m_port.Assign(port);
    if (m_connection)
        m_connection->Reset();
}

void CPlayer::ReleasePort()
{
    if (m_port && m_connection)
        m_connection->Leave();
    Reset();
    if (m_port)
        m_port->Close();
    m_port.Release();
}

void CPlayer::ReleaseKnown()
{
    ReleaseKeyed(knownObjects);
    ReleaseKeyed(knownEffects);
}

void CPlayer::ReleaseUnits()
{
    for (auto& [key, unit] : ownedUnits)
        unit->Release();
    ownedUnits.clear();
    highestUnitKey = 0;
}

void CPlayer::Reset()
{
    items.clear();
    ReleaseKnown();
    while (!ownedUnits.empty())
        RemoveUnit(ownedUnits.begin()->second);
    highestUnitKey = 0;
    recharging.clear();
    if (m_connection)
        m_connection->ForgetTables();
}

void CPlayer::ForgetKnown()
{
    ReleaseKnown();
    if (m_connection)
        m_connection->ForgetTables();
    pendingUpdates = kPendingAll;
}

void CPlayer::AssignParty(const CParty& source)
{
    recharging.clear();
    party.Assign(source);
}

bool CPlayer::IsLeader(const CMapObject* unit) const
{
    return unit != nullptr && !party.heroes.empty() && unit->GetKey() == party.heroes[0].unitKey;
}

void CPlayer::AddUnit(CMapObject* unit)
{
    if (unit == nullptr || ownedUnits.count(unit->GetKey()) != 0)
        return;
    unit->AddRef();
    highestUnitKey = std::max(highestUnitKey, unit->GetKey());
    ownedUnits[unit->GetKey()] = unit;
    if (m_connection)
        m_connection->OnUnitChanged(unit);
}

void CPlayer::RemoveUnit(CMapObject* unit)
{
    if (unit == nullptr)
        return;
    auto found = ownedUnits.find(unit->GetKey());
    if (found == ownedUnits.end() || found->second != unit)
        return;
    ownedUnits.erase(found);
    if (m_connection)
        m_connection->OnUnitChanged(unit);
    unit->Release();
}

void CPlayer::AddKnown(CMapObject* object)
{
    AddKeyed(knownObjects, object, highestKnownKey);
}

bool CPlayer::ForgetKnownObject(int32_t key)
{
    return ForgetKeyed(knownObjects, key);
}

CMapObject* CPlayer::FindKnown(int32_t key) const
{
    return FindKeyed(knownObjects, key);
}

void CPlayer::AddKnownEffect(CEffect* effect)
{
    AddKeyed(knownEffects, effect, highestEffectKey);
}

bool CPlayer::ForgetKnownEffect(int32_t key)
{
    return ForgetKeyed(knownEffects, key);
}

CEffect* CPlayer::FindKnownEffect(int32_t key) const
{
    return FindKeyed(knownEffects, key);
}

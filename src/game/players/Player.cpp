/*
 * Keeps the reference counts behind a player's tables of known objects, known effects and owned
 * units, and the lifetime of its port and connection half. What enters a table takes one count and
 * what leaves gives it back. A change of port runs in a fixed order: the connection leaves while
 * the old port is still held, the tables are emptied, the old port is closed and released, and
 * only then is the new one taken. Unit changes reach the connection after the map has changed.
 */
#include "game/players/Player.h"

#include <algorithm>

#include "game/players/PlayerConnection.h"
#include "world/effects/Effect.h"
#include "world/items/Item.h"
#include "world/objects/MapObject.h"

namespace {

// The known objects and effects: each entry holds one count.
void AddKeyed(CInstanceMap& map, CBaseObject* entry)
{
    // A key already in the map keeps its first entry and count. A second count would never be
    // given back, since ForgetKeyed releases once per key.
    if (map.Contains(entry->GetKey()))
        return;
    entry->AddRef();
    map.Set(entry->GetKey(), entry);
}

bool ForgetKeyed(CInstanceMap& map, int32_t key)
{
    CBaseObject* const* found = map.Find(key);
    if (found == nullptr)
        return false;
    // The pointer is copied out because found points into the map and does not outlive Remove.
    // Release comes last, as it may give back the last count.
    CBaseObject* entry = *found;
    map.Remove(key);
    entry->Release();
    return true;
}

CBaseObject* FindKeyed(const CInstanceMap& map, int32_t key)
{
    CBaseObject* const* found = map.Find(key);
    return found != nullptr ? *found : nullptr;
}

std::vector<int32_t> SortedKeys(const CInstanceMap& map)
{
    std::vector<int32_t> keys;
    keys.reserve(map.Size());
    for (const auto& [key, entry] : map)
        keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

CPlayer::CPlayer() = default;

CPlayer::~CPlayer()
{
    ReleaseKnown();
    // The units are released directly and not through Reset, so the connection hears no
    // OnUnitChanged from a player that is being destroyed.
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
    knownObjects.ReleaseAll();
    knownEffects.ReleaseAll();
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
    // RemoveUnit erases the entry, so each round starts again at begin. It looks the unit up by
    // its current key: if that changed while the unit was owned, the entry would stay and the loop
    // would not end.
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
    // The mark does not fall with single removals: with units 5 and 9 owned, removing 9 leaves it
    // at 9 until the whole table is emptied.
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
    // Erased before the call, so that OwnsUnit answers false inside OnUnitChanged, and released
    // after it, because the call still uses the unit.
    ownedUnits.erase(found);
    if (m_connection)
        m_connection->OnUnitChanged(unit);
    unit->Release();
}

void CPlayer::AddKnown(CMapObject* object)
{
    AddKeyed(knownObjects, object);
}

bool CPlayer::ForgetKnownObject(int32_t key)
{
    return ForgetKeyed(knownObjects, key);
}

CMapObject* CPlayer::FindKnown(int32_t key) const
{
    return static_cast<CMapObject*>(FindKeyed(knownObjects, key));
}

void CPlayer::AddKnownEffect(CEffect* effect)
{
    AddKeyed(knownEffects, effect);
}

bool CPlayer::ForgetKnownEffect(int32_t key)
{
    return ForgetKeyed(knownEffects, key);
}

CEffect* CPlayer::FindKnownEffect(int32_t key) const
{
    return static_cast<CEffect*>(FindKeyed(knownEffects, key));
}

std::vector<int32_t> CPlayer::KnownObjectKeys() const
{
    return SortedKeys(knownObjects);
}

std::vector<int32_t> CPlayer::KnownEffectKeys() const
{
    return SortedKeys(knownEffects);
}

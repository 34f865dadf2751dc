#include "game/players/Player.h"

#include <algorithm>

#include "game/players/PlayerConnection.h"
#include "world/effects/Effect.h"
#include "world/items/Item.h"
#include "world/objects/MapObject.h"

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
    for (auto& [key, object] : knownObjects)
        object->Release();
    knownObjects.clear();
    for (auto& [key, effect] : knownEffects)
        effect->Release();
    knownEffects.clear();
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
    auto [it, inserted] = knownObjects.emplace(object->GetKey(), object);
    if (!inserted)
        return;
    object->AddRef();
    highestKnownKey = std::max(highestKnownKey, object->GetKey());
}

bool CPlayer::ForgetKnownObject(int32_t key)
{
    auto found = knownObjects.find(key);
    if (found == knownObjects.end())
        return false;
    CMapObject* object = found->second;
    knownObjects.erase(found);
    object->Release();
    return true;
}

CMapObject* CPlayer::FindKnown(int32_t key) const
{
    auto found = knownObjects.find(key);
    return found != knownObjects.end() ? found->second : nullptr;
}

void CPlayer::AddKnownEffect(CEffect* effect)
{
    if (!knownEffects.emplace(effect->GetKey(), effect).second)
        return;
    effect->AddRef();
    highestEffectKey = std::max(highestEffectKey, effect->GetKey());
}

bool CPlayer::ForgetKnownEffect(int32_t key)
{
    auto found = knownEffects.find(key);
    if (found == knownEffects.end())
        return false;
    CEffect* effect = found->second;
    knownEffects.erase(found);
    effect->Release();
    return true;
}

CEffect* CPlayer::FindKnownEffect(int32_t key) const
{
    auto found = knownEffects.find(key);
    return found != knownEffects.end() ? found->second : nullptr;
}

#include "world/objects/MapObjectServer.h"

#include <cmath>

#include "core/streams/DataStream.h"
#include "world/objects/MapObject.h"
#include "core/streams/ObjectStreams.h"

int CMapObjectServer::Init()
{
    m_Object = nullptr;
    defence.Clear();
    return 1;
}

void CMapObjectServer::Done()
{
    defence.Clear();
    texts.clear();
    m_Object = nullptr;
}

int CMapObjectServer::Segment()
{
    if (m_Object == nullptr)
        return 0;
    std::vector<CMapObjectEffect>& effects = m_Object->Effects();
    // A removed effect closes the gap, so the same index is looked at again.
    for (size_t i = 0; i < effects.size();) {
        if (effects[i].Tick())
            ++i;
        else
            m_Object->RemoveEffectAt(i);
    }
    return 0;
}

bool CMapObjectServer::IsDead()
{
    // Compared as rounded, without cutting the value to 16 bits: an object with more than 32767
    // hit points is not dead.
    return std::nearbyint(defence.hitPoints) <= 0.0f;
}

bool CMapObjectServer::IsDestroyed()
{
    return defence.hitPoints < -5.0f * defence.maxHitPoints;
}

int CMapObjectServer::ApplyDamage(const CDamageRecord& damage)
{
    defence.ApplyDamage(damage);
    if (m_Object == nullptr)
        return 1;
    m_Object->SetChanged(CMapObject::kChannelSummary);
    // The floor keeps the hit points at or above -5 x the maximum, so this holds only for a
    // record whose maximum is negative.
    if (IsDestroyed()) {
        m_Object->ClearEffects();
        m_Object->SetState(m_Object->GetState() | CMapObject::kDestroyed);
    }
    return 1;
}

void CMapObjectServer::SetDefence(const CDefenceRecord& record)
{
    defence = record;
    if (m_Object != nullptr)
        m_Object->SetChanged(CMapObject::kChannelSummary);
}

void CMapObjectServer::Save(CDataStream& stream)
{
    defence.Write(stream);
    stream.WriteString(firstText.c_str());
    stream.WriteString(secondText.c_str());
    stream.WriteInt32(static_cast<int32_t>(texts.size()));
    for (const std::string& text : texts)
        stream.WriteString(text.c_str());
}

bool CMapObjectServer::ReadSaved(CDataStream& stream)
{
    m_Pending.reset();
    SSaved saved;
    if (!saved.defence.Read(stream) || !ReadCString(stream, saved.firstText) || !ReadCString(stream, saved.secondText))
        return false;
    int32_t count = stream.ReadInt32();
    // Every text takes at least its zero byte.
    if (!stream.IsOk() || count < 0 || count > stream.GetRemaining()) {
        stream.SetOk(false);
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        std::string text;
        if (!ReadCString(stream, text))
            return false;
        saved.texts.push_back(std::move(text));
    }
    m_Pending = std::move(saved);
    return true;
}

void CMapObjectServer::CommitSaved()
{
    if (!m_Pending)
        return;
    defence = m_Pending->defence;
    firstText = std::move(m_Pending->firstText);
    secondText = std::move(m_Pending->secondText);
    texts.insert(texts.end(), m_Pending->texts.begin(), m_Pending->texts.end());
    m_Pending.reset();
}

/*
 * Runs particle systems from creation to release. A system made here gets an entry in m_Index and
 * one reference count that belongs to that entry, and ticking, purging and teardown give up the
 * count and the entry together. Drawing uses a separate list, rebuilt by depth on every call.
 * Particle records are lent out through m_Pool while m_Records keeps ownership of them, so
 * teardown has to finish with the systems before it deletes the records.
 */
#include "effects/particles/ParticleManager.h"

#include <algorithm>

#include "render/Visualizator.h"

namespace {
// A unit shows what it carries only while this bit of its state word is set.
constexpr uint32_t kUnitShown = 0x400000;
constexpr uint32_t kBlendSourceAlpha = 5;
constexpr uint32_t kBlendInverseSourceAlpha = 6;
constexpr uint32_t kBlendOne = 2;
} // namespace

CParticleManager::~CParticleManager()
{
    DestroyAll();
}

int CParticleManager::Init()
{
    return CBaseManager::Init();
}

CBaseObject* CParticleManager::CreateInstance(int32_t)
{
    return new CParticle(*this, *m_World);
}

// Deletes through m_Records because m_Pool holds only the records that are not lent out at the
// moment. A system that still had a record would be left with a dangling pointer.
void CParticleManager::FreePool()
{
    m_Pool.clear();
    for (CParticleRecord* record : m_Records)
        delete record;
    m_Records.clear();
}

void CParticleManager::DestroyAll()
{
    // The pointers are copied out and the index emptied first, so nothing reached from Release can
    // find a system that is on its way out.
    std::vector<CParticle*> held;
    held.reserve(m_Index.size());
    for (const auto& [key, system] : m_Index)
        held.push_back(system);
    m_Index.clear();
    for (CParticle* system : held)
        system->Release();
    // Systems that others still hold give their particles back while they are deleted, so the
    // records go only after them.
    CBaseManager::DestroyAll();
    FreePool();
}

CParticle* CParticleManager::CreateParticle(int32_t type)
{
    auto* system = static_cast<CParticle*>(RegisterInstant(type, -1));
    if (system == nullptr)
        return nullptr;
    // This count belongs to the index. Segment, Purge and DestroyAll each pair one Release with
    // removing the key.
    system->AddRef();
    m_Index[system->GetKey()] = system;
    return system;
}

CParticle* CParticleManager::FindIndexed(int32_t key) const
{
    const auto found = m_Index.find(key);
    return found != m_Index.end() ? found->second : nullptr;
}

int CParticleManager::Segment(bool paused)
{
    std::vector<int32_t> finished;
    CBaseManagerIterator walk;
    for (CBaseObject* object = walk.First(this); object != nullptr; object = walk.Next()) {
        auto* system = static_cast<CParticle*>(object);
        if (paused && (system->GetState() & CParticle::kTicksWhilePaused) == 0)
            continue;
        if (system->Segment() != 0)
            continue;
        const int32_t key = system->GetKey();
        // A finished system that someone else holds is still walked on later ticks and answers 0
        // again. The missing key shows that the index's count is already gone, so it is not
        // released twice.
        if (m_Index.find(key) == m_Index.end())
            continue;
        finished.push_back(key);
        system->Release();
    }
    for (int32_t key : finished)
        m_Index.erase(key);
    return 0;
}

void CParticleManager::Purge()
{
    std::vector<int32_t> dropped;
    CBaseManagerIterator walk;
    for (CBaseObject* object = walk.First(this); object != nullptr; object = walk.Next()) {
        const int32_t key = object->GetKey();
        // A count of 1 is the index's own only if the key is still indexed; otherwise it belongs
        // to another holder and must stay.
        if (object->GetRefCount() != 1 || m_Index.find(key) == m_Index.end())
            continue;
        dropped.push_back(key);
        object->Release();
    }
    for (int32_t key : dropped)
        m_Index.erase(key);
}

int CParticleManager::Draw(CD3DVisualizator& visualizator)
{
    m_DrawOrder.clear();
    CVector axis;
    CQuaternion::GetAxisZ(m_World->GetCameraOrientation(), axis);
    CBaseManagerIterator walk;
    for (CBaseObject* object = walk.First(this); object != nullptr; object = walk.Next()) {
        auto* system = static_cast<CParticle*>(object);
        // The camera position is not subtracted: it would shift all depths by the same amount and
        // leave the order alone. Depths 5, 12 and 9 are drawn as 12, 9, 5.
        m_DrawOrder.emplace_back(axis.Dot(system->GetPosition()), system);
    }
    std::sort(m_DrawOrder.begin(), m_DrawOrder.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });

    // Starting at false relies on ordinary alpha blending being set on entry. After that the blend
    // changes only where neighbours in the order differ.
    bool additive = false;
    for (const auto& [depth, system] : m_DrawOrder) {
        if (system->GetState() & CParticle::kHidden)
            continue;
        if (IParticleCarrier* carrier = system->GetCarrier()) {
            const CPlacedObject& object = carrier->GetCarrierObject();
            if (object.GetClassId() == ClassId::CUnit && (object.GetState() & kUnitShown) == 0)
                continue;
        }
        if (system->m_Additive == 1 && !additive) {
            visualizator.SetAlphaBlend(kBlendSourceAlpha, kBlendOne);
            additive = true;
        } else if (system->m_Additive == 0 && additive) {
            visualizator.SetAlphaBlend(kBlendSourceAlpha, kBlendInverseSourceAlpha);
            additive = false;
        }
        if (system->Draw(visualizator) == 0)
            return 0;
    }
    return 1;
}

// A recycled record keeps the values of its last use; only a new one starts zeroed. The init
// callback therefore has to set the fields it depends on.
CParticleRecord* CParticleManager::AllocParticle()
{
    if (!m_Pool.empty()) {
        CParticleRecord* record = m_Pool.front();
        m_Pool.pop_front();
        return record;
    }
    auto* record = new CParticleRecord{};
    m_Records.push_back(record);
    return record;
}

void CParticleManager::FreeParticle(CParticleRecord* particle)
{
    m_Pool.push_back(particle);
}

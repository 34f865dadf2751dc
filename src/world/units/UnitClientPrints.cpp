// What a unit leaves on the ground on the client: footprints where its feet step (bloody for a few
// steps after it walked through a pool) and blood under a body part that was hit.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "models/figures/Figure.h"
#include "world/objects/client/ClientObjectWorld.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"

namespace {

constexpr float kFootprintPi = 3.14159265358979f;
// The unit state bit of units the local side sees: their footprints show at once.
constexpr uint32_t kFootprintSeenBit = 0x400000;
// A body part hit with this flag bit bleeds nothing.
constexpr int kHitNoBloodFlag = 0x8;
// The summary's sense that is the unit's perception range.
constexpr int kFootprintPerceptionSense = 2;
// The figure parts that bleed, for each body area from 0 to 5 (head, body, hands, legs).
constexpr const char* kBleedingPartNames[6] = {"hd", "bd", "lh2", "rh2", "ll2", "rl2"};

// The part's horizontal half extents.
void FootPartHalfExtents(const CFigure& part, float& ex, float& ey)
{
    ex = (part.m_EntryBounds.boxMax.x - part.m_EntryBounds.boxMin.x) * 0.5f;
    ey = (part.m_EntryBounds.boxMax.y - part.m_EntryBounds.boxMin.y) * 0.5f;
}

} // namespace

void CUnitClientSpecific::LeaveFootprint(int step)
{
    IClientObjectWorld* world = ClientWorld();
    // A hero notices the hidden tracks within its perception range (the sense of life).
    if (world != nullptr && m_Unit != nullptr && m_Unit->IsNamed())
        world->RevealFootPrints(m_Unit->m_LocalPosition, static_cast<float>(m_Unit->unitSummary.senses[kFootprintPerceptionSense]));
    const CUnitBaseRecord* base = m_Unit != nullptr ? m_Unit->GetBaseRecord() : nullptr;
    const CUnitPrototype* prototype = m_Unit != nullptr ? m_Unit->GetPrototype() : nullptr;
    if (world == nullptr || base == nullptr || prototype == nullptr || base->footprint < 0 || base->footSize < 1 ||
        base->footSize > 8)
        return;
    // Even step times take the left foot, odd ones the right; the swap flag exchanges them.
    const bool left = ((step & 1) == 0) != (base->swapFeet != 0);
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%s%d", left ? "ll" : "rl", base->footSize);
    const CFigure* foot = m_Unit->FindPartByPrefix(prefix);
    if (foot == nullptr)
        return;
    const CVector p = m_Unit->GetPartPosition(*foot);
    float ex = 0.0f, ey = 0.0f;
    FootPartHalfExtents(*foot, ex, ey);
    CVector f;
    CQuaternion::GetAxisY(m_Unit->m_LocalOrientation, f);
    const float c = std::clamp(f.y / std::max(std::sqrt(f.x * f.x + f.y * f.y), 0.0001f), -1.0f, 1.0f);
    float angle = kFootprintPi - std::acos(c);
    if (f.x < 0.0f)
        angle = -angle;
    const int32_t variant = (base->footprint & 0xFFFF) | (left ? 1 << 16 : 0);
    float size = prototype->presence[0];
    if (m_Unit->movementMode == 0)
        size *= 0.5f;
    else if (m_Unit->movementMode == 1)
        size *= 0.75f;
    const bool seen = (m_Unit->GetState() & kFootprintSeenBit) != 0;
    const int32_t kind = world->AddFootPrint(p.x - 0.5f * ex * f.x, p.y - 0.5f * ey * f.y, ex, ey, angle, variant, size,
                                             seen, m_Footprint);
    if (kind < 0) {
        // A few more clean steps and the feet have lost their blood.
        if (m_FootprintCount == 0)
            m_Footprint = -1;
        else
            --m_FootprintCount;
        return;
    }
    m_Footprint = kind;
    m_FootprintCount = 4 + RandomBelow(4);
}

void CUnitClientSpecific::OnBodyPartHit(int part, float ratioLost, int flags)
{
    IClientObjectWorld* world = ClientWorld();
    if (world == nullptr || m_Unit == nullptr || (flags & kHitNoBloodFlag) != 0 || ratioLost <= 0.0001f || part < 0 ||
        part > 5 || (m_Unit->GetState() & CObject3D::kFiguresPrepared) == 0)
        return;
    const CUnitBaseRecord* base = m_Unit->GetBaseRecord();
    const CFigure* figure = m_Unit->FindPartByPrefix(kBleedingPartNames[part]);
    // Blood types 1 to 4 drop blood on the ground; the others only splash.
    if (base == nullptr || figure == nullptr || base->bloodType < 1 || base->bloodType > 4)
        return;
    float ex = 0.0f, ey = 0.0f;
    FootPartHalfExtents(*figure, ex, ey);
    const float m = std::min({(m_Unit->boxHigh.x - m_Unit->boxLow.x) * 0.5f, (m_Unit->boxHigh.y - m_Unit->boxLow.y) * 0.5f,
                              1.0f});
    const float size = 0.3f * (ex + ey) / 2.0f;
    const int spread = static_cast<int>(std::lround(100.0f * m));
    CVector at = m_Unit->GetPartPosition(*figure);
    at.x += 0.02f * static_cast<float>(RandomBelow(spread)) - m;
    at.y += 0.02f * static_cast<float>(RandomBelow(spread)) - m;
    const int32_t variant = RandomBelow(2) + (base->bloodType - 1) * 65536;
    world->AddBloodPrint(at, size, 3.0f * size, variant);
}

// What a unit leaves on the ground on the client: footprints where its feet step (bloody for a few
// steps after it walked through a pool); and what a hit body part gives: its sound, a splash of
// blood thrown from it and blood under it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <strings.h>

#include "effects/particles/Particle.h"
#include "effects/particles/ParticleManager.h"
#include "models/figures/Figure.h"
#include "world/objects/MapObjectSpecific.h"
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
// The figure parts that bleed, for each body area from 0 to 5 (head, body, hands, legs), and the
// carrier points of the splash that a hit throws from them.
constexpr const char* kBleedingPartNames[6] = {"hd", "bd", "lh2", "rh2", "ll2", "rl2"};
constexpr int32_t kSplashCarrierParts[6] = {1, 7, 3, 4, 5, 6};
// A human's hit part sounds by the first of these equipment positions that holds an item (-1 ends).
constexpr int kHitPartPositions[6][3] = {{0, -1, -1}, {1, 3, -1}, {1, 3, 6}, {1, 3, 6}, {2, 4, 5}, {2, 4, 5}};
constexpr int kHitHumanKind = 50;
constexpr int32_t kHitSoundPriority = 1000;
// Weapon classes of a blow: up to 15 the class itself, above it 16 + the striking prototype.
constexpr int kHitLastWeaponClass = 15;
constexpr int kHitPrototypeBase = 16;
constexpr int kHitNoSoundClass = 7;
// The pictures of the blood print: the first two are a hit's drops, the next two a lying body's pool.
constexpr int32_t kLyingBloodVariant = 2;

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

std::string CUnitClientSpecific::ChooseHitSound(int part) const
{
    const CUnitBaseRecord* base = m_Unit != nullptr ? m_Unit->GetBaseRecord() : nullptr;
    if (base == nullptr || part < 0 || part > 5)
        return {};
    std::string material = base->material;
    if (m_Unit->GetType() == kHitHumanKind) {
        // A human sounds by what covers the part: the first of its equipment positions that holds
        // an item, by the name of the item's material record, else by its own skin.
        IClientObjectWorld* world = ClientWorld();
        for (int position : kHitPartPositions[part]) {
            if (position < 0)
                break;
            const int32_t id = m_EquipmentIds[position];
            if (id == -1)
                continue;
            if (world != nullptr) {
                std::string name = world->GetMaterialName(id);
                if (!name.empty())
                    material = std::move(name);
            }
            break;
        }
        // Only a few materials have sounds of their own; the rest sound as leather. Names are
        // compared without regard to case, as the sound files are found.
        const auto is = [&material](const char* name) { return strcasecmp(material.c_str(), name) == 0; };
        if (is("Crystal") || is("Bone") || is("Stone"))
            material = "stone";
        else if (is("Metal"))
            material = "Metal";
        else
            material = "leather";
    }
    // The weapon class of the blow; above 15 it names the striking prototype, whose natural
    // weapon class decides.
    int weaponClass = m_Unit->unitSummary.lastHitWeaponClass;
    if (weaponClass > kHitLastWeaponClass) {
        const CUnitPrototype* striker = g_unitsDatabase.GetPrototype(weaponClass - kHitPrototypeBase);
        weaponClass = striker != nullptr ? striker->naturalWeaponClass[0] : kHitNoSoundClass;
    }
    const char* folder = nullptr;
    switch (weaponClass) {
    case 0: case 1: case 13: folder = "slash"; break;
    case 4: case 11: folder = "crash"; break;
    case 9: folder = "hands1"; break;
    case 12: folder = "hands4"; break;
    case 14: folder = "hands6"; break;
    case 15: folder = "hands7"; break;
    case 7: case 8: return {};
    default:
        if (weaponClass > kHitLastWeaponClass)
            return {};
        folder = "pierce";
        break;
    }
    return std::string("weapons\\") + folder + "\\" + material + "\\1.wav";
}

void CUnitClientSpecific::OnBodyPartHit(int part, float ratioLost, int flags)
{
    if (m_Unit == nullptr || (flags & kHitNoBloodFlag) != 0 || ratioLost <= 0.0001f || part < 0 || part > 5)
        return;
    PlayAt(ChooseHitSound(part), kHitSoundPriority);
    IClientObjectWorld* world = ClientWorld();
    if (world == nullptr || (m_Unit->GetState() & CObject3D::kFiguresPrepared) == 0)
        return;
    const CUnitBaseRecord* base = m_Unit->GetBaseRecord();
    const CFigure* figure = m_Unit->FindPartByPrefix(kBleedingPartNames[part]);
    if (base == nullptr || figure == nullptr || base->bloodType < 1 || base->bloodType > 8)
        return;
    StartHitSplash(*world, part, *figure, ratioLost, base->bloodType);
    // Blood types 1 to 4 drop blood on the ground; the others only splash.
    if (base->bloodType > 4)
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

void CUnitClientSpecific::Bleed()
{
    if (m_Unit == nullptr)
        return;
    // The effects of a dead unit show as a dead unit's: nothing of theirs sounds again.
    if (CMapObjectSpecific* half = m_Unit->GetMapHalf())
        half->OnEffectsRead(true);
    IClientObjectWorld* world = ClientWorld();
    const CUnitBaseRecord* base = m_Unit->GetBaseRecord();
    if (world == nullptr || base == nullptr || base->bloodType < 1 || base->bloodType > 4)
        return;
    // The pool lies under the body; a figure without one measures the unit's box.
    CVector at = m_Unit->m_LocalPosition;
    float size = 0.0f;
    if (const CFigure* body = m_Unit->FindPartByPrefix(kBleedingPartNames[1])) {
        float ex = 0.0f, ey = 0.0f;
        FootPartHalfExtents(*body, ex, ey);
        size = (ex + ey) * 0.5f;
        at = m_Unit->GetPartPosition(*body);
    } else {
        size = 0.75f * std::min((m_Unit->boxHigh.x - m_Unit->boxLow.x) * 0.5f, (m_Unit->boxHigh.y - m_Unit->boxLow.y) * 0.5f);
    }
    const int32_t variant = kLyingBloodVariant + RandomBelow(2) + (base->bloodType - 1) * 65536;
    world->AddBloodPrint(at, size, 3.0f * size, variant);
}

void CUnitClientSpecific::StartHitSplash(IClientObjectWorld& world, int part, const CFigure& figure, float ratioLost,
                                         int bloodType)
{
    CParticleManager* particles = world.GetParticleManager();
    IParticleCarrier* carrier = world.GetParticleCarrier(m_Unit);
    if (particles == nullptr || carrier == nullptr)
        return;
    // Blood types 1 and 5 splash in the first colour of the droplets' picture, 2 and 6 in the
    // second, and so on.
    static constexpr int32_t kSplashTypes[4] = {8207, 8241, 8242, 8243};
    CParticle* splash = particles->CreateParticle(kSplashTypes[(bloodType - 1) % 4]);
    if (splash == nullptr)
        return;
    splash->m_LocalPosition = {0.0f, 0.0f, 0.1f};
    splash->Scale(2.5f * figure.m_EntryBounds.radius);
    splash->m_ParamD = std::clamp(ratioLost, 0.1f, 1.0f);
    splash->m_ParamE = 1.0f / 30.0f;
    splash->m_CarrierPart = kSplashCarrierParts[part];
    splash->AttachTo(carrier);
}

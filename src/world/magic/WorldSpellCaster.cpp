/*
 * Filters spell casts, picks the units a spell lands on and builds one magic effect for each.
 * CastSpell drops casts that are not allowed, then sends a plain single-target spell straight to
 * CreateMagicEffect and the rest through CastAtTargets, which calls CreateMagicEffect for each
 * unit it accepts. The only state kept between casts is the world reference, through which the
 * searches, sight checks and handover of effects go.
 */
#include "world/magic/WorldSpellCaster.h"

#include <algorithm>
#include <list>
#include <vector>

#include "world/effects/EffectWorld.h"
#include "world/items/Spell.h"
#include "world/magic/MagicEffect.h"
#include "world/magic/MagicWorld.h"
#include "world/units/Unit.h"

namespace {

constexpr int32_t kGameZone = 1;

float SquaredDistance(const CVector& a, const CVector& b)
{
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

bool CWorldSpellCaster::IsHostileType(int type)
{
    return type == 19 || type == 25 || type == 30 || type == 32 || type == 34 || type == 38;
}

bool CWorldSpellCaster::IsNeverCast(int type)
{
    return type == 21 || type == 27 || type == 36;
}

void CWorldSpellCaster::CastSpell(const CSpell* spell, CUnit* caster, const CVector& source, CMapObject* target,
                                  const CVector& targetPoint, uint8_t attachment)
{
    if (spell == nullptr)
        return;
    if (caster != nullptr && m_World.GetGameMode() != kGameZone)
        return;
    if (IsNeverCast(spell->GetPrototypeIndex()))
        return;
    // Any of the low 16 flag bits, or a count above one, calls for target selection. A count of 0
    // without those flags still makes one effect.
    if ((spell->flags & 0xFFFF) == 0 && spell->targetCount <= 1) {
        CreateMagicEffect(*spell, caster, source, target, targetPoint, attachment);
        return;
    }
    CastAtTargets(*spell, caster, source, target, targetPoint, attachment);
}

void CWorldSpellCaster::CastAtTargets(const CSpell& spell, CUnit* caster, const CVector& source,
                                      CMapObject* target, const CVector& targetPoint, uint8_t attachment)
{
    int32_t remaining = spell.targetCount;
    const CEffectViewer* viewer = caster != nullptr ? m_World.GetViewer(*caster) : nullptr;
    // This missile skips the sight and acceptance checks below and uses up one of the count: with
    // a count of 1 nothing remains and the loop does not run.
    if ((spell.flags & CSpell::kMissile) != 0 && (spell.flags & CSpell::kNoImpact) == 0) {
        --remaining;
        CreateMagicEffect(spell, caster, source, target, targetPoint, attachment);
    }
    CVector centre = caster != nullptr ? caster->m_LocalPosition : source;
    std::vector<CUnit*> found;
    m_World.FindUnitsInRadius(centre, spell.range, found);
    std::list<CUnit*> candidates(found.begin(), found.end());
    auto* targetUnit = dynamic_cast<CUnit*>(target);
    // The chosen target is tried first, even when it lies outside the searched radius. Removing it
    // before the push keeps it from being listed twice.
    if (targetUnit != nullptr) {
        candidates.remove(targetUnit);
        candidates.push_front(targetUnit);
    }
    // Each pass takes one unit out of the list before checking it, so a refused unit is not tried
    // again and the loop ends even if nobody qualifies. The search is centred on the caster, but
    // nearness is measured from the target point.
    while (remaining > 0) {
        auto picked = candidates.end();
        float nearest = 1e38f;
        for (auto it = candidates.begin(); it != candidates.end();) {
            CUnit* unit = *it;
            if (unit == nullptr || unit->IsDead()) {
                // Erasing from a std::list leaves other iterators valid, so picked survives when a
                // later dead unit is dropped.
                it = candidates.erase(it);
                continue;
            }
            if (unit == targetUnit) {
                picked = it;
                break;
            }
            float d = SquaredDistance(unit->m_LocalPosition, targetPoint);
            if (d < nearest) {
                nearest = d;
                picked = it;
            }
            ++it;
        }
        if (picked == candidates.end())
            break;
        CUnit* unit = *picked;
        candidates.erase(picked);
        if (caster != nullptr) {
            // A player's cast goes by what the player sees; without a viewer, a unit is hidden
            // only if it is both unseen and not friendly.
            bool hidden = viewer != nullptr ? !viewer->SeesObject(*unit)
                                            : !m_World.HasSeen(*caster, *unit) && !m_World.IsFriendly(unit->side, caster->side);
            if (hidden)
                continue;
        }
        if (m_World.CheckCastLineOfSight(spell, caster, source, unit, unit->m_LocalPosition) &&
            spell.AcceptsTarget(caster, unit)) {
            CreateMagicEffect(spell, caster, source, unit, unit->m_LocalPosition, attachment);
            --remaining;
        }
    }
}

void CWorldSpellCaster::CreateMagicEffect(const CSpell& spell, CUnit* caster, CVector source, CMapObject* target,
                                          const CVector& point, uint8_t attachment)
{
    CVector aim = target != nullptr ? target->m_LocalPosition : point;
    aim.z = m_World.GetHeight(aim.x, aim.y) + 0.3f;
    // A missile gets just the aim point, taken from where the target stands now, and not the
    // target itself.
    CMapObject* effectTarget = (spell.flags & CSpell::kMissile) != 0 ? nullptr : target;
    if (caster != nullptr)
        source = caster->m_LocalPosition;
    CSharedRef<CMagicEffect> effect(NewSharedObject<CMagicEffect>());
    effect->Setup(&m_World, spell, caster, source, effectTarget, aim, attachment);
    // The first update runs at once. An effect that returns 0 from it never enters the world and
    // loses this reference at the end of the function.
    if (effect->Update() != 0)
        m_World.AddMagicEffect(effect.Get());
    auto* targetUnit = dynamic_cast<CUnit*>(target);
    // Tests the original target, not effectTarget, so a hostile missile is noted as an attack as
    // well.
    if (targetUnit != nullptr && caster != nullptr && IsHostileType(spell.GetPrototypeIndex())) {
        m_World.NoteAttack(*caster, *targetUnit);
        caster->SetState(caster->GetState() | CUnit::kHostilityChanged);
        targetUnit->SetState(targetUnit->GetState() | CUnit::kHostilityChanged);
    }
}

// Every spell that takes effect in the server world passes through here: spells cast by units,
// traps, torches and scripts. The caster chooses the targets and makes one magic effect per target,
// which the world keeps running.
#pragma once
#include <cstdint>

#include "core/math/Vector.h"

class CMagicWorld;
class CMapObject;
class CSpell;
class CUnit;

class CWorldSpellCaster {
public:
    // Spell types that anger their target when a unit casts them at it.
    static bool IsHostileType(int type);
    // Spell types that the world never casts.
    static bool IsNeverCast(int type);

    explicit CWorldSpellCaster(CMagicWorld& world) : m_World(world) {}

    // The source point is where the spell comes from when there is no caster; units cast only in a
    // game zone, traps and scripts everywhere.
    void CastSpell(const CSpell* spell, CUnit* caster, const CVector& source, CMapObject* target,
                   const CVector& targetPoint, uint8_t attachment);
    void CreateMagicEffect(const CSpell& spell, CUnit* caster, CVector source, CMapObject* target,
                           const CVector& point, uint8_t attachment);

private:
    void CastAtTargets(const CSpell& spell, CUnit* caster, const CVector& source, CMapObject* target,
                       const CVector& targetPoint, uint8_t attachment);

    CMagicWorld& m_World;
};

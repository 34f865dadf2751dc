/*
 * Casts a spell when units step into the trap's circles. On the server Segment picks one of two
 * modes: with a period of 0 or less a unit sets the trap off once on entering, otherwise the trap
 * fires again each time its countdown runs out. Both gather units through CollectCandidates and
 * hand them to Fire, which casts at fixed targets or at the units. The trap holds one counted
 * reference to its spell, changed only through SetSpell.
 */
#include "world/objects/statics/MagicTrapObject.h"

#include <algorithm>

#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "world/objects/statics/StaticObjectServices.h"

namespace {

// Bytes of one saved circle: three floats of four bytes. A target below has two.
constexpr int32_t kCircleSize = 12;
constexpr int32_t kTargetSize = 8;

float SquaredDistance(const CVector& a, const CVector& b)
{
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

int32_t SideOf(CMapObject* object)
{
    return object != nullptr ? object->GetFightingSide() : 0;
}

} // namespace

CMagicTrapObject::~CMagicTrapObject()
{
    SetSpell(nullptr);
}

int CMagicTrapObject::Init()
{
    CMapObject::Init();
    sideMask = -1;
    // SetSpell reads the old pointer to release it, so m_Spell must already hold null or a counted
    // spell here.
    SetSpell(nullptr);
    circles.clear();
    targets.clear();
    m_Inside.clear();
    period = 10;
    countdown = 0;
    singleTarget = 0;
    SetState(GetState() | kNotDrawn | kArmed);
    return 1;
}

void CMagicTrapObject::Done()
{
    SetSpell(nullptr);
    circles.clear();
    targets.clear();
    m_Inside.clear();
    CMapObject::Done();
}

void CMagicTrapObject::SetSpell(CObjectSpell* spell)
{
    // The new spell is counted before the old one is released; with the same spell passed in, the
    // other order could drop its last reference.
    if (spell != nullptr)
        spell->GetSpellObject().AddRef();
    if (m_Spell != nullptr)
        m_Spell->GetSpellObject().Release();
    m_Spell = spell;
}

void CMagicTrapObject::SetupFromRecord(const CMagicTrapBlock& block)
{
    sideMask = block.sideMask;
    CStaticObjectWorld* world = GetStaticObjectWorld(*this);
    CSpellServices* spells = world != nullptr ? world->GetSpells() : nullptr;
    // An absent world or spell service leaves the trap without a spell, and Segment then does
    // nothing beyond the base step.
    CObjectSpell* spell = spells != nullptr ? spells->CreateSpell(block.spellName) : nullptr;
    SetSpell(spell);
    if (spell != nullptr)
        spell->GetSpellObject().Release(); // the trap's count is the one it keeps
    m_LocalPosition = block.trapPosition;
    circles = block.circles;
    targets = block.targets;
    period = block.period;
    singleTarget = block.singleTarget ? 1 : 0;
}

void CMagicTrapObject::ForgetObject(CMapObject* object)
{
    // Removes the references to this object, so it would count as a newcomer if it were found in a
    // circle again.
    std::erase_if(m_Inside, [object](const CInstanceRef<CMapObject>& ref) { return ref.Get() == object; });
}

// The tick.

int CMagicTrapObject::Segment()
{
    int result = CMapObject::Segment();
    CStaticObjectWorld* world = GetStaticObjectWorld(*this);
    if (world == nullptr || !world->IsServer() || m_Spell == nullptr)
        return result;
    if (period <= 0)
        TickEntryMode();
    else
        TickPeriodicMode();
    return result;
}

bool CMagicTrapObject::IsInsideSomeCircle(CMapObject& unit) const
{
    for (const auto& circle : circles) {
        float dx = unit.m_LocalPosition.x - circle.x;
        float dy = unit.m_LocalPosition.y - circle.y;
        // Height plays no part, and the edge is outside: at offset (3, 4) from a circle of radius
        // 5 the test is 25 < 25, which fails.
        if (dx * dx + dy * dy < circle.radius * circle.radius)
            return true;
    }
    return false;
}

void CMagicTrapObject::TickEntryMode()
{
    // Units that are gone, dead or outside are dropped first, so one that left can set the trap
    // off again on its return. This runs on a disarmed trap too, but entries are not recorded
    // then: a unit that walked in meanwhile is a newcomer once the trap is armed.
    std::erase_if(m_Inside, [this](const CInstanceRef<CMapObject>& ref) {
        return ref.Get() == nullptr || !IsInsideSomeCircle(*ref) || ref->IsDead();
    });
    if ((GetState() & kArmed) == 0)
        return;
    std::vector<CMapObject*> candidates;
    CollectCandidates(candidates);
    std::vector<CMapObject*> newcomers;
    for (CMapObject* unit : candidates) {
        bool known = std::any_of(m_Inside.begin(), m_Inside.end(),
                                 [unit](const CInstanceRef<CMapObject>& ref) { return ref.Get() == unit; });
        if (known)
            continue;
        // Recorded at once within the loop, so a unit listed twice by overlapping circles is a
        // newcomer only once. With singleTarget the units that were not chosen are recorded as
        // well and must leave before they count again.
        m_Inside.emplace_back(unit);
        newcomers.push_back(unit);
    }
    if (!newcomers.empty())
        Fire(newcomers);
}

void CMagicTrapObject::TickPeriodicMode()
{
    // The countdown goes on while the trap is disarmed. With period 10 a shot sets it to 10, and
    // the tenth tick after brings it to 0 and may fire again. If nobody is there it stays at 0,
    // and the first unit to enter is hit on that tick.
    if (countdown > 0)
        --countdown;
    if (countdown > 0 || (GetState() & kArmed) == 0)
        return;
    std::vector<CMapObject*> candidates;
    CollectCandidates(candidates);
    if (!candidates.empty())
        Fire(candidates);
}

void CMagicTrapObject::CollectCandidates(std::vector<CMapObject*>& units)
{
    units.clear();
    CStaticObjectWorld* world = GetStaticObjectWorld(*this);
    CAIMapServices* map = world != nullptr ? world->GetAIMap() : nullptr;
    if (map == nullptr)
        return;
    std::vector<CMapObject*> found;
    for (const auto& circle : circles) {
        found.clear();
        map->FindUnitsInRadius({circle.x, circle.y, 0.0f}, circle.radius, found);
        // Bit n of the mask admits side n: side 3 needs bit 0x8, and the initial mask of -1 admits
        // all 32. A unit is added once for each circle it is found in.
        for (CMapObject* unit : found)
            if (!unit->IsDead() && (sideMask & (1u << (SideOf(unit) & 31))) != 0)
                units.push_back(unit);
    }
}

void CMagicTrapObject::Fire(std::vector<CMapObject*>& units)
{
    CStaticObjectWorld* world = GetStaticObjectWorld(*this);
    CSpellServices* spells = world != nullptr ? world->GetSpells() : nullptr;
    if (units.empty() || m_Spell == nullptr || spells == nullptr)
        return;
    CVector source = m_LocalPosition;
    // The trap's z is a height above the ground, so the ground's height is added for the spell's
    // source.
    source.z += world->SampleHeight(source.x, source.y);
    // With fixed targets the units only trigger the shot, and each target gets one cast with no
    // unit attached. A spell flagged for units only, or a trap without targets, is cast at the
    // units.
    if ((m_Spell->GetFlagWord() & CObjectSpell::kAtUnitsOnly) == 0 && !targets.empty()) {
        for (const auto& target : targets)
            spells->CastSpell(m_Spell, nullptr, source, nullptr, {target.x, target.y, 0.0f}, 0);
    } else {
        if (singleTarget != 0) {
            auto nearest = std::min_element(units.begin(), units.end(), [this](CMapObject* a, CMapObject* b) {
                return SquaredDistance(a->m_LocalPosition, m_LocalPosition) <
                       SquaredDistance(b->m_LocalPosition, m_LocalPosition);
            });
            // Nearest is measured from the trap itself in three dimensions, not from the circle's
            // centre. The caller's list is cut down to this unit.
            units = {*nearest};
        }
        for (CMapObject* unit : units)
            spells->CastSpell(m_Spell, nullptr, source, unit, unit->m_LocalPosition, 0);
    }
    // Reached only after casting; the early return above leaves the countdown alone. In entry mode
    // the value is not used.
    countdown = period;
}

// Saves.

void CMagicTrapObject::Save(CDataStream& stream)
{
    CMapObject::Save(stream);
    // The spell is stored by key, with -1 for none; Load looks the key up again.
    stream.WriteInt32(m_Spell != nullptr ? m_Spell->GetSpellObject().GetKey() : -1);
    stream.WriteInt32(static_cast<int32_t>(circles.size()));
    for (const auto& circle : circles) {
        stream.WriteFloat(circle.x);
        stream.WriteFloat(circle.y);
        stream.WriteFloat(circle.radius);
    }
    stream.WriteInt32(static_cast<int32_t>(m_Inside.size()));
    for (const auto& ref : m_Inside)
        SaveInstanceRef(ref, stream);
    stream.WriteInt32(static_cast<int32_t>(targets.size()));
    for (const auto& target : targets) {
        stream.WriteFloat(target.x);
        stream.WriteFloat(target.y);
    }
    stream.WriteInt32(period);
    stream.WriteInt32(countdown);
    stream.WriteInt32(singleTarget);
    stream.WriteInt32(sideMask);
}

void CMagicTrapObject::Load(CDataStream& stream)
{
    CMapObject::Load(stream);
    if (!stream.IsOk())
        return;
    // Everything is read first and taken only when the stream held it all.
    int32_t spellKey = stream.ReadInt32();
    int32_t count = 0;
    // Each list's count is read before its vector is sized, and a failed count ends the load with
    // the trap's own members unchanged.
    if (!ReadCount(stream, kCircleSize, count))
        return;
    std::vector<CMagicTrapBlock::Circle> readCircles(static_cast<size_t>(count));
    for (auto& circle : readCircles) {
        circle.x = stream.ReadFloat();
        circle.y = stream.ReadFloat();
        circle.radius = stream.ReadFloat();
    }
    if (!ReadCount(stream, 4, count))
        return;
    std::vector<CInstanceRef<CMapObject>> inside(static_cast<size_t>(count));
    for (auto& ref : inside)
        LoadInstanceRef(ref, stream, GetObjectWorld(*this));
    if (!ReadCount(stream, kTargetSize, count))
        return;
    std::vector<CMagicTrapBlock::Target> readTargets(static_cast<size_t>(count));
    for (auto& target : readTargets) {
        target.x = stream.ReadFloat();
        target.y = stream.ReadFloat();
    }
    int32_t readPeriod = stream.ReadInt32();
    int32_t readCountdown = stream.ReadInt32();
    int32_t readSingle = stream.ReadInt32();
    int32_t readMask = stream.ReadInt32();
    if (!stream.IsOk())
        return;

    CStaticObjectWorld* world = GetStaticObjectWorld(*this);
    CSpellServices* spells = world != nullptr ? world->GetSpells() : nullptr;
    // SetSpell adds the trap's own reference to the spell found. A key of -1 or an absent spell
    // service leaves the trap without one.
    SetSpell(spellKey != -1 && spells != nullptr ? spells->FindSpell(spellKey) : nullptr);
    circles = std::move(readCircles);
    // References that came back empty are dropped, so m_Inside starts with existing units only.
    std::erase_if(inside, [](const CInstanceRef<CMapObject>& ref) { return !ref; });
    m_Inside = std::move(inside);
    targets = std::move(readTargets);
    period = readPeriod;
    countdown = readCountdown;
    singleTarget = readSingle;
    sideMask = readMask;
}

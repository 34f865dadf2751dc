// The perception's lists, hearing, suspicion, queries and save. Sight is in AIPerceptionSight.cpp,
// the sound makers and the detection summary in AIPerceptionSound.cpp.
#include "ai/perception/AIPerception.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "ai/navigation/map/AIMap.h"
#include "ai/navigation/map/VisibleCellGrid.h"
#include "ai/perception/AIBrainView.h"
#include "ai/perception/AILog.h"
#include "ai/perception/SenseValues.h"
#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

template <class List>
void RemoveObject(List& list, const CMapObject* object)
{
    std::erase_if(list, [object](const auto& ref) { return ref.Get() == object; });
}

CUnit* UnitOf(const CInstanceRef<CMapObject>& ref)
{
    return AsUnit(ref.Get());
}

bool IsLivingUnit(CUnit* unit)
{
    return unit != nullptr && !unit->IsDead();
}

} // namespace

// A missing server half or world ends in null, so callers have to test the result.
CAIMap* GetUnitAIMap(CUnit* unit)
{
    CUnitServer* half = ServerHalfOf(unit);
    CServerUnitWorld* world = half != nullptr ? half->GetServerWorld() : nullptr;
    return world != nullptr ? world->GetAIMap() : nullptr;
}

// Only x and y come from the unit's position; its own z is left out, and the height is the map's
// surface there plus the eye height. GetObserverEyePoint counts the z as well.
CVector GetAIEyePoint(CAIMap* map, CUnit* unit)
{
    if (map == nullptr || !map->IsLoaded())
        return unit->GetEyePoint();
    const CVector& at = unit->m_LocalPosition;
    return {at.x, at.y, map->GetSurfaceHeight(at) + unit->GetEyeHeight()};
}

CVector GetObserverEyePoint(CAIMap* map, CUnit* unit)
{
    if (map == nullptr || !map->IsLoaded())
        return unit->GetEyePoint();
    // The eyes stand on the ground of their cell (water does not lift them), raised by the
    // unit's own height above that ground: a unit on a roof or in the air looks from up there.
    const CVector& at = unit->m_LocalPosition;
    const int column = aimap::CellOf(at.x);
    const int row = aimap::CellOf(at.y);
    // InMap guards the cell lookup; outside the map the ground counts as 0. With ground 10, the
    // unit 2 above it and an eye height of 1.5, the eyes are at 13.5.
    const float ground = map->InMap(column, row) ? map->GetCellHeight(column, row) : 0.0f;
    return {at.x, at.y, at.z + ground + unit->GetEyeHeight()};
}

bool IsFriendlySide(CUnit* unit, int32_t otherSide)
{
    CUnitServer* half = ServerHalfOf(unit);
    CServerUnitWorld* world = half != nullptr ? half->GetServerWorld() : nullptr;
    // With no world to ask about alliances, only an equal side counts as friendly.
    if (world == nullptr)
        return unit != nullptr && unit->side == otherSide;
    return world->AreFriends(unit->side, otherSide);
}

void CAIPerception::ComputeViewGrid(CUnit& viewer, CUnit& other, CVisibleCellGrid& grid)
{
    // The grid is reset before the map is tested, so without a loaded map the caller gets a reset
    // grid and not the result of an earlier call.
    grid.Reset();
    CAIMap* map = GetUnitAIMap(&viewer);
    if (map != nullptr && map->IsLoaded())
        MakeVisibilityMap(map->GetPerceptionContext(), viewer, other, grid);
}

void CAIPerception::Reset()
{
    m_Candidates.clear();
    m_CandidateUnits.clear();
    m_Seen.clear();
    m_KnownCorpses.clear();
    m_NewFriendCorpses.clear();
    m_Ignored.clear();
    m_Sounds.clear();
    m_SoundsRise = true;
    // The lowest value stands for no pending sound: each real delay is greater, so HearSound then
    // has nothing to search for and drop.
    m_LongestSoundDelay = std::numeric_limits<int32_t>::min();
    m_SuspicionX = m_SuspicionY = 0.0f;
    m_SuspicionLevel = 0;
    m_SuspicionChange = 0;
    m_CandidateCountdown = 0;
}

// The order matters: sounds that arrive now set the suspicion before sight runs, and the change is
// added last, so a level raised during this call already moves by its change at the end of it.
void CAIPerception::Update(CUnit* unit)
{
    UpdateIgnored();
    UpdateSounds(unit);
    UpdateSight(unit);
    m_SuspicionLevel += m_SuspicionChange;
}

void CAIPerception::UpdateIgnored()
{
    for (SIgnored& entry : m_Ignored)
        entry.ticks -= 1;
    // An entry goes when its count falls below 0, not at 0: one entered with 2 ticks stays through
    // two updates and is removed by the third.
    std::erase_if(m_Ignored, [](const SIgnored& entry) { return entry.ticks < 0; });
}

void CAIPerception::UpdateSounds(CUnit* unit)
{
    // The marker for no sounds must not be counted down, as subtracting from the lowest value
    // would overflow.
    if (m_LongestSoundDelay != std::numeric_limits<int32_t>::min())
        m_LongestSoundDelay -= 1;
    // One pass in list order: the arrived sounds take effect, the others close up behind them.
    size_t kept = 0;
    for (size_t i = 0; i < m_Sounds.size(); ++i) {
        SPendingSound& sound = m_Sounds[i];
        sound.delay -= 1;
        if (sound.delay >= 0) {
            // A sound that has not moved up is left alone, because moving an object onto itself
            // could lose its text.
            if (kept != i)
                m_Sounds[kept] = std::move(sound);
            ++kept;
            continue;
        }
        // A nonzero event marks an entry that is no plain sound: its value is the set of sides to
        // become hostile to, and the suspicion stays untouched.
        if (sound.event != 0) {
            WriteAiLine("Unit " + std::to_string(unit->GetKey()) + " hear delayed sound: " + sound.text);
            unit->AddHostileSides(static_cast<uint32_t>(sound.event));
        } else if (m_SuspicionLevel < kSoundLevel) {
            const float dx = m_SuspicionX - sound.position.x;
            const float dy = m_SuspicionY - sound.position.y;
            // Worked out before the old place and level are overwritten. The line is written only
            // when the level rises by more than 100 or the place shifts by more than about 3.16: a
            // shift of 3 gives 9 and stays silent, a shift of 4 gives 16 and is reported.
            const bool news = kSoundLevel - m_SuspicionLevel > 100 || dx * dx + dy * dy > 10.0f;
            m_SuspicionX = sound.position.x;
            m_SuspicionY = sound.position.y;
            m_SuspicionLevel = kSoundLevel;
            m_SuspicionChange = kSoundChange;
            if (news)
                WriteAiLine("Delayed sound: " + sound.text);
        }
    }
    // Cuts off the tail, whose entries have either arrived or been moved forward.
    m_Sounds.resize(kept);
}

// A new sound replaces the plain sounds that would arrive with it or after it, while events stay.
// With delays 3, 5 and 8 pending, a new 5 leaves 3 and the new 5; a new 9 exceeds the longest
// delay, so the search is skipped and it is simply appended.
void CAIPerception::HearSound(const CVector& point, int32_t delay, const std::string& text)
{
    auto dropped = [delay](const SPendingSound& s) { return s.event == 0 && s.delay >= delay; };
    if (delay <= m_LongestSoundDelay) {
        if (m_SoundsRise) {
            // The sounds to drop follow the last pending sound that arrives sooner than this one.
            auto from = m_Sounds.end();
            // Walking back passes over events, as they say nothing about the order of sounds. In
            // 3, event, 5, 8 with a new delay of 5 the walk stops behind the 3; the removal then
            // takes 5 and 8 and keeps the event.
            while (from != m_Sounds.begin() && !(std::prev(from)->event == 0 && std::prev(from)->delay < delay))
                --from;
            m_Sounds.erase(std::remove_if(from, m_Sounds.end(), dropped), m_Sounds.end());
        } else {
            // Without a rising order, later sounds may stand anywhere, so the whole list is swept.
            // The order is then judged anew; the sound added below cannot break it, since it waits
            // longer than each one left.
            std::erase_if(m_Sounds, dropped);
            m_SoundsRise = PendingSoundsRise();
        }
    }
    m_Sounds.push_back({point, delay, 0, text});
    // Every other pending sound now waits less.
    m_LongestSoundDelay = delay;
}

// Rising is meant strictly and events are passed over: 3, 5, 8 passes, while 3, 5, 5 does not.
// HearSound relies on this to stop its backward walk early.
bool CAIPerception::PendingSoundsRise() const
{
    int32_t last = std::numeric_limits<int32_t>::min();
    for (const SPendingSound& sound : m_Sounds) {
        if (sound.event != 0)
            continue;
        if (sound.delay <= last)
            return false;
        last = sound.delay;
    }
    return true;
}

// The sides must not be 0, because an event of 0 marks a plain sound. The longest delay is left as
// it is, since it covers plain sounds only.
void CAIPerception::AddEvent(int32_t sides, int32_t delay, const std::string& text)
{
    m_Sounds.push_back({CVector{}, delay, sides, text});
}

void CAIPerception::RemoveEvents()
{
    std::erase_if(m_Sounds, [](const SPendingSound& s) { return s.event != 0; });
}

// Takes over a suspicion only if its level is strictly higher than the present one. The result
// tells whether it is news, meaning a rise of more than 100 or a clearly different place; false
// can therefore also mean that the values were taken over quietly.
bool CAIPerception::NoteSuspicion(const CVector& point, int32_t level, int32_t change)
{
    if (level <= m_SuspicionLevel)
        return false;
    bool news = true;
    if (level - m_SuspicionLevel <= 100) {
        const float dx = m_SuspicionX - point.x;
        const float dy = m_SuspicionY - point.y;
        // The stored place has no height, so the point's z counts in full: 2 aside and 3 up gives
        // 4 + 9 = 13, which is news.
        const float dz = point.z;
        news = dx * dx + dy * dy + dz * dz > 10.0f;
    }
    m_SuspicionX = point.x;
    m_SuspicionY = point.y;
    m_SuspicionLevel = level;
    m_SuspicionChange = change;
    return news;
}

// Follows the same rule as NoteSuspicion, where an equal level changes nothing, but does not judge
// whether it is news.
void CAIPerception::RaiseSuspicion(const CVector& point, int32_t level, int32_t change)
{
    if (m_SuspicionLevel >= level)
        return;
    m_SuspicionX = point.x;
    m_SuspicionY = point.y;
    m_SuspicionLevel = level;
    m_SuspicionChange = change;
}

void CAIPerception::Ignore(CMapObject* unit, int32_t ticks)
{
    for (SIgnored& entry : m_Ignored)
        if (entry.unit.Get() == unit) {
            // A new request can lengthen the time but not shorten it: with 10 ticks left, asking
            // for 4 keeps 10. Each unit thus has a single entry.
            entry.ticks = std::max(entry.ticks, ticks);
            return;
        }
    m_Ignored.push_back({CInstanceRef<CMapObject>(unit), ticks});
}

bool CAIPerception::IsIgnored(const CMapObject* unit) const
{
    return std::any_of(m_Ignored.begin(), m_Ignored.end(),
                       [unit](const SIgnored& entry) { return entry.unit.Get() == unit; });
}

bool CAIPerception::IsSeen(const CMapObject* unit) const
{
    return std::any_of(m_Seen.begin(), m_Seen.end(), [unit](const auto& ref) { return ref.Get() == unit; });
}

bool CAIPerception::IsKnown(CUnit* observer, CUnit* unit) const
{
    if (observer == nullptr || unit == nullptr)
        return false;
    // Units of the same side or the same owner are known without being seen.
    if (observer->side == unit->side || observer->GetOwnerPlayer() == unit->GetOwnerPlayer())
        return true;
    return IsSeen(unit);
}

void CAIPerception::CollectHostileSeen(CUnit* observer, std::vector<CUnit*>& list) const
{
    list.clear();
    for (const auto& ref : m_Seen) {
        CUnit* s = UnitOf(ref);
        // The living test comes first because it also rejects null, which the hostility test could
        // not take.
        if (IsLivingUnit(s) && observer->IsHostileTo(*s) && !IsIgnored(s))
            list.push_back(s);
    }
}

// Here the seen unit must be hostile to the observer, whereas CollectHostileSeen asks the opposite
// direction. The near units are taken at once; the others have to pass the questions about their
// brain.
void CAIPerception::CollectThreats(CUnit* observer, std::vector<CUnit*>& list, const CVector& centre,
                                   float radius) const
{
    list.clear();
    for (const auto& ref : m_Seen) {
        CUnit* s = UnitOf(ref);
        if (!IsLivingUnit(s) || !s->IsHostileTo(*observer) || IsIgnored(s))
            continue;
        // A radius of 0 or less turns the distance test off, so each unit is then judged by its
        // fighting alone. A unit exactly at the radius counts as farther away.
        if (radius > 0.0f && Distance3(s->m_LocalPosition, centre) < radius) {
            list.push_back(s);
            continue;
        }
        // Farther away, only a unit that is fighting one of the observer's friends counts.
        CAIBrainView* brain = GetBrainView(s);
        if (brain == nullptr || !brain->HasActiveAggression() || !brain->IsEnemyInSight())
            continue;
        CUnit* target = AsUnit(brain->GetAggressionTarget());
        // Only a target that is present and not friendly rules the unit out; one with active
        // aggression, an enemy in sight and no target yet is still listed.
        if (target != nullptr && !IsFriendlySide(observer, target->side))
            continue;
        list.push_back(s);
    }
}

// Ignored units take part here, unlike in the two lists above. At equal distance the one earlier
// in the seen list wins, and null means that no living hostile unit is seen.
CUnit* CAIPerception::NearestHostileSeen(CUnit* observer) const
{
    CUnit* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (const auto& ref : m_Seen) {
        CUnit* s = UnitOf(ref);
        if (!IsLivingUnit(s) || !observer->IsHostileTo(*s))
            continue;
        const float d = Distance3(s->m_LocalPosition, observer->m_LocalPosition);
        if (d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return best;
}

void CAIPerception::OnObjectRemoved(CMapObject* object)
{
    RemoveObject(m_Candidates, object);
    // The cached pointers have to be rebuilt right after the candidates change, or one would still
    // point to the removed object.
    CacheCandidateUnits();
    RemoveObject(m_Seen, object);
    RemoveObject(m_KnownCorpses, object);
    RemoveObject(m_NewFriendCorpses, object);
    std::erase_if(m_Ignored, [object](const SIgnored& entry) { return entry.unit.Get() == object; });
}

// Keeps one unit pointer per candidate at the same index, so the entries must not be filtered
// here. It has to run after each change of the candidates.
void CAIPerception::CacheCandidateUnits()
{
    m_CandidateUnits.clear();
    m_CandidateUnits.reserve(m_Candidates.size());
    for (const auto& ref : m_Candidates)
        m_CandidateUnits.push_back(AsUnit(ref.Get()));
}

// ---- save ----

namespace {

void SaveRefs(CDataStream& stream, const CAIPerception::RefList& list)
{
    stream.WriteInt32(static_cast<int32_t>(list.size()));
    for (const auto& ref : list)
        stream.WriteInt32(ref.GetKey());
}

bool LoadRefs(CDataStream& stream, CAIPerception::RefList& list, const CObjectLookup& lookup)
{
    int32_t n = 0;
    if (!ReadCount(stream, 4, n))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        // The key is read even when it leads to no object, which keeps the stream in step with the
        // count.
        const int32_t key = stream.ReadInt32();
        // A unit that has left the world since is forgotten.
        if (CMapObject* object = key != -1 && lookup ? lookup(key) : nullptr)
            list.emplace_back(object);
    }
    return stream.IsOk();
}

} // namespace

// Load reads these fields in exactly this order, with the suspicion change last, behind the
// sounds. The cached units, the longest delay and the rising flag are not written, since Load
// derives them from the lists.
void CAIPerception::Save(CDataStream& stream) const
{
    SaveRefs(stream, m_Candidates);
    SaveRefs(stream, m_Seen);
    SaveRefs(stream, m_KnownCorpses);
    SaveRefs(stream, m_NewFriendCorpses);
    stream.WriteFloat(m_SuspicionX);
    stream.WriteFloat(m_SuspicionY);
    stream.WriteInt32(m_SuspicionLevel);
    stream.WriteInt32(m_CandidateCountdown);
    stream.WriteInt32(static_cast<int32_t>(m_Ignored.size()));
    for (const SIgnored& entry : m_Ignored) {
        stream.WriteInt32(entry.unit.GetKey());
        stream.WriteInt32(entry.ticks);
    }
    stream.WriteInt32(static_cast<int32_t>(m_Sounds.size()));
    for (const SPendingSound& sound : m_Sounds) {
        stream.WriteFloat(sound.position.x);
        stream.WriteFloat(sound.position.y);
        stream.WriteFloat(sound.position.z);
        stream.WriteInt32(sound.delay);
        stream.WriteString(sound.text.c_str());
        stream.WriteInt32(sound.event);
    }
    stream.WriteInt32(m_SuspicionChange);
}

bool CAIPerception::Load(CDataStream& stream, const CObjectLookup& lookup)
{
    // The old state is dropped first, so a failed load leaves an empty perception and not the
    // previous one.
    Reset();
    CAIPerception loaded;
    // The chain stops at the first list that fails, and the ok tests further down keep later parts
    // from being read at a wrong position.
    bool ok = LoadRefs(stream, loaded.m_Candidates, lookup) && LoadRefs(stream, loaded.m_Seen, lookup) &&
              LoadRefs(stream, loaded.m_KnownCorpses, lookup) && LoadRefs(stream, loaded.m_NewFriendCorpses, lookup);
    int32_t n = 0;
    if (ok) {
        loaded.m_SuspicionX = stream.ReadFloat();
        loaded.m_SuspicionY = stream.ReadFloat();
        loaded.m_SuspicionLevel = stream.ReadInt32();
        loaded.m_CandidateCountdown = stream.ReadInt32();
        ok = ReadCount(stream, 8, n);
    }
    for (int32_t i = 0; ok && i < n; ++i) {
        const int32_t key = stream.ReadInt32();
        const int32_t ticks = stream.ReadInt32();
        if (CMapObject* object = key != -1 && lookup ? lookup(key) : nullptr)
            loaded.m_Ignored.push_back({CInstanceRef<CMapObject>(object), ticks});
    }
    // A sound is at least 21 bytes: position, delay, the text's zero byte, event.
    ok = ok && ReadCount(stream, 21, n);
    for (int32_t i = 0; ok && i < n; ++i) {
        SPendingSound sound;
        sound.position.x = stream.ReadFloat();
        sound.position.y = stream.ReadFloat();
        sound.position.z = stream.ReadFloat();
        sound.delay = stream.ReadInt32();
        // The text has no length in front and ends at its zero byte. The stream test is needed as
        // well, or a record cut off inside the text might never end the loop.
        for (;;) {
            const uint8_t c = stream.ReadUInt8();
            if (c == 0 || !stream.IsOk())
                break;
            sound.text += static_cast<char>(c);
        }
        sound.event = stream.ReadInt32();
        loaded.m_Sounds.push_back(std::move(sound));
        ok = stream.IsOk();
    }
    if (ok) {
        loaded.m_SuspicionChange = stream.ReadInt32();
        ok = stream.IsOk();
    }
    if (!ok)
        return false;
    m_SuspicionX = loaded.m_SuspicionX;
    m_SuspicionY = loaded.m_SuspicionY;
    m_SuspicionLevel = loaded.m_SuspicionLevel;
    m_SuspicionChange = loaded.m_SuspicionChange;
    m_CandidateCountdown = loaded.m_CandidateCountdown;
    m_Candidates = std::move(loaded.m_Candidates);
    CacheCandidateUnits();
    m_Seen = std::move(loaded.m_Seen);
    m_KnownCorpses = std::move(loaded.m_KnownCorpses);
    m_NewFriendCorpses = std::move(loaded.m_NewFriendCorpses);
    m_Ignored = std::move(loaded.m_Ignored);
    m_Sounds = std::move(loaded.m_Sounds);
    // Rebuilds what HearSound needs from the loaded order. Only plain sounds count: delays 4 and 9
    // with an event at 12 give a longest delay of 9, and without plain sounds the marker for none
    // stays.
    m_SoundsRise = PendingSoundsRise();
    m_LongestSoundDelay = std::numeric_limits<int32_t>::min();
    for (const SPendingSound& sound : m_Sounds)
        if (sound.event == 0)
            m_LongestSoundDelay = std::max(m_LongestSoundDelay, sound.delay);
    return true;
}

// What one unit perceives: the units it sees, the corpses it knows, the units it ignores for a
// while, the sounds on their way to it, and one suspicion (a point and how strongly the unit cares
// about it). Its brain owns it and updates it once per tick; the reactions read it. Sight is tested
// from the unit's eye against the units near it; hearing works the other way round: a noise is
// pushed into the perception of every hostile unit near enough (PropagateSound) and arrives late.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "core/objects/InstanceRef.h"
#include "world/objects/MapObject.h"

class CAIMap;
class CAIPerceptionContext;
class CDataStream;
class CUnit;
class CVisibleCellGrid;
struct SSenseValues;

// Turns a saved key into the object it names; null when it no longer exists.
using CObjectLookup = std::function<CMapObject*(int32_t key)>;

struct SPendingSound {
    CVector position;
    // Ticks left.
    int32_t delay = 0;
    // 0 a sound; otherwise the sides (bit n = side n) that the unit turns hostile to on arrival.
    int32_t event = 0;
    std::string text;
};

// The five detection values a player's unit shows: how close the nearest enemy is to detecting it,
// as distance over reach (below 1.0: already detected), capped at 3.0.
struct SDetectionSummary {
    float sight = 3.0f;
    float smell = 3.0f;
    float hearing = 3.0f;
    float unused = 3.0f;
    float senseLife = 3.0f;
};

class CAIPerception {
public:
    // Suspicion levels and their decay per tick.
    static constexpr int32_t kLostLevel = 1000;
    static constexpr int32_t kLostChange = -2;
    static constexpr int32_t kSoundLevel = 900;
    static constexpr int32_t kSoundChange = -3;
    static constexpr int32_t kCorpseLevel = 800;
    static constexpr int32_t kCorpseChange = -3;
    // Delays of sounds, in ticks.
    static constexpr int32_t kFootstepDelay = 26;
    static constexpr int32_t kSpellSoundDelay = 4;
    static constexpr float kHearingRadius = 50.0f;

    using RefList = std::vector<CInstanceRef<CMapObject>>;
    struct SIgnored {
        CInstanceRef<CMapObject> unit;
        int32_t ticks = 0;
    };

    CAIPerception() = default;
    CAIPerception(const CAIPerception&) = delete;
    CAIPerception& operator=(const CAIPerception&) = delete;

    // Once per tick from the brain: ignore list, pending sounds, sight, suspicion decay.
    void Update(CUnit* unit);
    void Reset();
    void UpdateSight(CUnit* unit);
    // The observer is made to see the unit (it was attacked by it, or a script named it).
    void ForceSee(CUnit* observer, CUnit* unit);
    void SeeCorpse(CUnit* observer, CUnit* dead);
    void HearSound(const CVector& point, int32_t delay, const std::string& text);
    void AddEvent(int32_t sides, int32_t delay, const std::string& text);
    void RemoveEvents();
    // True when the new suspicion was taken and is news (a higher level by more than 100, or a
    // point more than √10 from the old one).
    bool NoteSuspicion(const CVector& point, int32_t level, int32_t change);
    void Ignore(CMapObject* unit, int32_t ticks);
    bool IsIgnored(const CMapObject* unit) const;
    bool IsKnown(CUnit* observer, CUnit* unit) const;
    void CollectHostileSeen(CUnit* observer, std::vector<CUnit*>& list) const;
    void CollectThreats(CUnit* observer, std::vector<CUnit*>& list, const CVector& centre, float radius) const;
    CUnit* NearestHostileSeen(CUnit* observer) const;
    void OnObjectRemoved(CMapObject* object);
    void FillDetectionSummary(CUnit* unit, SDetectionSummary& summary) const;

    void Save(CDataStream& stream) const;
    // False (and the perception as Reset leaves it) when the stream ends early or a count is larger
    // than the bytes left.
    bool Load(CDataStream& stream, const CObjectLookup& lookup);

    // Sound makers: a noise of the emitter reaches the hostile units that can hear it.
    static void PropagateSound(CAIMap* map, CUnit* emitter, float loudness, int32_t delay, const CVector* point);
    // A footstep at the position: loudness from the unit's noise and the tile's StepSound.
    static void EmitFootstep(CAIMap* map, const CVector& position, CUnit* unit);
    // The grid emptied and marked with the cells where the viewer perceives the other unit: its
    // cone of sight, its sense of life and its peripheral vision, with the ranges of both units.
    // Stays empty when the viewer's world has no AI map.
    static void ComputeViewGrid(CUnit& viewer, CUnit& other, CVisibleCellGrid& grid);

    CVector GetSuspicionPoint() const { return {m_SuspicionX, m_SuspicionY, 0.0f}; }
    int32_t GetSuspicionLevel() const { return m_SuspicionLevel; }
    int32_t GetSuspicionChange() const { return m_SuspicionChange; }
    // The fight is over: the suspicion no longer drives anybody.
    void ClearSuspicion()
    {
        m_SuspicionLevel = 0;
        m_SuspicionChange = 0;
    }
    const RefList& GetCandidates() const { return m_Candidates; }
    const RefList& GetSeen() const { return m_Seen; }
    const RefList& GetKnownCorpses() const { return m_KnownCorpses; }
    RefList& GetNewFriendCorpses() { return m_NewFriendCorpses; }
    // The units of one player share the corpses any of them knows (the player's visible group).
    void ReplaceKnownCorpses(const RefList& corpses) { m_KnownCorpses = corpses; }
    const std::vector<SIgnored>& GetIgnored() const { return m_Ignored; }
    const std::vector<SPendingSound>& GetPendingSounds() const { return m_Sounds; }
    bool IsSeen(const CMapObject* unit) const;

private:
    void UpdateIgnored();
    void UpdateSounds(CUnit* unit);
    void RefreshCandidates(CUnit* unit, CAIMap* map, const SSenseValues& senses);
    void CheckSeen(CUnit* unit, const SSenseValues& senses);
    void FindNewSightings(CUnit* unit, CAIMap* map, const SSenseValues& senses);
    bool StaysInSight(CUnit* unit, CUnit* s, const SSenseValues& senses, float keep);
    void LoseSight(CUnit* unit, size_t index);
    void RememberCorpse(CUnit* observer, CUnit* dead);
    // Rebuilds the unit of every candidate after the candidates changed.
    void CacheCandidateUnits();
    // Whether the pending sounds (event 0) wait longer the later they stand in the list.
    bool PendingSoundsRise() const;
    // Sets the suspicion when the level is above the current one (no news test).
    void RaiseSuspicion(const CVector& point, int32_t level, int32_t change);

    float m_SuspicionX = 0.0f;
    float m_SuspicionY = 0.0f;
    int32_t m_SuspicionLevel = 0;
    int32_t m_SuspicionChange = 0;
    int32_t m_CandidateCountdown = 0;
    RefList m_Candidates;
    // The candidates as units (null for another object), index by index: every tick's sight and
    // detection passes read them, and a cast per candidate and tick costs more than the tests.
    std::vector<CUnit*> m_CandidateUnits;
    RefList m_Seen;
    RefList m_KnownCorpses;
    RefList m_NewFriendCorpses;
    std::vector<SIgnored> m_Ignored;
    std::vector<SPendingSound> m_Sounds;
    // No pending sound (event 0) waits longer than this: a new sound with a longer delay drops
    // none, which spares the look through the list when friends call for help every tick.
    int32_t m_LongestSoundDelay = std::numeric_limits<int32_t>::min();
    // A new sound drops the pending ones that wait as long or longer and all count down together,
    // so the pending sounds wait longer the later they stand: the ones a new sound drops are found
    // from the back. Only a loaded list can break the order; then the whole list is searched.
    bool m_SoundsRise = true;
};

// The unit's eyes over the AI map's ground (its own ground without a map).
CVector GetAIEyePoint(CAIMap* map, CUnit* unit);
// Where an observing unit looks from when it searches for units and when its view is shown.
CVector GetObserverEyePoint(CAIMap* map, CUnit* unit);
// Marks the cells of the context's map where the observer would see the target: its vision cone to
// its sight range, the full circle of its sense of life and the half disc of its peripheral vision.
void MakeVisibilityMap(const CAIPerceptionContext& context, CUnit& observer, CUnit& target, CVisibleCellGrid& map);
// The AI map of the unit's server world, or null.
CAIMap* GetUnitAIMap(CUnit* unit);
// The side relations count the other side friendly to the unit's side.
bool IsFriendlySide(CUnit* unit, int32_t otherSide);

// The unit's AI records: each a complete behaviour that alarms switch between.
#include <cmath>

#include "ai/brain/AggressionMotivation.h"
#include "ai/brain/BrainMath.h"
#include "ai/brain/CorpseWatcherMotivation.h"
#include "ai/brain/FearMotivation.h"
#include "ai/brain/GuardMotivation.h"
#include "ai/brain/PatrolMotivation.h"
#include "ai/brain/PlayerMotivation.h"
#include "ai/brain/SentryMotivation.h"
#include "ai/brain/SuspectionMotivation.h"
#include "ai/brain/UnitBrain.h"
#include "runtime/GameRules.h"
#include "world/units/Unit.h"

using namespace brain_math;

namespace {

// Turns a unit's AI records into running behaviour. SetRecords stores the list and applies the
// first one, SelectRecord switches by index, and ReapplyRecord restarts the current one. All three
// go through ApplyRecord, which clears the motivations, adds one main motivation for the record's
// kind plus a set of reactions, and then resets the alarm state, the action and the options.
constexpr int32_t kRecordAckLevel = 7;

CPatrolMotivation* MakePatrol(const CUnitAIRecord& record)
{
    auto* patrol = new CPatrolMotivation();
    std::vector<CPointQuery> points;
    for (const SAIWaypoint& waypoint : record.waypoints) {
        CPointQuery point;
        point.point = CPatrolMotivation::CellCentre(Vec(waypoint.x, waypoint.y, waypoint.z));
        for (const SAILookEntry& look : waypoint.looks) {
            const float dx = look.x - waypoint.x;
            const float dy = look.y - waypoint.y;
            // A look entry placed on the waypoint itself has no direction and gets heading 0.
            const float heading = dx == 0.0f && dy == 0.0f ? 0.0f : std::atan2(dy, dx);
            point.looks.push_back({heading, look.turnParameter, static_cast<float>(look.stay),
                                   static_cast<uint8_t>(look.flags & 1)});
        }
        points.push_back(std::move(point));
    }
    for (const CPointQuery& point : points)
        patrol->AddPoint(point);
    // A route that does not loop is walked back by adding its points in reverse. A, B, C becomes
    // A, B, C, C, B, A, so both end points occur twice in a row when the list repeats.
    if (record.loop == 0)
        for (auto it = points.rbegin(); it != points.rend(); ++it)
            patrol->AddPoint(*it);
    return patrol;
}

} // namespace

void CUnitBrain::SetRecords(const CUnitAIRecord* records, int32_t count)
{
    // A negative count is treated as zero. An empty list leaves the present motivations as they
    // are.
    m_Records.assign(records, records + std::max(count, 0));
    if (!m_Records.empty())
        ApplyRecord(m_Records[0], 0);
}

void CUnitBrain::ApplyRecord(const CUnitAIRecord& source, int32_t index)
{
    // The record may be one of the brain's own.
    const CUnitAIRecord record = source;
    ResetMotivations();
    // A radius equal to the default marker means that the record sets none, so the value from the
    // game rules is used.
    m_CallRadius = record.callForHelpRadius == g_gameRules.callForHelpRadiusDefault ? g_gameRules.callForHelpRadius
                                                                                    : record.callForHelpRadius;
    m_AlertMode = record.alertMode;
    const CVector point{record.point[0], record.point[1], record.point[2]};
    switch (static_cast<AIRecordKind>(record.kind)) {
    case AIRecordKind::Guard:
        AddMotivation(new CGuardMotivation(point, record.radius, -1.0f));
        break;
    case AIRecordKind::Patrol:
        AddMotivation(MakePatrol(record));
        break;
    case AIRecordKind::Sentry:
        AddMotivation(new CSentryMotivation(point));
        break;
    case AIRecordKind::Player:
        AddMotivation(new CPlayerMotivation());
        break;
    case AIRecordKind::GuardAlarmPoint: {
        CBrainWorld* world = GetBrainWorld(GetUnit());
        // The index also chooses the alarm point, so it must be the record's real place in the
        // list.
        const CVector alarm = world != nullptr ? world->GetAlarmPoint(index) : Vec();
        AddMotivation(new CGuardMotivation(Vec(alarm.x, alarm.y, 0.0f), record.radius, -1.0f));
        break;
    }
    default:
        break;
    }
    // A player-controlled unit gets no reactions of its own, nor does a record of kind None.
    if (record.kind != static_cast<int32_t>(AIRecordKind::None) &&
        record.kind != static_cast<int32_t>(AIRecordKind::Player)) {
        // Sets 0 and 1 add all four reactions, while 2 and 3 leave out aggression and suspicion.
        // The odd number of each pair passes true to the first or the second constructor that
        // takes a flag.
        switch (record.reactionSet) {
        case 0:
        case 1:
            AddMotivation(new CAggressionMotivation(record.reactionSet == 1));
            AddMotivation(new CSuspectionMotivation());
            AddMotivation(new CCorpseWatcherMotivation());
            AddMotivation(new CFearMotivation(false));
            break;
        case 2:
        case 3:
            AddMotivation(new CCorpseWatcherMotivation());
            AddMotivation(new CFearMotivation(record.reactionSet == 3));
            break;
        default:
            break;
        }
    }
    m_RecordIndex = static_cast<uint8_t>(index);
    m_WakesOnAlarm = record.WakesOnAlarms() ? 1 : 0;
    m_AlarmSlot = static_cast<uint8_t>(record.alarmSlot & 0xFF);
    m_Alerted = 0;
    // The countdown is at least 1, so a record with zero or less still starts from a positive
    // value.
    m_AlarmCountdown = record.alarmCountdown > 0 ? record.alarmCountdown : 1;
    StopAction();
    // The options are rebuilt from the whole brain, so this follows the new motivations and alarm
    // fields.
    m_Options.Rebuild(*this);
    if (m_WakesOnAlarm)
        if (CBrainWorld* world = GetBrainWorld(GetUnit()))
            world->ActivateObject(GetUnit());
}

void CUnitBrain::SelectRecord(int32_t n)
{
    if (n < 0 || n >= static_cast<int32_t>(m_Records.size()))
        return;
    // Record 0 can be selected at any time, the others only if they answer alarms. The acknowledge
    // level below rises even when the record was refused, but not for an index out of range.
    if (n == 0 || m_Records[static_cast<size_t>(n)].answersAlarms != 0)
        ApplyRecord(m_Records[static_cast<size_t>(n)], n);
    RaiseAckLevel(kRecordAckLevel);
}

void CUnitBrain::ReapplyRecord()
{
    // Perception is cleared first, so the restarted behaviour does not react to what the unit
    // noticed before.
    m_Perception.Reset();
    if (m_RecordIndex < m_Records.size())
        ApplyRecord(m_Records[m_RecordIndex], m_RecordIndex);
}

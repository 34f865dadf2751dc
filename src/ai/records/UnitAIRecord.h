// One of the five behaviour records of a placed unit: a standing order (guard a place, patrol a
// route, stand sentry, be player-controlled), the reactions that go with it, how the unit raises
// and answers alarms, and how far it calls for help. Record 0 is the behaviour at the start; raising
// alarm n may switch a unit to its record n.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CDataStream;

enum class AIRecordKind : int32_t {
    None = 0,
    Guard = 1,
    Patrol = 2,
    Sentry = 3,
    Player = 4,
    GuardAlarmPoint = 5,
};

struct SAILookEntry {
    static constexpr int32_t kSavedSize = 20;
    float x = 0.0f;
    float y = 0.0f;
    // Not used by the AI; kept as read.
    uint8_t unused[4] = {};
    float turnParameter = 0.0f;
    int16_t stay = 0;
    // Bit 0: take the posture after the turn.
    uint8_t flags = 0;
    uint8_t filler = 0;
};

struct SAIWaypoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::vector<SAILookEntry> looks;
};

struct CUnitAIRecord {
    // Streams of this version and older derive the reaction set from the flags.
    static constexpr int32_t kFlagReactionsVersion = 82;
    static constexpr int32_t kWakesOnAlarmsFlag = 8;

    int32_t kind = static_cast<int32_t>(AIRecordKind::Sentry);
    std::vector<SAIWaypoint> waypoints;
    float point[3] = {};
    int32_t loop = 1;
    int32_t flags = 0;
    float radius = 10.0f;
    // Not used by the AI and not saved.
    float unused = -1.0f;
    int32_t alarmSlot = 0;
    int32_t answersAlarms = 0;
    float callForHelpRadius = 10.0f;
    int32_t alertMode = 0;
    int32_t alarmCountdown = 75;
    int32_t reactionSet = 0;

    // The reaction set that old records give by their flags.
    static int32_t ReactionSetFromFlags(int32_t flags);
    bool WakesOnAlarms() const { return (flags & kWakesOnAlarmsFlag) != 0; }

    void Save(CDataStream& stream) const;
    // Reads the record of the stream's version. False (the record unchanged, a reason given) when
    // the stream ends early or a count is larger than the bytes left.
    bool Load(CDataStream& stream, std::string* error = nullptr);
};

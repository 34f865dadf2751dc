/*
 * Copies a route into an AI record field by field, with its waypoints and their look entries in
 * the same order. Several route fields are named only by their place, so the pairs below are the
 * sole statement of what each one means to the brain.
 */
#include "game/server/zone/UnitAIRecords.h"

#include <cstring>

CUnitAIRecord MakeAIRecord(const CUnitRoute& route)
{
    CUnitAIRecord record;
    record.kind = route.type;
    for (const CRoutePoint& point : route.points) {
        SAIWaypoint waypoint;
        waypoint.x = point.position.x;
        waypoint.y = point.position.y;
        waypoint.z = point.position.z;
        for (const CRoutePointEntry& entry : point.entries) {
            SAILookEntry look;
            look.x = entry.position.x;
            look.y = entry.position.y;
            // The third coordinate is not the AI's: its bytes are kept as they were.
            std::memcpy(look.unused, &entry.position.z, sizeof look.unused);
            look.turnParameter = entry.value;
            look.stay = entry.number;
            // One code carries two bytes: 0x0203 gives flags 3 and filler 2.
            look.flags = static_cast<uint8_t>(entry.code & 0xFF);
            look.filler = static_cast<uint8_t>(entry.code >> 8);
            waypoint.looks.push_back(look);
        }
        record.waypoints.push_back(std::move(waypoint));
    }
    record.point[0] = route.origin.x;
    record.point[1] = route.origin.y;
    record.point[2] = route.origin.z;
    // From here on, a swapped pair of numbers could still compile and would only show in the
    // unit's behaviour.
    record.loop = route.word4;
    record.flags = route.flags;
    record.radius = route.range6;
    record.unused = route.value7;
    record.alarmSlot = route.word8;
    record.answersAlarms = route.word9;
    record.callForHelpRadius = route.range10;
    record.alertMode = route.word11;
    record.alarmCountdown = route.word12;
    record.reactionSet = route.level;
    return record;
}

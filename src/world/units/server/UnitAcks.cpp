/*
 * Turns a unit's requested alert level into a shout, a log line and a level passed on to perceived
 * friends. Update depends on its order: it weighs the request against the level heard from
 * friends, clears that, then counts the active level down and writes it into the friends' records.
 * Save and Load keep all four values.
 */
#include "world/units/server/UnitAcks.h"

#include <algorithm>
#include <vector>

#include "runtime/ConsoleStream.h"
#include "core/streams/DataStream.h"
#include "world/units/Unit.h"
#include "world/units/server/ServerUnitServices.h"
#include "world/units/server/UnitServer.h"

const char* AlertLevelText(int32_t level)
{
    switch (level) {
    case 1:
    case 2:
        return "idleSound = AAn4XyU";
    case 3:
        return "back from Suspection";
    case 4:
        return "back from Aggression";
    case 5:
        return "to Suspection";
    case 6:
        return "to Aggression";
    case 7:
        return "to Alarm!";
    case 8:
        return "ALARM ALARM ALARM";
    case 9:
        return "poluchi gadina";
    default:
        return "";
    }
}

namespace {

// The shout every player who sees the unit hears at a level; 0 for none.
int ShoutOf(int32_t level)
{
    // Levels 3, 4, 7 and 8 have no shout, yet Update still logs them and passes them on.
    switch (level) {
    case 1:
        return 49;
    case 2:
        return 50;
    case 5:
        return 47;
    case 6:
        return 46;
    case 9:
        return 48;
    default:
        return 0;
    }
}

} // namespace

void CUnitAcks::Update(CUnitServer& half)
{
    CUnit* unit = half.GetUnit();
    CServerUnitWorld* world = half.GetServerWorld();
    if (requested != 0) {
        // A request no higher than what friends already pass on is dropped: with heard at 6, a 5
        // neither shouts nor becomes active.
        if (requested > heard) {
            active = requested;
            countdown = kPassOnTicks;
            std::ostream& out = UnitAcksOut();
            out << "Unit " << (unit != nullptr ? unit->GetKey() : -1) << " acknowledges with "
                << AlertLevelText(requested) << "\n";
            out.flush();
            const int shout = ShoutOf(requested);
            if (shout != 0 && world != nullptr && unit != nullptr)
                world->SendUnitAck(unit, shout);
        }
        requested = 0;
    }
    // Cleared only after the comparison above; friends must pass their level on again for it to
    // count next time.
    heard = 0;
    if (active == 0)
        return;
    // The update that sets 20 already lowers it to 19, so the level is passed on in 19 updates and
    // ends in the twentieth.
    countdown -= 1;
    if (countdown < 1) {
        active = 0;
        return;
    }
    if (world == nullptr || unit == nullptr)
        return;
    std::vector<CUnit*> seen;
    world->GetPerceivedUnits(unit, seen);
    for (CUnit* other : seen) {
        auto* otherHalf = other != nullptr ? dynamic_cast<CUnitServer*>(other->GetHalf()) : nullptr;
        if (otherHalf != nullptr && world->AreFriends(unit->side, other->side))
            otherHalf->GetAcks().heard = std::max(otherHalf->GetAcks().heard, active);
    }
}

void CUnitAcks::Save(CDataStream& stream) const
{
    stream.WriteInt32(heard);
    stream.WriteInt32(requested);
    stream.WriteInt32(active);
    stream.WriteInt32(countdown);
}

bool CUnitAcks::Load(CDataStream& stream)
{
    // Four values of 4 bytes each, read in the order Save writes them.
    if (stream.GetRemaining() < 16)
        return false;
    heard = stream.ReadInt32();
    requested = stream.ReadInt32();
    active = stream.ReadInt32();
    countdown = stream.ReadInt32();
    return stream.IsOk();
}

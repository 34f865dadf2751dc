// The release test of the server half, which the unit's player asks when it lets go of the units
// that are no longer its own.
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

bool CUnitServer::IsReleased() const
{
    // The removed bit: the unit has left the world, whichever way it left.
    return m_Unit == nullptr || (m_Unit->GetState() & 1u) != 0;
}

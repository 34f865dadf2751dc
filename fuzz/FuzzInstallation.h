// The installation of the unit fixtures (a units database, also in an archive on disk), made once
// per process for the targets whose worlds build units.
#pragma once
#include "world/units/UnitFixtures.h"

inline const unit_fixtures::CTestInstallation& FuzzInstallation()
{
    static const unit_fixtures::CTestInstallation installation;
    return installation;
}

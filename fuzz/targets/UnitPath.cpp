// The path a unit's brain walks, as saves keep it; a path that loads is written again and handed
// to the unit's goal.
#include "FuzzTarget.h"
#include "ai/path/UnitPath.h"
#include "core/streams/MemoryStream.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    FuzzReadVersions(data, size, {CDataStream::kCurrentVersion}, [](CDataStream& stream) {
        CUnitPath path;
        if (!path.Load(stream))
            return;
        CMemoryStream saved;
        path.Save(saved);
        CPathGoal published;
        path.CopyTo(published);
    });
}

void Seeds(CFuzzSeeds& seeds)
{
    CUnitPath path;
    path.cells.push_back(CRouteCell{7, 8, 512, 1});
    path.goal.SetRoute(7.5f, 8.5f);
    path.goal.cells.push_back(CRouteCell{6, 8, 512, 0});
    path.goal.cells.push_back(CRouteCell{7, 8, 512, 0});
    path.goalX = 7.5f;
    path.goalY = 8.5f;
    path.exclusions = {{2, -1}};
    path.smoothingCost = 99;
    CMemoryStream stream;
    path.Save(stream);
    seeds.Add("route", FuzzStreamBytes(stream));
}

const CFuzzTarget target("UnitPath", Run, Seeds);

} // namespace

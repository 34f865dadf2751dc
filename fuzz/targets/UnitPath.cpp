// The path a unit's brain walks, as saves keep it; a path that loads is written again and handed
// to the unit's goal.
#include "FuzzTarget.h"
#include "ai/navigation/path/UnitPath.h"
#include "core/streams/MemoryStream.h"

namespace {

// Reads the input as a path in the current stream version. A path that loads is saved to a second
// stream and copied into a fresh goal, so the later steps see only what Load accepted. The seeds
// are a short path, an empty one and a long one, each produced by Save.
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
    // The middle of cell (7, 8), the last cell in both lists; goalX and goalY repeat the same
    // point.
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

    CUnitPath empty;
    CMemoryStream emptyStream;
    empty.Save(emptyStream);
    seeds.Add("empty", FuzzStreamBytes(emptyStream));

    CUnitPath longPath;
    // The path climbs one row for every two columns: cell 0 is (10, 20), and cell 39 is (49, 39)
    // with speed 551 and flag 1.
    for (int i = 0; i < 40; ++i) {
        CRouteCell cell;
        cell.x = static_cast<int16_t>(10 + i);
        cell.y = static_cast<int16_t>(20 + i / 2);
        cell.speed = static_cast<uint16_t>(512 + i);
        cell.flags = static_cast<int16_t>(i % 2);
        longPath.cells.push_back(cell);
        // The goal gets the same cells with an even speed and no flags, so the two lists differ in
        // those fields alone.
        cell.speed = 512;
        cell.flags = 0;
        longPath.goal.cells.push_back(cell);
    }
    // The middle of cell (50, 40), one column and one row past the last cell added.
    longPath.goal.SetRoute(50.5f, 40.5f);
    longPath.goalX = 50.5f;
    longPath.goalY = 40.5f;
    longPath.exclusions = {{1, 2}, {3, -1}, {5, 6}};
    longPath.final = 1;
    CMemoryStream longStream;
    longPath.Save(longStream);
    seeds.Add("forty-cells", FuzzStreamBytes(longStream));
}

const CFuzzTarget target("UnitPath", Run, Seeds);

} // namespace

// A unit's route record as the brain keeps it in saves, in the current format and in the older one
// without the level; a route that loads is written again.
#include "FuzzTarget.h"
#include "core/streams/MemoryStream.h"
#include "world/motion/UnitRoute.h"

namespace {

void ReadAndWriteAgain(CDataStream& stream)
{
    CUnitRoute route;
    if (route.Read(stream)) {
        CMemoryStream saved;
        route.Write(saved);
    }
}

void Run(const uint8_t* data, size_t size)
{
    FuzzReadVersions(data, size, {CDataStream::kCurrentVersion, CUnitRoute::kLevelVersion - 1}, ReadAndWriteAgain);
}

void Seeds(CFuzzSeeds& seeds)
{
    CUnitRoute route;
    CRoutePoint point;
    point.position = {1.0f, 2.0f, 0.0f};
    point.entries.push_back({{3.0f, 4.0f, 0.0f}, 1.5f, -2, 7});
    route.points.push_back(point);
    route.points.push_back({});
    route.level = 3;
    CMemoryStream stream;
    route.Write(stream);
    seeds.Add("two-points", FuzzStreamBytes(stream));

    CUnitRoute empty;
    CMemoryStream emptyStream;
    empty.Write(emptyStream);
    seeds.Add("empty", FuzzStreamBytes(emptyStream));

    CUnitRoute busy;
    for (int i = 0; i < 6; ++i) {
        CRoutePoint step;
        step.position = {static_cast<float>(i) * 2.0f, 1.0f, 0.5f};
        for (int j = 0; j < i; ++j)
            step.entries.push_back({{static_cast<float>(j), static_cast<float>(i), 0.0f}, 0.5f * static_cast<float>(j),
                                    static_cast<int16_t>(j - 1), static_cast<uint16_t>(i)});
        busy.points.push_back(step);
    }
    busy.level = -1;
    CMemoryStream busyStream;
    busy.Write(busyStream);
    seeds.Add("six-points", FuzzStreamBytes(busyStream));
}

const CFuzzTarget target("UnitRoute", Run, Seeds);

} // namespace

// A zone's objects file (".mob", a chunked file): every record, the scrambled script and the sides;
// a file that reads is written and read again.
#include "FuzzTarget.h"
#include "support/ZoneText.h"
#include "world/objects/records/MobFile.h"
#include "writers/MobText.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    CMobFile file;
    std::string error;
    if (!file.ReadBytes("zone.mob", FuzzBytes(data, data + size), error))
        return;
    file.AppliesRelations();
    if (file.sides)
        for (int side = 0; side < CMobSideSetup::kSides; ++side)
            file.sides->HostileMask(side);
    CMobFile again;
    again.ReadBytes("again.mob", file.WriteBytes(), error);
}

void Seeds(CFuzzSeeds& seeds)
{
    CMobFile file;
    std::string error;
    if (ParseMobText(kSampleZoneText, "zone.txt", file, error))
        seeds.Add("zone", file.WriteBytes());
    CMobFile empty;
    seeds.Add("empty-file", empty.WriteBytes());
}

const CFuzzTarget target("MobFile", Run, Seeds);

} // namespace

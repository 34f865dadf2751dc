// The text form of a zone's objects file, as the writer tool reads it; a text that parses is
// written as a file, printed and parsed again.
#include "FuzzTarget.h"
#include "support/ZoneText.h"
#include "world/objects/records/MobFile.h"
#include "writers/MobText.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    CMobFile file;
    std::string error;
    if (!ParseMobText(std::string(reinterpret_cast<const char*>(data), size), "zone.txt", file, error))
        return;
    CMobFile read;
    if (!read.ReadBytes("zone.mob", file.WriteBytes(), error))
        return;
    CMobFile again;
    ParseMobText(PrintMobText(read), "dump.txt", again, error);
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("zone", kSampleZoneText);
}

const CFuzzTarget target("MobText", Run, Seeds);

} // namespace

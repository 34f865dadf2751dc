// The zone description of the zone-start packet, as the client world reads it.
#include "FuzzTarget.h"
#include "core/streams/MemoryStream.h"
#include "game/server/ZoneStartBlock.h"

namespace {

// Reads the input into one block and stops there, with no use made of the fields afterwards. The
// seeds put a head and an appearance registry into one stream, in that order, once without exits
// and once with two.
void Run(const uint8_t* data, size_t size)
{
    CMemoryStream source;
    FuzzFillStream(source, data, size);
    CZoneStartBlock block;
    block.Read(source);
}

void Seeds(CFuzzSeeds& seeds)
{
    SZoneExit exit;
    exit.zoneName = "Tz2T";
    exit.entrance = 3;
    CUnitAppearanceRegistry looks({4, 4, 4});
    // The two exits are identical, so the second seed also covers a repeated entry.
    for (const std::vector<SZoneExit>& exits : {std::vector<SZoneExit>{}, std::vector<SZoneExit>{exit, exit}}) {
        CMemoryStream stream;
        CZoneStartBlock::WriteHead(stream, 9, "isle.mpr", "isle.mob", exits, 1);
        looks.Write(stream);
        seeds.Add(exits.empty() ? "no-exits" : "two-exits", FuzzStreamBytes(stream));
    }
}

const CFuzzTarget target("ZoneStart", Run, Seeds);

} // namespace

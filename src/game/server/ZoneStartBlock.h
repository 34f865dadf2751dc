// The zone description that a player receives when it enters a zone (the zone-start packet): the
// server's tick, the zone's map and objects files, its exits, its sky and the looks of its units.
// The server writes it from the world; the client world reads it back, trusting no count in it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/server/WorldServerServices.h"
#include "world/objects/UnitAppearanceRegistry.h"

class CDataStream;

struct CZoneStartBlock {
    // Longest file or zone name a reader takes.
    static constexpr int kMaxName = 259;

    int32_t tick = 0;
    std::string mapFile;
    std::string objectsFile;
    std::vector<SZoneExit> exits;
    int32_t skyKind = 0;
    std::vector<CMorphedUnitLook> looksWithMorph;
    std::vector<CUnitLook> looksWithoutMorph;

    // Everything up to the sky kind; the looks follow from the registry that the writer fills.
    static void WriteHead(CDataStream& out, int32_t tick, const std::string& mapFile, const std::string& objectsFile,
                          const std::vector<SZoneExit>& exits, int32_t skyKind);
    // False on a block that is cut short, announces more than it holds or names too long a file;
    // the block is then left as it was.
    bool Read(CDataStream& in);
};

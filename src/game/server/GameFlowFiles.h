// The files of the game flow: save blocks on disk, written whole or not at all, and read with a
// bound on their size; the fixed zones of the game's data that the flow treats apart.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/players/MapList.h"
#include "game/server/WorldServerServices.h"

class CMemoryStream;
class CParty;

// The city zone whose first visit shows the arrival movie, the zone that has an alternative map,
// and the zone whose state every save keeps whatever the region (data/README.md).
inline constexpr const char* kArrivalMovieZone = "Tz1T";
inline constexpr const char* kAlternativeMapZone = "Tz6T";
inline constexpr const char* kCarriedZone = "TbriefT";

// No save file of the game comes near this; a larger one is damage and is not read into memory.
constexpr uint64_t kLargestSaveFile = 256ull * 1024 * 1024;

enum class BlockFileResult { Read, Missing, Damaged };

// Reads the file's one block of the type (versions 66 to 114) into the payload stream.
BlockFileResult ReadBlockFile(const std::string& path, int32_t type, CMemoryStream& payload, std::string* error);
// Writes the payload as one block of the type at the current version, beside the file first and
// then renamed over it: a failure leaves the previous file whole.
bool WriteBlockFile(const std::string& path, int32_t type, CMemoryStream& payload);
// Copies a file through a temporary beside the target.
bool CopySaveFile(const std::string& from, const std::string& to);
// The map a zone's state goes over in place of its own: for the zone with an alternative map, the
// one the party's frozen flag chooses ("zone6_2.mpr" or "zone6.mpr"); empty for any other zone.
std::string AlternativeMapFile(const CParty& party, const std::string& zone);
// The map list's exits as the server world keeps them.
std::vector<SZoneExit> ToZoneExits(const std::vector<CMapExit>& exits);

// The save block: the one form of every file the game saves (zone states, the scenario, the
// mission, party files). A small header (type, version, checksum, compressed flag) and the payload,
// compressed with the LZ codec when that reproduces it exactly.
//
//   offset 0 type, 4 version, then from version 108 the checksum, from version 114 the compressed
//   flag byte, then the body to the end of the file. Version 115 has the layout of 114; its party
//   streams give each hero its voice. Versions up to 100 hold the raw payload right
//   after the version; versions 101 to 113 are always compressed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class CDataStream;
class CMemoryStream;

constexpr int32_t kSaveBlockVersion = 115;
constexpr int32_t kOldestSaveBlockVersion = 66;
constexpr int32_t kZoneStateBlockType = 258;
constexpr int32_t kScenarioBlockType = 0xDEAD;

// Over the first size / 4 whole little-endian words: h ^= w, then h *= (h & 0xFC) | 3.
uint32_t SaveBlockChecksum(const uint8_t* data, size_t size);

// Reads one block from the source's position to its end. On success the target holds the whole
// payload at position 0 with the block's version as its version word. On failure (wrong type, a
// version outside [lowestVersion, highestVersion], a body that does not decompress or whose
// checksum differs) the target is left as it was and error, when given, tells why.
bool ReadSaveBlock(CMemoryStream& target, int32_t type, int32_t highestVersion, int32_t lowestVersion,
                   CDataStream& source, std::string* error = nullptr);
// Writes the payload's whole content as one block in the layout of the version. False only for a
// version from 101 to 113, which has no uncompressed form, when the codec cannot reproduce the
// payload (nothing is written then).
bool WriteSaveBlock(CDataStream& target, int32_t type, int32_t version, CMemoryStream& payload);

// Creates the folder when it is missing and deletes every file in it.
void ClearFolder(const std::string& folder);

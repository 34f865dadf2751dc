// The save block around every save file: header, checksum, compressed flag and body, read as the
// game reads a zone state file and a scenario.
#include "FuzzTarget.h"
#include "core/streams/MemoryStream.h"
#include "game/players/SaveBlock.h"

namespace {

// Reads the input once as each of two block types, accepting versions from the oldest supported to
// the current one. Each pass has its own source, payload and error, so the first read cannot move
// the position or leave data for the second. Seeds are written by the matching writer with
// differing types, versions and text.
void Run(const uint8_t* data, size_t size)
{
    for (int32_t type : {kZoneStateBlockType, kScenarioBlockType}) {
        CMemoryStream source;
        FuzzFillStream(source, data, size);
        CMemoryStream payload;
        std::string error;
        if (ReadSaveBlock(payload, type, kSaveBlockVersion, kOldestSaveBlockVersion, source, &error))
            payload.GetSize();
    }
}

FuzzBytes Block(int32_t type, int32_t version, const std::string& text)
{
    CMemoryStream payload;
    payload.Write(text.data(), static_cast<int>(text.size()));
    CMemoryStream out;
    WriteSaveBlock(out, type, version, payload);
    return FuzzStreamBytes(out);
}

void Seeds(CFuzzSeeds& seeds)
{
    // The repeated word gives a compressor something to shorten, while the digits at the end do
    // not repeat.
    const std::string text = "objects.mob map.mpr zone zone zone zone zone zone zone zone 0123456789";
    seeds.Add("zone-114", Block(kZoneStateBlockType, 114, text));
    seeds.Add("scenario-114", Block(kScenarioBlockType, 114, text));
    // The same text under lower version numbers shows the reader how older blocks differ from the
    // current one.
    seeds.Add("zone-113", Block(kZoneStateBlockType, 113, text));
    seeds.Add("zone-107", Block(kZoneStateBlockType, 107, text));
    seeds.Add("zone-100", Block(kZoneStateBlockType, 100, text));
    seeds.Add("empty-114", Block(kZoneStateBlockType, 114, ""));
}

const CFuzzTarget target("SaveBlock", Run, Seeds);

} // namespace

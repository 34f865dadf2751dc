// Zone state files and save games. While a game is played, "saves\current\" holds one state file
// per zone left; a save game is a folder with the scenario, the mission and copies of those files.
// Every file is one save block, and none is ever written in place: a file is written beside its
// target and renamed over it, a save game into a folder of its own that replaces the old one only
// when complete.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "core/base/ReportError.h"
#include "core/streams/MemoryStream.h"
#include "game/players/MapList.h"
#include "game/players/PartyStore.h"
#include "game/players/SaveBlock.h"
#include "game/server/GameFlow.h"
#include "game/server/GameFlowFiles.h"
#include "game/server/WorldServer.h"
#include "platform/FileSystem.h"
#include "platform/NoCase.h"
#include "runtime/ConsoleStream.h"

namespace {

// The catch-up on re-entry: one world update per hundredth of a game hour away, at most this many,
// around the exit the party comes in by.
constexpr int kMostCatchUpSteps = 1000;
constexpr float kCatchUpRadius = 70.0f;

std::string ZoneFileName(const std::string& zone)
{
    return zone + ".sav";
}

} // namespace

// The result keeps the order and number of the map record's exits, so an index into one list fits
// the other. CatchUp relies on such an index when it looks up the visitor's entrance in the
// record.
std::vector<SZoneExit> ToZoneExits(const std::vector<CMapExit>& exits)
{
    std::vector<SZoneExit> out;
    out.reserve(exits.size());
    for (const CMapExit& exit : exits) {
        SZoneExit& to = out.emplace_back();
        to.passTime = exit.passTime;
        std::copy(std::begin(exit.deploy), std::end(exit.deploy), to.deployRect);
        std::copy(std::begin(exit.remove), std::end(exit.remove), to.removeRect);
        to.rectAngle = exit.rectangleAngle;
        to.zoneName = exit.targetZone;
        to.entrance = exit.entrance;
        to.viewAngle = exit.viewAngle;
        to.deployAngleGiven = exit.deployAngleGiven;
        to.deployAngle = exit.deployAngle;
    }
    return out;
}

// Answers 1 whether or not the file could be written, so a caller can't tell a failure from the
// result. What differs is the party's values: they are set only after a successful write, and
// EnterZone decides by them whether a state file is to be loaded.
int CGameFlow::SaveZoneState(CParty& visitor)
{
    CWorldServer& world = Server();
    const std::string zone = world.zoneName;
    if (host != nullptr) {
        if (world.gameMode == kGameZone)
            host->StoreCameraView(7);
        else if (world.gameMode == kGameBriefing)
            host->StoreCameraView(6);
    }
    const std::string path = GetCurrentSavesFolder() + ZoneFileName(zone);
    // Has to run before SaveZone, so that the state written is the one after healing.
    world.HealLivingUnits();
    CMemoryStream payload;
    payload.SetVersion(kSaveBlockVersion);
    world.SaveZone(payload);
    if (!WriteBlockFile(path, kZoneStateBlockType, payload)) {
        ReportError("Can`t write to %s", path.c_str());
        return 1;
    }
    // The "zs." value marks the zone as having a state file, and "zt." keeps the game time of
    // leaving. If the party leaves at 30.5 and returns at 32.75, CatchUp finds 2.25 hours and runs
    // 225 updates.
    visitor.values.Set("zs." + zone, 1.0f);
    visitor.values.Set("zt." + zone, visitor.values.Get("gtime"));
    return 1;
}

// Loads the zone's saved state if the party's "zs." value is set and otherwise builds the zone
// new; script and exits follow in both cases. The early returns leave before script and exits are
// touched.
bool CGameFlow::EnterZone(CParty& visitor)
{
    CWorldServer& world = Server();
    const std::string zone = visitor.zone;
    const CMapZone* record = g_mapList.FindZone(zone);
    if (record == nullptr)
        return false;
    // A value of 1 survives entry into other zones and is removed once the arrival zone is
    // reached. A value that doesn't truncate to 1 is dropped at once.
    if (static_cast<int>(visitor.values.Get("movie")) == 1) {
        if (platform::EqualNoCase(zone, kArrivalMovieZone)) {
            if (host != nullptr)
                host->PlayMovie("Movies\\dcity.bik");
            visitor.values.Remove("movie");
        }
    } else {
        visitor.values.Remove("movie");
    }
    bool result = true;
    // A zone without a map file loads no world, but still gets its script and exits handled below.
    if (!record->mapFile.empty()) {
        const std::string alternativeMap = AlternativeMapFile(visitor, zone);
        const bool alternative = !alternativeMap.empty();
        const std::string mapFile = alternative ? alternativeMap : record->mapFile + ".mpr";
        if (visitor.values.Get("zs." + zone) != 0.0f) {
            const std::string fileName = ZoneFileName(zone);
            CMemoryStream state;
            std::string error;
            const BlockFileResult read =
                ReadBlockFile(GetCurrentSavesFolder() + fileName, kZoneStateBlockType, state, &error);
            // A missing file ends the entry without a report, while a file that is there but can't
            // be read is reported as corrupt.
            if (read == BlockFileResult::Missing)
                return false;
            if (read != BlockFileResult::Read) {
                ReportError("Save file %s is corrupt", fileName.c_str());
                return false;
            }
            result = world.LoadSave(state, alternative ? mapFile.c_str() : nullptr, &error) != 0;
            // A load that fails with a reason stops here. One that fails without a reason goes on
            // through catch-up, script and exits, and the false is returned at the end.
            if (!result && !error.empty()) {
                ReportError("Save file %s is corrupt", fileName.c_str());
                return false;
            }
            CatchUp(visitor, *record);
        } else {
            if (!world.NewZone(mapFile, record->objectsFile + ".mob", zone.c_str()))
                return false;
            world.SetTimeOfDay(4.0f);
        }
    }
    if (record->kind == ZoneKind::Briefing)
        world.ReloadZoneScript(record->objectsFile + ".mob");
    else if (world.zoneScript != nullptr)
        world.zoneScript->Restart();
    world.SetZoneExits(ToZoneExits(record->exits));
    return result;
}

// Rounds down to whole hundredths of an hour: 0.256 hours gives 25 steps, 0.005 gives none, and 12
// hours would be 1200 but is held at 1000. The negated test also turns NaN into 0, and the limit
// is compared as a float so that a huge value is never cast to int.
int CGameFlow::CatchUpSteps(float hoursAway)
{
    const float steps = std::floor(hoursAway * 100.0f);
    if (!(steps >= 1.0f))
        return 0;
    return steps >= static_cast<float>(kMostCatchUpSteps) ? kMostCatchUpSteps : static_cast<int>(steps);
}

void CGameFlow::CatchUp(const CParty& visitor, const CMapZone& record)
{
    // The entrance is used as an index into the exits, so a party that came by none of them gets
    // no catch-up.
    if (visitor.entrance < 0 || static_cast<size_t>(visitor.entrance) >= record.exits.size())
        return;
    const float away = visitor.values.Get("gtime") - visitor.values.Get("zt." + record.name);
    const int steps = CatchUpSteps(away);
    if (steps < 1)
        return;
    const CMapExit& exit = record.exits[static_cast<size_t>(visitor.entrance)];
    // The middle of the deploy rectangle, given as two corners: {10, 20, 30, 60} gives (20, 40).
    const CVector centre((exit.deploy[0] + exit.deploy[2]) / 2.0f, (exit.deploy[1] + exit.deploy[3]) / 2.0f, 0.0f);
    CWorldServer& world = Server();
    for (int i = 0; i < steps; ++i) {
        world.ActivateAround(centre, kCatchUpRadius);
        world.WorldUpdate(false);
    }
}

// Starts from a fixed 1000000 bytes and adds the state files, so two files of 200000 and 300000
// give 1500000. A file whose size can't be read is left out of the sum instead of throwing.
int64_t GetCurrentSavesSize()
{
    int64_t total = 1000000;
    const std::string folder = GetCurrentSavesFolder();
    for (const std::string& name : platform::FindFiles(folder + "*.sav")) {
        std::error_code error;
        const auto size = std::filesystem::file_size(platform::ResolvePath(folder + name), error);
        if (!error)
            total += static_cast<int64_t>(size);
    }
    return total;
}

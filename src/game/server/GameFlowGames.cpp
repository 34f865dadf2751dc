// Saving and loading games. A save is written whole into a fresh folder beside its place and then
// takes the place of the previous save; a load reads and checks every file of the save before the
// running game changes at all, so a damaged save leaves the game being played as it was.
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/base/ReportError.h"
#include "core/streams/MemoryStream.h"
#include "game/players/MapList.h"
#include "game/players/Player.h"
#include "game/players/PartyStore.h"
#include "game/players/SaveBlock.h"
#include "game/server/GameFlow.h"
#include "game/server/GameFlowFiles.h"
#include "game/server/WorldServer.h"
#include "game/server/ZoneStateCheck.h"
#include "platform/FileSystem.h"
#include "platform/NoCase.h"
#include "runtime/ConsoleStream.h"

namespace {

// Interface state and records come with the scenario from this version on; the camera from 82.
constexpr int32_t kScenarioInterfaceVersion = 71;
constexpr int32_t kScenarioCameraVersion = 82;

const char* const kScenarioFile = "scenario.sav";
const char* const kMissionFile = "mission.sav";

// The trailing separator is part of the result: callers append a file name directly, and DiskPath
// strips it again where the folder itself is renamed or removed.
std::string SaveFolder(const std::string& name)
{
    return GetSavesFolder() + name + "\\";
}

// Accepts null, so the result of FindZone can be passed straight in; an unknown zone counts as no
// mission zone.
bool IsMissionZone(const CMapZone* zone)
{
    return zone != nullptr && (zone->kind == ZoneKind::Game || zone->kind == ZoneKind::Briefing);
}

// Whether the zone's state travels with a save made in the tolvi.
bool KeepsZoneState(const CParty& party, const CMapZone& zone, const std::string& tolvi)
{
    // A zero flag rules the zone out before the name or the tolvi is looked at, so even the
    // carried zone needs its flag set.
    if (party.values.Get("zs." + zone.name) == 0.0f)
        return false;
    return platform::EqualNoCase(zone.name, kCarriedZone) || zone.tolvi == tolvi;
}

// A zone unknown to the map list gives an empty string, not an error.
std::string TolviOf(const std::string& zone)
{
    const CMapZone* record = g_mapList.FindZone(zone);
    return record != nullptr ? record->tolvi : std::string();
}

std::filesystem::path DiskPath(const std::string& gameFolder)
{
    // With the separators gone, "saves\\a\\" becomes "saves\\a", so ReplaceFolder's ".old" lands
    // on the folder's own name and not on an entry inside it.
    std::string path = gameFolder;
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return std::filesystem::path(platform::ResolvePath(path));
}

// The scenario payload as a load reads it: checked whole into scratch holders, applied only after
// the whole save has been checked.
struct SScenario {
    // A store of its own, so that reading a save for checking leaves g_partyStore alone.
    CPartyStore store;
    int32_t version = 0;
    // Where the interface state begins, and the camera state.
    int interfaceAt = -1;
    // Both are offsets into the payload, kept so that LoadGame can seek back and read the same
    // state again with apply set; -1 means that the version does not hold that part here.
    int cameraAt = -1;
};

} // namespace

// The parts an old mission state holds before its zone state: the camera below version 82, the
// interface state and its records below 71. Only with apply do they take effect.
bool ReadMissionLead(CMemoryStream& state, CGameFlowHost* host, bool apply);

// Reads the scenario payload into the scenario without touching the running game.
bool ReadScenario(CMemoryStream& payload, SScenario& scenario, CGameFlowHost* host, std::string& error)
{
    // The block's version decides which parts follow the store. Their order is fixed: store,
    // interface state, records, camera. Each read must leave the position where the next part
    // starts, and SaveGame writes in the same order.
    scenario.version = payload.GetVersion();
    payload.Seek(0);
    if (!scenario.store.Load(payload, &error))
        return false;
    if (scenario.version >= kScenarioInterfaceVersion) {
        scenario.interfaceAt = payload.GetPosition();
        // Without a host only the records block is read, which matches what SaveGame writes when
        // it has none.
        if (host != nullptr && !host->LoadInterfaceState(payload, false)) {
            error = "the interface state does not read";
            return false;
        }
        // The records are read only to prove that the block is whole and to move past it to the
        // camera; the scratch stream is then dropped.
        CMemoryStream records;
        if (!payload.ReadBlock(records)) {
            error = "the interface records are cut short";
            return false;
        }
    }
    if (scenario.version >= kScenarioCameraVersion) {
        scenario.cameraAt = payload.GetPosition();
        if (host != nullptr && !host->LoadCamera(payload, false)) {
            error = "the camera state does not read";
            return false;
        }
    }
    // Catches a read past the end that none of the steps above reported itself.
    if (!payload.IsOk()) {
        error = "the scenario is cut short";
        return false;
    }
    return true;
}

// Decides whether a name may become a folder under the saves folder. SaveGame, CheckSaveGame and
// LoadGame all ask it before they touch the disk under that name.
bool IsValidSaveName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name == "." || name == ".." || platform::EqualNoCase(name, "current"))
        return false;
    for (char c : name) {
        // Where char is signed, bytes above 127 would be negative and fail the test for control
        // characters; the cast lets them through.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
            c == '|')
            return false;
    }
    // Windows drops trailing dots and spaces from names, so "a." would end up in the folder of
    // "a". Calling back() needs the test for an empty name above.
    return name.find("..") == std::string::npos && name.back() != '.' && name.back() != ' ';
}

// Builds the save in "<name>.new", then swaps it in with ReplaceFolder. The order matters: zone
// states are copied first because that settles the zone flags, the party goes back into the store
// with those flags, and only then is the store written into the scenario.
bool CGameFlow::SaveGame(const std::string& saveName)
{
    CWorldServer& world = Server();
    if (world.connectionMode != kConnectLocal)
        return false;
    if (!IsValidSaveName(saveName)) {
        UnfilteredOut() << "Cannot save as \"" << saveName << "\": not a save name\n" << std::flush;
        return false;
    }
    if (host != nullptr)
        host->SetCursorShape(3);
    // Everything is written into a fresh folder; the previous save stays whole until it is replaced.
    const std::string finalFolder = SaveFolder(saveName);
    const std::string building = GetSavesFolder() + saveName + ".new\\";
    platform::CreateDirectory(GetSavesFolder());
    // Files left by an interrupted attempt must not become part of this save.
    ClearFolder(building);

    // In this mode the live party of player 0 is newer than the stored one, so it goes into the
    // store before the store is read below.
    if (world.gameMode == kGameEdge)
        if (CPlayer* player = world.GetPlayer(0))
            g_partyStore.StoreNamedParty(player->party);
    CParty party;
    g_partyStore.LoadNamedParty(party);
    const std::string tolvi = TolviOf(party.zone);
    for (const CMapZone& zone : g_mapList.Zones()) {
        // Clearing the flag together with leaving out the file keeps the two in step: the saved
        // party claims a state only for zones whose file was copied.
        if (!KeepsZoneState(party, zone, tolvi)) {
            party.values.Set("zs." + zone.name, 0.0f);
            continue;
        }
        const std::string file = zone.name + ".sav";
        // A zone state that cannot be copied does not fail the save; the zone is recorded as
        // having no state.
        if (!CopySaveFile(GetCurrentSavesFolder() + file, building + file))
            party.values.Set("zs." + zone.name, 0.0f);
    }
    // Must come before g_partyStore.Save below, or the scenario would carry the flags from before
    // the copying. The running game's store takes the trimmed flags too.
    g_partyStore.StoreNamedParty(party);

    CMemoryStream scenario;
    scenario.SetVersion(kSaveBlockVersion);
    g_partyStore.Save(scenario);
    if (host != nullptr) {
        host->SaveInterfaceState(scenario);
        CMemoryStream& records = host->InterfaceRecords();
        // The records stream belongs to the host and is shared, so it is emptied before it is
        // filled and again once its content is in the scenario.
        records.Reset();
        host->FillInterfaceRecords();
        records.Seek(0);
        scenario.WriteBlock(records);
        records.Reset();
        host->SaveCamera(scenario);
    } else {
        // An empty block still stands in the records' place, because ReadScenario expects one from
        // version 71 on.
        CMemoryStream none;
        scenario.WriteBlock(none);
    }
    bool written = WriteBlockFile(building + kScenarioFile, kScenarioBlockType, scenario);
    // The running zone is written only for a mission zone. The load side makes the same choice
    // from the stored party's zone, so the party's zone and the world's must agree.
    if (written && IsMissionZone(g_mapList.FindZone(world.zoneName))) {
        CMemoryStream mission;
        mission.SetVersion(kSaveBlockVersion);
        world.SaveZone(mission);
        written = WriteBlockFile(building + kMissionFile, kZoneStateBlockType, mission);
    }
    // The previous save is touched only here, after the scenario and the mission, if there is one,
    // are both on disk.
    if (written)
        written = ReplaceFolder(building, finalFolder);
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove_all(DiskPath(building), ignored);
        if (host != nullptr)
            host->SetCursorShape(0);
        UnfilteredOut() << "Cannot save " << saveName << ": the disk refused it; the previous save is kept\n"
                        << std::flush;
        return false;
    }
    if (host != nullptr)
        host->SetCursorShape(0);
    UnfilteredOut() << "Saved " << saveName << "\n" << std::flush;
    return true;
}

// Swaps folders by renaming: the target moves to "<target>.old", the built folder takes its place,
// and the old one is deleted last. If the second rename fails, the first is undone, so a false
// result normally leaves the previous save in place and the built folder for the caller to remove.
bool ReplaceFolder(const std::string& built, const std::string& target)
{
    const std::filesystem::path from = DiskPath(built);
    const std::filesystem::path to = DiskPath(target);
    const std::filesystem::path old = to.string() + ".old";
    std::error_code error;
    // A leftover ".old" folder with files in it would make the rename below fail.
    std::filesystem::remove_all(old, error);
    const bool hadTarget = std::filesystem::exists(to, error);
    if (hadTarget) {
        std::filesystem::rename(to, old, error);
        if (error)
            return false;
    }
    std::filesystem::rename(from, to, error);
    if (error) {
        // Put the previous save back where it was.
        if (hadTarget) {
            std::error_code ignored;
            std::filesystem::rename(old, to, ignored);
        }
        return false;
    }
    // The new save is already in place, so a failure to delete the old one does not count; the
    // next call tries again before it starts.
    std::filesystem::remove_all(old, error);
    return true;
}

// A trial run of a load: the scenario goes into scratch holders, the host reads with apply off,
// and zone states go through CheckZoneState. It stops at the first problem and names the file
// concerned in the error.
bool CGameFlow::CheckSaveGame(const std::string& saveName, std::string& error)
{
    if (!IsValidSaveName(saveName)) {
        error = "not a save name";
        return false;
    }
    const std::string folder = SaveFolder(saveName);
    CMemoryStream payload;
    std::string why;
    if (ReadBlockFile(folder + kScenarioFile, kScenarioBlockType, payload, &why) != BlockFileResult::Read) {
        error = std::string(kScenarioFile) + ": " + why;
        return false;
    }
    SScenario scenario;
    if (!ReadScenario(payload, scenario, host, why)) {
        error = std::string(kScenarioFile) + ": " + why;
        return false;
    }
    CParty party;
    scenario.store.LoadNamedParty(party);
    // The zone's record gives both the kind, which decides whether a mission file is needed, and
    // the tolvi, which decides which zone states count.
    const CMapZone* zone = g_mapList.FindZone(party.zone);
    if (zone == nullptr) {
        error = "the party stands in the zone \"" + party.zone + "\", which the map list does not know";
        return false;
    }
    // The zone states are read whole, as their loads will read them, with the players those loads
    // will find: the local player alone, who logs in under its client's account.
    std::vector<int32_t> players;
    if (host != nullptr) {
        const CPlayer* local = host->GetLocalPlayer();
        // A host without a local player yields account key 0; without a host the list stays empty.
        players.push_back(local != nullptr ? local->accountKey : 0);
    }
    if (IsMissionZone(zone)) {
        CMemoryStream mission;
        // The order of the three tests matters: ReadMissionLead moves the stream past the older
        // versions' lead, so that CheckZoneState starts at the zone state itself.
        if (ReadBlockFile(folder + kMissionFile, kZoneStateBlockType, mission, &why) != BlockFileResult::Read ||
            !ReadMissionLead(mission, host, false) || !CheckZoneState(Server(), mission, nullptr, players, why)) {
            error = std::string(kMissionFile) + ": " + why;
            return false;
        }
    }
    const std::string tolvi = zone->tolvi;
    for (const CMapZone& other : g_mapList.Zones()) {
        // The same rule picks the files that LoadGame copies, so files that a load would ignore
        // are not checked either.
        if (!KeepsZoneState(party, other, tolvi))
            continue;
        CMemoryStream state;
        const std::string file = other.name + ".sav";
        const BlockFileResult read = ReadBlockFile(folder + file, kZoneStateBlockType, state, &why);
        // The state is checked against the map it will be laid over, which for one zone depends on
        // the party stored in this save, not on the running one.
        const std::string map = AlternativeMapFile(party, other.name);
        const char* givenMap = map.empty() ? nullptr : map.c_str();
        // A missing file passes: LoadGame then clears the zone's flag and goes on without a state.
        if (read == BlockFileResult::Damaged ||
            (read == BlockFileResult::Read && !CheckZoneState(Server(), state, givenMap, players, why))) {
            error = file + ": " + why;
            return false;
        }
    }
    return true;
}

bool CGameFlow::LoadGame(const std::string& saveName)
{
    CWorldServer& world = Server();
    if (world.connectionMode == kConnectHost || world.connectionMode == 3)
        return false;
    if (host != nullptr) {
        host->ExecuteConsoleLine("exec autoexec.cfg");
        host->SetCursorShape(3);
        host->SetServerAnswerAwaited();
    }
    const std::string folder = SaveFolder(saveName);
    CMemoryStream payload;
    SScenario scenario;
    std::string error;
    // The chain stops at the first failure, so a name that is not valid never reaches the disk.
    bool read = IsValidSaveName(saveName) &&
                ReadBlockFile(folder + kScenarioFile, kScenarioBlockType, payload, &error) == BlockFileResult::Read &&
                ReadScenario(payload, scenario, host, error);
    if (!read) {
        UnfilteredOut() << "Cannot load " << saveName << ": " << error << "\n" << std::flush;
        if (host != nullptr)
            host->SetServerAnswerAwaited();
        // A scenario that does not read ends in the main menu; the party store and the current
        // saves folder have not been changed by then.
        StartZone("MainMenu", kGameMainMenu);
        return false;
    }
    platform::CreateDirectory(GetSavesFolder());
    // Zone states of the game played before must not mix with those of the loaded save.
    ClearFolder(GetCurrentSavesFolder());
    // Checked above: the same reads now go into the running game.
    payload.Seek(0);
    g_partyStore.Load(payload);
    if (host != nullptr) {
        // Below version 71 the offset stays -1, and the interface state is taken from the front of
        // the mission state by ReadMissionLead instead.
        if (scenario.interfaceAt >= 0) {
            payload.Seek(scenario.interfaceAt);
            host->LoadInterfaceState(payload, true);
            CMemoryStream& records = host->InterfaceRecords();
            records.Reset();
            payload.ReadBlock(records);
            // The records are left at their start and marked with the scenario's version, as
            // ReadMissionLead leaves them for older saves.
            records.Seek(0);
            records.SetVersion(scenario.version);
        }
        if (scenario.cameraAt >= 0) {
            payload.Seek(scenario.cameraAt);
            host->LoadCamera(payload, true);
        }
    }

    CParty party;
    g_partyStore.LoadNamedParty(party);
    const CMapZone* zone = g_mapList.FindZone(party.zone);
    const std::string tolvi = zone != nullptr ? zone->tolvi : std::string();
    for (const CMapZone& other : g_mapList.Zones()) {
        // Afterwards a set flag means that the zone's file really was copied into the current
        // folder, whatever the save claimed.
        if (!KeepsZoneState(party, other, tolvi)) {
            party.values.Set("zs." + other.name, 0.0f);
            continue;
        }
        const std::string file = other.name + ".sav";
        if (!CopySaveFile(folder + file, GetCurrentSavesFolder() + file))
            party.values.Set("zs." + other.name, 0.0f);
    }
    // Stored before a zone starts or the mission loads, so that both find the corrected flags in
    // the store.
    g_partyStore.StoreNamedParty(party);

    // A mission zone resumes from its saved state; for other zones no running state was saved, so
    // they are simply started.
    if (IsMissionZone(zone)) {
        CMemoryStream mission;
        if (ReadBlockFile(folder + kMissionFile, kZoneStateBlockType, mission, &error) != BlockFileResult::Read)
            return false;
        // The block is read already: the rest of the mission load follows.
        if (host != nullptr)
            host->StopAllSounds();
        if (!LoadMissionPayload(mission)) {
            if (host != nullptr)
                host->SetServerAnswerAwaited();
            StartZone("MainMenu", kGameMainMenu);
            return false;
        }
        // Exits are set after the load, from the map list's record of the zone.
        world.SetZoneExits(ToZoneExits(zone->exits));
    } else {
        StartZone(party.zone, 0);
    }
    UnfilteredOut() << "Loaded " << saveName << "\n" << std::flush;
    return true;
}

// Loads a zone state from an open stream. The block's type and version range are checked before
// the world is touched; the rest is shared with LoadGame through LoadMissionPayload.
bool CGameFlow::LoadMission(CDataStream& stream)
{
    if (host != nullptr)
        host->StopAllSounds();
    CMemoryStream state;
    if (!ReadSaveBlock(state, kZoneStateBlockType, kSaveBlockVersion, kOldestSaveBlockVersion, stream))
        return false;
    return LoadMissionPayload(state);
}

bool ReadMissionLead(CMemoryStream& state, CGameFlowHost* host, bool apply)
{
    // The two limits are tested apart. A state of version 70 starts with the camera, the interface
    // state and the records; one of version 75 with the camera alone; one of version 82 has no
    // lead at all.
    const int32_t version = state.GetVersion();
    if (host == nullptr)
        return true;
    if (version < kScenarioCameraVersion && !host->LoadCamera(state, apply))
        return false;
    if (version < kScenarioInterfaceVersion) {
        if (!host->LoadInterfaceState(state, apply))
            return false;
        CMemoryStream scratch;
        // While only checking, the records go into a scratch stream, so the host's own records
        // keep their content.
        CMemoryStream& records = apply ? host->InterfaceRecords() : scratch;
        records.Reset();
        if (!state.ReadBlock(records))
            return false;
        records.Seek(0);
        records.SetVersion(version);
    }
    return state.IsOk();
}

// Applies the lead first, which leaves the stream at the start of the zone state that LoadSave
// reads. LoadSave reports failure as 0, and a line is printed only when it also gave a reason.
bool CGameFlow::LoadMissionPayload(CMemoryStream& state)
{
    ReadMissionLead(state, host, true);
    std::string error;
    const int result = Server().LoadSave(state, nullptr, &error);
    if (result == 0 && !error.empty())
        UnfilteredOut() << "The mission does not load: " << error << "\n" << std::flush;
    return result != 0;
}

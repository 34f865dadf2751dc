// The controller of what the game does next. The screens, the network game and the packet handlers
// never change zones, load or start games themselves: they post one pending command with its
// argument through an ordering operation, and the main loop runs it with ProcessCommand once per
// frame, after the world ticks and before the frame is drawn. The command runs to completion in
// that one call.
//
// The controller lives beside the server world, which it drives directly; what it needs of the
// client world, the interface, the camera and the sound it asks of its host (CGameFlowHost), which
// the application implements over the real ones.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/players/Party.h"

class CDataStream;
class CPlayer;
class CTextManager;
class CMemoryStream;
class CWorldServer;
struct CMapZone;

enum class GameCommand : int32_t {
    None = 0,
    MainMenu = 1,
    LoadGame = 2,
    NewGame = 3,
    GoToZone = 4,
    JoinNetworkGame = 5,
    HostNetworkGame = 6,
};

// What the controller needs of the program above the server world. Every operation is the game's
// own; the application's host works on the global client world, interface, camera and sound.
class CGameFlowHost {
public:
    virtual ~CGameFlowHost() = default;
    // The interface starts over: cursor shape 3, every screen above the bottom one closed.
    virtual void ResetInterface() = 0;
    virtual void SetCursorShape(int shape) = 0;
    // The interface waits for the server's answer (it shows the waiting state until it comes).
    virtual void SetServerAnswerAwaited() = 0;
    // The interface's own network-game flag.
    virtual void SetInterfaceNetworkGame(bool on) = 0;
    // The client world joins the in-process server through the server world's local connector.
    virtual void ConnectToLocalServer() = 0;
    // The local player client's party-upload flag.
    virtual void SetPartyUpload(int32_t value) = 0;
    // One segment of the client world.
    virtual void RunClientSegment() = 0;
    // The local player client plays the file back ("autoplay.apl").
    virtual void StartAutoplay(const std::string& file) = 0;
    virtual void ReleaseLocalPort() = 0;
    // The local player client asks the server for a zone change (packet 6).
    virtual void SendTravel(const std::string& zone, int32_t entrance) = 0;
    // The camera: a view bookmark, and its whole state in a save.
    virtual void StoreCameraView(int bookmark) = 0;
    virtual void SaveCamera(CDataStream& stream) = 0;
    // The loads read the whole state; only with apply set does it take effect (a load checks a
    // save through first).
    virtual bool LoadCamera(CDataStream& stream, bool apply) = 0;
    // The interface's state in a save, and its records stream (filled by the top screen when
    // saving; read back with the version of the block it came from).
    virtual void SaveInterfaceState(CDataStream& stream) = 0;
    virtual bool LoadInterfaceState(CDataStream& stream, bool apply) = 0;
    virtual CMemoryStream& InterfaceRecords() = 0;
    virtual void FillInterfaceRecords() = 0;
    virtual void PlayMovie(const std::string& path) = 0;
    virtual void StopAllSounds() = 0;
    // A console line as typed ("exec autoexec.cfg").
    virtual void ExecuteConsoleLine(const std::string& line) = 0;

    // --- Network game flow: what the network operations need of the client world ---
    // The local player takes a copy of the party.
    virtual void AssignLocalParty(const CParty& party) = 0;
    // The client world connects to the network server through the client endpoint; false unless the
    // endpoint is open and has a server peer.
    virtual bool ConnectToNetworkServer() = 0;
    // The client world's local player, whose party's named values hold the quest and briefing
    // variables; null before it exists.
    virtual CPlayer* GetLocalPlayer() = 0;
    // The game's texts (quest packs are added to them); null when there are none.
    virtual CTextManager* GetTextBase() = 0;
    // A quest variable changed: the interface's quest event and the client world's reaction.
    virtual void OnQuestVariable(const std::string& name, float value) = 0;
    // --- end of the network game flow's host operations ---
};

class CGameFlow {
public:
    // Game modes of the server world that the controller writes.
    enum : int32_t { kGameNone = 0, kGameZone = 1, kGameMainMenu = 2, kGameBriefing = 3, kGameEdge = 4, kGameEnd = 8 };
    // Connection modes of the server world.
    enum : int32_t { kConnectLocal = 1, kConnectHost = 2, kConnectMainMenu = 4 };

    CGameFlow();
    ~CGameFlow();

    // The game that was played is over (back at the main menu, or the program ends): the parties of
    // its session go, so that no later game or login meets the heroes of this one.
    void EndSession();

    // Ordering operations: each only stores the command; the last one of a frame wins.
    void ExitToMainMenu();
    void NewGame();
    void OrderLoadGame(const std::string& saveName, int autoplay);
    void OrderGoToZone(const std::string& zone, int32_t entrance);
    void OrderJoinGame(const std::string& hostAddress, const CParty& joiningParty);
    void OrderHostZone(const std::string& zone, const CParty& hostParty);

    // Runs the pending command, if any, and clears it whatever happened.
    void ProcessCommand();
    // Starts a zone by its map-list name; type 0 takes it from the zone's kind, 2 is the main menu,
    // 8 the end of the game ("endofgame").
    void StartZone(const std::string& zone, int32_t type);
    // Asks the server for the zone change; its answer orders it.
    void TravelToZone(const std::string& zone, int32_t entrance);
    void ReleaseLocalPort();

    // Zone state files and save games.
    int SaveZoneState(CParty& visitor);
    bool EnterZone(CParty& visitor);
    bool SaveGame(const std::string& saveName);
    bool LoadGame(const std::string& saveName);
    bool LoadMission(CDataStream& stream);
    // World updates that catch up hours spent away from a zone (a hundred an hour, at most 1000).
    static int CatchUpSteps(float hoursAway);
    // Reads every file of the save that a load would read; false with the reason when one of them
    // is missing or damaged. Nothing of the running game changes.
    bool CheckSaveGame(const std::string& saveName, std::string& error);

    // --- Network game flow (GameFlowNetwork*.cpp) ---
    // True while the client endpoint exists and is open.
    bool IsNetworkGame() const;
    void HostNetworkGame(const std::string& serverName, int32_t serverValue, int32_t startKind,
                         const std::string& password, bool noMasterServer, int32_t secondServerValue);
    bool ConnectToHost(const std::string& hostAddress, const std::string& password);
    void JoinNetworkGame();
    void PrepareNetworkGame();
    void CloseNetworkEndpoints();
    void EndNetworkGame();
    void ResetClientEndpoint();
    // The multiplayer connection screen's start: no server, a fresh client that discovers servers.
    void ResetNetworkEndpoints();
    std::string GetNetworkStartZone() const;
    void StartNetworkGame();
    void SetNetworkZone(const std::string& zone);
    bool StartNetworkZone(const std::string& zone);
    void LeaveNetworkZone();
    void SaveNetworkProfile();
    void OnNetworkZoneLoaded();
    void UpdateNetworkGameVariable();
    // Quests and briefings of network games.
    std::string GetBriefingVariable(const std::string& quest) const;
    void AddNetworkQuest(const std::string& briefing);
    void RemoveNetworkQuest(const std::string& briefing);
    bool LoadQuestTexts(const std::string& quest);
    void RemoveQuestTexts();
    void LoadQuestFolder(const std::string& quest);
    void BuildNetworkQuestList();
    void ChooseNetworkQuests(std::vector<std::string>& names, int32_t islandClass, const std::string& excluded);
    void InitNetworkQuests();
    void SendQuestMessage(const std::string& text);
    // The zone's script finished the quest: true when the server endpoint is open and it was the
    // session's current quest, which then ends as finished.
    bool QuestFinished(const std::string& quest);
    std::string GetNetworkQuestTitle() const;
    // The port that hosting opens and its own client joins (0: one the system picks, for tests).
    int networkPort = 8888;
    // A quest pack found when hosting: its quest, the map of its zone and the map's island class.
    struct SNetworkQuest {
        std::string name;
        std::string map;
        int32_t islandClass = 3;
    };
    std::vector<SNetworkQuest> networkQuests;
    // Quest packs added to the text base, and quest folders read (each at most once per run).
    std::vector<std::string> addedQuestArchives;
    std::vector<std::string> loadedQuestFolders;
    // The shared variables' sequence: the next number to announce and the highest number seen.
    uint32_t nextQuestSerial = 0;
    uint32_t highestQuestSerial = 0;
    // A shared variable of the network game as the client endpoint holds it.
    struct SSharedVariable {
        std::string name;
        float value = 0.0f;
        uint32_t serial = 0;
    };
    // Sets the shared variables in the local player's party, announcing those of quests in the
    // order of their numbers while the player plays a game zone.
    void ApplySharedVariables(const std::vector<SSharedVariable>& records, CPlayer& local);
    void ApplyQuestVariable(const std::string& name, float value);
    // --- end of the network game flow ---

    // The pending command and what it carries, as ordered.
    GameCommand command = GameCommand::None;
    std::string argument;
    // The party taken into a network game by commands 5 and 6.
    CParty party;
    // Command 2: start the autoplay file after loading; the go-to-zone order keeps its entrance here.
    int32_t flag = 0;
    // The zone that the network game ordered, and the byte set between the two calls of the
    // network zone change.
    std::string networkZone;
    uint8_t exitPending = 0;

    // What the controller drives: the global server world and the application's host unless a
    // caller gives others (a test's own server world, a second process's).
    CWorldServer* server = nullptr;
    CGameFlowHost* host = nullptr;
    CWorldServer& Server();

private:
    void CatchUp(const CParty& visitor, const CMapZone& record);
    bool LoadMissionPayload(CMemoryStream& state);

};

extern CGameFlow g_gameFlow;

// "saves\" under the work path, and the running game's folder in it.
std::string GetSavesFolder();
std::string GetCurrentSavesFolder();
// 1000000 plus the bytes of the state files of the running game's folder.
int64_t GetCurrentSavesSize();
// A save name names one folder under "saves\": no separators, no "..", not the running game's.
bool IsValidSaveName(const std::string& name);
// Puts a completely written folder in the place of another, which is removed only once replaced.
bool ReplaceFolder(const std::string& built, const std::string& target);

// --- Quest packs of network games ---
// The maps folder under the work path, where zones and quest packs (".mq") live.
std::string GetMapsFolder();
// The island class (0 to 3) of a map name.
int32_t GetIslandClass(const std::string& mapName);
// Whether the maps folder holds the file; a name that is not a plain file name is never there.
bool QuestFileExists(const std::string& fileName);
// Writes bytes received from the host as a file of the maps folder; refuses names that are not
// plain file names.
bool WriteQuestFile(const std::string& fileName, const std::vector<uint8_t>& data);
// --- end of the quest packs ---

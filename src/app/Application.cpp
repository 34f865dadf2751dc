#include "app/Application.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "ai/brain/UnitBrain.h"
#include "runtime/CommandLine.h"
#include "runtime/ConsoleStream.h"
#include "runtime/ConsoleWindow.h"
#include "runtime/KeyBindings.h"
#include "app/ConsoleCommands.h"
#include "app/GameConsoleWindow.h"
#include "ui/framework/InterfaceScreen.h"
#include "ui/framework/ScreenFade.h"
#include "app/DirectInputMouse.h"
#include "app/DirectXProbe.h"
#include "runtime/GameRules.h"
#include "runtime/Settings.h"
#include "app/MainLoop.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "client/prints/PrintsDatabase.h"
#include "core/base/ReportError.h"
#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "game/server/GameDatabase.h"
#include "app/GameFlowHost.h"
#include "game/players/MapList.h"
#include "game/server/QuestDatabase.h"
#include "game/server/ServerScriptWorld.h"
#include "game/server/WorldServer.h"
#include "game/server/ZoneScript.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerInfo.h"
#include "world/items/ItemDatabase.h"
#include "world/items/SpellDatabase.h"
#include "world/objects/statics/LeversDatabase.h"
#include "world/rules/AcksDatabase.h"
#include "world/rules/PerksDatabase.h"
#include "world/rules/UnitsDatabase.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "platform/WinDefs.h"
#include "platform/Window.h"
#include "render/Visualizator.h"
#include "render/textures/TextureComposition.h"
#include "sound/Movie.h"
#include "sound/SoundManager.h"
#include "ui/framework/Interface3D.h"
#include "app/InterfaceHost.h"
#include "runtime/StatisticsPanel.h"
#include "ui/game/FrontEndScreens.h"
#include "ui/game/BattleState.h"
#include "ui/game/SaveGames.h"
#include "ui/game/BattleScreen.h"
#include "ui/game/SaveLoadScreen.h"
#include "ui/game/EscMenuScreen.h"
#include "ui/game/TutorialScreen.h"
#include "ui/framework/MouseCursor.h"
// The network game's endpoints and the game's answers to them.
#include "app/NetworkSession.h"
#include "api/AppAPI.h"
#include "app/NetworkCommandLine.h"
#include "net/Network.h"

CApplication g_application;

namespace {

// Start-up messages are a few short lines; a larger file is not read past this.
constexpr uint64_t kMaxStartupMessagesBytes = 1u << 20;
constexpr uint32_t kLowMemory = 8388608;
constexpr float kViewAngle = 0.8975979f;

const char* const kBuiltInMessages[] = {
    "This Game requires DX7 in order to run!",
    "Not enough free disk space - play on your own risk!",
};

platform::SingleInstanceLock g_instanceLock;

void OutOfMemory()
{
    ShowErrorBox("Memory depleted", MB_ICONERROR);
    throw std::bad_alloc();
}

void SendConsoleText(const std::string& text) { g_interface.AddConsoleText(text); }

bool WarnAboutDiskSpace()
{
    if (!NeedsDiskSpaceWarning(GetFreeDiskSpace(g_appPaths.workPath)))
        return true;
    int answer = platform::MessageBox(g_application.startupMessages[1], "Warning", MB_OKCANCEL | MB_ICONEXCLAMATION);
    return answer != IDCANCEL;
}

void MeasureVideoMemory()
{
    CD3DVisualizator* visualizator = GetVisualizator();
    uint32_t video = visualizator->freeVideoMemory;
    uint32_t texture = visualizator->freeTextureMemory;
    g_application.lowTextureMemory = texture <= kLowMemory;
    g_application.lowVideoMemory = (texture < video ? video - texture : video) <= kLowMemory;
}

void OpenSound()
{
    CSoundManager* sound = g_worldClient.GetSoundManager();
    if (g_settings.audio == 0 || sound == nullptr)
        return;
    sound->InitOutput(nullptr, 1, -1, 44100, 16);
    sound->SetStreamSource(g_appPaths.workPath + "stream\\", g_appPaths.resourcesPath + "streamsn.reg");
    sound->RemoveSoundArchives();
    sound->AddSoundArchive((g_appPaths.resourcesPath + "sfx.res").c_str());
    sound->AddSoundArchive((g_appPaths.cdromPath + "res\\speech.res").c_str());
    sound->SetSoundVolume(g_settings.audioSFX);
    sound->SetVoiceVolume(g_settings.audioSpeech);
    sound->SetMusicVolume(g_settings.audioStreaming);
}

// The game databases, in their fixed order; each loader that exists so far takes its place in it.
void LoadGameDatabases()
{
    const std::string archive = g_appPaths.resourcesPath + "database.res";
    LoadPerksDatabase(g_perksDatabase, archive);
    LoadQuestDatabase(g_appPaths.resourcesPath);
    LoadUnitsDatabase(g_unitsDatabase, archive);
    // The acknowledgements pick among the sound files that the open sound archives hold.
    CStringArray soundNames;
    if (CSoundManager* sound = g_worldClient.GetSoundManager())
        sound->ListSounds(soundNames, "*.wav");
    g_unitsDatabase.CountSounds(soundNames);
    LoadSpellDatabase(g_appPaths.resourcesPath, "database.res");
    LoadItemDatabase(g_appPaths.resourcesPath, "database.res");
    LoadLeversDatabase(g_leversDatabase, archive);
    LoadAcksDatabase(g_appPaths.resourcesPath);
    // The terrain prints come last.
    LoadPrintsDatabase(g_appPaths.resourcesPath);
}

void ApplyGamma() { GetVisualizator()->SetGamma(g_settings.brightness, g_settings.contrast, g_settings.gamma); }

int RunLoopGuarded()
{
    try {
        return RunMainLoop();
    } catch (const CFatalReport&) {
        throw;
    } catch (...) {
        platform::MessageBox("General Game Error", "ERROR", MB_ICONWARNING);
        return static_cast<int>(g_loop.lastMessageParam);
    }
}

// The developer console's window, created with the interface and handed to it; the console
// commands place it, set its depth and reach the interface through their targets.
std::unique_ptr<CGameConsoleWindow> g_consoleWindow;

void CreateConsoleWindow()
{
    g_consoleWindow = std::make_unique<CGameConsoleWindow>(&g_interface);
    g_interface.SetConsoleWindow(g_consoleWindow.get());
    CConsoleTargets& targets = g_developerConsole.targets;
    targets.setConsoleRect = [](const RECT& rect) { g_interface.SetConsolePosition(rect); };
    targets.setConsoleHistory = [](int lines) { g_interface.SetConsoleHistorySize(lines); };
    targets.showFps = [](bool on) { g_interface.ShowFPS(on); };
    targets.setDebugInfoRect = [](const RECT& rect) { g_interface.SetStatisticsPosition(rect); };
    targets.startFade = [](int milliseconds) {
        if (CScreenFade* fade = g_interface.GetFade())
            fade->Start(milliseconds);
    };
    targets.setNetworkMode = [](int mode) {
        if (CInterfaceScreen* screen = g_interface.GetTopScreen())
            screen->OnNetworkModeChanged(mode);
    };
    targets.refreshAssortment = [] {
        if (CInterfaceScreen* screen = g_interface.GetTopScreen())
            screen->RefreshAssortment();
    };
    // The network commands reach the client endpoint and the local player.
    InstallNetworkConsoleTargets(targets);
}

void DestroyConsoleWindow()
{
    g_developerConsole.targets = {};
    g_interface.SetConsoleWindow(nullptr);
    g_consoleWindow.reset();
}

void ShutDown()
{
    // The endpoints tell their peers that this side goes away.
    CloseNetworkEndpoints();
    DeleteCachedTextures(g_appPaths.workPath);
    DestroyConsoleWindow();
    g_interface.Destroy();
    SaveKeyBindings();
    g_mouseCursor.Stop();
    if (CDirectInputMouse* mouse = g_application.mouse) {
        g_application.mouse = nullptr;
        mouse->Release();
    }
    CD3DVisualizator* visualizator = GetVisualizator();
    visualizator->SetGamma(0, 0, 0);
    g_worldClient.ReleaseGraphics();
    visualizator->Release();
    platform::DestroyMainWindow();
    if (!g_settings.Save(g_application.registryKeyPath))
        std::fprintf(stderr, "Brantovelle: the settings could not be written to %s\n",
                     platform::RegistryKey::FilePathFor(g_application.registryKeyPath).c_str());
    g_worldClient.SetCamera(nullptr);
    g_worldServer.Destroy();
    g_worldClient.Destroy();
    g_gameFlow.EndSession();
    std::set_new_handler(g_application.previousNewHandler);
}

} // namespace

CStringArray ReadStartupMessages(const std::string& path)
{
    CStringArray messages;
    std::vector<uint8_t> bytes;
    if (platform::ReadWholeFile(path, bytes, kMaxStartupMessagesBytes)) {
        std::string text(bytes.begin(), bytes.end());
        // The messages are text: a zero byte ends them.
        text.resize(std::strlen(text.c_str()));
        RemoveCR(text);
        // The line feed that ends the last line starts no further message.
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        SplitString(text, messages, '\n');
    }
    if (messages.size() < std::size(kBuiltInMessages))
        messages.assign(std::begin(kBuiltInMessages), std::end(kBuiltInMessages));
    return messages;
}

void SetQuitAllowed(bool allowed) { g_application.quitAllowed = allowed; }

bool QuitApplication(int exitCode)
{
    if (!g_application.quitAllowed)
        return false;
    platform::PostQuitMessage(exitCode);
    return true;
}

bool NeedsDiskSpaceWarning(double freeBytes)
{
    // 0 is also what a failed query gives: no warning then.
    return freeBytes != 0.0 && freeBytes < kLowDiskSpace;
}

int ShowErrorBox(const char* text, uint32_t type)
{
    return platform::MessageBox(text, g_application.caption, type);
}

double GetFreeDiskSpace(const std::string& path)
{
    uint64_t freeBytes = 0;
    if (!platform::GetFreeDiskSpace(path.empty() ? ".\\" : path, freeBytes))
        return 0.0;
    return static_cast<double>(freeBytes);
}

int StartFromCommandLine()
{
    return StartFromCommandLine(g_commandLine, g_settings, g_worldServer, g_worldClient, g_gameFlow);
}

int StartFromCommandLine(const CCommandLine& commandLine, const CSettings& settings, CWorldServer& server,
                         CWorldClient& client, CGameFlow& gameFlow)
{
    std::string mapName = commandLine.mapFile.empty() ? settings.defaultMapName : commandLine.mapFile;
    if (commandLine.objectsFile.empty()) {
        if (commandLine.newGame) {
            // Nobody holds the pointer of a headless new game: it rests in the middle of the
            // window, where it scrolls the camera by no edge.
            platform::SetCursorPos(settings.videoWidth / 2, settings.videoHeight / 2);
            gameFlow.NewGame();
        } else
            gameFlow.ExitToMainMenu();
        gameFlow.ProcessCommand();
        return 1;
    }
    if (!server.NewZone(mapName, commandLine.objectsFile, nullptr))
        ReportError("Can't load map \"%s\".\n", mapName.c_str());
    server.SetStartMode(1);
    // The server takes the local player's connection only once a connection mode is set: without
    // it the zone would load and never be shown.
    server.SetConnectionMode(1);
    client.ConnectToLocalServer(server.localConnector);
    // A zone of the command line starts without the party upload of a login.
    if (CPlayerClient* player = client.GetPlayerClient())
        player->uploadParty = 0;
    server.gameMode = 7;
    if (!commandLine.scriptFile.empty()) {
        const std::string path = g_appPaths.workPath + "Scripts\\" + commandLine.scriptFile;
        CScriptError error;
        if (server.zoneScript == nullptr)
            error.message = "No script machine to compile " + path;
        else if (!server.zoneScript->LoadFile(path))
            server.zoneScript->GetError(error);
        else
            return 1;
        ReportError("%s, line %i", error.message.c_str(), error.line);
    }
    return 1;
}

void ConnectMovies(CWorldServer& server)
{
    // Movies hide the cursor while they play, have it keep the picture they leave under it, and may
    // stop the client world's sounds.
    GetMovieServices().showCursor = [](bool on) { g_mouseCursor.Show(on); };
    GetMovieServices().saveUnderCursor = [] { g_mouseCursor.SaveUnder(true); };
    GetMovieServices().lockCursor = [] { g_mouseCursor.Lock(); };
    GetMovieServices().unlockCursor = [] { g_mouseCursor.Unlock(); };
    GetMovieServices().soundManager = [] { return g_worldClient.GetSoundManager(); };
    GetMovieServices().dispatchMessage = [](uint32_t message, uint64_t wParam, int64_t lParam) {
        MainWindowProc(message, wParam, lParam);
    };
    server.loadingProgress = ShowLoadingProgress;
    server.loadingMovie = [](const std::string& name) { g_loadingMovieName = name; };
    server.hideLoadingMovie = [](bool hidden) { g_loadingMovieSuppressed = hidden; };
}

int WinMain(const std::string& commandLine, int showCommand)
{
    g_application.startupMessages = ReadStartupMessages(".\\res\\sysmsg.txt");
    if (GetDirectXVersion() < 0x700) {
        platform::MessageBox(g_application.startupMessages[0], "CRITICAL ERROR", MB_ICONWARNING);
        return kExitNoDisplay;
    }
    RegisterPlayerFactories();
    InstallNetworkSession();
    // The game flow works the client world, interface and camera through the application.
    InstallGameFlowHost();
    SetGameDatabaseSoundLister([](CStringArray& names) {
        if (CSoundManager* sound = g_worldClient.GetSoundManager())
            sound->ListSounds(names, "*.wav");
    });
    g_commandLine.Parse(commandLine, g_settings);
    if (!g_instanceLock.Acquire(platform::GetCurrentDirectory()))
        return -1;
    SetErrorBoxFunction(ShowErrorBox);
    SetConsoleTextSink(SendConsoleText);
    // The console window runs its lines through the developer console's command tables.
    SetConsoleLineExecutor(ExecuteConsoleLine);

    g_application.registryKeyPath = kSettingsKeyPath;
    g_application.startPath = platform::GetCurrentDirectory() + "\\";
    g_gameRules.Load(g_application.startPath + "config\\ai.reg");
    g_settings.Load(g_application.registryKeyPath);
    g_application.previousNewHandler = std::set_new_handler(OutOfMemory);

    g_worldClient.Create(g_settings);
    g_worldServer.brainFactory = MakeUnitBrain;
    g_worldServer.Create(g_settings);
    // The client's zone loads keep this process's server world on the same zone.
    g_worldClient.zoneServer = &g_worldServer;
    ConnectMovies(g_worldServer);
    // The weather's lightning strikes through the script that draws the bolt on the clients.
    g_worldServer.strikeLightning = [](const CVector& sky, const CVector& ground) {
        CAppAPI::StrikeLightning(sky.x, sky.y, sky.z, ground.x, ground.y, ground.z);
    };
    // Zone scripts reach this process's camera, full-screen movies and renderer.
    static struct : CScriptPresentation {
        uint32_t GetCameraState() override { return g_camera.GetState(); }
        void PlayCamera(const std::string& name) override
        {
            g_camera.StartPath(name, 0, static_cast<float>(g_worldClient.tick) + g_worldClient.interpolationFraction);
        }
        void PlayMovie(const std::string& path) override { ::PlayMovie(path, 0, 1, 1, 1, true, true); }
        void SetBackgroundColor(uint32_t colour) override
        {
            GetVisualizator()->clearColor = colour;
            GetVisualizator()->SetFogColor(colour);
        }
    } s_scriptPresentation;
    g_worldServer.scriptWorld.SetPresentation(&s_scriptPresentation);
    g_camera.InitFromSettings(g_settings, g_settings.nearClipDistance, g_settings.farClipDistance, kViewAngle);
    g_worldClient.SetCamera(&g_camera);

    if (!WarnAboutDiskSpace())
        return kExitNoDisplay;

    g_application.mouse = new CDirectInputMouse;
    g_application.mouse->AddRef();
    for (const char* folder : {"%ssaves\\", "%smp\\", "%stextures\\"})
        platform::CreateDirectory(FormatWin(folder, g_appPaths.workPath.c_str()));

    if (!platform::CreateMainWindow(g_application.caption, g_settings.videoWidth, g_settings.videoHeight))
        return 0;
    platform::ShowMainWindow(showCommand);
    platform::ShowSystemCursor(false);

    GetVisualizator()->SetCameraFrustum(g_settings.nearClipDistance, g_settings.farClipDistance, kViewAngle);
    GetVisualizator()->Create(g_settings);
    MeasureVideoMemory();
    g_application.secondDisplayTarget = g_settings.drawingTarget != 0;
    ApplyGamma();
    OpenSound();
    PlayMovieList("Start", true, true, true, true);
    g_loadingMovieName = "Progres.bik";
    ShowLoadingProgress(0);
    CloseLoadingMovie();
    LoadGameDatabases();

    g_application.mouse->Open();
    g_worldClient.InitGraphics(GetVisualizator());
    g_mouseCursor.Init(g_settings.fpsIndependentCursor != 0, g_application.mouse->GetDevice(), 0, !g_application.secondDisplayTarget);
    CInterface3D::RegisterTutorialScreen(&MakeTutorialScreen);
    RegisterFrontEndScreens();
    // The battle screen is screen 1 of the factory: the screen of a zone being played.
    CInterface3D::RegisterScreen(1, &MakeBattleScreen);
    // The battle screen's state travels in the save games' interface records; its quick save, quick
    // load and zone-entry autosave go through the game flow.
    SetInterfaceStateStream(&g_gameFlowHost.records);
    BattleGameHooks().saveGame = [](const std::string& save, bool autosave) {
        // The zone-entry autosave draws the arrived zone first, for the save's picture.
        return SaveGameWithInfo(save, autosave);
    };
    BattleGameHooks().loadGame = [](const std::string& save) {
        LoadGameWithNotice(save);
        return true;
    };
    BattleGameHooks().makeEscapeMenu = [](CInterface3D* root) -> CInterfaceScreen* { return new CEscMenuScreen(root); };
    // The key bindings: read before the interface is created, written back when it is gone.
    LoadKeyBindings();
    g_interface.Create(GetVisualizator()->GetDevice(), &g_interfaceHost);
    CreateConsoleWindow();
    if (CTextManager* texts = g_worldClient.GetTextManager())
        g_mapList.Load(*texts);
    StartFromCommandLine();
    // A network game of the command line (headless runs).
    StartNetworkFromCommandLine();

    ApplyGamma();
    int exitCode = RunLoopGuarded();
    ShutDown();
    return exitCode;
}

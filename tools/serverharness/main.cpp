// serverharness: runs a headless server world with a scripted in-process client for a number of
// ticks and prints every packet both ends handle, decoded. See --help.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ai/brain/UnitBrain.h"
#include "runtime/Settings.h"
#include "client/WorldClient.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "serverharness/HarnessWorld.h"
#include "serverharness/PacketTrace.h"
#include "world/effects/Effect.h"

namespace {

const char* kHelp =
    "usage: serverharness [--ticks <n>] [--objects <n>] [--mode <1-4>] [--resources <folder>]\n"
    "                     [--script <file>]\n"
    "\n"
    "Runs a headless server world with <n> dynamic objects (default 3) moving on small circles near\n"
    "the origin and one in-process client that logs in, for --ticks server ticks (default 20), and\n"
    "prints every packet that either end handles, decoded: the tick, C>S (client to server) or S>C\n"
    "(server to client), the packet id, its name and its fields.\n"
    "\n"
    "  --mode       the server mode (how the login finds its party); default 4, a fresh party\n"
    "  --resources  the folder of \"database.res\" and \"SMessBase.reg\" (default: the sample\n"
    "               installation's, " BRANTOVELLE_GAME_DIR "/res)\n"
    "  --script     requests of the client, one per line: <tick> <request> [arguments]\n"
    "                 pause 0|1          leave <value>      enter\n"
    "                 move <unit>[,<unit>...] <x> <y>       attack <unit> <target key>\n"
    "                 exit <number>      travel <zone> <entrance>\n"
    "                 leader <unit> <leader key or -1>\n"
    "                 light <x> <y>      (the server world lights a point light there)\n"
    "                 unlight <key>      (the server world ends that effect)\n"
    "               Lines starting with '#' are comments. Without a script a light shines at\n"
    "               (5, 5) from tick 3, the client pauses at tick 5, resumes at 8, leaves the\n"
    "               world at 10 and comes back at 12.\n";

// A request that ParseScript accepts has at least one word: its name first, then its arguments,
// still as text.
struct SRequest {
    int tick = 0;
    std::vector<std::string> words;
};

// "4,7" gives the keys 4 and 7. An empty text gives no keys, and a part that is not a number
// becomes 0.
std::vector<int32_t> ParseKeys(const std::string& text)
{
    std::vector<int32_t> keys;
    std::stringstream in(text);
    for (std::string key; std::getline(in, key, ',');)
        keys.push_back(std::atoi(key.c_str()));
    return keys;
}

// Stops at the first bad line and names it in the error; the requests read before it remain in the
// list.
bool ParseScript(std::istream& in, std::vector<SRequest>& requests, std::string& error)
{
    int line = 0;
    for (std::string text; std::getline(in, text);) {
        ++line;
        std::istringstream words(text);
        SRequest request;
        // Blank lines and comments have no tick either, so they are told apart from mistakes after
        // this read has failed. A '#' marks a comment only in the first column, and the '\r' in
        // the set lets blank lines with Windows endings pass.
        if (!(words >> request.tick)) {
            if (text.empty() || text[0] == '#' || text.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            error = "line " + std::to_string(line) + ": no tick";
            return false;
        }
        for (std::string word; words >> word;)
            request.words.push_back(word);
        if (request.words.empty()) {
            error = "line " + std::to_string(line) + ": no request";
            return false;
        }
        // Kept in file order. Lines need not be sorted by tick, as main looks through the whole
        // list in each tick; requests of the same tick run in the order written.
        requests.push_back(request);
    }
    return true;
}

// Hands one request to the client's end (or, for effects, to the server world); false for a
// request it does not know.
bool Apply(CPlayerClient& end, CWorldServer& server, const std::vector<std::string>& w)
{
    // A missing argument reads as "0", so "pause" alone resumes and "move 4" sends unit 4 to (0,
    // 0).
    auto arg = [&w](size_t i) { return i < w.size() ? w[i] : std::string("0"); };
    // Needs at least one word, which ParseScript ensures.
    const std::string& what = w[0];
    if (what == "light") {
        CEffect* light = server.effectManager.CreateEffect(ClassId::CEffectPointLight);
        // When no effect is created nothing is added, yet the request still counts as known and
        // gives no warning.
        if (light != nullptr) {
            light->m_LocalPosition = {std::strtof(arg(1).c_str(), nullptr), std::strtof(arg(2).c_str(), nullptr), 0.0f};
            server.AddEffect(light);
        }
    } else if (what == "unlight")
        server.RemoveEffect(std::atoi(arg(1).c_str()));
    else if (what == "pause")
        end.SendPause(std::atoi(arg(1).c_str()) != 0);
    else if (what == "leave")
        end.LeaveWorld(std::atoi(arg(1).c_str()));
    else if (what == "enter")
        end.EnterWorld();
    else if (what == "move")
        end.SendPointOrder(ParseKeys(arg(1)), 0, {std::strtof(arg(2).c_str(), nullptr), std::strtof(arg(3).c_str(), nullptr), 0.0f});
    else if (what == "attack")
        end.SendObjectOrder(ParseKeys(arg(1)), std::atoi(arg(2).c_str()), 0, 0);
    else if (what == "exit")
        end.UseExit(std::atoi(arg(1).c_str()));
    else if (what == "travel")
        end.Travel(arg(1), std::atoi(arg(2).c_str()));
    else if (what == "leader")
        end.SendLeader(std::atoi(arg(1).c_str()), std::atoi(arg(2).c_str()));
    else
        return false;
    return true;
}

} // namespace

// Returns 2 for bad options, 1 for a script that can't be read or parsed, and 0 after a run, also
// one that ended early because the connection was lost.
int main(int argc, char** argv)
{
    int ticks = 20;
    int objectCount = 3;
    int mode = 4;
    CSettings settings;
    settings.resourcesPath = BRANTOVELLE_GAME_DIR "/res/";
    std::string scriptFile;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // An option that lacks its value matches none of the value branches and ends up in the
        // error branch below.
        const bool hasValue = i + 1 < argc;
        if (option == "--help" || option == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (option == "--ticks" && hasValue) {
            ticks = std::atoi(argv[++i]);
        } else if (option == "--objects" && hasValue) {
            objectCount = std::atoi(argv[++i]);
        } else if (option == "--mode" && hasValue) {
            mode = std::atoi(argv[++i]);
        } else if (option == "--resources" && hasValue) {
            settings.resourcesPath = argv[++i];
            // File names are meant to follow the path directly, so "data" becomes "data/"; an
            // empty path stays empty.
            if (!settings.resourcesPath.empty() && settings.resourcesPath.back() != '/')
                settings.resourcesPath += '/';
        } else if (option == "--script" && hasValue) {
            scriptFile = argv[++i];
        } else {
            std::fprintf(stderr, "serverharness: unknown or incomplete option %s (see --help)\n", option.c_str());
            return 2;
        }
    }
    // Text that is no number becomes 0 through atoi: refused as a mode, but accepted as a count.
    // With 0 ticks the client just sends its login.
    if (ticks < 0 || objectCount < 0 || objectCount > 100000 || mode < 1 || mode > 4) {
        std::fprintf(stderr, "serverharness: --ticks and --objects take counts, --mode 1 to 4\n");
        return 2;
    }

    std::vector<SRequest> requests;
    std::string error;
    if (!scriptFile.empty()) {
        std::ifstream in(scriptFile);
        if (!in || !ParseScript(in, requests, error)) {
            // The stream is still good after a line was refused, so its state tells a parse error,
            // which has a text, from a file that did not open.
            std::fprintf(stderr, "serverharness: %s: %s\n", scriptFile.c_str(), in ? error.c_str() : "cannot be read");
            return 1;
        }
    } else {
        std::istringstream defaults("3 light 5 5\n5 pause 1\n8 pause 0\n10 leave 3\n12 enter\n");
        ParseScript(defaults, requests, error);
    }

    CWorldServer server;
    server.brainFactory = MakeUnitBrain;
    server.Create(settings);
    server.SetConnectionMode(1);
    server.serverMode = mode;
    // Nothing here loads a zone: the game mode and the loaded flag are set by hand before the
    // client connects.
    server.gameMode = CWorldServer::kModeGameZone;
    server.zoneLoaded = true;
    int tick = 0;
    // Makes a trace callback for one receiving end. The tick is captured by reference, so a
    // callback made once prints the current tick each time; the variable must outlive the
    // connections' use of it. The direction is copied, as it ends with the call.
    auto printer = [&tick](PacketDirection direction) {
        return [&tick, direction](uint8_t, const uint8_t* bytes, int size) {
            std::printf("%4d %s %s\n", tick, direction == PacketDirection::ToServer ? "C>S" : "S>C",
                        DescribePacket(direction, bytes, size).c_str());
        };
    };
    {
        CHarnessObjects objects(server);
        // Rows of ten, 3 units apart: object 12 starts at (6, 3).
        for (int i = 0; i < objectCount; ++i)
            objects.Add({static_cast<float>(i % 10) * 3.0f, static_cast<float>(i / 10) * 3.0f, 0.0f});
        CWorldClient client;
        client.ConnectToLocalServer(server.localConnector);
        CPlayerClient* end = client.GetPlayerClient();
        end->uploadParty = 0;
        // Set before the first Segment, so the client's side is traced from its first packet on.
        end->packetTrace = printer(PacketDirection::ToClient);
        client.Segment(); // the login goes out

        // The order within a tick is fixed: scripted requests, object movement, the server, then
        // the client, which can thus handle in the same tick what the server has just sent.
        for (tick = 1; tick <= ticks; ++tick) {
            for (const SRequest& request : requests)
                if (request.tick == tick && !Apply(*end, server, request.words))
                    std::fprintf(stderr, "serverharness: tick %d: unknown request %s\n", tick, request.words[0].c_str());
            // The harness moves the objects itself, so it has to honour the pause itself too.
            if (!server.paused)
                objects.MoveAll();
            server.Tick();
            // The player list is looked through after each server tick because a login can add a
            // player during the run. A connection that already has a trace keeps it.
            for (CPlayer* player : server.GetPlayerManager()->GetPlayers())
                if (!player->GetConnection()->packetTrace)
                    player->GetConnection()->packetTrace = printer(PacketDirection::ToServer);
            // Works off all waiting updates, so the client does not fall behind a server that
            // sends several per tick. A lost connection ends the loop even if updates are still
            // queued.
            while (client.HasServerUpdate() && !client.IsConnectionLost())
                client.Segment();
            // Gives the client one more step, and its only one in a tick without updates.
            client.Segment();
            if (client.IsConnectionLost()) {
                std::printf("%4d the client lost its connection\n", tick);
                break;
            }
        }
        client.Destroy();
    }
    server.Destroy();
    return 0;
}

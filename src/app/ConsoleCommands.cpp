#include "app/ConsoleCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "app/Application.h"
#include "app/MainLoop.h"
#include "client/WorldClient.h"
#include "core/base/Statistics.h"
#include "core/base/StringHelpers.h"
#include "game/players/MapList.h"
#include "game/players/Party.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "game/server/ServerConsoleCommands.h"
#include "game/server/WorldServer.h"
#include "game/server/ZoneScript.h"
#include "net/Network.h"
#include "net/link/NetLink.h"
#include "platform/FileSystem.h"
#include "render/Visualizator.h"
#include "runtime/ConsoleStream.h"
#include "runtime/Settings.h"
#include "world/rules/AcksDatabase.h"
#include "platform/NoCase.h"

CDeveloperConsole g_developerConsole;

namespace {

void Reply(const std::string& text) { UnfilteredOut() << text << std::endl; }

bool IsOn(const std::string& word) { return word == "1" || word == "on"; }
bool IsOff(const std::string& word) { return word == "0" || word == "off"; }

bool IsNetworkGame() { return g_gameFlow.IsNetworkGame(); }

// The heroes that a network game started from the console takes in: whatever party the game flow
// held last plays no part in it.
constexpr const char* kJoiningHeroName = "Guest";
constexpr const char* kHostingHeroName = "Serv";

// A party of one human hero of that name.
CParty ConsoleParty(const char* heroName)
{
    CParty party;
    party.AddHero("F", "Human Hero", heroName);
    return party;
}

// The console lowers every word it is given, while the map list names its zones with capitals: the
// zone of the map list that the word names, letter case ignored, or the word itself.
std::string MapListZoneName(const std::string& word)
{
    for (const CMapZone& zone : g_mapList.Zones())
        if (platform::EqualNoCase(zone.name, word))
            return zone.name;
    return word;
}

// The player of the number with its server end, or null.
CPlayerServer* FindServerEnd(const std::string& number)
{
    CPlayer* player = g_worldServer.GetPlayer(ParseDecimalInt(number));
    return player != nullptr ? dynamic_cast<CPlayerServer*>(player->GetConnection()) : nullptr;
}

// Reads a text file line by line; false when it cannot be opened.
bool ReadLines(const std::string& path, CStringArray& lines)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes))
        return false;
    std::string text(bytes.begin(), bytes.end());
    RemoveCR(text);
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            if (start < text.size())
                lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// A ddmmyyyy date at 'hour:minute:second' local time; false when the word is no such date.
bool ParseDate(const std::string& word, int hour, int minute, int second, std::time_t& out)
{
    if (word.size() < 8 || !std::all_of(word.begin(), word.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int day = std::stoi(word.substr(0, 2)), month = std::stoi(word.substr(2, 2)),
              year = std::stoi(word.substr(4, 4));
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1900)
        return false;
    std::tm date{};
    date.tm_mday = day;
    date.tm_mon = month - 1;
    date.tm_year = year - 1900;
    date.tm_hour = hour;
    date.tm_min = minute;
    date.tm_sec = second;
    date.tm_isdst = -1;
    out = std::mktime(&date);
    return true;
}

struct SFilterType {
    const char* name;
    int mask;
};
constexpr SFilterType kFilterTypes[] = {{"none", 0},  {"ai", 1},        {"event", 2}, {"graphics", 4},
                                        {"rpg", 8},   {"unitacks", 16}, {"net", 32},  {"all", 255}};

void FilterCommand(const CStringArray& args)
{
    if (args.empty()) {
        const auto state = [](int bit) { return (g_consoleFilterMask & bit) != 0 ? "on" : "off"; };
        std::string text = std::string("AI: ") + state(1) + "\nEVENT: " + state(2) + "\nGRAPHICS: " + state(4) +
                           "\nRPG: " + state(8) + "\nUNITACKS: " + state(16) + "\nNET: " + state(32);
        Reply(text);
        return;
    }
    const SFilterType* type = nullptr;
    for (const SFilterType& candidate : kFilterTypes)
        if (args[0] == candidate.name)
            type = &candidate;
    if (type == nullptr) {
        Reply("Invalid parameters");
        return;
    }
    if (args.size() == 1)
        g_consoleFilterMask = type->mask;
    else if (IsOn(args[1]))
        g_consoleFilterMask |= type->mask;
    else if (IsOff(args[1]))
        g_consoleFilterMask &= ~type->mask;
    else
        Reply("Invalid parameters");
}

void ShowCommand(const CStringArray& args)
{
    if (args.size() < 2) {
        Reply("Invalid number of parameters for command \"show\"");
        return;
    }
    struct SDisplay {
        const char* name;
        uint32_t bit;
        std::vector<const char*> lines;
    };
    static const SDisplay kDisplays[] = {
        {"fps", 1, {"FPS"}},
        {"render_info", 2, {"triangles submitted", "vertices submitted"}},
        {"managers", 4, {"CFigureManager", "CMapObjectManager", "CTextureManager", "CParticleManager", "CLightManager"}},
        {"world_data", 8, {"Last Event", "World Time"}},
    };
    for (const SDisplay& display : kDisplays) {
        if (args[0] != display.name)
            continue;
        // A word other than "on" or "off" after a known keyword does nothing: the console owns the
        // command, and its rule holds over the render pass's answer ("Invalid parameters...").
        if (IsOn(args[1])) {
            g_worldClient.statisticsFlags |= display.bit;
        } else if (IsOff(args[1])) {
            g_worldClient.statisticsFlags &= ~display.bit;
            for (const char* line : display.lines)
                GetStatistics().Remove(line);
        }
        return;
    }
    Reply("Invalid parameters in command 'show'");
}

// The network's own reply, when it has one.
void ReplyIfAny(const std::string& text)
{
    if (!text.empty())
        Reply(text);
}

void ListVarCommand(const CStringArray& args)
{
    if (args.empty()) {
        Reply("usage: listvar [Nplayer] <[output file name]>");
        return;
    }
    CPlayer* player = g_worldServer.GetPlayer(ParseDecimalInt(args[0]));
    if (player == nullptr) {
        Reply("Wrong player number");
        return;
    }
    FILE* file = nullptr;
    if (args.size() > 1) {
        file = platform::OpenFile(args[1], "wt");
        if (file == nullptr)
            Reply("Cannot open file " + args[1] + " for writing");
    }
    for (const auto& [name, value] : player->party.values.GetValues()) {
        std::ostringstream text;
        text << name << " = " << value;
        Reply(text.str());
        if (file != nullptr)
            std::fprintf(file, "%s %g\n", name.c_str(), static_cast<double>(value));
    }
    if (file != nullptr)
        std::fclose(file);
}

void LoadVarCommand(const CStringArray& args)
{
    if (args.size() < 2) {
        Reply("usage: loadvar [N player] [input file name]");
        return;
    }
    CPlayerServer* end = FindServerEnd(args[0]);
    if (end == nullptr) {
        Reply("Wrong player number");
        return;
    }
    CStringArray lines;
    if (!ReadLines(args[1], lines)) {
        Reply("Cannot open file " + args[1] + " for reading");
        return;
    }
    for (const std::string& line : lines) {
        CStringArray parts;
        SplitString(line, parts, ' ');
        if (parts.size() >= 2)
            end->SetVariable(parts[0], ParseDecimalFloat(parts[1]));
    }
}

void GiveCommand(const CStringArray& args, const CConsoleTargets& targets)
{
    if (args.size() < 2) {
        Reply("IMPORTANT: use only from global map");
        Reply("give [NPlayer] money [NMoney]");
        Reply("give [NPlayer] exp [NExp]");
        return;
    }
    CPlayerServer* end = FindServerEnd(args[0]);
    CPlayer* player = g_worldServer.GetPlayer(ParseDecimalInt(args[0]));
    if (end == nullptr || player == nullptr) {
        Reply("Wrong player number");
        return;
    }
    if (args[1] == "money" && args.size() > 2) {
        player->party.money += ParseDecimalInt(args[2]);
        end->SendParty();
    } else if (args[1] == "exp" && args.size() > 2) {
        auto& heroes = player->party.heroes;
        // A party without heroes has nobody to share the experience.
        if (!heroes.empty()) {
            const float share = ParseDecimalFloat(args[2]) / static_cast<float>(heroes.size());
            for (auto& hero : heroes)
                hero.params.AddExperience(share);
        }
        end->SendParty();
    } else if (args[1] == "assortment") {
        if (targets.refreshAssortment)
            targets.refreshAssortment();
    } else {
        Reply("Give what?");
    }
}

void NetCommand(const CStringArray& args, const CConsoleTargets& targets)
{
    if (args.size() != 2) {
        Reply("net client 0/1 - show client traffic");
        Reply("net server 0/1 - show server traffic");
        Reply("net time 0/1   - show client time counting info");
        return;
    }
    const std::string what = platform::LowerCase(args[0]);
    const int value = ParseDecimalInt(args[1]);
    if (what == "client") {
        if (targets.setClientTraffic)
            targets.setClientTraffic(value);
    } else if (what == "server") {
        if (targets.setServerTraffic)
            targets.setServerTraffic(value);
    } else if (what == "time") {
        g_loop.clientSpeedLog = value;
    } else if (what == "zone") {
        if (targets.sendTextMessage)
            targets.sendTextMessage(0, args[1]);
    }
}

void GenerateAcksCommand()
{
    std::string text;
    g_acksDatabase.ForEachList([&](const CAckSoundList& list) {
        for (const CAckSound& sound : list) {
            if (sound.text1.empty())
                continue;
            text += "#say " + sound.sound + "\n" + sound.text1 + "\n";
        }
    });
    platform::WriteFileAtomic(g_appPaths.workPath + "scenack.txt", text.data(), text.size());
}

void DaysCommand(const CStringArray& args)
{
    std::time_t birth = 0, today = 0;
    if (args.size() >= 2 && ParseDate(args[0], 6, 0, 0, birth) && ParseDate(args[1], 7, 1, 1, today)) {
        const long long days = static_cast<long long>(std::difftime(today, birth)) / 86400;
        Reply("Your age: " + std::to_string(days) + " days");
        return;
    }
    Reply("usage: days [ddmmyyyy] [DDMMYYYY]");
    Reply("ddmmyyyy - date of birth");
    Reply("DDMMYYYY - current date");
    Reply("example:");
    Reply("days 01011980 01012000");
    Reply("Your age: 7305 days");
}

// Removes one pair of double quotes around the word.
std::string StripOneQuotePair(const std::string& word)
{
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
        return word.substr(1, word.size() - 2);
    return word;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

std::string ScrambleConsoleUnlockWord(const std::string& word, int key)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : platform::LowerCase(word)) {
        const auto scrambled = static_cast<uint8_t>(static_cast<uint8_t>(c) ^ static_cast<uint8_t>(key));
        out += kHex[scrambled >> 4];
        out += kHex[scrambled & 15];
    }
    return out;
}

CDeveloperConsole::CDeveloperConsole()
{
    RegisterPublic();
    RegisterDeveloper();
}

bool CDeveloperConsole::MatchesUnlockWord(const std::string& command) const
{
    const std::string& stored = g_settings.consoleUnlockWord;
    if (stored.empty() || stored.size() != command.size() * 2)
        return false;
    for (size_t i = 0; i < command.size(); ++i) {
        const int high = HexDigit(stored[2 * i]), low = HexDigit(stored[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        const auto c = static_cast<uint8_t>(static_cast<uint8_t>(command[i]) ^
                                            static_cast<uint8_t>(g_settings.consoleUnlockKey));
        if (c != static_cast<uint8_t>(high * 16 + low))
            return false;
    }
    return true;
}

void CDeveloperConsole::RunScript(const std::string& first, const CStringArray& words, const char* prefix,
                                  const char* suffix)
{
    std::string text = prefix + first;
    for (const std::string& word : words)
        text += " " + word;
    text += suffix;
    // Console lines go to the immediate script machine, never to the zone's saved script.
    CScriptError error;
    if (!g_worldServer.RunImmediateScript(text, true, error))
        Reply("Script error: " + error.message);
}

void CDeveloperConsole::Exec(const CStringArray& args)
{
    if (args.empty()) {
        Reply("usage: exec<ute> [input file name]");
        return;
    }
    std::string name = args[0];
    while (!name.empty() && name.front() == '"')
        name.erase(name.begin());
    while (!name.empty() && name.back() == '"')
        name.pop_back();
    CStringArray lines;
    if (!ReadLines(name, lines)) {
        Reply("Cannot open file " + args[0] + " for reading");
        return;
    }
    // A file that runs itself, directly or through others, would never end.
    if (m_execDepth >= kExecDepthLimit) {
        Reply("Command files nest too deep: " + args[0]);
        return;
    }
    ++m_execDepth;
    for (const std::string& line : lines)
        ExecuteLine(line);
    --m_execDepth;
}

void CDeveloperConsole::RegisterPublic()
{
    m_public["console"] = [this](const CStringArray& args) {
        struct SPlace {
            const char* longName;
            const char* shortName;
            RECT rect;
        };
        static const SPlace kPlaces[] = {
            {"left", "l", {0, 0, 200, 600}},       {"right", "r", {600, 0, 800, 600}},
            {"top", "t", {0, 0, 800, 150}},        {"bottom", "b", {0, 450, 800, 600}},
            {"center", "c", {200, 150, 600, 450}}, {"fullscreen", "f", {0, 0, 800, 600}},
        };
        for (const SPlace& place : kPlaces) {
            if (!args.empty() && (args[0] == place.longName || args[0] == place.shortName)) {
                if (targets.setConsoleRect)
                    targets.setConsoleRect(place.rect);
                return;
            }
        }
        Reply("Invalid console position");
    };
    m_public["lastfps"] = [](const CStringArray&) {
        std::ostringstream text;
        text << "Current FPS: " << 1000.0 / static_cast<double>(GetVisualizator()->GetFrameTime());
        Reply(text.str());
    };
    m_public["exec"] = [this](const CStringArray& args) { Exec(args); };
    m_public["execute"] = m_public["exec"];
    const auto kickOrBan = [this](int mode, int code) {
        return [this, mode, code](const CStringArray& args) {
            if (args.empty()) {
                if (targets.canSelectForKick && targets.canSelectForKick() && targets.setNetworkMode)
                    targets.setNetworkMode(mode);
                return;
            }
            if (args[0].empty())
                return;
            if (targets.sendTextMessage)
                targets.sendTextMessage(code, StripOneQuotePair(args[0]));
        };
    };
    m_public["kick"] = kickOrBan(1, 2);
    m_public["ban"] = kickOrBan(2, 3);
    m_public["fps"] = [this](const CStringArray& args) {
        if (args.empty()) {
            Reply("Invalid number of parameters for command \"FPS\"");
            return;
        }
        if ((IsOn(args[0]) || IsOff(args[0])) && targets.showFps)
            targets.showFps(IsOn(args[0]));
    };
    m_public["rate"] = [](const CStringArray& args) { ReplyIfAny(ConsoleSetRate(args)); };
    m_public["localrate"] = [](const CStringArray& args) { ReplyIfAny(ConsoleSetLocalRate(args)); };
}

void CDeveloperConsole::RegisterDeveloper()
{
    m_developer["help"] = [](const CStringArray&) {
        static const char* const kHelp[] = {
            "Commands are:", "HELP", "  show this screen", "DEBUGINFO [pos]",
            "  change debug info position; <pos> = l<eft>, r<ight>, rt, righttop, lt, lefttop", "CONSOLE [pos]",
            "  change console position; <pos> = l<eft>, r<ight>, t<op>, b<ottom>, c<enter>, f<ullscreen>",
            "HISTORY [N lines]", "  change console history depth", "FILTER <[type] [1|on|0|off]]>",
            "  filter system messages; [type] = none, ai, event, graphics, rpg, net, unitacks, all",
            "LISTVAR [N player] <[output file name]>",
            "  dump list of global script variables to console and to file if needed",
            "LOADVAR [N player] [input file name]", "  load previously dumped list of global script variables from file",
            "LASTFPS", "  show last fps", "EXEC<UTE> [input file name]", "  execute text file with console commands",
            "QUIT, EXIT", "  exit game"};
        for (const char* line : kHelp)
            Reply(line);
    };
    m_developer["debuginfo"] = [this](const CStringArray& args) {
        struct SPlace {
            const char* longName;
            const char* shortName;
            int x, y;
        };
        static const SPlace kPlaces[] = {
            {"left", "l", 10, 590}, {"right", "r", 510, 590}, {"lefttop", "lt", 10, 290}, {"righttop", "rt", 510, 290}};
        for (const SPlace& place : kPlaces) {
            if (!args.empty() && (args[0] == place.longName || args[0] == place.shortName)) {
                if (targets.setDebugInfoRect)
                    targets.setDebugInfoRect({place.x, 10, place.x + 280, place.y});
                return;
            }
        }
        Reply("Invalid debug info position");
    };
    m_developer["history"] = [this](const CStringArray& args) {
        if (args.empty()) {
            Reply("Invalid parameters");
            return;
        }
        if (targets.setConsoleHistory)
            targets.setConsoleHistory(ParseDecimalInt(args[0]));
    };
    m_developer["filter"] = FilterCommand;
    m_developer["show"] = ShowCommand;
    m_developer["listvar"] = ListVarCommand;
    m_developer["loadvar"] = LoadVarCommand;
    m_developer["give"] = [this](const CStringArray& args) { GiveCommand(args, targets); };
    m_developer["fadeout"] = [this](const CStringArray& args) {
        if (args.empty()) {
            Reply("FADEOUT nMillSec");
            return;
        }
        if (targets.startFade)
            targets.startFade(ParseDecimalInt(args[0]));
        Reply("Ok");
    };
    m_developer["join"] = [](const CStringArray& args) {
        if (args.size() != 1) {
            Reply("Join has 1 parameter, server name");
            return;
        }
        g_gameFlow.OrderJoinGame(args[0], ConsoleParty(kJoiningHeroName));
    };
    m_developer["server"] = [](const CStringArray& args) {
        if (args.size() != 1) {
            Reply("Join has 1 parameter, map name");
            return;
        }
        Reply("Starting up a server");
        g_gameFlow.OrderHostZone(MapListZoneName(args[0]), ConsoleParty(kHostingHeroName));
    };
    m_developer["memusage"] = [](const CStringArray&) {};
    m_developer["lootall"] = [](const CStringArray&) {
        Reply("Looting...");
        g_worldServer.LootAllDead();
    };
    m_developer["net"] = [this](const CStringArray& args) { NetCommand(args, targets); };
    m_developer["disconnect"] = [this](const CStringArray&) {
        if (targets.disconnect)
            targets.disconnect();
    };
    m_developer["generateacks"] = [](const CStringArray&) { GenerateAcksCommand(); };
    m_developer["days"] = DaysCommand;
    m_developer["partyresend"] = [](const CStringArray& args) { ConsolePartyResend(g_worldServer, args); };
}

int CDeveloperConsole::ExecuteLine(const std::string& line)
{
    CStringArray words;
    SplitWords(line, words);
    if (words.empty())
        return 1;
    std::string command = words[0];
    CStringArray args(words.begin() + 1, words.end());

    const char prefix = command[0];
    if (prefix == '@' || prefix == '#' || prefix == '$') {
        if (!m_unlocked || IsNetworkGame())
            return 1;
        const std::string statement = command.substr(1);
        if (prefix == '@')
            RunScript(statement, args, "WorldScript(", ")");
        else if (prefix == '#')
            RunScript(statement, args, "WorldScript( ConsoleFloat( ", " ))");
        else
            RunScript(statement, args, "WorldScript( ConsoleString( ", " ))");
        return 1;
    }

    command = platform::LowerCase(command);
    for (std::string& arg : args)
        arg = platform::LowerCase(arg);
    if (command == "quit" || command == "exit") {
        QuitApplication(0);
        return 1;
    }
    if (auto found = m_public.find(command); found != m_public.end()) {
        found->second(args);
        return 1;
    }
    if (!m_unlocked) {
        if (MatchesUnlockWord(command)) {
            m_unlocked = true;
            Reply("Activated!");
        } else {
            Reply("Unknown command");
        }
        return 1;
    }
    if (auto found = m_developer.find(command); found != m_developer.end()) {
        if (!IsNetworkGame())
            found->second(args);
        return 1;
    }
    Reply("Unknown command");
    return 1;
}

int ExecuteConsoleLine(const std::string& line) { return g_developerConsole.ExecuteLine(line); }

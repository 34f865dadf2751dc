#include "app/NetworkCommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <typeinfo>

#include <cxxabi.h>

#include "ai/brain/UnitBrain.h"
#include "app/Application.h"
#include "app/MainLoop.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "game/players/Party.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/server/GameFlow.h"
#include "game/server/WorldServer.h"
#include "net/Network.h"
#include "platform/FileSystem.h"
#include "platform/Time.h"
#include "runtime/CommandLine.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceScreen.h"
#include "ui/framework/MouseCursor.h"
#include "ui/camp/MultiplayerScreen.h"
#include "ui/game/BattleScreen.h"
#include "ui/game/QuestLogScreen.h"
#include "ui/game/conversation/ConversationScreen.h"
#include "world/items/Item.h"
#include "world/objects/statics/LeverObject.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

enum class Step { None, WaitingForLink, Ordered };

Step g_step = Step::None;
uint32_t g_linkedAt = 0;
uint32_t g_lastReport = 0;

// A joiner waits this long for the host's information before it walks in without it.
constexpr uint32_t kHostInfoWait = 2000;
constexpr uint32_t kReportPeriod = 250;

// The personage of a command-line game: one hero of the sample installation.
void MakePersonage(const std::string& name)
{
    CParty& current = g_partyFileList.current;
    current.Clear(true);
    current.AddHero("", "unhuma Villager", name);
}

// The class of the top screen while its input reaches it ("-" while it does not: no screen, the
// window in the background, a close or a slide under way), so that a player driving the window
// from outside knows when a click or a key counts.
std::string InputScreenName()
{
    CInterfaceScreen* top = g_interface.GetTopScreen();
    if (top == nullptr || !g_interface.screenReady || g_interface.IsClosePending() || !g_application.windowActive ||
        !g_loop.routingFlag || !top->TakesInput())
        return "-";
    const char* mangled = typeid(*top).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && name != nullptr ? name.get() : mangled;
}

// "heroes" lists the heroes of the players of this program's server world (the host's), "units"
// the units its client world shows, "in world" whether its player plays in the zone.
void WriteReport()
{
    std::ostringstream text;
    text << "in world " << (g_worldClient.IsLocalPlayerInWorld() ? 1 : 0) << "\n";
    // "ticks" gives the server world's tick and the frames the client drew, so that a wait for a
    // world or a view at rest can count what the game did rather than the time that went by.
    text << "ticks " << g_worldServer.GetWorldTick() << " " << g_worldClient.drawnFrames << "\n";
    const CNetClient* client = g_clientLink.Get();
    text << "zone " << g_worldServer.zoneName << " connection " << g_worldServer.connectionMode << " game "
         << g_worldServer.gameMode << " step " << static_cast<int>(g_step) << " link "
         << (client != nullptr ? client->GetState() : -1) << " status "
         << (client != nullptr ? client->GetOwnRecord()->m_Status : -1) << "\n";
    // "servers" gives the region of each line the connection screen shows below its first.
    if (auto* connection = dynamic_cast<CMultiplayerScreen*>(g_interface.GetTopScreen())) {
        text << "servers";
        for (size_t i = 1; i < connection->GetLines().size(); ++i)
            text << " " << connection->GetLines()[i].region;
        text << "\n";
    }
    text << "heroes";
    if (g_worldServer.GetPlayerManager() != nullptr)
        for (CPlayer* player : g_worldServer.GetPlayerManager()->GetPlayers())
            for (const CPartyHero& hero : player->party.heroes)
                if (g_worldServer.GetUnit(hero.unitKey) != nullptr)
                    text << " " << hero.unitKey;
    text << "\nunits";
    std::vector<int32_t> units;
    for (const auto& [key, object] : g_worldClient.objects)
        if (dynamic_cast<CUnit*>(object) != nullptr)
            units.push_back(key);
    std::sort(units.begin(), units.end());
    for (int32_t key : units)
        text << " " << key;
    // "seen" gives where the client world shows each of them (key, x, y), so that a unit out of
    // the view can be followed.
    text << "\nseen";
    for (int32_t key : units) {
        const CVector& at = g_worldClient.objects.at(key)->m_LocalPosition;
        char place[96];
        std::snprintf(place, sizeof place, " %d %.3f %.3f", key, static_cast<double>(at.x), static_cast<double>(at.y));
        text << place;
    }
    // Where the server world's heroes stand (key, x, y), so that a save can be checked against a load.
    text << "\nplaces";
    if (g_worldServer.GetPlayerManager() != nullptr)
        for (CPlayer* player : g_worldServer.GetPlayerManager()->GetPlayers())
            for (const CPartyHero& hero : player->party.heroes)
                if (CMapObject* unit = g_worldServer.GetUnit(hero.unitKey)) {
                    char place[96];
                    std::snprintf(place, sizeof place, " %d %.3f %.3f", hero.unitKey, static_cast<double>(unit->m_LocalPosition.x),
                                  static_cast<double>(unit->m_LocalPosition.y));
                    text << place;
                }
    // "server" gives every unit of the server world where it stands, whether it lives and its hit
    // points (key, x, y, 1 alive or 0 fallen, hit points): the client world shows only what the
    // party sees, and a player who drives the window looks for a unit that fled out of sight where
    // the game has it, and sees a fight go on.
    text << "\nserver";
    for (const auto& [key, object] : g_worldServer.objects)
        if (dynamic_cast<CUnit*>(object) != nullptr) {
            char place[96];
            std::snprintf(place, sizeof place, " %d %.3f %.3f %d %d", key, static_cast<double>(object->m_LocalPosition.x),
                          static_cast<double>(object->m_LocalPosition.y), object->IsDead() ? 0 : 1,
                          static_cast<int>(object->summary.hitPoints));
            text << place;
        }
    // "orders" gives what each hero does on the server (key, the brain's action: 0 idle, 1
    // moving, 3 attacking..., the key of its object or 0, the unit's current order type and the
    // key of its target or 0), so that a player sees whether an order was taken.
    text << "\norders";
    if (g_worldServer.GetPlayerManager() != nullptr)
        for (CPlayer* player : g_worldServer.GetPlayerManager()->GetPlayers())
            for (const CPartyHero& hero : player->party.heroes)
                if (auto* unit = dynamic_cast<CUnit*>(g_worldServer.GetUnit(hero.unitKey))) {
                    const CUnitBrain* brain = GetUnitBrain(unit);
                    const CMapObject* object = brain != nullptr ? brain->GetActionObject() : nullptr;
                    const auto* half = dynamic_cast<const CUnitServer*>(unit->GetHalf());
                    const CUnitOrder* order = half != nullptr ? &half->GetCurrentOrder() : nullptr;
                    text << " " << hero.unitKey << " " << (brain != nullptr ? static_cast<int>(brain->GetActionState()) : -1)
                         << " " << (object != nullptr ? object->GetKey() : 0) << " "
                         << (order != nullptr ? static_cast<int>(order->type) : -1) << " "
                         << (order != nullptr && order->target ? order->target->GetKey() : 0);
                }
    // Their hit points and mana as the server world has them (key, hit points, most, mana, most).
    text << "\nvitals";
    if (g_worldServer.GetPlayerManager() != nullptr)
        for (CPlayer* player : g_worldServer.GetPlayerManager()->GetPlayers())
            for (const CPartyHero& hero : player->party.heroes)
                if (CMapObject* unit = g_worldServer.GetUnit(hero.unitKey))
                    text << " " << hero.unitKey << " " << unit->summary.hitPoints << " " << unit->summary.maxHitPoints << " "
                         << unit->summary.mana << " " << unit->summary.maxMana;
    // "screen" names the screen that takes input, "cursor" is where the game's cursor stands.
    text << "\nscreen " << InputScreenName() << "\ncursor " << g_mouseCursor.x << " " << g_mouseCursor.y << " "
         << (g_mouseCursor.visible ? 1 : 0) << "\n";
    // "talk" gives the conversation screen's state, the length of what was said so far and the
    // topics its menu offers, "quests" the quests that the quest log lists while it is shown.
    if (auto* talk = dynamic_cast<CConversationScreen*>(g_interface.GetBottomScreen())) {
        text << "talk " << talk->GetState() << " " << talk->GetTranscript().size();
        for (const std::string& topic : talk->GetTopics())
            text << " " << topic;
        text << "\n";
    }
    // "party" gives the local player's zone as its party has it, its money and the quest items it
    // holds (their quest keys); "portraits" the battle screen's network portraits: the heroes of
    // the players in this zone, then after "absent" the join serials of the others.
    if (CPlayer* local = g_worldClient.GetLocalPlayer()) {
        text << "party " << (local->party.zone.empty() ? "-" : local->party.zone) << " " << local->party.money << " keys";
        for (const CInstanceRef<CItem>& item : local->items)
            if (item && item->GetClassId() == ClassId::CItemQuest)
                text << " " << static_cast<const CItemQuest*>(item.Get())->useValue;
        text << "\n";
    }
    if (auto* battle = dynamic_cast<CBattleScreen*>(g_interface.GetBottomScreen())) {
        text << "portraits";
        for (int32_t key : battle->GetNetworkUnitKeys())
            text << " " << key;
        text << " absent";
        for (int32_t id : battle->GetNetworkAbsentIds())
            text << " " << id;
        text << "\n";
    }
    if (auto* log = dynamic_cast<CQuestLogScreen*>(g_interface.GetTopScreen())) {
        text << "quests";
        for (const std::string& quest : log->GetQuests())
            text << " " << quest;
        text << "\n";
    }
    // "camera" gives the view's distance and look-at point, "drawn" the units of the last frame
    // (key and the middle of the rectangle they were drawn over), "dead" the client's dead units.
    if (const CCamera* camera = g_worldClient.GetCamera()) {
        char view[96];
        std::snprintf(view, sizeof view, "camera %.3f %.3f %.3f\n", static_cast<double>(camera->distance),
                      static_cast<double>(camera->lookAt.x), static_cast<double>(camera->lookAt.y));
        text << view;
    }
    text << "drawn";
    for (const auto& drawn : g_worldClient.screenRects)
        if (drawn.rect[2] > drawn.rect[0] && dynamic_cast<CUnit*>(g_worldClient.GetObject(drawn.key)) != nullptr)
            text << " " << drawn.key << " " << (drawn.rect[0] + drawn.rect[2]) / 2 << " " << (drawn.rect[1] + drawn.rect[3]) / 2;
    // "levers" gives the server world's levers and gates (key, state: 0 shut, 1 pulled) and where
    // the last frame drew each (the middle of its picture; -1 -1 when it was not drawn), so that a
    // player's click can find a gate and its opening shows.
    text << "\nlevers";
    for (const auto& [key, object] : g_worldServer.objects)
        if (const auto* lever = dynamic_cast<const CLeverObject*>(object)) {
            int32_t x = -1, y = -1;
            for (const auto& drawn : g_worldClient.screenRects)
                if (drawn.key == key && drawn.rect[2] > drawn.rect[0]) {
                    x = (drawn.rect[0] + drawn.rect[2]) / 2;
                    y = (drawn.rect[1] + drawn.rect[3]) / 2;
                }
            text << " " << key << " " << lever->state << " " << x << " " << y;
        }
    text << "\ndead";
    for (int32_t key : units)
        if (g_worldClient.objects.at(key)->IsDead())
            text << " " << key;
    text << "\n";
    const std::string content = text.str();
    platform::WriteFileAtomic(g_commandLine.networkReport, content.data(), content.size());
}

} // namespace

void StartNetworkFromCommandLine()
{
    if (g_commandLine.networkPort > 0)
        g_gameFlow.networkPort = g_commandLine.networkPort;
    if (!g_commandLine.networkHostZone.empty()) {
        MakePersonage("Host");
        g_gameFlow.HostNetworkGame("", 8, 0, "", true, 0);
        g_gameFlow.SetNetworkZone(g_commandLine.networkHostZone);
        g_step = Step::WaitingForLink;
    } else if (!g_commandLine.networkJoinAddress.empty()) {
        MakePersonage("Guest");
        g_gameFlow.JoinNetworkGame();
        g_gameFlow.ConnectToHost(g_commandLine.networkJoinAddress, "");
        g_step = Step::WaitingForLink;
    }
}

void UpdateNetworkFromCommandLine()
{
    const uint32_t now = platform::TimeGetTime();
    if (g_step == Step::WaitingForLink) {
        CNetClient* client = g_clientLink.Get();
        if (client != nullptr && !client->IsClosed() && client->GetState() == CNetClientLink::kActive) {
            if (g_linkedAt == 0)
                g_linkedAt = now;
            const bool hostInfo = IsAlive(client->GetHostInfo());
            // As a player does, the program first plays its own start zone and leaves it through
            // its exit only once its party stands there.
            const bool inStartZone = g_worldClient.IsLocalPlayerInWorld() &&
                                     g_worldServer.gameMode != CGameFlow::kGameMainMenu &&
                                     g_worldServer.zoneName == g_gameFlow.GetNetworkStartZone();
            if (!inStartZone) {
                g_linkedAt = now;
            } else if (g_serverLink || hostInfo) {
                // Through the zone's exit into the network game: the host starts its zone, a
                // joiner goes to the host.
                g_gameFlow.LeaveNetworkZone();
                g_step = Step::Ordered;
            } else if (now - g_linkedAt > kHostInfoWait) {
                // The host's information names the host by its network name; without one, the
                // joiner walks in to the address it joined.
                client->GetOwnRecord()->m_Status = 3;
                client->GetOwnRecord()->RaiseVersion();
                CParty carried;
                carried.Assign(g_partyFileList.current);
                g_gameFlow.OrderJoinGame(g_commandLine.networkJoinAddress, carried);
                g_gameFlow.exitPending = 1;
                g_step = Step::Ordered;
            }
        }
    }
    if (!g_commandLine.networkReport.empty() && now - g_lastReport >= kReportPeriod) {
        g_lastReport = now;
        WriteReport();
    }
}

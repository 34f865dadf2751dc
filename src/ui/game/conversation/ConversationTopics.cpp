// The topic menu of the conversation screen and its input: which topics a character offers, how
// they are titled and drawn, how clicks walk the hero and open talks, and what every key does in
// each state of the screen.
#include "ui/game/conversation/ConversationScreen.h"

#include <algorithm>
#include <map>

#include "ai/brain/UnitBrain.h"
#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "core/objects/NameObjectId.h"
#include "core/resources/TextManager.h"
#include "game/players/MapList.h"
#include "game/server/GameFlow.h"
#include "platform/NoCase.h"
#include "ui/framework/Controls.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/MouseCursor.h"
#include "ui/game/BattleState.h"
#include "ui/game/EscMenuScreen.h"
#include "ui/game/QuestLogScreen.h"
#include "ui/game/SaveLoadScreen.h"
#include "ui/game/PlayersPanel.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

constexpr uint32_t kTopicKeyBackspace = 8;
constexpr uint32_t kTopicKeyEnter = 13;
constexpr uint32_t kTopicKeyEscape = 27;
constexpr uint32_t kTopicKeySpace = 32;
constexpr int kActionQuestLog = 4;
constexpr int kActionCameraTrack = 11;
constexpr int kActionQuickSave = 53;
constexpr int kActionQuickLoad = 54;
constexpr int kCursorNormal = 0;
constexpr int kCursorPlayersPanel = 13;
constexpr int kCursorTalk = 14;
constexpr int kCursorExit = 15;
constexpr uint32_t kTopicColour = 0xA7D7E4;
constexpr uint32_t kHoveredTopicColour = 0xFFFFFF;
constexpr const char* kClickSound = "buttons\\base\\click1.wav";

// The prefix test ignores case and matches the one in StartTopic, so a topic is treated alike when
// listed, titled and opened.
bool IsConstructionTopic(const std::string& topic)
{
    return topic.size() >= 6 && platform::EqualNoCase(topic.substr(0, 6), "constr");
}

// Gives null for a missing unit, one without a server half, or one whose brain is of another kind,
// so callers need a single test.
CUnitBrain* BrainOf(CUnit* server)
{
    auto* half = server != nullptr ? dynamic_cast<CUnitServer*>(server->GetHalf()) : nullptr;
    return half != nullptr ? dynamic_cast<CUnitBrain*>(half->GetBrain()) : nullptr;
}

} // namespace

// A topic is on offer when a variable of the form "b.character.topic" holds exactly 1.
// "b.smith.gold" splits into three parts, of which the second must name this character and the
// third is the topic.
CStringArray CConversationScreen::CollectTopics(int32_t characterId) const
{
    std::map<std::string, float> variables;
    CAppAPI::CollectVariables("b.", variables);
    CStringArray found;
    std::string construction;
    for (const auto& [name, value] : variables) {
        CStringArray parts;
        SplitString(name, parts, '.');
        if (value != 1.0f || parts.size() != 3 || NameToObjectId(parts[1].c_str()) != characterId)
            continue;
        // However many construction topics a character has, one is offered, last.
        if (IsConstructionTopic(parts[2]))
            construction = parts[2];
        else
            found.push_back(parts[2]);
    }
    // Sorting comes before the construction topic is added, which keeps that one at the end.
    if (IsNetworkGame())
        std::sort(found.begin(), found.end());
    if (!construction.empty())
        found.push_back(construction);
    return found;
}

// Builds the menu for one unit and opens it. A null unit or one without topics leaves the screen
// free, and no menu appears.
void CConversationScreen::TalkTo(CUnit* unit)
{
    topics = unit != nullptr ? CollectTopics(unit->GetKey()) : CStringArray();
    if (topics.empty()) {
        state = STATE_FREE;
        return;
    }
    // The hero stops walking while the menu is open. On a fixed stage the hero isn't steered by
    // clicks, so there is nothing to stop.
    if (hero >= 0 && !fixedStage) {
        CUnit* server = ServerUnit(hero);
        if (server != nullptr && !server->IsDead())
            if (CUnitBrain* brain = BrainOf(server))
                brain->StopAction();
    }
    // Old regions go first, so that region k is menu row k; the mouse handlers use the region
    // number as the row. Each row is 24 high: row 0 covers 440 to 464 and row 1 covers 464 to 488.
    ClearHotRegions();
    for (int k = 0; k < kTopicRows; ++k)
        AddHotRegion()->SetRect(210, 440 + 24 * k, 570, 464 + 24 * k);
    // Added after the test for an empty list, so a character with nothing to say doesn't get a
    // menu holding just this entry.
    topics.push_back("goodbye");
    const int count = static_cast<int>(topics.size());
    if (topicScrollBar != nullptr) {
        // The range is the number of rows that don't fit. Two topics too many allow the positions
        // 0, 1 and 2; a list that fits can't scroll.
        topicScrollBar->SetRange(count > kTopicRows ? count - kTopicRows : 0);
        topicScrollBar->SetPos(0);
    }
    topicOffset = 0;
    hoveredTopic = -1;
    DrawTopics();
    state = STATE_TOPICS;
}

// The name is put in lower case before the lookup, and an entry that isn't found gives an empty
// title.
std::string CConversationScreen::GetTopicTitle(const std::string& topic) const
{
    std::string name = topic;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Every construction topic shares one title.
    if (IsConstructionTopic(name))
        name = "constr";
    std::string title;
    CTextManager* texts = CAppAPI::GetTextManager();
    if (texts != nullptr && texts->OpenEntry("briefing " + name)) {
        texts->ReadLine(title, false);
        texts->CloseEntry();
    }
    // Trailing carriage returns and spaces are cut, since the title is drawn after a prefix as one
    // line.
    while (!title.empty() && (title.back() == '\r' || title.back() == ' '))
        title.pop_back();
    return title;
}

void CConversationScreen::DrawTopics()
{
    if (topicSurface == nullptr)
        return;
    const std::string prefix = CClientAPI::FindString("topic_prefix");
    // Titles first: the text base's one cursor is not shared with the drawing.
    std::vector<std::string> rows;
    for (int k = 0; k < kTopicRows && topicOffset + k < static_cast<int>(topics.size()); ++k)
        rows.push_back(prefix + " " + GetTopicTitle(topics[static_cast<size_t>(topicOffset + k)]));
    topicSurface->GetDC();
    topicSurface->Clear();
    for (size_t k = 0; k < rows.size(); ++k) {
        // Rows are 24 apart, like the hot regions TalkTo lays out. The two spacings must stay
        // equal, or the highlight and the click would hit different topics.
        const int top = 12 + 24 * static_cast<int>(k);
        // The hovered topic is kept as an index into the whole list, so the scroll offset is added
        // before comparing.
        const bool hovered = topicOffset + static_cast<int>(k) == hoveredTopic;
        topicSurface->DrawText(rows[k].c_str(), RECT{15, top, 380, top + 22}, 1,
                               hovered ? kHoveredTopicColour : kTopicColour, 0, true);
    }
    topicSurface->ReleaseDC();
}

// A unit can talk when it stands idle with nothing queued. The server half is sought on the given
// unit first and then on its server copy, so a client unit may be passed in.
bool CConversationScreen::IsFree(CUnit* unit) const
{
    auto* half = unit != nullptr ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
    CUnit* server = unit != nullptr ? ServerUnit(unit->GetKey()) : nullptr;
    if (half == nullptr && server != nullptr)
        half = dynamic_cast<CUnitServer*>(server->GetHalf());
    // With no server half at hand there are no orders to look at, and the unit counts as free.
    if (half == nullptr)
        return true;
    const OrderType current = half->GetCurrentOrder().type;
    return (current == OrderType::Stop || current == OrderType::Posture4) && half->GetNextOrder().type == OrderType::None;
}

CUnit* CConversationScreen::UnitAt(int x, int y) const
{
    return dynamic_cast<CUnit*>(g_worldClient.PickUnitAt(x, y));
}

// The cursor is first reset to normal, and later branches replace it. Hovering over people happens
// only in the free state with the right button up.
void CConversationScreen::OnMouseMove(uint32_t keys, int x, int y)
{
    if (pickMode != 0) {
        // The pick of a player to kick or ban: only the players panel listens.
        g_mouseCursor.SetCursor(kCursorPlayersPanel);
        if (playersPanel != nullptr)
            playersPanel->OnMouseMove(keys, x, y);
        return;
    }
    g_mouseCursor.SetCursor(kCursorNormal);
    CInterfaceScreen::OnMouseMove(keys, x, y);
    if (state == STATE_TOPICS) {
        const int row = HotRegionAt(x, y);
        // The row becomes a topic index: row 2 with an offset of 3 is topic 5. Rows past the end
        // of a short list count as no hover.
        int hovered = row >= 0 && row < kTopicRows ? row + topicOffset : -1;
        if (hovered >= static_cast<int>(topics.size()))
            hovered = -1;
        // The menu is drawn again only when the hovered topic changes, not on every mouse
        // movement.
        if (hovered != hoveredTopic) {
            hoveredTopic = hovered;
            DrawTopics();
        }
    } else if (state == STATE_PHRASE) {
        g_mouseCursor.SetCursor(kCursorTalk);
    } else if (state == STATE_FINISHED) {
        g_mouseCursor.SetCursor(kCursorNormal);
    }
    if (state != STATE_FREE || m_Owner->IsRightButton())
        return;
    CUnit* unit = UnitAt(x, y);
    if (unit != nullptr && !unit->IsDead()) {
        if (IsNetworkGame() && unit->GetKey() == hero)
            return;
        if (!IsFree(unit))
            return;
        if (!CollectTopics(unit->GetKey()).empty())
            g_mouseCursor.SetCursor(kCursorTalk);
        auto it = personNames.find(unit->GetKey());
        if (it != personNames.end() && nameSurface != nullptr) {
            nameSurface->GetDC();
            nameSurface->Clear();
            nameSurface->DrawText(it->second.c_str(), RECT{0, 0, 250, 30}, 1, kTopicColour, DT_CENTER, true);
            nameSurface->ReleaseDC();
            // Window pixels are scaled to the 800 by 600 layout, and half the label's width of 250
            // is taken off to centre it. In a window 1600 wide, x = 800 becomes 400 - 125 = 275.
            // The lower bound of 1 avoids a division by zero.
            nameSurface->MoveTo(x * 800 / std::max(1, m_Owner->GetWidth()) - 125,
                                y * 600 / std::max(1, m_Owner->GetHeight()) - 20);
            nameSurface->Show(true, false);
        }
        return;
    }
    const CVector ground = g_worldClient.ScreenToWorld(x, y);
    int32_t found = -1;
    if (!g_worldClient.FindExitAt(ground.x, ground.y, &found))
        return;
    const std::string name = g_worldClient.GetExitZoneName(exitIndex);
    if (!platform::EqualNoCase(name, "none") && CClientAPI::GetVariable("z." + name) != 1.0f)
        g_mouseCursor.SetCursor(kCursorExit);
}

// The base class gets the click first, after the handled flag is cleared, so a control that takes
// it keeps it from also moving the hero or choosing a topic.
void CConversationScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    if (pickMode != 0) {
        if (playersPanel != nullptr)
            playersPanel->OnLButtonDown(keys, x, y);
        return;
    }
    SetHandled(false);
    CInterfaceScreen::OnLButtonDown(keys, x, y);
    if (IsHandled())
        return;
    switch (state) {
    case STATE_FREE: {
        CUnit* unit = UnitAt(x, y);
        if (unit != nullptr && !unit->IsDead()) {
            // A click on a busy unit does nothing at all; it isn't turned into a walk to the spot
            // behind it.
            if (IsFree(unit)) {
                m_Owner->PlaySound(kClickSound, false);
                TalkTo(unit);
            }
            return;
        }
        CUnit* server = ServerUnit(hero);
        if (!fixedStage && server != nullptr && !server->IsDead())
            if (CUnitBrain* brain = BrainOf(server))
                brain->OrderMoveTo(g_worldClient.ScreenToWorld(x, y), false, false);
        return;
    }
    case STATE_TOPICS: {
        const int row = HotRegionAt(x, y);
        if (row < 0 || row >= kTopicRows || topicOffset + row >= static_cast<int>(topics.size()))
            return;
        m_Owner->PlaySound(kClickSound, false);
        // The topic must be stored before StartTopic, which takes its subject from currentTopic.
        currentTopic = topics[static_cast<size_t>(topicOffset + row)];
        ClearHotRegions();
        StartTopic(false);
        return;
    }
    // One click moves the briefing on by a single step, while skipAll in OnKeyDown runs through
    // the rest.
    case STATE_PHRASE:
        m_Owner->PlaySound(kClickSound, false);
        PlayBriefingStep(false);
        return;
    case STATE_FINISHED:
        m_Owner->PlaySound(kClickSound, false);
        EndBriefing();
        return;
    default:
        return;
    }
}

void CConversationScreen::OnLButtonDblClk(uint32_t keys, int x, int y)
{
    if (pickMode != 0)
        return;
    SetHandled(false);
    CInterfaceScreen::OnLButtonDblClk(keys, x, y);
    if (IsHandled())
        return;
    // Outside the free state the second press of a double click counts as a plain one, so quick
    // clicking through phrases loses none.
    if (state != STATE_FREE) {
        OnLButtonDown(keys, x, y);
        return;
    }
    CUnit* unit = UnitAt(x, y);
    if (unit != nullptr && !unit->IsDead()) {
        const int32_t key = unit->GetKey();
        // A unit that still has a walk order in the list isn't addressed by a double click.
        if (std::none_of(walkOrders.begin(), walkOrders.end(), [key](const SWalkOrder& o) { return o.unit == key; }))
            OnLButtonDown(keys, x, y);
        return;
    }
    CUnit* server = ServerUnit(hero);
    // On open ground a double click makes the hero run; the single click passes false there and
    // makes him walk.
    if (!fixedStage && server != nullptr && !server->IsDead())
        if (CUnitBrain* brain = BrainOf(server))
            brain->OrderMoveTo(g_worldClient.ScreenToWorld(x, y), true, false);
}

// Keys pass through layers: the player pick, the base class, the keys tied to the talk's state,
// and last the configurable actions, which work only in the free state.
void CConversationScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    // While a player is being picked, each key is swallowed, and Escape does no more than end the
    // pick.
    if (pickMode != 0) {
        if (key == kTopicKeyEscape)
            pickMode = 0;
        SetHandled(true);
        return;
    }
    SetHandled(false);
    CInterfaceScreen::OnKeyDown(key, repeat, flags);
    const bool network = IsNetworkGame();
    auto skipAll = [this] {
        m_Owner->PlaySound(kClickSound, false);
        // The loop relies on PlayBriefingStep to move the state away from STATE_PHRASE at the last
        // phrase; a step that never did so would hang the game here.
        while (state == STATE_PHRASE)
            PlayBriefingStep(true);
    };
    auto finish = [this] {
        m_Owner->PlaySound(kClickSound, false);
        EndBriefing();
    };
    if (network && key == kTopicKeyBackspace) {
        m_Owner->ClearChatMessages();
        SetHandled(true);
        return;
    }
    switch (key) {
    // In a network game Enter opens the chat in every state, so a briefing is moved on there by
    // Space, Escape or the mouse.
    case kTopicKeyEnter:
        if (network)
            m_Owner->BeginChatInput();
        else if (state == STATE_PHRASE)
            skipAll();
        else if (state == STATE_FINISHED)
            finish();
        SetHandled(true);
        return;
    case kTopicKeyEscape:
        if (state == STATE_FREE) {
            CInterfaceScreen* menu =
                BattleGameHooks().makeEscapeMenu ? BattleGameHooks().makeEscapeMenu(m_Owner) : new CEscMenuScreen(m_Owner);
            m_Owner->PushScreen(menu, true, true);
        } else if (state == STATE_TOPICS) {
            ClearHotRegions();
            state = STATE_FREE;
        } else if (state == STATE_WAITING) {
            // Escape during the walk starts the second pass, which teleports the cast and begins
            // the briefing; it doesn't call the talk off.
            StartTopic(true);
        } else if (state == STATE_PHRASE) {
            skipAll();
        } else if (state == STATE_FINISHED) {
            finish();
        }
        SetHandled(true);
        return;
    case kTopicKeySpace:
        if (state == STATE_WAITING) {
            StartTopic(true);
        } else if (state == STATE_PHRASE) {
            m_Owner->PlaySound(kClickSound, false);
            PlayBriefingStep(false);
        } else if (state == STATE_FINISHED) {
            finish();
        }
        SetHandled(true);
        return;
    default:
        break;
    }
    if (state != STATE_FREE)
        return;
    IInterfaceHost* host = m_Owner->GetHost();
    // The low nine bits of the flags identify the key. Without a host the action is -1, which
    // matches no case below.
    const int action = host != nullptr ? host->GetKeyAction(flags & 0x1FF) : -1;
    switch (action) {
    case kActionQuestLog: {
        // Only a quest under way in this region opens the log.
        std::map<std::string, float> quests;
        CAppAPI::CollectVariables("q.", quests);
        const CMapZone* here = g_mapList.FindZone(CClientAPI::GetZoneName());
        bool active = false;
        for (const auto& [name, value] : quests) {
            CStringArray parts;
            SplitString(name, parts, '.');
            // Quest variables have the form "q.zone.quest", so the second part is the zone, and a
            // value of exactly 1 marks the quest as running.
            if (value != 1.0f || parts.size() != 3)
                continue;
            const CMapZone* zone = g_mapList.FindZone(parts[1]);
            // In a network game a running quest in any known zone will do; otherwise its zone must
            // share the tolvi of the current one.
            if (zone != nullptr && (network || (here != nullptr && zone->tolvi == here->tolvi)))
                active = true;
        }
        if (!active)
            return;
        auto* log = new CQuestLogScreen(m_Owner);
        log->SetContext(CClientAPI::GetZoneName(), true);
        m_Owner->PushScreen(log, true, true);
        return;
    }
    case kActionCameraTrack:
        if (CUnit* unit = ClientUnit(hero))
            g_camera.SetTarget(unit);
        SetHandled(true);
        return;
    case kActionQuickSave:
        SaveGameWithInfo("saveq", false);
        return;
    case kActionQuickLoad:
        LoadGameWithNotice("saveq");
        return;
    default:
        return;
    }
}

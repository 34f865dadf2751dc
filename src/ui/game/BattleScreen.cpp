/*
 * Runs the battle screen: it draws the world, lays the panels over it and keeps m_Party, the list
 * of party units that the portraits are matched to by index. In a single-player game units enter
 * and leave that list through OnUnitSelected and OnUnitDeselected; in a network game
 * FollowNetworkPlayers rebuilds it from the player entries. The selection is not stored here but
 * read from a state bit of the units, and RefreshPanels passes the result to the panels and drops
 * any pending action. Create has to run first, because most handlers use the panels without a null
 * check. SaveScreenState and ReadScreenState carry the screen's own state through a saved game.
 */
#include "ui/game/BattleScreen.h"

#include "ui/camp/inventory/InventoryScreen.h"

#include <algorithm>
#include <cstring>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "api/ServerAPI.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "core/base/StringHelpers.h"
#include "core/objects/NameObjectId.h"
#include "core/math/IsaacRandom.h"
#include "core/resources/TextManager.h"
#include "core/streams/MemoryStream.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "game/server/GameFlow.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "runtime/TickLength.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/MessageBoxScreen.h"
#include "ui/framework/MouseCursor.h"
#include "ui/framework/ScrollText.h"
#include "ui/camp/inventory/InventoryScreen.h"
#include "ui/game/BattlePanels.h"
#include "ui/framework/InterfaceTexts.h"
#include "ui/game/BattleState.h"
#include "ui/game/BattleUnitInfoPanel.h"
#include "ui/game/BattleMinimapPanel.h"
#include "ui/game/InputHooks.h"
#include "net/Network.h"
#include "net/endpoints/NetClient.h"
#include "ui/game/QuestLogScreen.h"
#include "ui/game/SaveLoadScreen.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/Unit.h"
#include "world/units/UnitAcks.h"

namespace {

// Can be null, so callers check it before opening an entry.
CTextManager* Texts()
{
    return CBattleScreen::Client().GetTextManager();
}

// Gives an empty string when there is no text manager.
std::string TextOf(const char* key)
{
    std::string out;
    if (CTextManager* texts = Texts())
        texts->GetText(key, out);
    return out;
}

// Builds an inline colour code of five characters: byte 7, the letter C and the three components
// as raw bytes. A component of 0 would put a terminator into the string and cut the message short
// where AddMessage passes it on as a C string, so the colours used here have none.
std::string Colour(int r, int g, int b)
{
    return std::string{'\x07', 'C', static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
}

} // namespace

CBattleScreen::CBattleScreen(CInterface3D* owner) : CInterfaceScreen(owner)
{
    SetLayoutRect(0, 0, 800, 600);
}

CBattleScreen::~CBattleScreen() = default;

CWorldClient& CBattleScreen::Client()
{
    return g_worldClient;
}

// Null as long as there is no local player, even if the world client could already give a player
// client.
CPlayerClient* CBattleScreen::PlayerClient() const
{
    return Client().GetLocalPlayer() != nullptr ? Client().GetPlayerClient() : nullptr;
}

bool CBattleScreen::IsNetworkGame() const
{
    return g_gameFlow.IsNetworkGame();
}

CInterfaceScreen* MakeBattleScreen(CInterface3D* owner)
{
    return new CBattleScreen(owner);
}

void CBattleScreen::Create()
{
    m_PlayerPick = 0;
    // With m_NetworkBuilt false, the first FollowNetworkPlayers that has a client link rebuilds
    // the row even if the lists it gathers are empty.
    m_NetworkUnitKeys.clear(), m_NetworkAbsentIds.clear(), m_NetworkOwnKey = -1, m_NetworkBuilt = false;
    m_ZoneEntered = false;
    leaveExit = -1;
    leavePending = false;
    m_MinimapZoom = 1.0f;
    m_HeldLog.clear();
    // A stream with content means that a game is being loaded. Otherwise the zone is freshly
    // entered: the first hero is queued for selection, and m_ZoneEntered lets AutoSave do its work
    // once.
    CMemoryStream& state = GetInterfaceStateStream();
    if (state.GetSize() > 0) {
        // A game is being loaded: the screen takes back what it saved.
        state.Seek(0);
        // This runs before the panels exist, so the zoom and the log wait in m_MinimapZoom and
        // m_HeldLog until the panels are made below. The stream is emptied afterwards, or the next
        // battle screen would take the same state again.
        ReadScreenState(state, state.GetVersion());
        state.SetSize(0);
    } else if (CPlayer* player = Client().GetLocalPlayer(); player != nullptr && !player->party.heroes.empty()) {
        m_Reselect.push_back(player->party.heroes.front().unitKey);
        m_ZoneEntered = true;
    }

    CInterface3D& root = *m_Owner;
    // Quest log screen: the game's own unless the game flow gave another.
    if (!BattleGameHooks().makeQuestLog)
        BattleGameHooks().makeQuestLog = &MakeQuestLogScreen;
    // The empty hook comes first, as on every screen that carries the camera input.
    AddInputHook(new CEmptyInputHook(m_Owner));
    // Two canvases that the panels paint pictures into (the weapons and quick items into canvas 0,
    // the spells and skills into canvas 1), then the battle picture.
    for (CTexture*& canvas : canvases)
        canvas = CreateTexture(256, 256, 32);
    battleTexture = LoadTexture("battle00", 3, nullptr);
    // Skips a texture that could not be made or loaded, so that no null is added to a panel.
    const auto give = [](CInterfaceElement* element, CTexture* texture) {
        if (texture != nullptr)
            element->AddTexture(texture);
    };
    weaponsPanel = new CBattleWeaponsPanel(&root, this);
    AddChild(weaponsPanel);
    give(weaponsPanel, canvases[0]);
    quickItemsPanel = new CBattleQuickItemsPanel(&root, this);
    AddChild(quickItemsPanel);
    give(quickItemsPanel, canvases[0]);
    spellsPanel = new CBattleSpellsPanel(&root, this);
    AddChild(spellsPanel);
    give(spellsPanel, canvases[1]);
    skillsPanel = new CBattleSkillsPanel(&root, this);
    AddChild(skillsPanel);
    give(skillsPanel, canvases[1]);
    portraitsPanel = new CBattlePortraitsPanel(&root, this);
    AddChild(portraitsPanel);
    give(portraitsPanel, battleTexture);
    portraitsPanel->Rebuild(false);
    // Unit information panel: its page and slide state kept in the root between battle screens.
    unitInfoPanel = new CBattleUnitInfoPanel(&root, this);
    AddChild(unitInfoPanel);
    give(unitInfoPanel, battleTexture);
    give(unitInfoPanel, canvases[1]);
    unitInfoPanel->Create(root.battleValues[0], root.battleFlags[0]);
    // Minimap panel: the zoom of the saved state, hidden by the root's flag.
    minimapPanel = new CBattleMinimapPanel(&root, this);
    AddChild(minimapPanel);
    give(minimapPanel, battleTexture);
    minimapPanel->Create(m_MinimapZoom, root.battleFlags[2]);
    speedPanel = new CBattleSpeedPanel(&root, this);
    AddChild(speedPanel);
    give(speedPanel, battleTexture);
    speedPanel->Create(root.battleValues[2] != 0);
    movementPanel = new CBattleMovementPanel(&root, this);
    AddChild(movementPanel);
    give(movementPanel, battleTexture);
    movementPanel->Build();
    messageLine = new ScrollText(&root, "", 190, 25, 610, 89, 3.0f);
    AddChild(messageLine);
    messageLine->SetAlignment(ALIGN_RAGGED);
    messagesPanel = new CBattleMessagesPanel(&root, this);
    AddChild(messagesPanel);
    give(messagesPanel, battleTexture);
    messagesPanel->Create(root.battleValues[1], root.battleFlags[1]);
    // The restored log goes into the panel's text whatever page is open, but onto the visible line
    // only on page 0, since page 1 shows the item summary in the same place.
    messagesPanel->logText += m_HeldLog;
    if (messagesPanel->GetPage() == 0 && !m_HeldLog.empty())
        messageLine->AddText(m_HeldLog.c_str());
    messagesPanel->RebuildItemSummary();
    // The camera hook sees every event before the panels: the keys, the right-button drag, the
    // border and the wheel (which the screen offers to the panels under the pointer first).
    AddInputHook(new CCameraInputHandler(m_Owner));

    // Clears one bit of the camera state for the length of the battle; Destroy sets it again.
    if (CCamera* camera = Client().GetCamera())
        camera->SetState(camera->GetState() & ~0x40u);
    pendingAction = BATTLE_ACTION_NONE;
    actionSlot = -1;
    actionValue = -1;
    CServerAPI::SetWeather(0, 0.0f);
    CClientAPI::SetTerrainSoundMode();
    m_Party.clear();
    m_WorldPress = m_BandShown = false;
    aimedParts = {};
    m_QuestSound = 0;

    // Person names: "pers <name>" entries give the display names of named persons.
    m_PersonNames.clear();
    // The names have to be in place before the units are added at the end, because OnUnitSelected
    // leads through RefreshPanels to GetUnitName, which looks them up.
    if (CTextManager* texts = Texts()) {
        CStringArray names;
        texts->ListResources(names, "pers *");
        for (const std::string& name : names) {
            // The prefix "pers " is five characters long, so an entry of that length or less has
            // no name behind it. For "pers Anna" the id is made from "Anna".
            if (name.size() <= 5)
                continue;
            const std::string display = TextEntryLine(name);
            m_PersonNames[NameToObjectId(name.substr(5).c_str())] = display;
        }
    }
    // Units that joined the local player before the screen was made join its party list now, in
    // the order of the hero records.
    if (CPlayer* player = Client().GetLocalPlayer())
        for (const auto& [key, object] : player->ownedUnits)
            if (auto* unit = dynamic_cast<CUnit*>(object))
                OnUnitSelected(unit);
}

// Undoes what would outlast the screen: the tick length is global, so a fast battle would go on at
// that speed elsewhere, and the camera bit cleared by Create is set again. The units in m_Party
// are not owned, so the list is just emptied.
void CBattleScreen::Destroy()
{
    g_tickLength = kNormalTickLength;
    if (CCamera* camera = Client().GetCamera())
        camera->SetState(camera->GetState() | 0x40u);
    g_mouseCursor.SetDragging(false);
    CClientAPI::StopAllSounds(1);
    CClientAPI::ClearTerrainSoundMode();
    m_Party.clear();
}

// The order matters: the world first, then the selection band on top of it, then the depth clear,
// and the panels last.
bool CBattleScreen::Draw3D(CD3DVisualizator* visualizator)
{
    CClientAPI::RenderWorld();
    if (m_BandShown && visualizator != nullptr)
        visualizator->DrawRect(m_Band.left, m_Band.top, m_Band.right, m_Band.bottom, 64, true);
    // Repeats the mouse move at the pointer's present position in each frame, so that a resting
    // pointer is handled too while the world moves beneath it.
    OnMouseMove(0, m_Owner->GetMouseX(), m_Owner->GetMouseY());
    // The panels go over the whole scene: only the depth (and stencil) is cleared, not the picture.
    ClearInterfaceDepth(visualizator, nullptr, 0, 1.0f);
    return CInterfaceScreen::Draw3D(visualizator);
}

// A message box answers with its base number combined with the button's number, so the bases must
// keep their low bits free. Results not listed here need no action.
void CBattleScreen::OnChildClosed(int result)
{
    switch (result) {
    case kLeaveBoxBase | 1:
        // Tick has cleared leavePending by now, but leaveExit still names the exit the question
        // was about.
        CClientAPI::UseZoneExit(leaveExit);
        break;
    case kGameOverBoxBase | 1:
        // The lost party's way on: a saved game, chosen over the dead battle (leaving the list
        // without one ends at the main menu, below).
        m_Owner->PushScreen(new CSaveLoadScreen(m_Owner, false, false), true, true);
        break;
    case kGameOverBoxBase | 2:
    case kLoadScreenClosed:
    case kNetworkClosed:
        // The screens go at the next update, not under this one's feet.
        m_Owner->RequestCloseAll();
        g_gameFlow.ExitToMainMenu();
        break;
    default:
        break;
    }
}

// The untyped items pointer must point to a vector of CItem pointers, or be null when there is
// only money to report. A nonzero flag marks each of the items as crippled in its line.
void CBattleScreen::OnUnitsChanged(void* items, int money, int flag)
{
    if (items != nullptr)
        for (CItem* item : *static_cast<std::vector<CItem*>*>(items))
            messagesPanel->AddItemLine(item, flag != 0);
    messagesPanel->AddMoneyLine(money);
    messagesPanel->RebuildItemSummary();
    RefreshPanels();
}

// The index is written only when the unit is found, so callers preset it. It also serves as the
// portrait number, which is why m_Party and the portrait row must be rebuilt together.
bool CBattleScreen::IsPartyUnit(CMapObject* object, int* index) const
{
    auto found = std::find(m_Party.begin(), m_Party.end(), object);
    if (found == m_Party.end())
        return false;
    if (index != nullptr)
        *index = static_cast<int>(found - m_Party.begin());
    return true;
}

// Changes the selection in the world client and the portrait's frame, but not the other panels; a
// caller that wants those to follow calls RefreshPanels afterwards.
void CBattleScreen::ShowSelected(CUnit* unit, bool on)
{
    if (on)
        Client().SelectObject(unit);
    else
        Client().DeselectObject(unit);
    int index = -1;
    if (portraitsPanel != nullptr && IsPartyUnit(unit, &index))
        portraitsPanel->ShowSelected(index, on);
}

// Takes a unit into the party list when it joins the local player; whether it also becomes
// selected depends on its hero record and on m_Reselect. A unit already in the list is left as it
// is.
void CBattleScreen::OnUnitSelected(CUnit* unit)
{
    if (unit == nullptr)
        return;
    // In a network game FollowNetworkPlayers makes the list, so only the message log is emptied
    // here.
    if (IsNetworkGame()) {
        messagesPanel->logText.clear();
        if (messagesPanel->GetPage() == 0)
            messageLine->SetText("");
        return;
    }
    if (IsPartyUnit(unit))
        return;
    bool select = false;
    // Counts the heroes passed so far that are already in the list, which is the place for the new
    // unit. With the records A, B, C and a list of A and C, B finds at = 1 and the list becomes A,
    // B, C. A unit without a hero record goes to the end.
    size_t at = 0;
    bool placed = false;
    if (CPlayer* player = Client().GetLocalPlayer())
        for (const CPartyHero& hero : player->party.heroes) {
            if (hero.unitKey == unit->GetKey()) {
                m_Party.insert(m_Party.begin() + static_cast<std::ptrdiff_t>(at), unit);
                select = hero.selected != 0;
                placed = true;
                break;
            }
            if (at < m_Party.size() && m_Party[at]->GetKey() == hero.unitKey)
                ++at;
        }
    if (!placed)
        m_Party.push_back(unit);
    // The row is rebuilt before ShowSelected, which needs the new unit's portrait at its new
    // index.
    portraitsPanel->Rebuild(false);
    if (select)
        ShowSelected(unit, true);
    // A queued key is used once and then erased, so a unit that leaves and joins again later is
    // not selected a second time by it.
    auto again = std::find(m_Reselect.begin(), m_Reselect.end(), unit->GetKey());
    if (again != m_Reselect.end()) {
        m_Reselect.erase(again);
        ShowSelected(unit, true);
    }
    RefreshPanels();
}

// Only the pointer is compared, so the leaving unit itself is not read. It must be out of the list
// before it is destroyed, because GetSelectedUnits reads the state of each unit in it.
void CBattleScreen::OnUnitDeselected(CUnit* unit)
{
    if (IsNetworkGame()) {
        messagesPanel->logText.clear();
        if (messagesPanel->GetPage() == 0)
            messageLine->SetText("");
        return;
    }
    m_Party.erase(std::remove(m_Party.begin(), m_Party.end(), unit), m_Party.end());
    portraitsPanel->Rebuild(false);
    RefreshPanels();
}

// The result keeps the order of m_Party, so its front is the first selected unit in party order.
std::vector<CUnit*> CBattleScreen::GetSelectedUnits() const
{
    std::vector<CUnit*> out;
    for (CUnit* unit : m_Party)
        if ((unit->GetState() & kSelectedBit) != 0)
            out.push_back(unit);
    return out;
}

void CBattleScreen::RefreshPanels()
{
    const std::vector<CUnit*> selected = GetSelectedUnits();
    // The weapons, quick items, spells and skills need exactly one living unit. With two selected,
    // or one dead, they get null, and the skills panel learns separately that something is
    // selected.
    CUnit* one = selected.size() == 1 && !selected.front()->IsDead() ? selected.front() : nullptr;
    weaponsPanel->SetUnit(one);
    quickItemsPanel->SetUnit(one);
    spellsPanel->SetUnit(one);
    skillsPanel->SetUnit(one, !selected.empty());
    // Unit information panel: the one selected unit (dead or not), else the first selected.
    if (unitInfoPanel != nullptr) {
        CUnit* shown = selected.empty() ? nullptr : selected.front();
        // An unchanged unit is not set again, but an empty selection is passed on each time.
        if (shown != unitInfoPanel->GetSelectedUnit() || shown == nullptr) {
            float offset = 0.0f, scale = 1.0f;
            CBattleUnitInfoPanel::PortraitValuesOf(shown, offset, scale);
            unitInfoPanel->SetSelectedUnit(shown, offset, scale, shown != nullptr ? GetUnitName(shown) : std::string());
        }
    }
    // The slots may now belong to another unit, so an action still waiting for its click would
    // point at the wrong slot.
    CancelAction();
}

// Forgets the action chosen for the next world click and returns the slots to their normal look.
// The weapons panel is left out, because its marked slot is the current weapon and not a waiting
// action.
void CBattleScreen::CancelAction()
{
    pendingAction = BATTLE_ACTION_NONE;
    actionSlot = -1;
    actionValue = -1;
    if (quickItemsPanel != nullptr)
        quickItemsPanel->ResetLooks();
    if (spellsPanel != nullptr)
        spellsPanel->ResetLooks();
    if (skillsPanel != nullptr)
        skillsPanel->ResetLooks();
}

void CBattleScreen::Nod(CUnit* unit)
{
    // The nod starts after a random delay of up to 0.3 seconds, kept as a negative gesture time.
    const float r = static_cast<float>(Client().GetRandom().Next() % 1000u) / 1000.0f;
    // The random number is drawn before this test, so the generator moves on for units outside the
    // party too. A draw of 500 gives r = 0.5 and a delay of 0.15 seconds.
    int index = -1;
    if (IsPartyUnit(unit, &index))
        portraitsPanel->StartGesture(index, CBattlePortraitsPanel::kNod, 0.3f * r);
}

void CBattleScreen::Tick()
{
    const std::vector<CUnit*> selected = GetSelectedUnits();
    if (selected.size() == 1 && selected.front()->IsDead()) {
        // The one selected unit died: nothing to choose for it, but the panel still describes it.
        CUnit* dead = selected.front();
        // The four panels are always set together, so the weapons panel's unit stands for them all
        // and they are cleared once, not at each tick.
        if (weaponsPanel->GetUnit() != nullptr) {
            weaponsPanel->SetUnit(nullptr);
            quickItemsPanel->SetUnit(nullptr);
            spellsPanel->SetUnit(nullptr);
            skillsPanel->SetUnit(nullptr, true);
        }
        if (unitInfoPanel != nullptr && unitInfoPanel->GetSelectedUnit() != dead) {
            float offset = 0.0f, scale = 1.0f;
            CBattleUnitInfoPanel::PortraitValuesOf(dead, offset, scale);
            unitInfoPanel->SetSelectedUnit(dead, offset, scale, GetUnitName(dead));
        }
    }
    // Comes before the base class's tick, so that the portraits are already rebuilt for the
    // present players when it runs.
    if (IsNetworkGame())
        FollowNetworkPlayers();
    CInterfaceScreen::Tick();
    // The pages the zone scripts queued open one after another while the battle is on top.
    m_Owner->ShowScriptTutorial(false);

    // The leave question, once every living hero stands in the exit.
    if (leavePending) {
        // Without a local player or without heroes the question is not asked. Otherwise one living
        // hero outside the exit is enough to hold it back, while the dead and those with no unit
        // in this zone are passed over: with three heroes, one dead and two in the exit, it is
        // asked.
        bool inside = false;
        if (CPlayer* player = Client().GetLocalPlayer()) {
            inside = true;
            for (const CPartyHero& hero : player->party.heroes) {
                auto* unit = dynamic_cast<CUnit*>(Client().GetObject(hero.unitKey));
                if (unit == nullptr || unit->IsDead())
                    continue;
                if (!Client().IsPointInExit(unit->m_LocalPosition, leaveExit))
                    inside = false;
            }
            inside = inside && !player->party.heroes.empty();
        }
        if (inside) {
            m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "leave_zone", "leave_zone_msg", kLeaveBoxBase, 3, 1), true,
                                true);
            // Keeps the box from being pushed again at the next tick.
            leavePending = false;
        }
    }
    // The band highlight follows the band.
    if (m_BandShown) {
        const std::vector<CMapObject*> inside = Client().ObjectsInScreenRect(m_Band);
        for (CUnit* unit : m_Party) {
            // A selected unit is passed over, so the band neither lights it nor takes a light from
            // it.
            if ((unit->GetState() & kSelectedBit) != 0)
                continue;
            const bool in = std::find(inside.begin(), inside.end(), unit) != inside.end();
            const bool lit = (unit->GetState() & kBandHighlightBit) != 0;
            // The state bit remembers whether the unit is lit, so the world client is called only
            // when the unit enters or leaves the band.
            if (in != lit) {
                unit->SetState(in ? unit->GetState() | kBandHighlightBit : unit->GetState() & ~kBandHighlightBit);
                Client().HighlightObject(unit, CObjectHighlights::kCursor, in);
            }
        }
    }
    // Indexed by m_QuestSound, where 0 means silence. A higher number wins over a lower one, so
    // several quest messages between two ticks play one sound.
    static const char* const kQuestSounds[] = {nullptr, "buttons\\quest.wav", "buttons\\subcomplete.wav",
                                               "buttons\\complete.wav"};
    if (m_QuestSound > 0 && m_QuestSound <= 3)
        m_Owner->PlaySound(kQuestSounds[m_QuestSound], false);
    m_QuestSound = 0;
}

// Rebuilds the party list and the portrait row when the players, their presence in this zone or
// the own hero have changed; otherwise it returns early, as it is called at each tick.
void CBattleScreen::FollowNetworkPlayers()
{
    if (!g_clientLink)
        return;
    // In a network game the row holds one portrait per player: the heroes in this zone, by key,
    // and the players elsewhere.
    std::vector<int32_t> keys, absent;
    for (const auto& player : g_clientLink->GetPlayerEntries()) {
        if (!player)
            continue;
        // A player counts as present only when the key leads to a unit in this zone; the others
        // are kept by their join serial.
        if (player->m_Status == 0 && player->m_Key >= 0 && dynamic_cast<CUnit*>(Client().GetObject(player->m_Key)) != nullptr)
            keys.push_back(player->m_Key);
        else
            absent.push_back(player->m_JoinSerial);
    }
    // Sorting makes the comparison below independent of the order of the player entries, and gives
    // the portraits a steady order.
    std::sort(keys.begin(), keys.end());
    std::sort(absent.begin(), absent.end());
    // The own entry is preferred and the session record is the fallback; with neither, the key
    // stays -1.
    int32_t own = -1;
    if (const CPlayerEntryMessage* entry = g_clientLink->GetOwnEntry())
        own = entry->m_Key;
    else if (const CSessionPlayerRecord* record = g_clientLink->GetOwnRecord())
        own = record->m_Key;
    if (m_NetworkBuilt && keys == m_NetworkUnitKeys && absent == m_NetworkAbsentIds && own == m_NetworkOwnKey)
        return;
    m_NetworkBuilt = true;
    m_Party.clear();
    CUnit* ownUnit = nullptr;
    for (int32_t key : keys)
        if (auto* unit = dynamic_cast<CUnit*>(Client().GetObject(key))) {
            // The own hero is held back and put in front afterwards: with the keys 3, 5, 9 and 5
            // as the own key, the party becomes 5, 3, 9. Portrait 0 is therefore the player's own.
            if (key == own)
                ownUnit = unit;
            else
                m_Party.push_back(unit);
        }
    if (ownUnit != nullptr) {
        m_Party.insert(m_Party.begin(), ownUnit);
        Client().SelectObject(ownUnit);
    }
    portraitsPanel->Rebuild(ownUnit != nullptr);
    if (ownUnit != nullptr)
        portraitsPanel->ShowSelected(0, true);
    // The camera and the panels follow the own hero, so other players coming and going does not
    // disturb them or cancel a pending action.
    if (own != m_NetworkOwnKey) {
        if (CCamera* camera = Client().GetCamera())
            camera->SetTargetId(own);
        RefreshPanels();
    }
    // The lists are moved away only here, after their last use.
    m_NetworkUnitKeys = std::move(keys);
    m_NetworkAbsentIds = std::move(absent);
    m_NetworkOwnKey = own;
}

void CBattleScreen::OnGameOver(int end)
{
    // The sounds are stopped first, or the game-over sound started below would be cut off with
    // them.
    CClientAPI::StopAllSounds(1);
    CClientAPI::ClearTerrainSoundMode();
    if (end == 0) {
        m_Owner->PlaySound("buttons\\gameover.wav", false);
        m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "game_over", "game_over_msg", kGameOverBoxBase, 3, 1), true,
                            true);
    } else {
        m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "end_of_game", "end_of_game_msg", kQuitBoxBase, 3, 1), true,
                            true);
    }
}

// The log grows on either page and the visible line only on page 0. WriteScreenState saves the
// same log.
void CBattleScreen::AddMessage(const std::string& text)
{
    messagesPanel->logText += text;
    if (messagesPanel->GetPage() == 0)
        messageLine->AddText(text.c_str());
}

void CBattleScreen::OnSay(int speaker, int kind, const char* textKey)
{
    auto* unit = dynamic_cast<CUnit*>(Client().GetObject(speaker));
    if (unit == nullptr)
        return;
    // A script's say names the phrase of the speaker's voice (43 holds the voice until it ends); any
    // other kind is an acknowledgement number. What is shown is the played entry's "say " text.
    const uint32_t situations = Client().GetSituationMask(*unit);
    const CAckSound* ack = kind == 42 || kind == 43
                               ? PlayAckSoundByName(unit, textKey != nullptr ? textKey : "", kind == 43, situations)
                               : PlayAckSound(unit, kind, situations);
    const std::string key = ack != nullptr ? ack->text1 : std::string{};
    // The speaker's portrait: pleased at kind 48, a shake of the head at the remarks 11 to 21.
    for (size_t k = 0; k < m_Party.size(); ++k) {
        // The portrait reacts whether or not a text is found for the phrase, since the text is
        // looked up only afterwards.
        if (m_Party[k]->GetKey() != speaker)
            continue;
        if (kind == 48)
            portraitsPanel->SetFaceOverride(static_cast<int>(k), 1);
        else if (kind >= 11 && kind <= 21)
            portraitsPanel->StartGesture(static_cast<int>(k), CBattlePortraitsPanel::kShake,
                                         0.3f * static_cast<float>(Client().GetRandom().Next() % 1000u) / 1000.0f);
    }
    if (key.empty())
        return;
    // Anything from a '#' on is dropped, so the key "hello#2" opens "say hello"; a key without one
    // is used whole.
    const std::string entry = "say " + key.substr(0, key.find('#'));
    CTextManager* texts = Texts();
    if (texts == nullptr || !texts->OpenEntry(entry))
        return;
    std::string text;
    texts->ReadText(text, false);
    texts->CloseEntry();
    // Trailing line ends are removed because one is added below; otherwise the log would show
    // empty lines.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    AddMessage(PlainScrollText(GetUnitName(unit)) + ":\n");
    AddMessage(text + "\n");
}

// Splits the text at its dots: three parts name a quest, four a sub-objective of it. For "a.b.q7"
// the title line comes from the entry "quest q7"; for "a.b.q7.2" the name comes from the same
// entry, below its "#subobj 2" line. The value chooses the heading: 2 is completed, 3 failed, and
// the rest count as newly received.
void CBattleScreen::OnQuestMessage(const char* text, float value)
{
    CStringArray parts;
    SplitString(text != nullptr ? text : "", parts, '.');
    std::string message;
    if (parts.size() == 3) {
        const char* title = "combat_get_quest";
        if (value == 2.0f) {
            title = "combat_complete_quest";
            // The value itself stays 2, so a completed quest asks for sound 3 here, while a
            // completed sub-objective gets sound 2 at the end.
            m_QuestSound = std::max(m_QuestSound, 3);
        } else if (value == 3.0f) {
            title = "combat_failed_quest";
            // The value also chooses the sound below, where 3 would play the completion sound for
            // a failure.
            value = 1.0f;
        }
        message = Colour(238, 227, 49) + " " + TextOf(title) + " " + TextEntryLine("quest " + parts[2]);
    } else if (parts.size() == 4) {
        if (!IsNetworkGame()) {
            // In a single-player game a sub-objective whose quest variable is still 0 is not
            // reported: no message, no reminder and no sound.
            if (CClientAPI::GetVariable(parts[0] + "." + parts[1] + "." + parts[2]) == 0.0f)
                return;
        }
        const char* title = "combat_get_subobj";
        if (value == 2.0f)
            title = "combat_complete_subobj";
        else if (value == 3.0f) {
            title = "combat_failed_subobj";
            value = 1.0f;
        }
        std::string name;
        if (CTextManager* texts = Texts(); texts != nullptr && texts->OpenEntry("quest " + parts[2])) {
            // The name stands on the line after the marker, hence the step to the next line before
            // reading.
            if (texts->FindLine(("#subobj " + parts[3]).c_str()) && texts->NextLine())
                texts->ReadLine(name, false);
            texts->CloseEntry();
            while (!name.empty() && (name.back() == '\r' || name.back() == '\n'))
                name.pop_back();
        }
        message = Colour(255, 179, 49) + " " + TextOf(title) + " " + name;
    }
    // Switches the colour back, so that messages added later do not appear in the quest's colour.
    message += Colour(228, 215, 167) + "\n";
    AddMessage(message);
    speedPanel->SetQuestReminder(true);
    m_QuestSound = std::max(m_QuestSound, static_cast<int>(value));
}

// Acts once after a zone is entered. Create sets the flag only when there was no saved state to
// read, so a loaded game is not saved again straight away. The tutorial is offered even when
// autosaving is off.
bool CBattleScreen::AutoSave()
{
    if (m_ZoneEntered) {
        if (!m_Party.empty())
            if (CCamera* camera = Client().GetCamera())
                camera->SetTargetId(m_Party.front()->GetKey());
        if (g_settings.autosave != 0)
            BattleSaveGame("savea", true);
        m_ZoneEntered = false;
        m_Owner->ShowScreenTutorial(false);
    }
    return true;
}

// Tries the unit's own name first, then the person names, then the text for its prototype.
std::string CBattleScreen::GetUnitName(CUnit* unit) const
{
    if (unit == nullptr)
        return {};
    if (const char* own = unit->GetName(); own != nullptr && own[0] != '\0')
        return own;
    // A named person missing from the table gets an empty name and does not fall back to the
    // prototype's.
    if (IsNameObjectId(unit->GetKey())) {
        auto found = m_PersonNames.find(unit->GetKey());
        return found != m_PersonNames.end() ? found->second : std::string{};
    }
    const CUnitPrototype* record = unit->GetPrototype();
    std::string prototype = record != nullptr ? record->name : std::string{};
    // Text entries are keyed with underscores: a prototype "Big Wolf" is looked up as "unit
    // Big_Wolf".
    std::replace(prototype.begin(), prototype.end(), ' ', '_');
    return TextEntryLine("unit " + prototype);
}

// Whatever the stream held is dropped first. The version is stored with it, because
// ReadScreenState decides by it which fields to expect.
void CBattleScreen::SaveScreenState()
{
    CMemoryStream& stream = GetInterfaceStateStream();
    stream.SetSize(0);
    stream.SetVersion(kStateVersion);
    WriteScreenState(stream);
}

// The order and sizes of the fields must match ReadScreenState. A new field belongs at the end,
// under a new version number, so that older saves can still be read.
void CBattleScreen::WriteScreenState(CDataStream& stream) const
{
    const std::vector<CUnit*> selected = GetSelectedUnits();
    stream.WriteUInt32(static_cast<uint32_t>(selected.size()));
    for (CUnit* unit : selected)
        stream.WriteInt32(unit->GetKey());
    stream.WriteFloat(minimapPanel != nullptr ? minimapPanel->GetZoom() : m_MinimapZoom);
    // The pause the game was in under the screens over it (the escape menu's own pause is not the
    // game's).
    stream.WriteUInt8(m_Owner->GetSavedPause() ? 1 : 0);
    CParty* party = CClientAPI::GetPlayerState();
    stream.WriteInt32(party != nullptr ? party->money : 0);
    stream.WriteString(messagesPanel != nullptr ? messagesPanel->logText.c_str() : "");
    stream.WriteUInt8(leavePending ? 1 : 0);
    stream.WriteInt32(leaveExit);
}

// Reads into locals and takes them over only when the whole stream was read without error, so a
// damaged one leaves the values set by Create untouched.
bool CBattleScreen::ReadScreenState(CDataStream& stream, int32_t version)
{
    const uint32_t count = stream.ReadUInt32();
    // Each key takes four bytes: a count beyond the stream is damage, and nothing is taken.
    if (!stream.IsOk() || count > static_cast<uint32_t>(stream.GetRemaining()) / 4)
        return false;
    // The count was checked against the bytes left, so 40 remaining bytes allow at most 10 keys
    // and a damaged count cannot ask for a huge vector.
    std::vector<int32_t> keys(count);
    for (int32_t& key : keys)
        key = stream.ReadInt32();
    const float zoom = stream.ReadFloat();
    const bool paused = stream.ReadUInt8() != 0;
    std::string log;
    bool pending = false;
    int32_t exit = -1;
    if (version >= kLogVersion) {
        // The money is read only to step over it; the screen does not use it.
        stream.ReadInt32();
        // The string cannot be longer than what is left of the stream, and one more byte leaves
        // room for the terminator even when nothing is left.
        std::vector<char> buffer(static_cast<size_t>(std::max(stream.GetRemaining(), 0)) + 1);
        stream.ReadStringBuf(buffer.data(), static_cast<int>(buffer.size()));
        log = buffer.data();
    }
    if (version >= kLeaveVersion) {
        pending = stream.ReadUInt8() != 0;
        exit = stream.ReadInt32();
    }
    if (!stream.IsOk())
        return false;
    // The units have not joined the list yet, so their keys wait here until OnUnitSelected meets
    // them. The pause, by contrast, is passed to the server at once.
    m_Reselect = keys;
    m_MinimapZoom = zoom;
    CAppAPI::SetServerPaused(paused);
    m_HeldLog = log;
    leavePending = pending;
    leaveExit = exit;
    return true;
}

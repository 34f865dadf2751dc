/*
 * Runs a conversation zone as a small state machine. Create builds the panels hidden, sets up
 * camera, music and weather, and records which named characters the local player knows; Destroy
 * undoes the fog, sound and camera settings. Each Tick hides every panel, advances the walkers,
 * then shows what the current state needs and moves a briefing on when its phrase ends. A topic
 * starts from a unit selection or a script message, both of which set currentTopic before calling
 * StartTopic. Units are held by key and looked up again at each use, in the client or the server
 * world.
 */
#include "ui/game/conversation/ConversationScreen.h"

#include <algorithm>
#include <map>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "api/ServerAPI.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "core/objects/NameObjectId.h"
#include "core/resources/TextManager.h"
#include "core/streams/MemoryStream.h"
#include "game/players/MapList.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/GameFlow.h"
#include "game/server/WorldServer.h"
#include "models/interface/I3DFigure.h"
#include "platform/NoCase.h"
#include "render/Visualizator.h"
#include "sound/MusicSystem.h"
#include "sound/SoundManager.h"
#include "ui/camp/inventory/InventoryScreen.h"
#include "ui/framework/Controls.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/MessageBoxScreen.h"
#include "ui/framework/ScrollText.h"
#include "ui/game/BattleState.h"
#include "ui/game/InputHooks.h"
#include "ui/game/SaveLoadScreen.h"
#include "ui/game/PlayersPanel.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

// The region whose theme plays in a zone the map list does not know.
constexpr const char* kDefaultRegion = "Tamsk";

// A frame figure of the screen, built in the 800 x 600 layout at scale 100.
CI3DFigure* ConversationQuad(CInterfaceElement& owner, float depth, float x0, float y0, float x1, float y1,
                             uint32_t argb)
{
    CI3DFigure* figure = owner.AddEmptyFigure();
    if (figure == nullptr)
        return nullptr;
    figure->BuildQuad(depth, 100.0f, x0, y0, x1, y1, 0, 0, 256, 256);
    // Without a texture the flat colour alone fills the quad. Its top byte is the alpha:
    // 0x80000000 is black at 128 of 255, about half transparent, and 0xA0000000 is denser at 160.
    figure->m_Texture = nullptr;
    figure->SetFlatColour(argb);
    return figure;
}

CI3DFigure* ConversationFrame(CInterfaceElement& owner, float depth, float x0, float y0, float x1, float y1)
{
    // The result may be null, so whoever keeps these figures has to test each one before touching
    // it, as the loops in Create and Tick do.
    CI3DFigure* figure = owner.AddEmptyFigure();
    if (figure != nullptr)
        figure->BuildBorderedQuad(depth, 100.0f, x0, y0, x1, y1, 5.0f, 2, 254, 180, 249);
    return figure;
}

} // namespace

// Hands back a newly allocated screen and keeps no pointer to it, so its lifetime is up to the
// receiver.
CInterfaceScreen* MakeConversationScreen(CInterface3D* owner)
{
    return new CConversationScreen(owner);
}

// Only the layout rectangle is set here. Panels, camera and sound wait for Create, so a
// constructed screen has not yet touched the running game.
CConversationScreen::CConversationScreen(CInterface3D* owner) : CInterfaceScreen(owner)
{
    SetLayoutRect(0, 0, 800, 600);
}

CConversationScreen::~CConversationScreen() = default;

bool CConversationScreen::IsNetworkGame() const
{
    return g_gameFlow.IsNetworkGame();
}

void CConversationScreen::Create()
{
    pickMode = 0;
    // A conversation restores nothing from a loaded game's interface state.
    GetInterfaceStateStream().SetSize(0);
    const CMapZone* zone = g_mapList.FindZone(CClientAPI::GetZoneName());

    // The names are rebuilt from the text base at each Create. Entries are opened and closed one
    // at a time, because the text base has a single cursor.
    personNames.clear();
    if (CTextManager* texts = CAppAPI::GetTextManager()) {
        CStringArray entries;
        texts->ListResources(entries, "pers *");
        for (const std::string& entry : entries) {
            // "pers " is five characters long, so an entry of that length or less carries no
            // character name after the prefix. An entry that won't open is skipped and leaves
            // nothing to close.
            if (entry.size() <= 5 || !texts->OpenEntry(entry))
                continue;
            std::string name;
            texts->ReadLine(name, false);
            texts->CloseEntry();
            // Trims line-end and padding characters from the right: "Anna \r" becomes "Anna". A
            // line made only of them ends as an empty name.
            while (!name.empty() && (name.back() == '\r' || name.back() == ' '))
                name.pop_back();
            // The key comes from the part after the prefix, so "pers anna" is stored under the id
            // of "anna". If two entries give the same id, the later one replaces the earlier.
            personNames[NameToObjectId(entry.substr(5).c_str())] = name;
        }
    }

    LoadTexture("saveload", 3, nullptr);
    // Indices 0 and 1 are the topic menu's background and frame, 2 and 3 those of the phrase text;
    // Tick shows them in these pairs. Each frame reaches 5 units beyond its background, such as
    // 195 against 200.
    frameFigures[0] = ConversationQuad(*this, 20.0f, 200, 430, 600, 570, 0x80000000u);
    frameFigures[1] = ConversationFrame(*this, 10.0f, 195, 425, 605, 575);
    frameFigures[2] = ConversationQuad(*this, 20.0f, 155, 416, 645, 580, 0xA0000000u);
    frameFigures[3] = ConversationFrame(*this, 20.0f, 150, 411, 650, 585);

    // The topic surface covers exactly the rectangle of frameFigures[0], so the two must be moved
    // together.
    topicSurface = AddSurface(new CInterfaceSurface(m_Owner, RECT{200, 430, 600, 570}, SURFACE_COLORKEY | SURFACE_SHOWN));
    nameSurface = AddSurface(new CInterfaceSurface(m_Owner, RECT{0, 0, 250, 30}, SURFACE_COLORKEY | SURFACE_SHOWN));

    topicScrollBar = new CScrollBar(m_Owner, 584, 440, 594, 560, 3.0f, 0, 1.0f);
    AddChild(topicScrollBar);
    textPanel = new ScrollText(m_Owner, "", 165, 426, 635, 570, 10.0f);
    AddChild(textPanel);

    for (CI3DFigure* figure : frameFigures)
        if (figure != nullptr)
            figure->m_Visible = 0;
    // Both surfaces are created with the shown flag, so they are hidden explicitly. From here on
    // Tick decides what is visible.
    topicSurface->Show(false, false);
    nameSurface->Show(false, false);
    topicScrollBar->SetVisible(false, false);
    textPanel->SetVisible(false, false);

    exitIndex = 0;
    exitWatch = true;
    state = STATE_FREE;
    autoBriefing = false;
    hero = -1;
    speech = -1;
    speaker = -1;

    // The old distance must be read before it is overwritten, since Destroy puts this saved value
    // back.
    savedEdgeFade = CAppAPI::GetBorderFogDistance();
    CAppAPI::SetBorderFogDistance(4.0f);

    if (CMusicSystem* music = g_worldClient.GetMusicSystem())
        music->PlayBriefing(zone != nullptr ? zone->tolvi : std::string(kDefaultRegion));
    // The map list's cage flag holds the stage still: the hero stays and partners come to it.
    fixedStage = zone != nullptr && zone->caged != 0;

    CClientAPI::SetTerrainSoundMode();
    CServerAPI::SetWeather(0, 0.0f);

    AddInputHook(new CEmptyInputHook(m_Owner));
    AddInputHook(new CCameraInputHandler(m_Owner));

    // The camera is unlocked for the conversation, and only a restricted zone gets bounds. The
    // state is read afresh for each change, so flags that SetBounds may alter are kept when
    // kBriefing is added.
    g_camera.SetState(g_camera.GetState() & ~CCamera::kLocked);
    if (zone != nullptr && zone->restricted != 0)
        g_camera.SetBounds(CVector{zone->restriction[0], zone->restriction[1], 0.0f}, zone->restriction[2]);
    g_camera.SetState(g_camera.GetState() | CCamera::kBriefing);
    g_camera.SetTargetId(-1);

    playersPanel = nullptr;
    if (IsNetworkGame()) {
        // The panel receives the address of pickMode, so it must not outlive this screen. It is
        // stored before OnPlayersChanged runs, which does nothing while playersPanel is null.
        playersPanel = new CPlayersPanel(m_Owner, &pickMode);
        AddChild(playersPanel);
        OnPlayersChanged(true);
    }

    // Copies the known keys that are name ids. SendBriefingMarkers works from this list and
    // doesn't ask the player again, so a character learnt of after this point isn't added by it.
    namedUnits.clear();
    if (CPlayer* local = g_worldClient.GetLocalPlayer())
        for (int32_t key : local->KnownObjectKeys())
            if (IsNameObjectId(key))
                namedUnits.push_back(key);
}

// Reverses Create's lasting changes to state outside the screen: the border fog, the terrain sound
// mode and the camera flags. kBounded is cleared even if this zone set no bounds.
void CConversationScreen::Destroy()
{
    CAppAPI::SetBorderFogDistance(savedEdgeFade);
    StopSpeech();
    // Goes from the last picture to the first, so the indices still to come stay valid as entries
    // leave the list. Counting with i - 1 keeps the unsigned index from wrapping when the list is
    // empty.
    for (size_t i = pictures.size(); i > 0; --i)
        RemovePicture(i - 1);
    CClientAPI::StopAllSounds(1);
    CClientAPI::ClearTerrainSoundMode();
    g_camera.SetState((g_camera.GetState() | CCamera::kLocked) & ~(CCamera::kBounded | CCamera::kBriefing));
}

bool CConversationScreen::Draw3D(CD3DVisualizator* visualizator)
{
    CClientAPI::RenderWorld();
    // The scene moves under a still cursor: hover and cursor shape follow it.
    OnMouseMove(0, m_Owner->GetMouseX(), m_Owner->GetMouseY());
    // The panels go over the zone: only the depth (and stencil) is cleared, not the picture.
    ClearInterfaceDepth(visualizator, nullptr, 0, 1.0f);
    return CInterfaceScreen::Draw3D(visualizator);
}

void CConversationScreen::Tick()
{
    CInterfaceScreen::Tick();
    // Everything is hidden first and shown again below, so a change of state needs no clean-up of
    // the old panels. Whatever should stay visible has to be shown anew on every tick.
    for (CI3DFigure* figure : frameFigures)
        if (figure != nullptr)
            figure->m_Visible = 0;
    for (CInterfaceSurface* surface : GetSurfaces())
        surface->Show(false, false);
    if (topicScrollBar != nullptr)
        topicScrollBar->SetVisible(false, false);
    if (textPanel != nullptr)
        textPanel->SetVisible(false, false);

    const float t = GetInterfaceTime();
    // Walkers advance before the state is examined, so an arrival in this tick can end
    // STATE_WAITING at once.
    StepWalkOrders(t);

    auto showText = [this] {
        for (int i = 2; i < 4; ++i)
            if (frameFigures[i] != nullptr)
                frameFigures[i]->m_Visible = 1;
        if (textPanel != nullptr)
            textPanel->SetVisible(true, false);
    };
    // The speech still sounds, or waits for a channel.
    auto speaking = [this] {
        // A negative speech id means the phrase has no voice. Without a sound manager this answers
        // false, so a voiced phrase counts as finished instead of holding up the briefing.
        CSoundManager* sound = g_worldClient.GetSoundManager();
        return speech >= 0 && sound != nullptr &&
               (sound->FindChannel(speech) != nullptr || sound->FindWaitingSound(speech) != nullptr);
    };

    switch (state) {
    case STATE_TOPICS: {
        if (topicSurface != nullptr)
            topicSurface->Show(true, false);
        for (int i = 0; i < 2; ++i)
            if (frameFigures[i] != nullptr)
                frameFigures[i]->m_Visible = 1;
        if (topicScrollBar != nullptr) {
            topicScrollBar->SetVisible(true, false);
            int position = 0;
            // The menu is redrawn only when the scroll bar reports a position. The offset is
            // stored before DrawTopics so that the drawing can use the new value.
            if (topicScrollBar->GetPos(position)) {
                topicOffset = position;
                DrawTopics();
            }
        }
        break;
    }
    case STATE_WAITING:
        // The briefing begins only when no walk order marked as waiting is left. Other walkers may
        // still be on their way and don't delay it.
        if (!HasWaitingWalker()) {
            state = STATE_PHRASE;
            BeginBriefing();
        }
        return;
    case STATE_PHRASE:
        showText();
        // A silent phrase lasts for phraseTime: with 0.05 left and a tick of 0.1 it drops to -0.05
        // and the next step plays. A voiced phrase ignores the timer and lasts as long as its
        // sound is playing or queued.
        if (speech < 0) {
            phraseTime -= t;
            if (phraseTime < 0.0f)
                PlayBriefingStep(false);
        } else if (!speaking()) {
            PlayBriefingStep(false);
        }
        return;
    // The last phrase stays on screen and no further step is played from here. When its time or
    // sound runs out, only the speaker's lips are stopped.
    case STATE_FINISHED:
        showText();
        if (speech < 0) {
            phraseTime -= t;
            if (phraseTime < 0.0f && speaker >= 0)
                SetLips(speaker, false);
        } else if (!speaking() && speaker >= 0) {
            SetLips(speaker, false);
        }
        return;
    default:
        break;
    }
    // Reached only in the free and topic states, since the others return above. Characters are
    // therefore not re-marked, and the exit is not watched, while a scene is being staged or
    // played.
    SendBriefingMarkers();
    WatchExit();
}

// Tells the player's connection, for each named unit present in the client world, whether it has
// something to say. A variable such as "b.anna.letter" equal to 1 marks "anna" as having topics;
// those whose third part starts with "constr" don't count.
void CConversationScreen::SendBriefingMarkers()
{
    std::map<std::string, float> variables;
    CAppAPI::CollectVariables("b.", variables);
    std::vector<int32_t> offered;
    for (const auto& [name, value] : variables) {
        if (value != 1.0f)
            continue;
        CStringArray parts;
        SplitString(name, parts, '.');
        // The count is tested first, so parts[1] and parts[2] are read only when they exist. A
        // third part shorter than six characters is compared whole.
        if (parts.size() != 3 || platform::EqualNoCase(parts[2].substr(0, 6), "constr"))
            continue;
        const int32_t id = NameToObjectId(parts[1].c_str());
        if (std::find(namedUnits.begin(), namedUnits.end(), id) != namedUnits.end())
            offered.push_back(id);
    }
    // Sorting is required by the binary_search below. A character with several open topics appears
    // more than once, and unique reduces that to one entry.
    std::sort(offered.begin(), offered.end());
    offered.erase(std::unique(offered.begin(), offered.end()), offered.end());
    for (int32_t id : namedUnits)
        if (ClientUnit(id) != nullptr)
            SendStatus(std::binary_search(offered.begin(), offered.end(), id) ? kStatusTopics : kStatusNoTopics, id);
}

void CConversationScreen::WatchExit()
{
    CPlayer* local = g_worldClient.GetLocalPlayer();
    if (!exitWatch || local == nullptr || local->party.heroes.empty())
        return;
    const std::string name = g_worldClient.GetExitZoneName(exitIndex);
    // An exit named "none" is ignored, and so is one whose "z." variable is already 1.
    if (platform::EqualNoCase(name, "none") || CClientAPI::GetVariable("z." + name) == 1.0f)
        return;
    // Only the party's first hero is asked for: it leads, the others follow it out.
    CMapObject* first = g_worldClient.GetObject(local->party.heroes.front().unitKey);
    if (first == nullptr || first->IsDead() || !g_worldClient.IsPointInExit(first->m_LocalPosition, exitIndex))
        return;
    m_Owner->screenReady = false;
    // Cleared before the exit is used, so a hero who stays inside the area doesn't trigger it
    // again on the following ticks. Create sets the watch again.
    exitWatch = false;
    CClientAPI::UseZoneExit(exitIndex);
}

void CConversationScreen::OnUnitSelected(CUnit* unit)
{
    if (unit == nullptr)
        return;
    const int32_t key = unit->GetKey();
    // Selecting a unit twice must not list it twice, yet the rest of the method still runs for a
    // repeated selection.
    if (std::find(selectedUnits.begin(), selectedUnits.end(), key) == selectedUnits.end())
        selectedUnits.push_back(key);
    CPlayer* local = g_worldClient.GetLocalPlayer();
    if (local != nullptr) {
        // The selection keeps the party's hero order.
        auto order = [local](int32_t k) {
            const auto& heroes = local->party.heroes;
            for (size_t i = 0; i < heroes.size(); ++i)
                if (heroes[i].unitKey == k)
                    return i;
            // Units outside the party rank after all heroes, and the stable sort keeps their
            // relative order. With party keys 7, 4 a selection of 4, 9, 7 becomes 7, 4, 9.
            return heroes.size();
        };
        std::stable_sort(selectedUnits.begin(), selectedUnits.end(),
                         [&](int32_t a, int32_t b) { return order(a) < order(b); });
    }
    // Only the party's first hero becomes the hero of the conversation; selecting another unit
    // ends here.
    if (local == nullptr || local->party.heroes.empty() || local->party.heroes.front().unitKey != key)
        return;
    hero = key;
    g_worldClient.SelectObject(unit);
    g_camera.SetTarget(unit);
    std::map<std::string, float> variables;
    const std::string prefix = "b." + CClientAPI::GetZoneName();
    CAppAPI::CollectVariables(prefix, variables);
    for (const auto& [name, value] : variables) {
        CStringArray parts;
        SplitString(name, parts, '.');
        // The first variable in name order that equals 1 and has three parts starts by itself, and
        // the break leaves any others unplayed. The hero is already set by then, so StartTopic can
        // rely on it.
        if (value != 1.0f || parts.size() != 3)
            continue;
        currentTopic = parts[2];
        autoBriefing = true;
        StartTopic(true);
        break;
    }
}

void CConversationScreen::OnUnitDeselected(CUnit* unit)
{
    if (unit == nullptr)
        return;
    // With the hero deselected the screen has none until the party's first hero is selected again.
    if (unit->GetKey() == hero)
        hero = -1;
    selectedUnits.erase(std::remove(selectedUnits.begin(), selectedUnits.end(), unit->GetKey()), selectedUnits.end());
}

void CConversationScreen::OnBriefing(const char* name)
{
    // A null name becomes an empty topic, because a std::string cannot be assigned from a null
    // pointer.
    currentTopic = name != nullptr ? name : "";
    StartTopic(true);
}

void CConversationScreen::OnGameOver(int)
{
    m_Owner->PlaySound("buttons\\gameover.wav", false);
    // The base leaves its low bits free, so the button number can be combined with it:
    // OnChildClosed receives 0x20001 for the load screen and 0x20002 for the main menu.
    m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "game_over", "game_over_msg", kGameOverBoxBase, 3, 1), true,
                        true);
}

void CConversationScreen::OnChildClosed(int code)
{
    switch (code) {
    case kExitConfirmed:
        CClientAPI::UseZoneExit(exitIndex);
        break;
    case kGameOverBoxBase | 1:
        m_Owner->PushScreen(new CSaveLoadScreen(m_Owner, false, false), true, true);
        break;
    case kGameOverBoxBase | 2:
    case kNetworkClosed:
    case kLoadScreenClosed:
        // The screens are closed before the network endpoints, and the move to the main menu comes
        // last.
        m_Owner->CloseAllScreens();
        g_gameFlow.CloseNetworkEndpoints();
        g_gameFlow.ExitToMainMenu();
        break;
    default:
        break;
    }
    if (IsNetworkGame())
        OnPlayersChanged(true);
}

void CConversationScreen::OnPlayersChanged(bool refresh)
{
    if (refresh && playersPanel != nullptr && IsNetworkGame())
        playersPanel->Refresh();
}

void CConversationScreen::SaveScreenState()
{
    // Writes a single zero as this screen's state; Create empties the stream without reading it.
    GetInterfaceStateStream().WriteInt32(0);
}

// --- helpers shared by the screen's files ---

CUnit* CConversationScreen::ClientUnit(int32_t key) const
{
    // A negative key means no unit. The cast also gives null when the key answers to nothing or to
    // an object that is not a CUnit, so callers need just one null test.
    return key < 0 ? nullptr : dynamic_cast<CUnit*>(g_worldClient.GetUnit(key));
}

CUnit* CConversationScreen::ServerUnit(int32_t key) const
{
    return key < 0 ? nullptr : dynamic_cast<CUnit*>(g_worldServer.GetUnit(key));
}

CUnitServer* CConversationScreen::ServerHalf(int32_t key) const
{
    // Starts from the server world's unit, since the client's copy is a different object. The
    // result is null if the unit is gone or its half is of another type.
    CUnit* unit = ServerUnit(key);
    return unit != nullptr ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
}

void CConversationScreen::SendStatus(uint8_t kind, int32_t unit)
{
    // Status goes only to player 0, and only if that player's connection is a CPlayerServer;
    // otherwise the call does nothing.
    CPlayer* player = g_worldServer.GetPlayer(0);
    if (auto* end = player != nullptr ? dynamic_cast<CPlayerServer*>(player->GetConnection()) : nullptr)
        end->SendStatusByte(kind, unit);
}

bool CConversationScreen::HasWaitingWalker() const
{
    return std::any_of(walkOrders.begin(), walkOrders.end(), [](const SWalkOrder& order) { return order.waits; });
}

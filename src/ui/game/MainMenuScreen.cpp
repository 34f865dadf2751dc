/*
 * Runs the main menu over a live 3D world: a model in the zone shows the buttons, hot regions
 * catch the pointer, and flat plates stand in when the model is absent. Create sets up sound, fog,
 * weather and a camera path, Tick drives the model's animation, the rain and the lightning, and a
 * click pushes a child screen. The child's closing code returns to OnChildClosed, which starts a
 * game, quits or rebuilds what the credits cleared. The difficulty box at the end lays itself out
 * from measured text heights and writes the chosen level to the settings.
 */
#include "ui/game/MainMenuScreen.h"

#include <cmath>
#include <optional>
#include <string>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "api/ServerAPI.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "core/math/IsaacRandom.h"
#include "game/server/GameDatabase.h"
#include "game/server/GameFlow.h"
#include "models/interface/I3DFigure.h"
#include "models/manager/MenuRects.h"
#include "platform/D3DDevice.h"
#include "platform/Time.h"
#include "render/DXDirect3DDevice.h"
#include "render/RenderLock.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "sound/Movie.h"
#include "sound/MusicSystem.h"
#include "ui/camp/PersonageScreen.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/game/CreditsScreen.h" // Credits button
#include "ui/game/InputHooks.h"
#include "ui/game/MenuPlates.h"
#include "ui/game/OptionsScreen.h"
#include "ui/game/SaveLoadScreen.h"
#include "world/objects/MapObject.h"
#include "world/objects/MapObjectManager.h"
#include "models/animation/AnimationSystem2.h"
#include "world/objects/Object3D.h"
#include "world/units/Unit.h"

// A negative value lets Create draw rain or no rain at random; 1 forces rain and any other value
// from zero up forces a dry menu.
int CMainMenuScreen::s_RainDraw = -1;
// The time in milliseconds after which lightning may be drawn for again; being static, it carries
// over from one menu to the next.
uint32_t CMainMenuScreen::s_NextLightning = 0;

namespace {

// The order gives the region numbers used by the switch in OnLButtonDown and by HoverAnimation: 0
// new game, 1 load, 2 exit, 3 options, 4 credits, 5 multiplayer.
constexpr int kMainMenuRows[6] = {MENU_RECT_MM_NEW_GAME, MENU_RECT_MM_LOAD_GAME, MENU_RECT_MM_EXIT_GAME,
                                  MENU_RECT_MM_OPTIONS,  MENU_RECT_MM_CREDITS,   MENU_RECT_MM_MULTIPLAYER};
const char* const kMainMenuLabels[6] = {"menu_new_game", "menu_load_game", "menu_exit_game",
                                        "menu_options",  "menu_credits",   "menu_multiplayer"};
// The menu model is the main-menu zone's object under this key.
constexpr int32_t kMenuModelKey = 2;
// The request word of the model's resting animation.
constexpr uint32_t kMenuIdleSelector = 0x80590000;

// Gives an empty string when there is no text manager or the key is not found, so callers can use
// the result unchecked.
std::string MenuText(const char* key)
{
    std::string text;
    if (CTextManager* texts = CAppAPI::GetTextManager())
        if (texts->GetText(key, text) != 0)
            return text;
    return {};
}

// The model's animation system plays the database entry at once, as units play theirs; nothing for
// an entry its database does not hold.
void PlayModelEntry(CObject3D& model, const uint8_t* entry)
{
    // Every link may be missing: the entry, the animation system, the database or the record. In
    // each case the model keeps the animation it has.
    CAnimationSystem2* animation = model.GetAnimationSystem();
    const CAnimationDatabase* database = entry != nullptr && animation != nullptr ? model.GetAnimationDatabase() : nullptr;
    if (const CAnimationRecord* record = database != nullptr ? database->GetRecordOf(entry) : nullptr)
        animation->SetAnimation(record);
}

} // namespace

// Looked up anew at every call and not stored, so an object that has left the zone is not held on
// to. The result is null when there is no such object or it is not a CObject3D.
CObject3D* CMainMenuScreen::MenuModel() const
{
    return dynamic_cast<CObject3D*>(g_worldClient.GetObject(kMenuModelKey));
}

// The last two are crossed: credits (4) play 11 and multiplayer (5) plays 9. A region outside 0 to
// 5 gives -1.
int CMainMenuScreen::HoverAnimation(int region)
{
    static constexpr int kSubIds[6] = {1, 3, 5, 7, 11, 9};
    return region >= 0 && region < 6 ? kSubIds[region] : -1;
}

// A strike comes for one draw in 41, for example r = 45. The factors spread a 32-bit number over a
// range: r1 over 0 to 20, r2 over 0 to 60, and r3 and r4 over 4, less 2, so the lower end lies
// within 2 units of the upper one on each axis. The height falls from 17 to 1. Without a strike,
// from and to are left unset.
bool CMainMenuScreen::LightningFrom(uint32_t r, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t r4, float from[3],
                                    float to[3])
{
    if (r % 41 != 4)
        return false;
    from[0] = static_cast<float>(r1 * 4.656612874161595e-9);
    from[1] = static_cast<float>(r2 * 1.3969838622484784e-8);
    from[2] = 17.0f;
    to[0] = static_cast<float>(r3 * 9.31322574832319e-10 + from[0] - 2.0);
    to[1] = static_cast<float>(r4 * 9.31322574832319e-10 + from[1] - 2.0);
    to[2] = 1.0f;
    return true;
}

void CMainMenuScreen::Create()
{
    m_Owner->ResetBattleState();
    SelectGameDatabase(false);
    // The menu takes no world input of its own; the hook answers nothing.
    AddInputHook(new CEmptyInputHook(m_Owner));
    m_Hover = -1;
    SetLayoutRect(0, 0, 800, 600);
    ShowVersion();
    // Added in table order, so that the index from HotRegionAt is the row of the tables.
    for (int row : kMainMenuRows) {
        const RECT& r = g_MenuRects[row];
        AddHotRegion()->SetRect(r.left, r.top, r.right, r.bottom);
    }
    // Without the menu model of the zone the buttons still have to read as buttons.
    if (MenuModel() == nullptr)
        AddMenuPlates(*this, kMainMenuRows, kMainMenuLabels, 6);
    CClientAPI::PlayMusic(nullptr);
    // The zone's border fades over a narrow band while the menu shows it.
    m_SavedEdgeFade = CAppAPI::GetBorderFogDistance();
    CAppAPI::SetBorderFogDistance(kMenuEdgeFade);
    // The low bit of a random number decides, so rain has an even chance when it is not forced.
    m_Rain = s_RainDraw >= 0 ? s_RainDraw == 1 : (GetIsaacRandom().Next() & 1) == 1;
    const float hour = CServerAPI::GetHour();
    // Judged once, when the menu opens; Tick uses it to keep lightning out of a menu opened by
    // day.
    m_Daytime = hour > 7.0f && hour < 21.0f;
    // Between midnight and seven the rain starts at once. At other hours Tick starts it when the
    // clock reaches midnight.
    if (hour < 7.0f && m_Rain)
        CServerAPI::SetWeather(1, 20.0f);
    CClientAPI::SetTerrainSoundMode();
    CClientAPI::ShowCameraPathStart("MainMenu.cam");
    // The menu has no camera input: the view holds the path's pose, even where the zone was shown
    // without a screen before and the camera was the player's to move.
    g_camera.SetLocked(true);
    // With zero here the first Tick already sees a change of hour from 1 onwards, but none between
    // midnight and one, which is why Create sets the early rain itself.
    m_LastHour = 0.0f;
    if (CMusicSystem* music = g_worldClient.GetMusicSystem())
        music->PlayMainMenu();
}

// Undoes the application-wide settings that Create made: the fog distance and the terrain sound
// mode.
void CMainMenuScreen::Destroy()
{
    CAppAPI::SetBorderFogDistance(m_SavedEdgeFade);
    CClientAPI::StopAllSounds(1);
    CClientAPI::ClearTerrainSoundMode();
}

// Called by Create and again after the credits, whose opening clears the surfaces. The text is
// aligned right in 675 of the surface's 680 units, which leaves a margin of 5.
void CMainMenuScreen::ShowVersion()
{
    auto* surface = new CInterfaceSurface(m_Owner, RECT{100, 480, 780, 600}, SURFACE_COLORKEY | SURFACE_SHOWN);
    AddSurface(surface);
    surface->Clear();
    surface->DrawText(MenuText("version_name").c_str(), RECT{0, 0, 675, 120}, 2, 0xA7D7E4, DT_RIGHT, true);
}

bool CMainMenuScreen::Draw3D(CD3DVisualizator* visualizator)
{
    CClientAPI::RenderWorld();
    // The interface's figures go over the whole scene.
    if (visualizator != nullptr && visualizator->GetDevice() != nullptr && visualizator->GetDevice()->m_Device != nullptr) {
        CDXDirect3DDevice* device = visualizator->GetDevice();
        // Depth is cleared and colour is not: the world stays visible, but its depth values can no
        // longer hide the interface figures drawn next.
        uint32_t flags = D3DCLEAR_ZBUFFER;
        // Stencil is asked for only when the depth buffer has stencil bits, because Direct3D
        // refuses to clear a stencil that does not exist.
        if ((device->m_ZBufferFormat.dwFlags & DDPF_STENCILBUFFER) != 0 && device->m_ZBufferFormat.StencilBitDepth() != 0)
            flags |= D3DCLEAR_STENCIL;
        // Held to the end of the block, so the device call runs under the render lock.
        CRenderLockGuard lock;
        device->m_Device->Clear(0, nullptr, flags, 0, 1.0f, 0);
    }
    return CInterfaceScreen::Draw3D(visualizator);
}

void CMainMenuScreen::Tick()
{
    CInterfaceScreen::Tick();
    // The world animates its units only: the menu's model plays its entries on the interface's clock
    // (animation units of 67 ms).
    if (CObject3D* model = MenuModel(); model != nullptr && dynamic_cast<CUnit*>(model) == nullptr)
        if (CAnimationSystem2* animation = model->GetAnimationSystem())
            animation->AdvanceTime(GetInterfaceTime() * 1000.0f / 67.0f);
    const float hour = CServerAPI::GetHour();
    const int h = static_cast<int>(hour);
    // Works on whole hours, so the weather is set once per change: from 23.9 to 0.0 h becomes 0
    // and the rain starts, and at 7 it ends. A dry menu is never touched.
    if (h != static_cast<int>(m_LastHour) && m_Rain) {
        if (h == 0)
            CServerAPI::SetWeather(1, 20.0f);
        else if (h == 7)
            CServerAPI::SetWeather(0, 20.0f);
    }
    const uint32_t now = platform::TimeGetTime();
    // Lightning only while the game's window is active (the renderer's active bit).
    const CD3DVisualizator* renderer = GetVisualizator();
    const bool active = renderer != nullptr && renderer->IsActive();
    // Lightning ends at six, an hour before the rain does.
    if (!m_Daytime && m_Rain && h < 6 && active && now > s_NextLightning) {
        // One draw in each 100 ms at most; with one chance in 41 that is a strike about every four
        // seconds on average.
        s_NextLightning = now + 100;
        CIsaacRandom& random = GetIsaacRandom();
        const uint32_t r = random.Next();
        // The same test as in LightningFrom, made first so that the four further numbers are drawn
        // for a strike only. The call below therefore succeeds and fills both points.
        if (r % 41 == 4) {
            const uint32_t r1 = random.Next(), r2 = random.Next(), r3 = random.Next(), r4 = random.Next();
            float from[3], to[3];
            LightningFrom(r, r1, r2, r3, r4, from, to);
            CAppAPI::StrikeLightning(from[0], from[1], from[2], to[0], to[1], to[2]);
        }
    }
    m_LastHour = hour;
}

void CMainMenuScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    const int region = HotRegionAt(x, y);
    // Exit has no click sound because its movie follows at once.
    if (region >= 0 && region != 2)
        m_Owner->PlaySound("buttons\\menu\\ok.wav", false);
    switch (region) {
    case 0:
        // The game does not start here; it starts in OnChildClosed, once the difficulty has been
        // accepted.
        m_Owner->PushScreen(new CDifficultyScreen(m_Owner), true, true);
        break;
    case 1:
        m_Owner->PushScreen(new CSaveLoadScreen(m_Owner, false, false), true, true);
        break;
    case 2:
        PlayMovie(CAppAPI::GetCDPath() + "Movies\\Exit.bik", 0, 0, 0, 0, true, true);
        if (m_Owner->GetHost() != nullptr)
            m_Owner->GetHost()->QuitGame();
        break;
    case 3:
        m_Owner->PushScreen(new COptionsScreen(m_Owner, false), true, true);
        break;
    case 4:
        // Credits button: the credits play over the menu and close back to it (kCreditsClosed),
        // which then draws its version line anew; the menu music plays on under them.
        CClientAPI::StopAllSounds(0);
        CClientAPI::ClearTerrainSoundMode();
        // Takes the version line away, so that it does not show through the credits; OnChildClosed
        // draws it again.
        ClearSurfaces();
        // The credits are the one child pushed with false as the second argument; the other
        // screens of this menu pass true.
        m_Owner->PushScreen(new CCreditsScreen(m_Owner, true, "Titles"), false, true);
        break;
    case 5:
        // The multiplayer game: the notice while the screen is built, then the personage screen
        // (which goes on to the connection screen) over the paused menu world.
        m_Owner->ShowNotice(MenuText("reserved_04").c_str());
        // Undone in OnChildClosed, which lifts the pause for whichever child closes.
        CAppAPI::SetServerPaused(true);
        m_Owner->PushScreen(new CPersonageScreen(m_Owner), true, true);
        break;
    default:
        break;
    }
    CInterfaceScreen::OnLButtonDown(keys, x, y);
}

void CMainMenuScreen::OnMouseMove(uint32_t keys, int x, int y)
{
    // Without the model there is nothing to animate, and hovering is then neither tracked nor
    // heard.
    if (CObject3D* model = MenuModel()) {
        const int region = HotRegionAt(x, y);
        // Acts on a change of region only, otherwise each mouse move would restart the animation
        // and the sound.
        if (region != m_Hover) {
            // The model plays the animation of the button under the pointer, or rests.
            const int sub = HoverAnimation(region);
            const uint8_t* entry = nullptr;
            // A button's entry is found on the model by its number. The resting one takes two
            // steps through the manager: the selector gives an animation name and the name gives
            // the entry.
            if (sub > 0) {
                entry = model->FindAnimationEntry(static_cast<uint32_t>(sub));
            } else if (auto* manager = dynamic_cast<CMapObjectManager*>(model->GetManager())) {
                const char* name = model->GetModelName().c_str();
                if (const std::optional<std::string> idle = manager->FindAnimation(name, kMenuIdleSelector))
                    entry = manager->FindAnimationEntry(name, idle->c_str());
            }
            // Zero stands for the resting animation.
            m_ModelAnimation = sub < 0 ? 0 : sub;
            PlayModelEntry(*model, entry);
            // Heard on leaving a button as well as on entering one.
            m_Owner->PlaySound("buttons\\menu\\stone.wav", false);
        }
        m_Hover = region;
    }
    CInterfaceScreen::OnMouseMove(keys, x, y);
}

void CMainMenuScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    CInterfaceScreen::OnKeyDown(key, repeat, flags);
    // Escape (27) asks before quitting; the answer comes back through OnChildClosed.
    if (key == 27) {
        m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "quit", "quit_msg", 0x10000, MB_BOX_OK | MB_BOX_CANCEL, 1),
                            true, true);
        m_Handled = true;
    }
}

void CMainMenuScreen::OnChildClosed(int code)
{
    // Done for every code: a child may have switched the database or been opened over a paused
    // world, and the menu needs the single setup of its own Create and a running world.
    SelectGameDatabase(false);
    CAppAPI::SetServerPaused(false);
    if (code == kQuitConfirmed) {
        PlayMovie(CAppAPI::GetCDPath() + "Movies\\Exit.bik", 0, 0, 0, 0, true, true);
        if (m_Owner->GetHost() != nullptr)
            m_Owner->GetHost()->QuitGame();
    } else if (code == kDifficultyOk) {
        // The intro plays before the new game is set up, and the screen is marked as not ready
        // while the game takes over.
        PlayMovie(CAppAPI::GetCDPath() + "Movies\\Intro.bik", 0, 1, 0, 0, true, true);
        m_Owner->screenReady = false;
        g_gameFlow.NewGame();
    } else if (code == kCreditsClosed) {
        // Restores what the credits button took away: the terrain sound mode, the version line
        // and, in a zone without the model, the plates.
        CClientAPI::SetTerrainSoundMode();
        ShowVersion();
        if (MenuModel() == nullptr)
            AddMenuPlates(*this, kMainMenuRows, kMainMenuLabels, 6);
    }
}

// --- CDifficultyScreen ---

CDifficultyScreen::CDifficultyScreen(CInterface3D* owner)
    : CMessageBoxScreen(owner, "option_difficulty", "", 0x20000, MB_BOX_OK | MB_BOX_CANCEL, 1)
{
}

// Replaces the message box's own layout. All heights follow from the measured title and tip, so
// longer translations make the box taller.
void CDifficultyScreen::Create()
{
    LoadTexture("saveload", 3, nullptr);
    auto* surface = AddSurface(new CInterfaceSurface(m_Owner, RECT{200, 100, 600, 500}, SURFACE_COLORKEY | SURFACE_SHOWN));
    const std::string title = MenuText("option_difficulty");
    std::string tip;
    if (CTextManager* texts = CAppAPI::GetTextManager()) {
        std::string entry;
        // Any entry still open is closed before the tip is opened, and the tip's own entry is
        // closed again afterwards.
        texts->CloseEntry();
        if (texts->OpenEntry("tip option_difficulty") != 0 && texts->ReadLine(entry, false) != 0)
            tip = entry + "\r\n";
        texts->CloseEntry();
    }
    // Gives the wrapped height of a text in layout units, or 0 for an empty text or a missing
    // font. The width of 370 is that of the text area, 15 to 385. A height of 40 pixels on a
    // screen 1200 high becomes 20.
    auto measure = [this](const std::string& text, int font, uint32_t format) {
        if (text.empty() || m_Owner->GetFont(font) == nullptr)
            return 0;
        // Four bytes are one 32-bit pixel, enough for a drawing context that only measures, as
        // DT_CALCRECT draws nothing.
        std::vector<uint8_t> none(4);
        DDPIXELFORMAT pixels;
        pixels.dwRGBBitCount = 32;
        CTextDC dc(none.data(), 4, 1, 1, pixels);
        dc.SelectFont(m_Owner->GetFont(font));
        RECT r = {0, 0, m_Owner->ScaleXToScreen(370), 0};
        return dc.DrawText(text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | format) * 600 / m_Owner->GetHeight();
    };
    const int b = measure(title, 2, DT_CENTER);
    const int c = measure(tip, 1, 0);
    // The top of the box, chosen so that the box and the 50 units below it are centred in 600. A
    // title of 30 and a tip of 60 give d = 176; the bottom f is then 374, and 176 and 374 + 50 lie
    // equally far from the two edges.
    const int d = (442 - b - c) / 2;
    const std::string easy = MenuText("difficulty_easy"), hard = MenuText("difficulty_hard");
    // Half the width of a marker with its label: the mean of the two label widths plus 30 for the
    // marker's column. Widths of 60 and 80 give 50, so the markers start at 350 and the labels at
    // 380.
    const int o = ((m_Owner->GetTextExtent(easy.c_str(), 2).cx + m_Owner->GetTextExtent(hard.c_str(), 2).cx) / 2 + 30) / 2;
    const int y0 = b + d + 30;
    // Kept in members because Choose rebuilds the markers at this place after each click.
    m_MarkerX = 400 - o;
    m_RowY = y0;
    // Surface coordinates are the layout's less the surface's corner.
    surface->DrawText(title.c_str(), RECT{15, d + 15 - 100, 385, 450}, 2, 0x31B3FF, DT_CENTER | DT_WORDBREAK, true);
    surface->DrawText(easy.c_str(), RECT{230 - o, y0 - 100, 385, y0 - 76}, 2, 0xA7D7E4, 0, true);
    surface->DrawText(hard.c_str(), RECT{230 - o, y0 - 76, 385, y0 - 52}, 2, 0xA7D7E4, 0, true);
    if (!tip.empty())
        surface->DrawText(tip.c_str(), RECT{15, b + d - 7, 385, 450}, 1, 0xA7D7E4, DT_WORDBREAK, true);
    // Two markers, then the box's background, frame and buttons.
    AddEmptyFigure();
    // The markers must be the first two figures added, since Choose finds them by index 0 and 1.
    AddEmptyFigure();
    // Choice 0 is the hard row, which is how the box opens.
    Choose(0);
    const int f = d + b + c + 108;
    if (CI3DFigure* back = AddEmptyFigure()) {
        // Black with an alpha of 0xA0 and no texture, so the menu shows dimly through the box.
        back->BuildQuad(3.0f, 100.0f, 200, static_cast<float>(d), 600, static_cast<float>(f), 0, 0, 256, 256);
        back->m_Texture = nullptr;
        back->SetFlatColour(0xA0000000u);
    }
    if (CI3DFigure* frame = AddEmptyFigure())
        frame->BuildBorderedQuad(3.0f, 100.0f, 195, static_cast<float>(d - 5), 605, static_cast<float>(f + 5), 5.0f, 2, 254,
                                 180, 249);
    // The region is added even if the figure could not be made, which keeps the region numbers
    // fixed: 0 accepts, 1 refuses, and the two marker squares after them are 2 and 3.
    auto button = [&](int left, int u0, int u1, int tip) {
        if (CI3DFigure* figure = AddEmptyFigure())
            figure->BuildQuad(3.0f, 100.0f, static_cast<float>(left), static_cast<float>(f + 26),
                              static_cast<float>(left + 74), static_cast<float>(f + 74), u0, 2, u1, 50);
        CHotRegion* region = AddHotRegion();
        region->SetRect(left, f + 26, left + 74, f + 74);
        region->SetTipTooltip(tip, 1, 0);
    };
    button(263, 81, 155, 50100);
    button(463, 160, 234, 50101);
    // The clickable squares match the markers, 21 units wide and 24 apart; the labels beside them
    // do not react.
    AddHotRegion()->SetRect(m_MarkerX, y0, m_MarkerX + 21, y0 + 21);
    AddHotRegion()->SetRect(m_MarkerX, y0 + 24, m_MarkerX + 21, y0 + 45);
}

void CDifficultyScreen::Choose(int choice)
{
    m_Choice = choice;
    // A texture offset of -23/256 in v: the selected marker shows the square 23 texels below the
    // plain one (above it lies the connection screen's chosen square).
    for (int row = 0; row < 2 && row < static_cast<int>(GetFigures().size()); ++row) {
        CI3DFigure* marker = GetFigures()[static_cast<size_t>(row)];
        if (marker == nullptr)
            continue;
        // Choice 1 belongs to the upper, easy row and choice 0 to the lower, hard one. Exactly one
        // row is selected: for choice 0, row 0 compares false with true and row 1 compares true
        // with true.
        const bool selected = (row == 0) == (choice == 1);
        const int v = selected ? 55 + 23 : 55;
        const float top = static_cast<float>(m_RowY + 24 * row);
        // Both markers are rebuilt at each choice, so the one that loses the selection goes back
        // to the plain square.
        marker->BuildQuad(2.5f, 100.0f, static_cast<float>(m_MarkerX), top, static_cast<float>(m_MarkerX + 21), top + 21, 209,
                          v, 230, v + 21);
    }
}

void CDifficultyScreen::Accept()
{
    // The main menu plays single-player games: the level stored is also the one in force.
    g_settings.difficultyLevel = g_settings.difficulty = m_Choice;
    m_Owner->PlaySound("buttons\\messbox\\ok.wav", false);
    // The code is the constructor's 0x20000 plus 1; refusing adds 2.
    m_Owner->CloseTopScreen(0x20001);
}

// The choice is dropped and the settings keep their earlier level.
void CDifficultyScreen::Refuse()
{
    m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
    m_Owner->CloseTopScreen(0x20002);
}

void CDifficultyScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    CInterfaceScreen::OnLButtonDown(keys, x, y);
    // The numbers follow the order in which Create added the regions.
    switch (HotRegionAt(x, y)) {
    case 0: Accept(); break;
    case 1: Refuse(); break;
    case 2: Choose(1); break;
    case 3: Choose(0); break;
    default: break;
    }
}

void CDifficultyScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    CInterfaceScreen::OnKeyDown(key, repeat, flags);
    // A key the base class has already dealt with must not also accept or refuse.
    if (m_Handled)
        return;
    // Enter (13) accepts and Escape (27) refuses, just as the two buttons do.
    if (key == 13) {
        Accept();
        m_Handled = true;
    } else if (key == 27) {
        Refuse();
        m_Handled = true;
    }
}

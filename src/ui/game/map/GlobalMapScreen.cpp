/*
 * Shows a region as a tilted 3D map under drifting clouds, where the player turns the map, hovers
 * over zones and briefings, and travels on or leaves for the camp. Create fills the figure, hot
 * region and surface lists in a fixed order, and later code finds their members by number, so that
 * order is a contract. One spin angle drives the view: RebuildOrientation makes the orientation
 * from it, and PlaceMarkers passes that to the figures and briefing regions. Tick applies button
 * turns, animates the clouds and, once a refresh is requested, redraws the hidden picture used to
 * find zones.
 */
#include "ui/game/map/GlobalMapScreen.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "api/ClientAPI.h"
#include "api/ServerAPI.h"
#include "client/WorldClient.h"
#include "core/base/ReportError.h"
#include "core/resources/TextManager.h"
#include "core/streams/MemoryStream.h"
#include "game/players/MapList.h"
#include "game/players/Player.h"
#include "models/figures/Figure.h"
#include "models/interface/I3DFigure.h"
#include "platform/DDraw.h"
#include "platform/Window.h"
#include "render/DXDirect3DDevice.h"
#include "render/RenderLock.h"
#include "render/Visualizator.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManager.h"
#include "runtime/Settings.h"
#include "sound/MusicSystem.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/MouseCursor.h"
#include "ui/game/BattleState.h"
#include "ui/game/EscMenuScreen.h"
#include "ui/game/SaveLoadScreen.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kTextColour = 0xA7D7E4;
// DT_CENTER | DT_VCENTER | DT_SINGLELINE.
constexpr uint32_t kCentredLine = 0x25;
constexpr uint32_t kVCentre = 4;
// The camp's screen in the factory: the party leaves the world for it.
constexpr int32_t kCampScreen = 5;
// The cursor shape while the map is dragged round.
constexpr int kCameraCursor = 22;
constexpr int kKeyEscape = 27;
// Settings key actions of the quick save and load.
constexpr int kActionQuickSave = 53;
constexpr int kActionQuickLoad = 54;

// The Hamilton product with w first. It isn't commutative, so swapping the arguments gives a
// different turn.
CQuaternion Product(const CQuaternion& a, const CQuaternion& b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// Always rounds down, so the result lies from 0 up to 1 even for negative input: -0.25 gives 0.75.
float Fraction(float value) { return value - std::floor(value); }

} // namespace

CGlobalMapScreen::CGlobalMapScreen(CInterface3D* owner) : CInterfaceScreen(owner)
{
    SetLayoutRect(0, 0, 800, 600);
}

// Destroy nulls both pointers after deleting, so running it first leaves nothing to delete twice.
CGlobalMapScreen::~CGlobalMapScreen()
{
    delete m_Clouds;
    delete m_PickSurface;
}

// An index outside the list gives null, and callers test for that instead of checking their
// numbers first.
CI3DFigure* CGlobalMapScreen::Figure(int index) const
{
    const auto& figures = GetFigures();
    return index >= 0 && index < static_cast<int>(figures.size()) ? figures[static_cast<size_t>(index)] : nullptr;
}

// The quad is appended to the figure list, so the order of the calls decides the number by which
// Figure finds it later.
CI3DFigure* CGlobalMapScreen::MakeQuad(float z, float x0, float y0, float x1, float y1, int ua, int va, int ub, int vb)
{
    CI3DFigure* figure = AddEmptyFigure();
    if (figure != nullptr)
        figure->BuildQuad(z, 100.0f, x0, y0, x1, y1, ua, va, ub, vb);
    return figure;
}

// The sky behind the map and the three cloud sheets, each as (red, green, blue, alpha), then the
// clouds' alpha ramp (threshold, base): a near-black blue sky, sheets tinted violet, red-violet and
// blue-violet.
const int32_t CGlobalMapScreen::kCloudTuning[CGlobalMapScreen::kTuningStages] = {
    0, 0, 10, 255, 155, 0, 225, 100, 155, 0, 125, 110, 105, 10, 195, 185, 119, 248};

// The clouds' key frames are built at this many steps a second: a new sheet every eight seconds.
constexpr float kCloudSpeed = 2.0f;

// Packs alpha, red, green and blue into one word, eight bits each: 160, 0, 0, 0 becomes
// 0xA0000000. Parts must lie in 0 to 255, or they spill into their neighbours.
void CGlobalMapScreen::MakeFlat(CI3DFigure* figure, int a, int r, int g, int b)
{
    if (figure == nullptr)
        return;
    figure->m_UniformDiffuse = static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
                               static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
    // The flag is added to the existing state bits, so the figure's other settings survive.
    figure->SetState(figure->GetState() | FIGURE_UNIFORM_COLOUR);
}

// ---- placement ----

void CGlobalMapScreen::RebuildOrientation()
{
    CQuaternion spin;
    CQuaternion::SetAngleAxis(spin, m_SpinAngle, CVector{0.0f, 0.0f, 1.0f});
    // The order matters: the spin stands on the right, so the map turns about its own upright axis
    // and is then tilted towards the viewer. The other way round it would turn about the view's
    // axis.
    m_Orientation = Product(m_Tilt, spin);
    // One sign for the same turn, so that nothing that compares orientations sees a jump.
    if (m_Orientation.w < 0.0f)
        m_Orientation = {-m_Orientation.w, -m_Orientation.x, -m_Orientation.y, -m_Orientation.z};
}

// Takes a point in the map's own space to view space: it is turned with the map and moved to the
// map's centre. The factor 0.0025 is 1/400, so a centre x of 400 gives 0, and a centre y of 280
// gives -0.05 times the view factor and depth.
CVector CGlobalMapScreen::MapPoint(const CVector& point) const
{
    const CVector centre{(m_CentreX * 0.0025f - 1.0f) * kInterfaceViewFactor * m_Depth,
                         (m_CentreY * 0.0025f - 0.75f) * kInterfaceViewFactor * m_Depth, m_Depth};
    const CVector turned = m_Orientation.Rotate(point);
    return {centre.x + turned.x, centre.y + turned.y, centre.z + turned.z};
}

// Reverses the scaling in MapPoint after dividing by depth. The map's origin returns to its
// centre: -0.05 * 400 + 300 = 280. The depth must not be zero.
void CGlobalMapScreen::MapPointToLayout(const CVector& point, float& x, float& y) const
{
    const CVector at = MapPoint(point);
    x = (at.x / at.z / kInterfaceViewFactor + 1.0f) * 400.0f;
    y = at.y / at.z / kInterfaceViewFactor * 400.0f + 300.0f;
}

void CGlobalMapScreen::PlaceBriefRegion(int brief)
{
    const auto& regions = GetHotRegions();
    // The button regions come first in the list and the briefings follow in order, so a briefing's
    // number is shifted by kButtonRegions.
    const size_t index = static_cast<size_t>(kButtonRegions + brief);
    if (index >= regions.size())
        return;
    float x = 0.0f, y = 0.0f;
    MapPointToLayout(m_Briefs[static_cast<size_t>(brief)].position, x, y);
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    // The box is 40 wide and reaches 25 up but only 10 down: a point at (400, 300) gives 380 to
    // 420 by 275 to 310.
    regions[index]->SetRect(ix - 20, iy - 25, ix + 20, iy + 10);
}

// Every figure that turns with the map takes the current orientation (and its place).
void CGlobalMapScreen::PlaceMarkers()
{
    // Figure 1 lies on the map at the party's place and turns with it. Figure 0 is left out: Tick
    // sets its position each frame, and it keeps the bare tilt.
    if (CI3DFigure* second = Figure(1)) {
        second->m_LocalPosition = MapPoint(m_PartyPosition);
        second->m_LocalOrientation = m_Orientation;
    }
    if (CI3DFigure* map = Figure(2))
        map->m_LocalOrientation = m_Orientation;
    const int base = BaseFigure();
    // The offsets run along the map's upright axis, so the sheets stay parallel to the map however
    // it is turned.
    const CVector cloudOffsets[3] = {{0.0f, 0.0f, -0.5f}, {0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, 2.0f}};
    for (int k = 0; k < 3; ++k)
        if (CI3DFigure* cloud = Figure(base + k)) {
            cloud->m_LocalPosition = MapPoint(cloudOffsets[k]);
            cloud->m_LocalOrientation = m_Orientation;
        }
    for (int i = 0; i < m_ZoneCount; ++i)
        if (CI3DFigure* zone = Figure(kFixedFigures + i))
            zone->m_LocalOrientation = m_Orientation;
    // Quest figures follow the zones, and briefings follow the quests. With 3 zones and 2 quests,
    // the first briefing is figure kFixedFigures + 5.
    for (int j = 0; j < m_QuestCount; ++j)
        if (CI3DFigure* quest = Figure(kFixedFigures + m_ZoneCount + j)) {
            quest->m_LocalPosition = MapPoint(m_Quests[static_cast<size_t>(j)].position);
            quest->m_LocalOrientation = m_Orientation;
        }
    for (int k = 0; k < m_BriefCount; ++k) {
        if (CI3DFigure* brief = Figure(kFixedFigures + m_ZoneCount + m_QuestCount + k)) {
            brief->m_LocalPosition = MapPoint(m_Briefs[static_cast<size_t>(k)].position);
            brief->m_LocalOrientation = m_Orientation;
        }
        // The clickable box has to move along with its figure, or clicks would land where the
        // marker was before the turn.
        PlaceBriefRegion(k);
    }
}

// ---- the screen's life ----

std::string CGlobalMapScreen::FormatDayText(float gameTime)
{
    // The game time is in hours. 25.5 is 1530 minutes: one full day with 90 minutes left, so hour
    // 1 and minute 30, shown as day 2, 1:30 because days are counted from 1.
    const int minutes = static_cast<int>(gameTime * 60.0f);
    const int day = minutes / 1440, hour = minutes % 1440 / 60, minute = minutes % 60;
    std::string label;
    if (CTextManager* texts = g_worldClient.GetTextManager())
        texts->GetText("save_day", label);
    else
        label = "save_day";
    char text[128];
    std::snprintf(text, sizeof text, "%s  %d,  %d:%02d", label.c_str(), day + 1, hour, minute);
    return text;
}

// Builds the screen anew on each entry. The numbered steps depend on one another: depth, centre
// and orientation must be set before the first MapPoint, and the figures must be added in the
// order later code expects.
void CGlobalMapScreen::Create()
{
    // 1. A game loaded on the map brings no state to restore; arriving from a zone saves.
    m_AutosavePending = false;
    CMemoryStream& state = GetInterfaceStateStream();
    if (state.GetSize() > 0) {
        // The state is emptied once seen, so that the next entry isn't taken for a load as well.
        state.SetSize(0);
    } else {
        CPlayer* local = g_worldClient.GetLocalPlayer();
        // Coming back from the camp doesn't ask for a save. A missing local player counts as
        // arriving from a zone.
        m_AutosavePending = local == nullptr || local->previousMode != kCampScreen;
    }
    // 2.
    m_Depth = 10.0f;
    m_CentreX = 400.0f;
    m_CentreY = 280.0f;
    m_SpinDirection = 0;
    m_Time = 0.0f;
    // 3.
    const CMapZone* zone = g_mapList.FindZone(CClientAPI::GetZoneName());
    // Zone and tolvi may both be missing. The names are then empty, and the three main figures
    // become hidden placeholders.
    const CMapTolvi* tolvi = zone != nullptr ? g_mapList.FindTolvi(zone->tolvi) : nullptr;
    const std::string tolviName = tolvi != nullptr ? tolvi->name : std::string();
    m_TolviTitle = GetTolviTitle(tolviName);
    m_PartyPosition = ReadZonePosition(CClientAPI::GetZoneName());
    // 4. The map in colour, the markers, the grey map, the frames and the clouds' picture.
    m_MapTexture = LoadTexture((tolviName + "Map").c_str(), 3, nullptr);
    m_SysTexture = LoadTexture((tolviName + "Sys").c_str(), 3, nullptr);
    m_GreyTexture = LoadTexture((tolviName + "MapG").c_str(), 3, nullptr);
    CTexture* frames = LoadTexture("saveload", 3, nullptr);
    m_CloudTexture = nullptr;
    if (CTextureManager* textures = g_worldClient.GetTextureManager())
        m_CloudTexture = AddTexture(textures->CreateTexture(256, 256, CTextureManager::kType4444));
    // 5.
    m_SpinAngle = 0.0f;
    // The tilt is 144 degrees about the x axis. It stays the same while the screen is open; only
    // the spin angle changes.
    CQuaternion::SetAngleAxis(m_Tilt, 0.8f * kPi, CVector{1.0f, 0.0f, 0.0f});
    RebuildOrientation();
    // 6. A figure the archives lack keeps its place in the list as an empty, hidden one, so the
    // figures after it keep their numbers.
    auto named = [this](const std::string& name, CTexture* texture) {
        CI3DFigure* figure = name.empty() ? nullptr : AddFigure(name.c_str());
        if (figure == nullptr) {
            figure = AddEmptyFigure();
            if (figure != nullptr)
                figure->m_Visible = 0;
        }
        if (figure != nullptr)
            figure->m_Texture = texture;
        return figure;
    };
    // The next three calls fix the numbers 0, 1 and 2 that Tick and PlaceMarkers use. This figure
    // gets the tilt without the spin, so it keeps facing the viewer while the map turns.
    if (CI3DFigure* party = named(tolvi != nullptr ? tolvi->names[0] : std::string(), m_SysTexture)) {
        party->SetScale(1.0f);
        party->m_LocalOrientation = m_Tilt;
        // The height of 0.5 - 0.2 is where the bobbing in Tick starts, since the cosine is 1 at
        // time zero, so the first frame shows no jump.
        party->m_LocalPosition = MapPoint(CVector{m_PartyPosition.x, m_PartyPosition.y, m_PartyPosition.z + 0.5f - 0.2f});
    }
    if (CI3DFigure* ring = named(tolvi != nullptr ? tolvi->names[1] : std::string(), m_SysTexture)) {
        ring->SetScale(0.8f);
        ring->m_LocalPosition = MapPoint(m_PartyPosition);
        ring->m_LocalOrientation = m_Orientation;
    }
    if (CI3DFigure* map = named(tolvi != nullptr ? tolvi->names[3] : std::string(), m_GreyTexture)) {
        // Must agree with the centre and depth set above, from which MapPoint places everything
        // else on the map.
        map->SetScreenPosition(400.0f, 280.0f, 10.0f);
        map->m_LocalOrientation = m_Orientation;
    }
    // OnLButtonDown knows these buttons by number: 0 and 1 turn the map in opposite directions,
    // and 2 leads to the camp.
    AddHotRegion()->SetRect(737, 537, 785, 585);
    GetHotRegions().back()->SetTipTooltip(90102, 1, 0);
    AddHotRegion()->SetRect(689, 537, 737, 585);
    GetHotRegions().back()->SetTipTooltip(90101, 1, 0);
    AddHotRegion()->SetRect(15, 525, 107, 585);
    GetHotRegions().back()->SetTipTooltip(90100, 1, 0);
    // 7.
    BuildEntries();
    m_MarkerTotal = m_ZoneCount + m_QuestCount + m_BriefCount;
    // 8. The clouds: one sheet under the map and two over it.
    auto cloud = [this](int va, int vb, const int32_t* colour) {
        CI3DFigure* figure = MakeQuad(25.0f, 700.0f, 0.0f, 100.0f, 600.0f, 0, va, 256, vb);
        if (figure != nullptr) {
            figure->m_Texture = m_CloudTexture;
            MakeFlat(figure, colour[3], colour[0], colour[1], colour[2]);
        }
    };
    // The first four tuning values belong to the sky, so the sheets' colours begin at 4, 8 and 12.
    // The first sheet also has its texture upside down compared with the other two.
    cloud(256, 0, kCloudTuning + 4);
    cloud(0, 256, kCloudTuning + 8);
    cloud(0, 256, kCloudTuning + 12);
    const int base = BaseFigure();
    // Different starting offsets keep the same cloud pattern from lying on top of itself in all
    // three sheets.
    if (CI3DFigure* c = Figure(base))
        c->m_TexOffsetV = 0.3f;
    if (CI3DFigure* c = Figure(base + 1))
        c->m_TexOffsetV = 0.6f;
    if (CI3DFigure* c = Figure(base + 2))
        c->m_TexOffsetV = 0.0f;
    // The identification picture, at half the screen's resolution, covering the whole screen.
    delete m_PickSurface;
    m_PickSurface = new CInterfaceSurface(m_Owner, 0, 0, 400, 300, SURFACE_COLORKEY | SURFACE_SHOWN, true);
    m_PickSurface->SetRect(0, 0, 800, 600);
    // The hover panel, shown while something is hovered.
    if (CI3DFigure* back = AddEmptyFigure()) {
        MakeFlat(back, 160, 0, 0, 0);
        back->m_Visible = 0;
    }
    if (CI3DFigure* frame = AddEmptyFigure()) {
        frame->m_Texture = frames;
        frame->m_Visible = 0;
    }
    // Becomes surface 0, the hover text; the title added further down is surface 1. DrawTitleBox
    // and ShowHover rely on these two positions.
    AddSurface(new CInterfaceSurface(m_Owner, 400, 20, 780, 300, SURFACE_COLORKEY | SURFACE_SHOWN, true));
    GetSurfaces().back()->Show(false, true);
    // The title box.
    if (CI3DFigure* back = MakeQuad(3.0f, 20.0f, 20.0f, 170.0f, 70.0f, 0, 0, 256, 256)) {
        back->m_Texture = nullptr;
        MakeFlat(back, 160, 0, 0, 0);
    }
    if (CI3DFigure* frame = AddEmptyFigure()) {
        frame->BuildBorderedQuad(3.0f, 100.0f, 15.0f, 15.0f, 175.0f, 75.0f, 5.0f, 2, 254, 180, 249);
        frame->m_Texture = frames;
    }
    AddSurface(new CInterfaceSurface(m_Owner, 20, 20, 170, 70, SURFACE_COLORKEY | SURFACE_SHOWN, true));
    m_DayText = FormatDayText(CClientAPI::GetVariable("gtime"));
    DrawTitleBox();
    // A value of 1 bars the camp: the button's picture is hidden, its region ignores clicks, and
    // the tutorial changes to another one.
    m_CampBarred = static_cast<int32_t>(CClientAPI::GetVariable("i.nocamp"));
    if (CI3DFigure* camp = MakeQuad(3.0f, 15.0f, 525.0f, 107.0f, 585.0f, 2, 151, 94, 211)) {
        camp->m_Texture = frames;
        if (m_CampBarred == 1)
            camp->m_Visible = 0;
    }
    if (CI3DFigure* left = MakeQuad(3.0f, 689.0f, 537.0f, 737.0f, 585.0f, 81, 55, 129, 103))
        left->m_Texture = frames;
    if (CI3DFigure* right = MakeQuad(3.0f, 737.0f, 537.0f, 785.0f, 585.0f, 134, 55, 182, 103))
        right->m_Texture = frames;
    // Runs after the last figure is added, because the cloud quads above were built without a
    // place or an orientation.
    PlaceMarkers();
    // 9. Each region's own highlight; on Tamsk a zone leads straight on to its briefing.
    m_Highlight[0] = 0.0f, m_Highlight[1] = 1.0f, m_Highlight[2] = 0.0f;
    if (tolviName == "Oltra")
        m_Highlight[0] = 0.37109375f, m_Highlight[1] = 0.5078125f, m_Highlight[2] = 0.625f;
    else if (tolviName == "Kerrowind")
        m_Highlight[0] = 0.390625f, m_Highlight[1] = 0.1953125f, m_Highlight[2] = 0.0859375f;
    m_BriefRedirect = tolviName == "Tamsk";
    // 10.
    m_RefreshRequest = 1;
    SetHighlight(-1, false);
    m_Dragging = false;
    // 11. No weather and no music over the map.
    CServerAPI::SetWeather(0, 0.0f);
    if (CMusicSystem* music = g_worldClient.GetMusicSystem())
        music->Stop();
    // 12. The clouds' generator and the colours of the sky and the cloud layers; the screens
    // after this one get their background back.
    if (CD3DVisualizator* visualizator = GetVisualizator())
        m_SavedClearColour = visualizator->clearColor;
    delete m_Clouds;
    // A new generator is made on each entry and replaces any earlier one, which is deleted just
    // above.
    m_Clouds = new CGlobalMapClouds(CGlobalMapClouds::kSide);
    m_Clouds->Start();
    // The whole table is copied before any stage is applied, because a single stage reads all the
    // values of its group.
    for (int i = 0; i < kTuningStages; ++i)
        m_Tuning[i] = kCloudTuning[i];
    // Every stage is applied once, so a group of four is set four times with the same result. The
    // visualizator's clear colour was saved before this loop overwrites it.
    for (m_TuningStage = 0; m_TuningStage < kTuningStages; ++m_TuningStage)
        ApplyTuningColour(m_TuningStage);
    m_TuningStage = 0;
    // 13. The pick picture is ready before the first frame.
    Tick();
    // 14.
    m_WindSound = m_Owner->PlaySound("buttons\\globalmap\\wind.wav", true);
    // 15. Arriving from a zone keeps an automatic save.
    if (m_AutosavePending && g_settings.autosave != 0)
        SaveGameWithInfo("saveb", true);
    // Cleared whether or not a save was made, so the request can't linger until a later visit.
    m_AutosavePending = false;
    // 16.
    m_Owner->ShowScreenTutorial(false);
}

// Applies the group a tuning value belongs to: 0 to 3 are the sky, 4 to 15 the three sheets and 16
// to 17 the cloud palette. Other stages do nothing.
void CGlobalMapScreen::ApplyTuningColour(int stage)
{
    const int base = BaseFigure();
    if (stage >= 0 && stage < 4) {
        if (CD3DVisualizator* visualizator = GetVisualizator())
            visualizator->clearColor = static_cast<uint32_t>(m_Tuning[3]) << 24 | static_cast<uint32_t>(m_Tuning[0]) << 16 |
                                       static_cast<uint32_t>(m_Tuning[1]) << 8 | static_cast<uint32_t>(m_Tuning[2]);
    } else if (stage >= 4 && stage < 16) {
        // Stage 9 gives (9 - 4) / 4 = 1, the second sheet, whose colours start at index 8.
        const int group = (stage - 4) / 4;
        const int32_t* c = m_Tuning + 4 + 4 * group;
        // Each group is kept as red, green, blue, alpha; the vertex colour word is alpha first.
        MakeFlat(Figure(base + group), c[3], c[0], c[1], c[2]);
    } else if (stage == 16 || stage == 17) {
        if (m_Clouds != nullptr)
            m_Clouds->SetPalette(m_Tuning[16], m_Tuning[17], kCloudSpeed);
    }
}

void CGlobalMapScreen::DrawTitleBox()
{
    // The title is surface 1, so both surfaces must exist before anything is drawn.
    if (GetSurfaces().size() < 2)
        return;
    CInterfaceSurface* title = GetSurfaces()[1];
    title->GetDC();
    title->Clear();
    title->DrawText(m_TolviTitle.c_str(), RECT{0, 5, 150, 25}, 2, kTextColour, kCentredLine, true);
    title->DrawText(m_DayText.c_str(), RECT{0, 25, 150, 45}, 2, kTextColour, kCentredLine, true);
    title->ReleaseDC();
}

// Undoes what Create changed outside the screen, the looping wind and the clear colour, and frees
// what the class owns.
void CGlobalMapScreen::Destroy()
{
    delete m_Clouds;
    m_Clouds = nullptr;
    delete m_PickSurface;
    m_PickSurface = nullptr;
    m_Owner->StopSound(m_WindSound);
    m_WindSound = -1;
    if (CD3DVisualizator* visualizator = GetVisualizator())
        visualizator->clearColor = m_SavedClearColour;
}

// Blending is switched on and the alpha test off before the base class draws, so the translucent
// clouds and panels mix with what lies behind them.
bool CGlobalMapScreen::Draw3D(CD3DVisualizator* visualizator)
{
    if (CDXDirect3DDevice* device = m_Owner->GetDevice(); device != nullptr && device->m_Device != nullptr) {
        device->m_Device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        device->m_Device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
        device->m_Device->SetRenderState(D3DRENDERSTATE_SRCBLEND, 5);
        device->m_Device->SetRenderState(D3DRENDERSTATE_DESTBLEND, 6);
        device->m_Device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
    }
    CInterfaceScreen::Draw3D(visualizator);
    return true;
}

// Writes the next cloud picture straight into the texture's memory. Without a generator, texture
// or surface it does nothing.
void CGlobalMapScreen::UpdateClouds()
{
    if (m_Clouds == nullptr || m_CloudTexture == nullptr || m_CloudTexture->GetSurface() == nullptr)
        return;
    CRenderLockGuard lock;
    IDirectDrawSurface7* surface = m_CloudTexture->GetSurface();
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    // If the lock fails, the error is reported and the old picture stays for this frame; there is
    // then nothing to unlock.
    if (surface->Lock(nullptr, &desc, DDLOCK_WAIT) != DD_OK) {
        ReportDXError(DDERR_GENERIC, "Can't lock surface.\n");
        return;
    }
    const int side = m_Clouds->GetSide();
    // The generator writes rows without gaps, two bytes a pixel. If the surface pads its rows, the
    // picture goes through a buffer and is copied row by row. With a side of 256 a row is 512
    // bytes, and a pitch of 1024 would start the second row at byte 1024.
    if (desc.lPitch == side * 2) {
        m_Clouds->Update(static_cast<uint16_t*>(desc.lpSurface), GetInterfaceTime());
    } else {
        std::vector<uint16_t> pixels(static_cast<size_t>(side) * side);
        m_Clouds->Update(pixels.data(), GetInterfaceTime());
        for (int row = 0; row < side; ++row)
            std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + static_cast<size_t>(row) * desc.lPitch,
                        pixels.data() + static_cast<size_t>(row) * side, static_cast<size_t>(side) * 2);
    }
    if (surface->Unlock(nullptr) != DD_OK)
        ReportDXError(DDERR_GENERIC, "Can't unlock surface.\n");
}

void CGlobalMapScreen::Tick()
{
    CInterfaceScreen::Tick();
    // During a drag the move handler is called every frame, so the summed mouse movement is used
    // up even when no mouse message arrives.
    if (m_Dragging && m_SpinDirection == 0) {
        int x = 0, y = 0;
        platform::GetCursorPos(x, y);
        OnMouseMove(0, x, y);
    }
    const float frame = GetInterfaceTime();
    if (m_SpinDirection != 0 || m_Dragging) {
        // A held button turns the map by a quarter of pi per unit of interface time, so a full
        // turn takes 8. While dragging, the direction is 0 and this adds nothing, since
        // OnMouseMove has already changed the angle.
        m_SpinAngle += frame * static_cast<float>(m_SpinDirection) * kPi * 0.25f;
        m_SpinAngle = std::fmod(m_SpinAngle, 2.0f * kPi);
        RebuildOrientation();
        // Needed for the drag as well, because OnMouseMove rebuilds the orientation but doesn't
        // move the figures.
        PlaceMarkers();
    }
    m_Time += frame;
    // The marker floats between 0.3 and 0.7 above the party's place, following the cosine of the
    // running time.
    if (CI3DFigure* party = Figure(0))
        party->m_LocalPosition = MapPoint(CVector{m_PartyPosition.x, m_PartyPosition.y, m_PartyPosition.z + 0.5f - 0.2f * std::cos(5.0f * m_Time)});
    // The sheets drift at different speeds and wrap round after 100, 60 and 30 units of time.
    // Keeping just the fraction stops the offset from growing without limit.
    const int base = BaseFigure();
    if (CI3DFigure* a = Figure(base))
        a->m_TexOffsetU = Fraction(0.01f * m_Time);
    if (CI3DFigure* b = Figure(base + 1))
        b->m_TexOffsetU = Fraction(m_Time / 60.0f);
    if (CI3DFigure* c = Figure(base + 2))
        c->m_TexOffsetU = Fraction(m_Time / 30.0f);
    if (m_RefreshRequest != 0) {
        // Cleared first: the picture is rendered through the screen's own drawing.
        m_RefreshRequest = 0;
        RenderZoneIdMap();
    }
    UpdateClouds();
    g_mouseCursor.SetCursor(m_Dragging ? kCameraCursor : CURSOR_DEFAULT);
}

// A button let go while the child screen was open may not have reached this one, so turning and
// dragging are stopped. The move call then brings the hover up to date with the cursor's present
// place.
void CGlobalMapScreen::OnChildClosed(int)
{
    m_SpinDirection = 0;
    m_Dragging = false;
    m_RefreshRequest = 1;
    OnMouseMove(0, g_mouseCursor.x, g_mouseCursor.y);
}

void CGlobalMapScreen::SaveScreenState()
{
    // Nothing to bring back after a load: the map is built afresh from the game.
    CMemoryStream& stream = GetInterfaceStateStream();
    stream.SetSize(0);
    // The value itself isn't used; what counts is that the stream isn't empty, which is how Create
    // recognises a loaded game.
    stream.WriteInt32(0);
}

const char* CGlobalMapScreen::GetTutorialName()
{
    return m_CampBarred == 1 ? "global_map_nocamp" : "global_map";
}

// ---- input ----

void CGlobalMapScreen::HideHover()
{
    if (!GetSurfaces().empty())
        GetSurfaces()[0]->Show(false, true);
    const int base = BaseFigure();
    for (int k = 3; k <= 4; ++k)
        if (CI3DFigure* figure = Figure(base + k))
            figure->m_Visible = 0;
    // Forgetting the name lets the hover sound play again when the mouse returns to the same
    // entry.
    m_LastHovered.clear();
}

// The entry must be a valid index into m_Briefs or m_Zones, whichever the flag selects; it isn't
// checked here.
void CGlobalMapScreen::ShowHover(int entry, bool isBrief)
{
    const std::string& name = isBrief ? m_Briefs[static_cast<size_t>(entry)].name : m_Zones[static_cast<size_t>(entry)].name;
    // The mouse handler calls this on each movement, so the sound is tied to a change of name.
    if (name != m_LastHovered)
        m_Owner->PlaySound("buttons\\globalmap\\zone.wav", false);
    m_LastHovered = name;
    int lines = 0;
    if (!GetSurfaces().empty()) {
        CInterfaceSurface* hover = GetSurfaces()[0];
        hover->Show(true, true);
        hover->GetDC();
        hover->Clear();
        const std::string& title = isBrief ? m_Briefs[static_cast<size_t>(entry)].title : m_Zones[static_cast<size_t>(entry)].title;
        hover->DrawText(title.c_str(), RECT{10, 10, 300, 50}, 2, kTextColour, kVCentre, true);
        // Quests are listed only under a zone, one line every 20 units: the first at 40, the
        // second at 60.
        if (!isBrief)
            for (const SQuestEntry& quest : m_Quests) {
                if (quest.zoneEntry != entry)
                    continue;
                hover->DrawText(quest.title.c_str(), RECT{20, 40 + 20 * lines, 350, 60 + 20 * lines}, 2, kTextColour,
                                kVCentre, true);
                ++lines;
            }
        hover->ReleaseDC();
    } else if (!isBrief) {
        // Without a text surface the lines are still counted, because the panel's height below
        // depends on them.
        for (const SQuestEntry& quest : m_Quests)
            lines += quest.zoneEntry == entry ? 1 : 0;
    }
    const int base = BaseFigure();
    // The panel is rebuilt to fit the list. Two quests add 40, so the back ends at 115 and the
    // frame at 120.
    const float bottom = static_cast<float>(20 * lines);
    if (CI3DFigure* back = Figure(base + 3)) {
        back->BuildQuad(3.0f, 100.0f, 400.0f, 20.0f, 780.0f, 75.0f + bottom, 0, 0, 256, 256);
        back->m_Visible = 1;
    }
    if (CI3DFigure* frame = Figure(base + 4)) {
        frame->BuildBorderedQuad(3.0f, 100.0f, 395.0f, 15.0f, 785.0f, 80.0f + bottom, 5.0f, 2, 254, 180, 249);
        frame->m_Visible = 1;
    }
}

void CGlobalMapScreen::OnMouseMove(uint32_t keys, int x, int y)
{
    CInterfaceScreen::OnMouseMove(keys, x, y);
    if (m_Dragging) {
        // The mouse's own movement since the last turn, as the cursor summed it: the cursor stands
        // still during the drag, and the mouse goes on where the pointer would stop at the window's
        // edge. Only the horizontal movement turns the map.
        int dx = g_mouseCursor.rawX.exchange(0), dy = g_mouseCursor.rawY.exchange(0);
        m_Owner->ScalePointToLayout(dx, dy);
        // A movement of 300 layout units turns the map by one radian, so 150 units give 0.5.
        m_SpinAngle += static_cast<float>(dx) * (1.0f / 300.0f);
        m_SpinAngle = std::fmod(m_SpinAngle, 2.0f * kPi);
        RebuildOrientation();
        // While dragging, nothing is hovered. The picture that ZoneAt depends on still shows the
        // old orientation until the drag ends.
        return;
    }
    const int r = HotRegionAt(x, y);
    if (r >= m_BriefCount + kButtonRegions)
        return;
    int entry = -1;
    bool isBrief = false;
    // While a button turns the map the entry stays -1, which clears the highlight and hides the
    // panel.
    if (m_SpinDirection == 0) {
        if (r >= kButtonRegions) {
            entry = r - kButtonRegions;
            isBrief = true;
        } else if (r < 0) {
            entry = ZoneAt(x, y);
            // Where zones lead straight to a briefing, hovering over the zone shows that briefing
            // instead, the same one a click would travel to.
            if (entry >= 0 && m_BriefRedirect && m_Zones[static_cast<size_t>(entry)].briefIndex >= 0) {
                entry = m_Zones[static_cast<size_t>(entry)].briefIndex;
                isBrief = true;
            }
        }
    }
    SetHighlight(entry, isBrief);
    // A zone in state 0 may be passed to SetHighlight but gets no panel, and OnLButtonDown ignores
    // clicks on it.
    if (entry < 0 || (!isBrief && m_Zones[static_cast<size_t>(entry)].state == 0)) {
        HideHover();
        return;
    }
    ShowHover(entry, isBrief);
}

void CGlobalMapScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    CInterfaceScreen::OnLButtonDown(keys, x, y);
    if (m_Dragging)
        return;
    const int r = HotRegionAt(x, y);
    if (r == 0 || r == 1) {
        // Only the direction is set here. Tick does the turning for as long as it stays non-zero,
        // and OnLButtonUp resets it.
        m_SpinDirection = r == 0 ? -1 : 1;
        m_Owner->PlaySound("buttons\\globalmap\\move.wav", false);
    } else if (r == 2) {
        if (m_CampBarred == 1)
            return;
        m_Owner->PlaySound("buttons\\globalmap\\transit.wav", false);
        // The construction is set to 0 before leaving, so the camp opens without the particular
        // one that a construction topic in a conversation would choose.
        CServerAPI::SetCurrentConstruction(0.0f);
        CClientAPI::LeaveWorld(kCampScreen);
    } else if (r >= kButtonRegions) {
        m_Owner->PlaySound("buttons\\globalmap\\ok.wav", false);
        TravelToBrief(r - kButtonRegions);
    } else {
        const int i = ZoneAt(x, y);
        if (i < 0 || m_Zones[static_cast<size_t>(i)].state == 0)
            return;
        m_Owner->PlaySound("buttons\\globalmap\\ok.wav", false);
        const int brief = m_Zones[static_cast<size_t>(i)].briefIndex;
        if (m_BriefRedirect && brief >= 0)
            TravelToBrief(brief);
        else
            OpenZoneQuestLog(i);
    }
}

void CGlobalMapScreen::OnLButtonUp(uint32_t keys, int x, int y)
{
    CInterfaceScreen::OnLButtonUp(keys, x, y);
    // Zones are found through a picture of the map as it last stood still, so it is drawn again
    // after a turn. A plain click that turned nothing needs no redraw.
    if (m_SpinDirection != 0)
        m_RefreshRequest = 1;
    m_SpinDirection = 0;
}

void CGlobalMapScreen::OnRButtonDown(uint32_t keys, int x, int y)
{
    CInterfaceScreen::OnRButtonDown(keys, x, y);
    // Dragging takes over from a held button, so the two ways of turning don't add up. The
    // movement counters are cleared, or motion from before the press would jerk the map.
    m_Dragging = true;
    m_SpinDirection = 0;
    g_mouseCursor.rawX = 0;
    g_mouseCursor.rawY = 0;
    g_mouseCursor.SetDragging(true);
}

void CGlobalMapScreen::OnRButtonUp(uint32_t keys, int x, int y)
{
    CInterfaceScreen::OnRButtonUp(keys, x, y);
    Cancel();
}

// Ends a drag from any cause; releasing the right button is one. The refresh is needed because the
// map now lies at another angle.
void CGlobalMapScreen::Cancel()
{
    m_Dragging = false;
    m_RefreshRequest = 1;
    g_mouseCursor.rawX = 0;
    g_mouseCursor.rawY = 0;
    g_mouseCursor.SetDragging(false);
    // The pointer shows again where the cursor stood still during the drag.
    platform::SetCursorPos(g_mouseCursor.x, g_mouseCursor.y);
}

void CGlobalMapScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    CInterfaceScreen::OnKeyDown(key, repeat, flags);
    // Escape opens the menu even if the base class has already handled the key. The quick save and
    // load below respect that flag.
    if (key == kKeyEscape) {
        m_Owner->PushScreen(new CEscMenuScreen(m_Owner), true, true);
        SetHandled(true);
        return;
    }
    if (IsHandled())
        return;
    // Without a host the action is -1, which matches neither of the two actions.
    const int action = m_Owner->GetHost() != nullptr ? m_Owner->GetHost()->GetKeyAction(flags & 0x1FF) : -1;
    if (action == kActionQuickSave)
        SaveGameWithInfo("saveq", false);
    else if (action == kActionQuickLoad)
        LoadGameWithNotice("saveq");
}

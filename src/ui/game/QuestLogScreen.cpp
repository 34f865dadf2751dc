/*
 * Shows a zone's quests as a list with details, beside the zone's map with its exits and the
 * chosen quest's points; over the global map it also lets the player choose the exit to travel to.
 * SetContext must run before Create, which makes the fixed figures and regions and calls ShowZone.
 * ShowZone appends the exits behind the fixed ones and ShowQuestDetails the quest's points behind
 * those, so both remove from the end and lower indices hold. Clicks and keys move the selection,
 * the scroll bar only the list.
 */
#include "ui/game/QuestLogScreen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "api/ClientAPI.h"
#include "api/ServerAPI.h"
#include "client/WorldClient.h"
#include "core/base/StringHelpers.h"
#include "core/resources/TextManager.h"
#include "game/players/MapList.h"
#include "game/server/GameFlow.h"
#include "game/server/QuestDatabase.h"
#include "models/figures/Figure.h"
#include "models/interface/I3DFigure.h"
#include "platform/D3DDevice.h"
#include "render/DXDirect3DDevice.h"
#include "ui/framework/Controls.h"
#include "platform/Text.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/ScrollText.h"
#include "ui/game/BattleScreen.h"
#include "platform/NoCase.h"

namespace {

// Blue is the high byte and red the low one: 0xE4, 0xD7, 0xA7 are the 228, 215, 167 that
// ShowQuestDetails passes to QuestColour, so the list and the details have the same colour.
constexpr uint32_t kQuestTextColour = 0xA7D7E4;
// The key action "obj", which opens the quest log from the battle and the conversations.
constexpr int kQuestLogKeyAction = 4;

CTextManager* QuestTexts()
{
    return CBattleScreen::Client().GetTextManager();
}

std::string QuestLabel(const char* key)
{
    // Stays empty without a text manager, so a caller prints no label rather than the key.
    std::string out;
    if (CTextManager* texts = QuestTexts())
        texts->GetText(key, out);
    return out;
}

std::string QuestColour(int r, int g, int b)
{
    // Five characters: the mark 7, 'C' and the three components as raw bytes. A component of 0
    // would end the text early, because the details go to the panel through c_str(); the green
    // used for completed objectives therefore has a blue of 1.
    return std::string{'\x07', 'C', static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
}

std::string TrimLine(std::string line)
{
    // Only line ends are cut; spaces at the end of a line stay.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

// Lines of a text entry: the first (the title) and the rest up to the next "#" line.
bool ReadQuestEntry(const std::string& entry, std::string& title, std::string& body)
{
    // On false nothing was opened and title and body are as the caller left them. On true either
    // may still be empty, which is why DrawQuestList tests the title as well.
    CTextManager* texts = QuestTexts();
    if (texts == nullptr || !texts->OpenEntry(entry))
        return false;
    std::string line;
    if (texts->ReadLine(line, true))
        title = TrimLine(line);
    texts->ReadText(body, false);
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.pop_back();
    // Each successful OpenEntry is paired with a CloseEntry before returning, as all readers here
    // share the one text manager.
    texts->CloseEntry();
    return true;
}

struct SSubObjective {
    std::string name, title, description;
};

// The "#subobj NAME" sections of a quest's entry, up to a "#quest" line: the line after each is its
// title, the text up to the next "#" its description.
std::vector<SSubObjective> ReadSubObjectives(const std::string& entry)
{
    std::vector<SSubObjective> out;
    CTextManager* texts = QuestTexts();
    if (texts == nullptr || !texts->OpenEntry(entry))
        return out;
    // The guard bounds the loop to 10000 marks, so that a text in which FindLine keeps succeeding
    // cannot hang the screen.
    for (int guard = 0; guard < 10000 && texts->FindLine(nullptr); ++guard) {
        CStringArray words;
        texts->ReadWords(words, true);
        // A mark without a name is passed over. This comes before the test for "#quest", so only a
        // "#quest" followed by a name ends the search.
        if (words.size() < 2)
            continue;
        if (words[0] == "#quest")
            break;
        if (words[0] != "#subobj")
            continue;
        SSubObjective sub;
        sub.name = words[1];
        std::string line;
        texts->ReadLine(line, true);
        sub.title = TrimLine(line);
        texts->ReadText(sub.description, true);
        while (!sub.description.empty() && (sub.description.back() == '\n' || sub.description.back() == '\r'))
            sub.description.pop_back();
        out.push_back(sub);
    }
    texts->CloseEntry();
    return out;
}

} // namespace

CInterfaceScreen* MakeQuestLogScreen(CInterface3D* owner, const std::string& zone)
{
    // The context is set before the screen is handed over, because Create reads it to place the
    // buttons and pick the zone. Such a log is neither over the global map nor from a
    // conversation.
    auto* log = new CQuestLogScreen(owner);
    log->SetContext(zone, false);
    return log;
}

std::string& CQuestLogScreen::RememberedQuest()
{
    // One string for the whole program: it outlives the screen, so a log opened later selects the
    // same quest again if its zone has it.
    static std::string remembered;
    return remembered;
}

CQuestLogScreen::CQuestLogScreen(CInterface3D* owner) : CInterfaceScreen(owner)
{
    SetLayoutRect(0, 0, 800, 600);
}

void CQuestLogScreen::SetContext(const std::string& zone, bool fromConversation)
{
    SetContext(zone, nullptr, false, fromConversation);
}

void CQuestLogScreen::SetContext(const std::string& zone, const std::map<int, float>* routes, bool fromGlobalMap,
                                 bool fromConversation)
{
    m_Context = zone;
    // Only the pointer is kept. The map stays the caller's and must live for as long as ShowZone
    // may read it; its keys are indices into the zone's exits and its values the travel times.
    m_Routes = routes;
    m_FromGlobalMap = fromGlobalMap;
    m_FromConversation = fromConversation;
}

CI3DFigure* CQuestLogScreen::Quad(float depth, int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1, CTexture* texture)
{
    // The figure is appended to m_Figures, so the order of calls decides the index by which other
    // methods find it. Callers must expect null, and a null texture is allowed for plain coloured
    // quads.
    CI3DFigure* figure = AddEmptyFigure();
    if (figure == nullptr)
        return nullptr;
    figure->BuildQuad(depth, 100.0f, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1),
                      u0, v0, u1, v1);
    figure->m_Texture = texture;
    return figure;
}

void CQuestLogScreen::Create()
{
    if (CDXDirect3DDevice* device = m_Owner->GetDevice(); device != nullptr && device->m_Device != nullptr) {
        // The device's alpha reference is saved here and put back by Destroy. Without a device
        // both steps are left out.
        device->m_Device->GetRenderState(D3DRENDERSTATE_ALPHAREF, &m_SavedAlphaRef);
        device->m_Device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
    }
    m_DetailsPanel = new ScrollText(m_Owner, "", 60, 190, 384, 510, 10.0f);
    AddChild(m_DetailsPanel);
    m_ScrollBar = new CScrollBar(m_Owner, 60, 30, 384, 150, 3.0f, 0, 1.0f);
    AddChild(m_ScrollBar);
    m_Sheet = LoadTexture("saveload", 3, nullptr);
    m_Cross = LoadTexture("cross", 3, nullptr);
    // The two sheets loaded so far stay for the life of the screen; ShowZone drops the textures
    // beyond this count, which are the pictures of earlier zones.
    m_FixedTextures = m_Textures.size();
    // Surface 0 takes the quest list and surface 1 the zone's title and description. DrawQuestList
    // and ShowZone fetch them by these indices.
    AddSurface(new CInterfaceSurface(m_Owner, 50, 20, 390, 160, SURFACE_COLORKEY | SURFACE_SHOWN, true));
    AddSurface(new CInterfaceSurface(m_Owner, 410, 380, 750, 520, SURFACE_COLORKEY | SURFACE_SHOWN, true));

    // The fixed figures, in their order.
    const int confirmLeft = m_FromGlobalMap ? 163 : 363;
    // Other methods use fixed indices that follow from the order below: 0 confirm, 1 cancel, 2 the
    // selection bar, 14 and 15 the zone arrows, and from 16 on the state marks of the rows. A
    // figure inserted between them would shift these numbers.
    Quad(3.0f, confirmLeft, 536, confirmLeft + 74, 584, 81, 2, 155, 50, m_Sheet);
    if (CI3DFigure* cancel = Quad(3.0f, 563, 536, 637, 584, 160, 2, 234, 50, m_Sheet))
        cancel->m_Visible = m_FromGlobalMap ? 1 : 0;
    // Built around the centre (215, 42), the middle of the first row. DrawQuestList later moves
    // the bar by setting that centre, 24 lower for each row.
    if (CI3DFigure* bar = Quad(3.0f, 60, 30, 370, 54, 0, 0, 256, 256, nullptr)) {
        bar->SetState(bar->GetState() | FIGURE_UNIFORM_COLOUR);
        bar->m_UniformDiffuse = 0xC8A06800;
        bar->m_Visible = 0;
    }
    // An empty frame for the zone's picture; ShowZone rebuilds it with the right proportions and
    // shows it once the picture is loaded.
    if (CI3DFigure* map = Quad(10.0f, 430, 40, 730, 340, 0, 0, 256, 256, nullptr))
        map->m_Visible = 0;
    const auto dark = [this](int x0, int y0, int x1, int y1) {
        if (CI3DFigure* back = Quad(15.0f, x0, y0, x1, y1, 0, 0, 256, 256, nullptr)) {
            back->m_Colour[0] = back->m_Colour[1] = back->m_Colour[2] = 0.0f;
            back->SetState(back->GetState() | FIGURE_UNIFORM_COLOUR);
            back->m_UniformDiffuse = 0xA0000000;
        }
    };
    const auto frame = [this](int x0, int y0, int x1, int y1) {
        if (CI3DFigure* figure = AddEmptyFigure()) {
            figure->BuildBorderedQuad(3.0f, 100.0f, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                                      static_cast<float>(y1), 5.0f, 2, 254, 180, 249);
            figure->m_Texture = m_Sheet;
        }
    };
    dark(285, 541, 515, 579);
    frame(280, 536, 520, 584);
    dark(50, 20, 390, 160);
    dark(50, 180, 390, 520);
    dark(410, 20, 750, 360);
    dark(410, 380, 750, 520);
    frame(45, 15, 395, 165);
    frame(45, 175, 395, 525);
    frame(405, 15, 755, 365);
    frame(405, 375, 755, 525);
    // The arrows start hidden and appear only when a conversation offers two zones or more.
    if (CI3DFigure* left = Quad(3.0f, 414, 384, 443, 404, 2, 114, 31, 134, m_Sheet))
        left->m_Visible = 0;
    if (CI3DFigure* right = Quad(3.0f, 717, 384, 746, 404, 33, 114, 62, 134, m_Sheet))
        right->m_Visible = 0;
    for (int k = 0; k < kRows; ++k)
        if (CI3DFigure* icon = Quad(2.8f, 62, 31 + 24 * k, 79, 53 + 24 * k, 4, 164, 72, 252, m_Cross))
            icon->m_Visible = 0;
    // Fill up to the fixed count when a figure could not be made, so that the indices hold.
    while (m_Figures.size() < kFixedFigures && AddEmptyFigure() != nullptr) {
        m_Figures.back()->m_Visible = 0;
    }

    // The order of the regions is what OnLButtonDown decodes: 0 confirm, 1 cancel, 2 and 3 the
    // arrows, then the rows from 4. Regions of hidden buttons are made too, so that the numbers
    // are the same in every mode; the handler checks the mode itself.
    AddHotRegion()->SetRect(confirmLeft, 536, confirmLeft + 74, 584);
    GetHotRegions()[0]->SetTipTooltip(m_FromGlobalMap ? 80100 : 80102, 1, 0);
    AddHotRegion()->SetRect(563, 536, 637, 584);
    if (m_FromGlobalMap)
        GetHotRegions()[1]->SetTipTooltip(80101, 1, 0);
    AddHotRegion()->SetRect(414, 384, 443, 404);
    AddHotRegion()->SetRect(717, 384, 746, 404);
    for (int k = 0; k < kRows; ++k) {
        CHotRegion* row = AddHotRegion();
        row->SetRect(60, 30 + 24 * k, 360, 54 + 24 * k);
        row->SetTipTooltip(80111, 1, 0);
    }

    if (!m_FromConversation) {
        ShowZone(m_Context);
    } else {
        // From a conversation: the zones of the region with a quest on, through the arrows.
        const CMapZone* context = g_mapList.FindZone(m_Context);
        if (context == nullptr) {
            Close(nullptr);
            return;
        }
        // Names have the form q.zone.quest. The three-part test below drops the sub-objectives,
        // whose names have a fourth part.
        std::map<std::string, float> variables;
        CClientAPI::CollectVariables("q.", variables);
        std::string tagZone;
        for (const auto& [name, value] : variables) {
            CStringArray parts;
            SplitString(name, parts, '.');
            if (parts.size() != 3)
                continue;
            // Noted before the value is tested, so the zone of the tagged quest is known even when
            // that quest is not on. It then serves as the only zone if no quest passes the tests
            // below.
            if (platform::EqualNoCase(parts[2], m_Owner->GetQuestTag()))
                tagZone = parts[1];
            const CMapZone* zone = g_mapList.FindZone(parts[1]);
            if (value != 1.0f || zone == nullptr)
                continue;
            // In a single-player game only zones with the same tolvi as the context's zone are
            // offered; in a network game this test is left out.
            if (!g_gameFlow.IsNetworkGame() && !platform::EqualNoCase(zone->tolvi, context->tolvi))
                continue;
            // A zone with several quests on is listed once.
            if (std::find(m_ZoneList.begin(), m_ZoneList.end(), parts[1]) == m_ZoneList.end())
                m_ZoneList.push_back(parts[1]);
        }
        if (m_ZoneList.empty() && !tagZone.empty())
            m_ZoneList.push_back(tagZone);
        if (m_ZoneList.empty()) {
            Close(nullptr);
            return;
        }
        // The tagged quest's zone is shown first if it is in the list, otherwise the first zone
        // found.
        m_ZoneIndex = 0;
        for (size_t i = 0; i < m_ZoneList.size(); ++i)
            if (platform::EqualNoCase(m_ZoneList[i], tagZone))
                m_ZoneIndex = static_cast<int>(i);
        if (m_ZoneList.size() >= 2) {
            m_Figures[14]->m_Visible = m_Figures[15]->m_Visible = 1;
            GetHotRegions()[2]->SetTipTooltip(80200, 1, 0);
            GetHotRegions()[3]->SetTipTooltip(80201, 1, 0);
        }
        ShowZone(m_ZoneList[static_cast<size_t>(m_ZoneIndex)]);
    }
    // ShowZone closes the screen when the map list lacks the zone; no tutorial may be shown for a
    // screen already closed.
    if (!m_Closing)
        m_Owner->ShowScreenTutorial(false);
}

void CQuestLogScreen::Destroy()
{
    if (CDXDirect3DDevice* device = m_Owner->GetDevice(); device != nullptr && device->m_Device != nullptr)
        device->m_Device->SetRenderState(D3DRENDERSTATE_ALPHAREF, m_SavedAlphaRef);
}

bool CQuestLogScreen::Draw3D(CD3DVisualizator* visualizator)
{
    return CInterfaceScreen::Draw3D(visualizator);
}

void CQuestLogScreen::Close(const char* sound)
{
    if (sound != nullptr)
        m_Owner->PlaySound(sound, false);
    // Set before the owner is called, so that Create can tell on returning from ShowZone that the
    // screen is gone. A null sound closes silently.
    m_Closing = true;
    m_Owner->CloseTopScreen(0);
}

void CQuestLogScreen::MapPoint(float x, float y, float& sx, float& sy) const
{
    // Maps zone coordinates into the 300 by 300 square centred at (580, 190). Both axes use the
    // longer side, which keeps the proportions, and y is turned over because the screen's y grows
    // downwards. In a zone of 1024 by 512 the point (1024, 0) gives x = 580 + 512 * 300 / 1024 =
    // 730 and y = 190 + 256 * 300 / 1024 = 265.
    const float m = std::max(m_ZoneWidth, m_ZoneHeight);
    sx = 580.0f + (x - m_ZoneWidth / 2) * 300.0f / m;
    sy = 190.0f - (y - m_ZoneHeight / 2) * 300.0f / m;
}

void CQuestLogScreen::ShowZone(const std::string& zone)
{
    m_Zone = zone;
    // What earlier zones added goes: their map picture, markers and quest points.
    while (m_Figures.size() > kFixedFigures)
        RemoveFigure(m_Figures.back());
    while (GetHotRegions().size() > kFixedRegions)
        RemoveHotRegion(static_cast<int>(GetHotRegions().size()) - 1);
    while (m_Textures.size() > m_FixedTextures)
        DropTexture(m_Textures.back());
    m_Markers.clear();
    m_Points.clear();
    // Reset at once, so that the counts match the lists even if the zone is unknown and the method
    // returns early.
    m_PointFigures = kFixedFigures;
    m_PointRegions = kFixedRegions;
    const CMapZone* record = g_mapList.FindZone(zone);
    if (record == nullptr) {
        Close(nullptr);
        return;
    }

    // The map picture, square: the shorter side shows only its part of it.
    const int w = std::max(record->mapWidth, 1), h = std::max(record->mapHeight, 1);
    const float m = static_cast<float>(std::max(w, h));
    const float sx = static_cast<float>(w) / m, sy = static_cast<float>(h) / m;
    CTexture* picture = LoadTexture(record->mapPicture.c_str(), 3, nullptr);
    if (CI3DFigure* map = m_Figures.size() > kZoneMapFigure ? m_Figures[kZoneMapFigure] : nullptr) {
        // A map of 32 by 16 gives sx = 1 and sy = 0.5: the quad spans y 115 to 265 and shows the
        // texture's rows 128 to 256. These are the bounds MapPoint yields for the same zone, so
        // markers lie on the picture.
        map->BuildQuad(10.0f, 100.0f, 580 - 150 * sx, 190 - 150 * sy, 580 + 150 * sx, 190 + 150 * sy, 0,
                       static_cast<int>((1 - sy) * 256), static_cast<int>(sx * 256), 256);
        map->m_Texture = picture;
        map->m_Visible = picture != nullptr ? 1 : 0;
    }
    // A map unit is 32 zone units, so 32 by 16 becomes 1024 by 512. MapPoint needs both values, so
    // they are set before the first marker is placed.
    m_ZoneWidth = static_cast<float>(32 * w);
    m_ZoneHeight = static_cast<float>(32 * h);

    // The exits: a triangle pointing into the map from its side.
    m_SelectedExit = -1;
    float best = 1e16f;
    for (size_t j = 0; j < record->exits.size(); ++j) {
        const CMapExit& exit = record->exits[j];
        if (platform::LowerCase(exit.targetZone) == "none")
            continue;
        SExitMarker marker;
        // Exits leading to "none" get no marker, so a marker's index can differ from the exit's.
        // The exit's own index is kept for TravelToZone.
        marker.exit = static_cast<int>(j);
        // The marker stands at the middle of the exit's deploy rectangle.
        marker.x = (exit.deploy[0] + exit.deploy[2]) / 2;
        marker.y = (exit.deploy[1] + exit.deploy[3]) / 2;
        // Over the global map the flag means that a route to this exit exists, and the one with
        // the shortest travel time is preselected; of equal times the first wins. Elsewhere no
        // exit is selected and the flag comes from the target zone's variable.
        if (m_FromGlobalMap) {
            if (m_Routes != nullptr)
                if (auto found = m_Routes->find(static_cast<int>(j)); found != m_Routes->end()) {
                    marker.flag = true;
                    marker.travelTime = found->second;
                    if (marker.travelTime < best) {
                        best = marker.travelTime;
                        m_SelectedExit = static_cast<int>(m_Markers.size());
                    }
                }
        } else {
            marker.flag = CClientAPI::GetVariable("z." + exit.targetZone) != 1.0f;
        }
        MapPoint(marker.x, marker.y, marker.screenX, marker.screenY);
        m_Markers.push_back(marker);
    }
    for (const SExitMarker& marker : m_Markers) {
        const float x = marker.screenX, y = marker.screenY;
        CI3DFigure* figure = AddEmptyFigure();
        CHotRegion* region = AddHotRegion();
        region->SetTipTooltip(80110, 1, 0);
        // The offsets from the centre are taken as shares of width and height, so the larger one
        // tells which side the exit is on. At (1000, 300) in a zone of 1024 by 512, px is about
        // 0.48 and py about 0.09: the exit is on the right, the triangle turns by -pi/2 and its
        // region moves 10 to the right.
        const float px = (marker.x - m_ZoneWidth / 2) / m_ZoneWidth, py = (marker.y - m_ZoneHeight / 2) / m_ZoneHeight;
        int dx = 0, dy = 0;
        float turn = 0.0f;
        if (std::fabs(py) >= std::fabs(px)) {
            turn = py > 0 ? 3.14159265f : 0.0f;
            dy = py > 0 ? -10 : 10;
        } else {
            turn = px > 0 ? -3.14159265f / 2 : 3.14159265f / 2;
            dx = px > 0 ? 10 : -10;
        }
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        region->SetRect(ix - 15 + dx, iy - 15 + dy, ix + 15 + dx, iy + 15 + dy);
        if (figure == nullptr)
            continue;
        // Three corners with the tip at the exit's point and the base 20 below, so unturned it
        // points up, as an exit on the lower side needs. The region's shift of 10 centres it on
        // the triangle's body instead of its tip.
        figure->BuildQuadUV(5.0f, 100.0f, x, y, x - 10, y + 20, x + 10, y + 20, 240, 226, 227, 254, 253, 254);
        figure->m_Texture = m_Sheet;
        // The unscaled size is kept because SelectExit enlarges the chosen marker and must be able
        // to restore it.
        m_MarkerScale = figure->GetScale();
        if (turn != 0.0f)
            CQuaternion::SetAxisAngle(figure->m_LocalOrientation, CVector{0, 0, 1}, turn);
    }
    // Exit markers end here and quest points begin. Both bounds must be set before
    // ScrollToSelection below, since ShowQuestDetails removes everything behind them.
    m_PointFigures = m_Figures.size();
    m_PointRegions = GetHotRegions().size();
    SelectExit(m_SelectedExit);
    // With no route from any exit there is nothing to confirm, so the button disappears. Accept
    // does nothing then, as m_SelectedExit is still -1.
    if (m_FromGlobalMap && std::none_of(m_Markers.begin(), m_Markers.end(), [](const SExitMarker& e) { return e.flag; })) {
        m_Figures[0]->m_Visible = 0;
        GetHotRegions()[0]->SetTooltipText("");
    }

    // The zone's quests.
    std::map<std::string, float> variables;
    const std::string prefix = "q." + zone;
    CClientAPI::CollectVariables(prefix, variables);
    m_Quests.clear();
    for (const auto& [name, value] : variables) {
        CStringArray parts;
        SplitString(name, parts, '.');
        // Quests with value 0 are left out, as are sub-objectives with their fourth name part. The
        // zone is compared again because the prefix has no closing dot and would also fit a zone
        // whose name merely begins the same way.
        if (value == 0.0f || parts.size() != 3 || !platform::EqualNoCase(parts[1], zone))
            continue;
        m_Quests.push_back(parts[2]);
    }
    // By decreasing order number; quests the database does not know come first.
    std::stable_sort(m_Quests.begin(), m_Quests.end(), [](const std::string& a, const std::string& b) {
        const CQuestRecord* ra = g_questDatabase.FindQuest(a);
        const CQuestRecord* rb = g_questDatabase.FindQuest(b);
        // Two unknown quests count as equal, which keeps the ordering consistent for the sort and
        // leaves them in the order they were collected.
        if (ra == nullptr || rb == nullptr)
            return ra == nullptr && rb != nullptr;
        // The comparison is unsigned, so an order of -1 would count as the largest and lead the
        // known quests.
        return static_cast<uint32_t>(rb->order) < static_cast<uint32_t>(ra->order);
    });
    // A conversation selects the quest it is about, the other ways of opening the one last looked
    // at. If the zone has no such quest, the first is taken.
    const std::string wanted = platform::LowerCase(m_FromConversation ? m_Owner->GetQuestTag() : RememberedQuest());
    m_Selected = m_Quests.empty() ? -1 : 0;
    for (size_t i = 0; i < m_Quests.size(); ++i)
        if (platform::LowerCase(m_Quests[i]) == wanted)
            m_Selected = static_cast<int>(i);
    RememberedQuest() = m_Selected >= 0 ? m_Quests[static_cast<size_t>(m_Selected)] : std::string();
    const int count = static_cast<int>(m_Quests.size());
    if (m_ScrollBar != nullptr) {
        // The range is the highest offset of the first visible row: 8 quests give 3, while 5 or
        // fewer fit without scrolling.
        m_ScrollBar->SetRange(count >= 6 ? count - 5 : 0);
        m_ScrollBar->SetPos(0);
        int ignored = 0;
        m_ScrollBar->GetPos(ignored);
    }
    m_Offset = 0;
    // m_Selected is -1 or an index at this point, so -2 matches neither and ShowQuestDetails is
    // sure to rebuild the details, even if the new zone selects the same index as the last one.
    m_Shown = -2;

    // The zone's title and description.
    if (GetSurfaces().size() > 1) {
        CInterfaceSurface* text = GetSurfaces()[1];
        text->GetDC();
        text->Clear();
        std::string title, body;
        // The surface is cleared first, so a zone without a text entry shows an empty box and not
        // the previous zone's text.
        if (ReadQuestEntry("zone " + zone, title, body)) {
            text->DrawText(title.c_str(), RECT{0, 5, 340, 25}, 1, 0x31B3FF, DT_CENTER, true);
            text->DrawText(body.c_str(), RECT{10, 25, 330, 140}, 1, kQuestTextColour, DT_CENTER | DT_WORDBREAK, true);
        }
        text->ReleaseDC();
    }
    ScrollToSelection();
    // ScrollToSelection returns at once for an empty list, so the old rows, details and points are
    // cleared from here.
    if (m_Quests.empty()) {
        DrawQuestList();
        ShowQuestDetails();
    }
}

void CQuestLogScreen::SelectExit(int marker)
{
    // A marker of -1 selects none. Marker k is found at figure kFixedFigures + k, which holds
    // because ShowZone adds the markers directly behind the fixed figures.
    m_SelectedExit = marker;
    for (size_t k = 0; k < m_Markers.size(); ++k) {
        CI3DFigure* figure = kFixedFigures + k < m_Figures.size() ? m_Figures[kFixedFigures + k] : nullptr;
        if (figure == nullptr)
            continue;
        if (static_cast<int>(k) == marker) {
            figure->SetScale(m_MarkerScale * 1.2f);
            figure->m_TexOffsetU = 0.0f;
            // Restarts the pulse at its peak: the cosine of 0 gives the chosen marker full
            // opacity, so a click is seen at once.
            m_Pulse = 0.0f;
        } else {
            figure->SetScale(m_MarkerScale);
            // An unselected marker without its flag shows the part of the sheet an eighth of its
            // width to the left.
            figure->m_TexOffsetU = m_Markers[k].flag ? 0.0f : -0.125f;
        }
    }
}

void CQuestLogScreen::DrawQuestList()
{
    m_Rows.clear();
    // Marks and bar are hidden first and shown again only for rows that need them. If the selected
    // quest is scrolled out of view, the bar therefore stays hidden.
    for (size_t i = 0; i < kRows && 16 + i < m_Figures.size(); ++i)
        m_Figures[16 + i]->m_Visible = 0;
    if (m_Figures.size() > 2)
        m_Figures[2]->m_Visible = 0;
    CInterfaceSurface* list = GetSurfaces().empty() ? nullptr : GetSurfaces()[0];
    if (list != nullptr) {
        list->GetDC();
        list->Clear();
    }
    for (int k = 0; k < kRows && m_Offset + k < static_cast<int>(m_Quests.size()); ++k) {
        const std::string& quest = m_Quests[static_cast<size_t>(m_Offset + k)];
        std::string title, body;
        // A quest without a text entry or title is listed by its own name, so that it can still be
        // selected.
        if (!ReadQuestEntry("quest " + quest, title, body) || title.empty())
            title = quest;
        const int state = static_cast<int>(CClientAPI::GetVariable("q." + m_Zone + "." + quest));
        m_Rows.emplace_back(title, state);
        // Completed and failed quests carry their mark.
        if ((state == 2 || state == 3) && 16 + static_cast<size_t>(k) < m_Figures.size()) {
            CI3DFigure* icon = m_Figures[16 + static_cast<size_t>(k)];
            icon->m_Visible = 1;
            // The two marks lie side by side, each 68 texels wide: 68 / 256 = 0.265625 moves from
            // the failed mark to the completed one.
            icon->m_TexOffsetU = state == 2 ? 0.265625f : 0.0f;
        }
        if (m_Offset + k == m_Selected && m_Figures.size() > 2) {
            // Row 2 gives y = 42 + 48 = 90, the middle of its hot region from 78 to 102.
            m_Figures[2]->SetScreenPosition(215.0f, static_cast<float>(42 + 24 * k), 3.0f);
            m_Figures[2]->m_Visible = 1;
        }
        // The surface begins at (50, 20), so text at (36, 13) lands at (86, 33) on the screen,
        // right of the mark, which ends at 79.
        if (list != nullptr)
            list->DrawText(title.c_str(), RECT{36, 13 + 24 * k, 320, 34 + 24 * k}, 1, kQuestTextColour, 0, true);
    }
    if (list != nullptr)
        list->ReleaseDC();
}

void CQuestLogScreen::LoadQuestPoints(const std::string& quest)
{
    // Fills m_Points in zone coordinates; ShowQuestDetails turns them into crosses. In a network
    // game they come from the quest's record, otherwise from the text entry map.txt. A quest found
    // in neither simply has no points.
    m_Points.clear();
    if (g_gameFlow.IsNetworkGame()) {
        if (const CQuestRecord* record = g_questDatabase.FindQuest(quest))
            for (const CQuestPlace& place : record->places)
                m_Points.emplace_back(place.x, place.y);
        return;
    }
    CTextManager* texts = QuestTexts();
    if (texts == nullptr || !texts->OpenEntry("map.txt"))
        return;
    // The text manager matches a mark of several words by its lower-cased words: the quest's name
    // (named after its zone, in capitals) is looked up in lower case, as the map list's are.
    const std::string mark = platform::LowerCase("#quest " + quest);
    if (texts->FindLine(mark.c_str()) && texts->NextLine() && texts->NextLine()) {
        CStringArray words;
        texts->ReadWords(words, false);
        // Words are taken in pairs and an odd one at the end is dropped: "100 200 300 400 5" gives
        // (100, 200) and (300, 400).
        for (size_t i = 0; i + 1 < words.size(); i += 2)
            m_Points.emplace_back(std::strtof(words[i].c_str(), nullptr), std::strtof(words[i + 1].c_str(), nullptr));
    }
    texts->CloseEntry();
}

void CQuestLogScreen::ShowQuestDetails()
{
    // Saves rebuilding the text and the points when the selection has not moved, for example when
    // an arrow key is pressed at the end of the list.
    if (m_Selected == m_Shown)
        return;
    m_Shown = m_Selected;
    m_Details.clear();
    if (m_Selected >= 0 && m_Selected < static_cast<int>(m_Quests.size())) {
        const std::string& quest = m_Quests[static_cast<size_t>(m_Selected)];
        RememberedQuest() = quest;
        const std::string completed = QuestLabel("obj_completed"), failed = QuestLabel("obj_failed");
        std::string title, body;
        if (ReadQuestEntry("quest " + quest, title, body)) {
            // The details are one string with colour codes inside; each code holds until the next,
            // so every part sets its own colour.
            m_Details = QuestColour(228, 215, 167) + " " + body + "\n ";
            if (const CQuestRecord* record = g_questDatabase.FindQuest(quest)) {
                m_Details += QuestColour(255, 255, 255) + " ";
                char line[256];
                // Rewards of zero or less get no line.
                if (record->experience > 0) {
                    std::snprintf(line, sizeof line, "%s %d\n ", QuestLabel("obj_cost_exp").c_str(), static_cast<int>(record->experience));
                    m_Details += line;
                }
                if (record->money > 0) {
                    std::snprintf(line, sizeof line, "%s %d\n ", QuestLabel("obj_cost_money").c_str(), static_cast<int>(record->money));
                    m_Details += line;
                }
            }
            // The sub-objectives the player has met, with their states.
            for (const SSubObjective& sub : ReadSubObjectives("quest " + quest)) {
                // A sub-objective's variable is the quest's name with its own as a fourth part.
                // State 0 keeps it out of the details; 2 and 3 add completed or failed to the
                // title, and other states show the title alone.
                const int state = static_cast<int>(CClientAPI::GetVariable("q." + m_Zone + "." + quest + "." + sub.name));
                if (state == 0)
                    continue;
                m_Details += QuestColour(255, 179, 49) + " " + sub.title + " ";
                if (state == 2)
                    m_Details += QuestColour(116, 220, 1) + " " + completed;
                else if (state == 3)
                    m_Details += QuestColour(255, 96, 72) + " " + failed;
                m_Details += "\n \n " + QuestColour(228, 215, 167) + sub.description + "\n \n ";
            }
        }
    }
    // Called even with an empty text, which clears the previous quest's details.
    if (m_DetailsPanel != nullptr)
        m_DetailsPanel->SetText(m_Details.c_str());

    // The quest's points on the map, in place of the last quest's.
    while (m_Figures.size() > m_PointFigures)
        RemoveFigure(m_Figures.back());
    while (GetHotRegions().size() > m_PointRegions)
        RemoveHotRegion(static_cast<int>(GetHotRegions().size()) - 1);
    m_Points.clear();
    // MapPoint needs the size of a known zone, and there are no points to show without a selected
    // quest.
    if (m_Selected < 0 || m_Selected >= static_cast<int>(m_Quests.size()) || g_mapList.FindZone(m_Zone) == nullptr)
        return;
    LoadQuestPoints(m_Quests[static_cast<size_t>(m_Selected)]);
    for (const auto& [x, y] : m_Points) {
        float sx = 0, sy = 0;
        MapPoint(x, y, sx, sy);
        const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
        if (CI3DFigure* cross = Quad(5.0f, ix - 10, iy - 10, ix + 10, iy + 10, 0, 0, 128, 128, m_Cross)) {
            cross->m_Colour[0] = 1.0f;
            cross->m_Colour[1] = cross->m_Colour[2] = 0.0f;
        }
        // The cross and its region cover the same 20 by 20 square around the point; the region
        // gives the tooltip even if no figure could be made.
        CHotRegion* region = AddHotRegion();
        region->SetRect(ix - 10, iy - 10, ix + 10, iy + 10);
        region->SetTipTooltip(80112, 1, 0);
    }
}

void CQuestLogScreen::ScrollToSelection()
{
    if (m_Quests.empty())
        return;
    // Callers may step beyond either end, as Page Up and Page Down do; the selection then stops at
    // the first or last quest.
    m_Selected = std::clamp(m_Selected, 0, static_cast<int>(m_Quests.size()) - 1);
    // The list scrolls just far enough to show the selection. With five rows and offset 0,
    // selecting quest 7 gives the offset 7 - 4 = 3, so that it is the bottom row.
    if (m_Selected >= m_Offset + kRows)
        m_Offset = m_Selected - (kRows - 1);
    if (m_Selected < m_Offset)
        m_Offset = m_Selected;
    if (m_ScrollBar != nullptr) {
        // The bar must follow the offset: Tick takes a differing bar position as the user's
        // scrolling and would move the list back.
        m_ScrollBar->SetPos(m_Offset);
        int ignored = 0;
        m_ScrollBar->GetPos(ignored);
    }
    DrawQuestList();
    ShowQuestDetails();
}

void CQuestLogScreen::Tick()
{
    CInterfaceScreen::Tick();
    int position = 0;
    // Scrolling moves only the view. The selection and its details stay, even when the selected
    // row leaves the list.
    if (m_ScrollBar != nullptr && m_ScrollBar->GetPos(position) && position != m_Offset) {
        m_Offset = position;
        DrawQuestList();
    }
    m_Pulse += GetInterfaceTime();
    // Opacities for the pulse: a1 swings between about 51 and 204, a2 twice as fast between about
    // 51 and 255. Neither gets below 0 or above 255, so the shift into the top byte does not spill
    // into the colour.
    const auto a1 = static_cast<uint32_t>(static_cast<int>((std::cos(2.5f * m_Pulse) * 0.3f + 0.5f) * 255.0f));
    const auto a2 = static_cast<uint32_t>(static_cast<int>((std::cos(5.0f * m_Pulse) * 0.4f + 0.6f) * 255.0f));
    for (size_t i = kFixedFigures; i < m_Figures.size(); ++i) {
        CI3DFigure* figure = m_Figures[i];
        figure->SetState(figure->GetState() | FIGURE_UNIFORM_COLOUR);
        // Quest points pulse in red with a2. The selected exit shares that rhythm in white, while
        // the other exits pulse more slowly in grey.
        if (i >= m_PointFigures)
            figure->m_UniformDiffuse = a2 << 24 | 0xFF0000u;
        else
            figure->m_UniformDiffuse = static_cast<int>(i - kFixedFigures) == m_SelectedExit ? a2 << 24 | 0xFFFFFFu : a1 << 24 | 0xC8C8C8u;
    }
}

void CQuestLogScreen::Accept()
{
    m_Owner->PlaySound("buttons\\tutorial\\ok.wav", false);
    // Away from the global map, confirming just closes the log. Over it the log stays open if no
    // exit is selected, although the sound has been played.
    if (!m_FromGlobalMap) {
        Close(nullptr);
        return;
    }
    if (m_SelectedExit < 0 || m_SelectedExit >= static_cast<int>(m_Markers.size()))
        return;
    const SExitMarker& marker = m_Markers[static_cast<size_t>(m_SelectedExit)];
    // The clock moves on by the route's travel time before the journey starts. TravelToZone gets
    // the exit's index within the zone, not the marker's.
    CServerAPI::AdvanceTime(marker.travelTime);
    g_gameFlow.TravelToZone(m_Zone, marker.exit);
}

void CQuestLogScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    CInterfaceScreen::OnLButtonDown(keys, x, y);
    const int r = HotRegionAt(x, y);
    if (r == 0) {
        Accept();
    } else if (r == 1) {
        if (m_FromGlobalMap)
            Close("buttons\\messbox\\cancel.wav");
    } else if ((r == 2 || r == 3) && m_FromConversation && m_ZoneList.size() >= 2) {
        const int n = static_cast<int>(m_ZoneList.size());
        // Going back adds n - 1 so that the value never turns negative: with 3 zones, index 0 goes
        // to (0 + 2) % 3 = 2.
        m_ZoneIndex = (m_ZoneIndex + (r == 2 ? n - 1 : 1)) % n;
        ShowZone(m_ZoneList[static_cast<size_t>(m_ZoneIndex)]);
    } else if (r >= 4 && r < 4 + kRows) {
        // Rows below the last quest have a region too, and a click there is ignored.
        if (m_Offset + r - 4 < static_cast<int>(m_Quests.size())) {
            m_Owner->PlaySound("buttons\\objectives\\select.wav", false);
            m_Selected = m_Offset + r - 4;
            // The clicked row is already in view, so no scrolling is needed and the offset stays.
            DrawQuestList();
            ShowQuestDetails();
        }
    } else if (r >= static_cast<int>(kFixedRegions) && r < static_cast<int>(kFixedRegions + m_Markers.size())) {
        const int j = r - static_cast<int>(kFixedRegions);
        if (m_FromGlobalMap && m_Markers[static_cast<size_t>(j)].flag) {
            m_Owner->PlaySound("buttons\\objectives\\enter.wav", false);
            SelectExit(j);
        } else {
            m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
        }
    }
}

void CQuestLogScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    CInterfaceScreen::OnKeyDown(key, repeat, flags);
    int step = 0;
    // Windows virtual key codes: 13 Enter, 27 Escape, 33 and 34 Page Up and Page Down, 38 and 40
    // the up and down arrows.
    switch (key) {
    case 13:
        Accept();
        SetHandled(true);
        return;
    case 27:
        Close(m_FromGlobalMap ? "buttons\\messbox\\cancel.wav" : "buttons\\tutorial\\ok.wav");
        SetHandled(true);
        return;
    case 33: step = -kRows; break;
    case 34: step = kRows; break;
    case 38: step = -1; break;
    case 40: step = 1; break;
    default: break;
    }
    if (step != 0) {
        m_Owner->PlaySound("buttons\\objectives\\select.wav", false);
        m_Selected += step;
        // Brings the stepped index back into range, scrolls if needed and redraws list and
        // details.
        ScrollToSelection();
        SetHandled(true);
        return;
    }
    // The quest log's own key closes it again, except over the global map, where the log is the
    // choice of the journey.
    IInterfaceHost* host = m_Owner->GetHost();
    // A key the base class has already handled does not close the log as well. The host looks the
    // action up by the low nine bits of the flags, not by the key code, so the player's own key
    // binding counts.
    if (!IsHandled() && !m_FromGlobalMap && host != nullptr && host->GetKeyAction(flags & 0x1FF) == kQuestLogKeyAction) {
        Close("buttons\\messbox\\ok.wav");
        SetHandled(true);
    }
}

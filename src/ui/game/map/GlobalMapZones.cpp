// The global map's model: the zones of the region with their states, the open quests and the
// briefing zones, where their markers stand ("map.txt"), the picking of zones by colour, the
// highlight, and the route search over the zones' exits that gives a journey its time.
#include <algorithm>
#include <cctype>
#include <vector>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "api/ServerAPI.h"
#include "core/base/StringHelpers.h"
#include "core/resources/TextManager.h"
#include "game/players/MapList.h"
#include "game/server/GameFlow.h"
#include "models/figures/Figure.h"
#include "models/interface/I3DFigure.h"
#include "platform/DDrawTypes.h"
#include "render/DXDirect3DDevice.h"
#include "render/Visualizator.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/game/QuestLogScreen.h"
#include "ui/game/map/GlobalMapScreen.h"
#include "platform/NoCase.h"

namespace {

// The line after the one found (the first search, then the second from there), as a point; the
// origin when a line is missing.
CVector ReadPosition(const std::string& first, const char* second)
{
    // The origin doubles as the answer for a missing text manager, entry or keyword, so a caller
    // can't tell a marker that stands at (0, 0, 0) from one without data.
    CVector position{0.0f, 0.0f, 0.0f};
    CTextManager* texts = CAppAPI::GetTextManager();
    if (texts == nullptr || !texts->OpenEntry("map.txt"))
        return position;
    // The map list's keywords are matched by their lower-case words.
    bool found = texts->FindLine(platform::LowerCase(first).c_str()) != 0;
    // The second search runs only after the first has hit. That ties a general keyword such as
    // "#position" to the block of the wanted zone instead of the first one in the file.
    if (found && second != nullptr)
        found = texts->FindLine(second) != 0;
    if (found && texts->NextLine() != 0) {
        CStringArray words;
        // A short line is padded with "0" words, so "12 7" becomes (12, 7, 0) and the three
        // conversions below never index past the end. Words after the third are ignored.
        texts->ReadWords(words, false);
        while (words.size() < 3)
            words.push_back("0");
        position = {ParseDecimalFloat(words[0]), ParseDecimalFloat(words[1]), ParseDecimalFloat(words[2])};
    }
    // Reached whether or not the keywords were found, so an opened entry is closed on both
    // outcomes; the early return above comes before anything has been opened.
    texts->CloseEntry();
    return position;
}

// Takes the entry's first line as the title and strips its trailing line-end characters, so files
// with either line-ending style give the same text. Without a text manager the title is empty.
std::string ReadTitle(const std::string& entry)
{
    std::string title;
    CTextManager* texts = CAppAPI::GetTextManager();
    if (texts == nullptr)
        return title;
    if (texts->OpenEntry(entry)) {
        texts->ReadLine(title, true);
        while (!title.empty() && (title.back() == '\r' || title.back() == '\n'))
            title.pop_back();
    }
    texts->CloseEntry();
    return title;
}

// The state is the variable "z.<zone>" cut to a whole number. It is read afresh on each call, so
// the route search sees the present value while m_Zones keeps the one from BuildEntries.
int StateOf(const std::string& zone) { return static_cast<int>(CClientAPI::GetVariable("z." + zone)); }

} // namespace

CVector CGlobalMapScreen::ReadQuestPosition(const std::string& name) { return ReadPosition("#quest " + name, nullptr); }

CVector CGlobalMapScreen::ReadZonePosition(const std::string& name)
{
    return ReadPosition("#zone " + name, "#position");
}

std::string CGlobalMapScreen::GetQuestTitle(const std::string& name) { return ReadTitle("quest " + name); }
std::string CGlobalMapScreen::GetZoneTitle(const std::string& name) { return ReadTitle("zone " + name); }
std::string CGlobalMapScreen::GetTolviTitle(const std::string& name) { return ReadTitle("tolvi " + name); }

// Figures are addressed by position later, so the order here is binding: the fixed figures must
// already exist, then come zones, quests and briefing zones. With 5 zones and 2 quests the first
// briefing marker is figure 3 + 5 + 2 = 10. An unknown current zone or region leaves all lists
// empty and the counts at 0.
void CGlobalMapScreen::BuildEntries()
{
    m_Zones.clear();
    m_Quests.clear();
    m_Briefs.clear();
    const CMapZone* current = g_mapList.FindZone(CClientAPI::GetZoneName());
    const CMapTolvi* tolvi = current != nullptr ? g_mapList.FindTolvi(current->tolvi) : nullptr;
    // A marker whose figure the archives lack keeps its place as a hidden empty figure.
    auto marker = [this](const std::string& name, CTexture* texture) {
        // An empty or unknown figure name still has to use up one index; skipping it would shift
        // every later marker against its entry in the vectors.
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
    // 1. The region's game zones that have a figure.
    if (tolvi != nullptr)
        for (int32_t index : tolvi->zones) {
            // The region refers to zones by index into the map list; an index outside the list is
            // passed over rather than read.
            if (index < 0 || static_cast<size_t>(index) >= g_mapList.Zones().size())
                continue;
            const CMapZone& zone = g_mapList.Zones()[static_cast<size_t>(index)];
            if (zone.kind != ZoneKind::Game || zone.figure.empty())
                continue;
            SZoneEntry entry;
            entry.state = StateOf(zone.name);
            entry.name = zone.name;
            entry.title = GetZoneTitle(zone.name);
            m_Zones.push_back(entry);
            if (CI3DFigure* figure = marker(zone.figure, m_MapTexture)) {
                // Zone figures all get the same place and turn, the values that m_CentreX,
                // m_CentreY and m_Depth start from, so the separate zone models line up as one
                // map.
                figure->SetScreenPosition(400.0f, 280.0f, 10.0f);
                figure->m_LocalOrientation = m_Orientation;
            }
        }
    // 2. The open quests of those zones: "q.<zone>.<quest>" at exactly 1.
    for (size_t i = 0; i < m_Zones.size(); ++i) {
        std::map<std::string, float> variables;
        CClientAPI::CollectVariables("q." + m_Zones[i].name, variables);
        for (const auto& [name, value] : variables) {
            if (value != 1.0f)
                continue;
            CStringArray parts;
            SplitString(name, parts, '.');
            // The prefix also matches longer zone names: only this zone's quests count.
            if (parts.size() != 3 || parts[1] != m_Zones[i].name)
                continue;
            SQuestEntry quest;
            quest.zoneEntry = static_cast<int32_t>(i);
            quest.questName = parts[2];
            quest.title = GetQuestTitle(quest.questName);
            quest.position = ReadQuestPosition(quest.questName);
            m_Quests.push_back(quest);
            if (CI3DFigure* figure = marker(tolvi != nullptr ? tolvi->names[2] : std::string(), m_SysTexture)) {
                figure->SetScale(0.3f);
                figure->m_Colour[0] = figure->m_Colour[1] = figure->m_Colour[2] = 1.0f;
                figure->m_LocalOrientation = m_Orientation;
                // The entry keeps the position in map coordinates and only the figure gets the
                // converted point, so the marker can be placed again from the entry after the map
                // has turned.
                figure->m_LocalPosition = MapPoint(quest.position);
            }
        }
    }
    // 3. The briefing zones that the shown zones' exits lead to.
    for (size_t i = 0; i < m_Zones.size(); ++i) {
        const CMapZone* zone = g_mapList.FindZone(m_Zones[i].name);
        if (zone == nullptr)
            continue;
        for (const CMapExit& exit : zone->exits) {
            const CMapZone* target = g_mapList.FindZone(exit.targetZone);
            if (target == nullptr || target->kind != ZoneKind::Briefing ||
                CClientAPI::GetVariable("z." + target->name) != 2.0f || target->figure.empty())
                continue;
            // Only a zone in state 2 is linked to its briefing zone, for the shared highlight. The
            // index is taken before the push_back, so it is that of the entry about to be added;
            // with several briefing exits the last one stays linked.
            if (m_Zones[i].state == 2)
                m_Zones[i].briefIndex = static_cast<int32_t>(m_Briefs.size());
            // Entries are made per exit, not per briefing zone: one that two shown zones lead to
            // gets two entries, two markers and two regions.
            SBriefEntry brief;
            brief.zoneEntry = static_cast<int32_t>(i);
            brief.name = target->name;
            brief.title = GetZoneTitle(target->name);
            brief.position = ReadZonePosition(target->name);
            m_Briefs.push_back(brief);
            if (CI3DFigure* figure = marker(target->figure, m_SysTexture)) {
                figure->SetScale(0.3f);
                figure->m_Colour[0] = figure->m_Colour[1] = figure->m_Colour[2] = 1.0f;
                figure->m_LocalOrientation = m_Orientation;
                figure->m_LocalPosition = MapPoint(brief.position);
            }
            // The region is added before it is placed, and once per entry even if the marker has
            // no figure, which keeps regions and m_Briefs in step after the button regions.
            AddHotRegion();
            PlaceBriefRegion(static_cast<int>(m_Briefs.size()) - 1);
        }
    }
    m_ZoneCount = static_cast<int32_t>(m_Zones.size());
    m_QuestCount = static_cast<int32_t>(m_Quests.size());
    m_BriefCount = static_cast<int32_t>(m_Briefs.size());
    m_MarkerTotal = m_ZoneCount + m_QuestCount + m_BriefCount;
}

// Draws the zones once in number-coded greys and keeps the result in m_PickSurface for ZoneAt. It
// borrows the live figures, surfaces and render states, so whatever is changed here has to be put
// back before the next normal frame.
void CGlobalMapScreen::RenderZoneIdMap()
{
    if (m_PickSurface == nullptr)
        return;
    // 1. Each zone in its own grey: bits 4 to 7 hold its number + 1 in every pixel format.
    for (int i = 0; i < m_ZoneCount; ++i)
        if (CI3DFigure* figure = Figure(kFixedFigures + i)) {
            // Zone 0 gets 24 (0x18) and zone 2 gets 56 (0x38), so the upper four bits are 1 and 3.
            // The extra 8 keeps the value mid-step, away from the neighbouring numbers. Four bits
            // with 0 kept for "no zone" leave room for 15 zones.
            const int g = (24 + 16 * i) & 0xFF;
            figure->m_Texture = nullptr;
            MakeFlat(figure, 255, g, g, g);
        }
    // 2. Only the zones are drawn.
    const auto& surfaces = GetSurfaces();
    for (CInterfaceSurface* surface : surfaces)
        surface->Show(false, true);
    std::vector<int> visible(GetFigures().size(), 0);
    for (size_t k = 0; k < GetFigures().size(); ++k) {
        visible[k] = GetFigures()[k]->m_Visible;
        if (static_cast<int>(k) < kFixedFigures || static_cast<int>(k) >= kFixedFigures + m_ZoneCount)
            GetFigures()[k]->m_Visible = 0;
    }
    // 3-5. One flat, undithered frame on black, drawn into the back buffer and never shown.
    CD3DVisualizator* visualizator = GetVisualizator();
    CDXDirect3DDevice* device = m_Owner->GetDevice();
    const bool states = device != nullptr && device->m_Device != nullptr;
    if (states) {
        // Shading or dithering would vary the grey inside a zone, and pixels would then read as
        // another zone's number.
        device->m_Device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
        device->m_Device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, 0);
    }
    if (visualizator != nullptr) {
        // The extra scene is no frame of the game: the frame's time stays the one the screens
        // step by.
        const uint32_t background = visualizator->clearColor, frameTime = visualizator->frameTime;
        // The background must be 0, because ZoneAt reads number 0 as "no zone".
        visualizator->clearColor = 0;
        if (visualizator->BeginScene()) {
            Draw3D(visualizator);
            visualizator->EndScene();
        }
        visualizator->clearColor = background;
        visualizator->frameTime = frameTime;
    }
    if (states) {
        device->m_Device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
        device->m_Device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, 1);
    }
    // 6. Everything back as it was; the hover panel waits for the next hover.
    if (surfaces.size() > 1)
        surfaces[1]->Show(true, true);
    for (size_t k = 0; k < GetFigures().size() && k < visible.size(); ++k)
        GetFigures()[k]->m_Visible = visible[k];
    // Runs after the visibilities are restored, otherwise the loop above could bring the hover
    // figures back.
    const int base = BaseFigure();
    for (int k = 3; k <= 4; ++k)
        if (CI3DFigure* figure = Figure(base + k))
            figure->m_Visible = 0;
    // 7-8.
    m_PickSurface->CaptureScreen();
    // Gives zones in states 0 to 2 their textures again and clears the uniform-colour flag, with
    // nothing highlighted. It must follow the capture, which needs the flat greys.
    SetHighlight(-1, false);
}

// Reads the picture at half the given coordinates, so (300, 200) looks at pixel (150, 100). A
// value of 0x38 gives 3 - 1 = 2, black gives -1, and numbers beyond the zone count are rejected.
int CGlobalMapScreen::ZoneAt(int x, int y)
{
    if (m_PickSurface == nullptr)
        return -1;
    const uint32_t value = m_PickSurface->GetPixel(x / 2, y / 2);
    const int index = static_cast<int>((value >> 4) & 0xF) - 1;
    return index >= 0 && index < m_ZoneCount ? index : -1;
}

// Recolours all zones and briefing markers on each call, so the previous highlight needs no
// undoing and index -1 clears it. With m_BriefRedirect set, a zone and its linked briefing marker
// light up together, whichever of them was given.
void CGlobalMapScreen::SetHighlight(int index, bool isBrief)
{
    int hz = -1, hb = -1;
    if (isBrief) {
        hb = index;
        if (m_BriefRedirect && index >= 0 && index < m_BriefCount && m_Briefs[static_cast<size_t>(index)].zoneEntry >= 0)
            hz = m_Briefs[static_cast<size_t>(index)].zoneEntry;
    } else {
        hz = index;
        if (m_BriefRedirect && index >= 0 && index < m_ZoneCount && m_Zones[static_cast<size_t>(index)].briefIndex >= 0)
            hb = m_Zones[static_cast<size_t>(index)].briefIndex;
    }
    for (int i = 0; i < m_ZoneCount; ++i) {
        CI3DFigure* figure = Figure(kFixedFigures + i);
        if (figure == nullptr)
            continue;
        const int state = m_Zones[static_cast<size_t>(i)].state;
        float* c = figure->m_Colour;
        // State 0 shows the grey picture and takes no highlight. State 2 is drawn at half
        // brightness, so the starting highlight (0, 1, 0) becomes (0, 0.5, 0) there.
        switch (state) {
        case 0:
            figure->m_Texture = m_GreyTexture;
            break;
        case 1:
            figure->m_Texture = m_MapTexture;
            for (int k = 0; k < 3; ++k)
                c[k] = i == hz ? m_Highlight[k] : 1.0f;
            break;
        case 2:
            figure->m_Texture = m_MapTexture;
            for (int k = 0; k < 3; ++k)
                c[k] = i == hz ? m_Highlight[k] * 0.5f : 0.5f;
            break;
        default:
            continue;
        }
        figure->SetState(figure->GetState() & ~FIGURE_UNIFORM_COLOUR);
    }
    for (int k = 0; k < m_BriefCount; ++k)
        if (CI3DFigure* figure = Figure(kFixedFigures + m_ZoneCount + m_QuestCount + k))
            for (int j = 0; j < 3; ++j)
                figure->m_Colour[j] = k == hb ? m_Highlight[j] : 1.0f;
}

void CGlobalMapScreen::FindRoutes(const CMapZone& zone) { RouteFrom(zone); }

// Depth-first search over the exits. m_Path holds the zones already left and m_Accumulated the
// pass times of the exits taken, both put back after each branch. Each arrival at the target is
// noted under its entrance, keeping the smallest time.
void CGlobalMapScreen::RouteFrom(const CMapZone& zone)
{
    for (size_t j = 0; j < zone.exits.size(); ++j) {
        const CMapExit& exit = zone.exits[j];
        const CMapZone* next = g_mapList.FindZone(exit.targetZone);
        if (next == nullptr)
            continue;
        bool setGuard = false;
        if (next->name == m_Target) {
            m_Found = true;
            // The time excludes the exit that leads into the target: start to A in 2 hours, then A
            // to the target in 3, stores 2. An empty path means the exit belongs to the start
            // zone, which is marked with -1.
            const float value = m_Path.empty() ? -1.0f : m_Accumulated;
            auto known = m_Routes.find(exit.entrance);
            if (known == m_Routes.end())
                m_Routes[exit.entrance] = value;
            else if (m_Accumulated < known->second)
                known->second = value;
            if (m_Guard)
                continue;
            // The search goes on through the target once, to find its other entrances from the far
            // side. While the guard is set, a further arrival is noted but not followed; only the
            // call that set the guard clears it.
            m_Guard = true;
            setGuard = true;
        }
        const bool onPath = std::any_of(m_Path.begin(), m_Path.end(), [next](const SRouteStep& step) {
            return step.zone == next;
        });
        if (!onPath) {
            const int state = StateOf(next->name);
            // This decides only which zones may be passed through. The target has been noted above
            // already, so it can be reached even when its own state forbids going on from it.
            const bool enter = (next->kind == ZoneKind::Game && state == 2) ||
                               (next->kind == ZoneKind::Edge && state != 1) ||
                               (next->kind == ZoneKind::Briefing && state != 0);
            if (enter) {
                m_Path.push_back({&zone, static_cast<int32_t>(j)});
                const float saved = m_Accumulated;
                m_Accumulated += exit.passTime;
                RouteFrom(*next);
                m_Accumulated = saved;
                m_Path.pop_back();
            }
        }
        if (setGuard)
            m_Guard = false;
    }
}

// Clears everything an earlier search left, since RouteFrom only adds to these members. If the
// current zone is unknown, m_Routes stays empty and m_Found false.
void CGlobalMapScreen::SearchRoutes(const std::string& target)
{
    m_Target = target;
    m_Routes.clear();
    m_Accumulated = 0.0f;
    m_Found = false;
    m_Guard = false;
    m_Path.clear();
    if (const CMapZone* current = g_mapList.FindZone(CClientAPI::GetZoneName()))
        FindRoutes(*current);
}

void CGlobalMapScreen::TravelToBrief(int brief)
{
    if (brief < 0 || brief >= m_BriefCount)
        return;
    const std::string target = m_Briefs[static_cast<size_t>(brief)].name;
    SearchRoutes(target);
    if (!m_Found)
        return;
    // A journey to a briefing zone uses entrance 0, both for the time and for the arrival below.
    // The lookup yields 0 hours if the routes found lead only to other entrances.
    const float time = m_Routes[0];
    CServerAPI::AdvanceTime(time);
    g_gameFlow.TravelToZone(target, 0);
}

void CGlobalMapScreen::OpenZoneQuestLog(int zone)
{
    if (zone < 0 || zone >= m_ZoneCount)
        return;
    const std::string target = m_Zones[static_cast<size_t>(zone)].name;
    SearchRoutes(target);
    // Opens even when no route was found; the log then receives an empty route map. It is given
    // the address of m_Routes, the same map that the next SearchRoutes clears.
    auto* log = new CQuestLogScreen(m_Owner);
    log->SetContext(target, &m_Routes, true, false);
    m_Owner->PushScreen(log, true, true);
}

/*
 * Draws the round minimap at the top right of the battle screen and handles its zoom, slide, north
 * and click controls. Create fixes the map's scale, then adds hot regions and figures whose order
 * gives them the numbers used by the other methods. After that Tick drives the panel: it applies a
 * held zoom button, lets UpdateMapWindow read the camera and cut the map picture, then has
 * UpdateMarkers place markers with that same camera point and zoom. Mouse handlers mostly set
 * state, such as the zoom mode or slide direction, that the next Tick acts on.
 */
#include "ui/game/BattleMinimapPanel.h"

#include <algorithm>
#include <cmath>

#include "api/ClientAPI.h"
#include "client/Camera.h"
#include "game/players/PlayerClient.h"
#include "game/server/GameFlow.h"
#include "render/materials/Light.h"
#include "world/units/Unit.h"
#include "client/WorldClient.h"
#include "core/math/Quaternion.h"
#include "game/players/MapList.h"
#include "platform/Text.h"
#include "models/interface/I3DFigure.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/game/BattleScreen.h"

namespace {

constexpr float kMapPi = 3.14159265358979f;
// The disc's centre in the 800 x 600 layout. Panel units are measured from this point, 80 layout
// units to one, so the square map area from 620 to 780 runs from -1 to 1.
constexpr int kMapCentreX = 700, kMapCentreY = 80;
// Figure numbers.
constexpr size_t kMapUnderlay = 0, kMapBackground = 3, kMapStrip = 4, kMapArrow = 5, kMapZoomIn = 6, kMapZoomOut = 7,
                 kMapRing = 8, kMapFrame = 9, kMapNeedle = 10, kMapNorth = 11;

// Marker colours: four texels of the bottom row of "battle00", as texture coordinates.
constexpr float kMarkerColours[8] = {0.9375f, 0.984375f, 0.953125f, 0.984375f, 0.96875f, 0.984375f, 0.984375f, 0.984375f};
// Indices of the coordinate pairs in kMarkerColours, so the order here must match that table.
// UpdateMarkers stores them as the texture index of a marker's corners.
enum : uint16_t { kColourParty = 0, kColourOther = 1, kColourHostile = 2, kColourLight = 3 };

// In this zone the unit of the key below is always shown as an enemy, whatever its sides say.
constexpr const char* kMarkedEnemyZone = "Dz1D";
constexpr int32_t kMarkedEnemyKey = 666666;

// Sets the three colour channels to one grey level. A null figure is accepted, so callers can pass
// the result of Figure() unchecked.
void MapColour(CI3DFigure* figure, float level)
{
    if (figure != nullptr)
        figure->m_Colour[0] = figure->m_Colour[1] = figure->m_Colour[2] = level;
}

} // namespace

// Sizes come first because the scale and zoom limit derive from them, and the figures must exist
// before the update calls at the end fill them. A hidden panel starts at the far end of its slide,
// with position 1 and the full offset.
void CBattleMinimapPanel::Create(float zoom, bool hidden)
{
    SetLayoutRect(615, 0, 800, 165);
    // Without a record for the current zone the panel falls back to a map of a single 32-unit
    // cell.
    const CMapZone* zone = g_mapList.FindZone(CClientAPI::GetZoneName());
    if (zone != nullptr) {
        m_Width = static_cast<float>(zone->mapWidth * 32);
        m_Height = static_cast<float>(zone->mapHeight * 32);
        m_Picture = zone->secondMapPicture;
    } else {
        m_Width = m_Height = 32.0f;
        m_Picture = "battle00";
    }
    // A zone record without sizes would divide by zero below: it is shown as the smallest map.
    if (m_Width <= 0.0f || m_Height <= 0.0f)
        m_Width = m_Height = 32.0f;
    CTexture* map = LoadTexture(m_Picture.c_str(), 3, nullptr);
    // The picture is square: the longer side of the map spans it.
    m_Extent = std::max(m_Width, m_Height);
    // Panel units per map unit at zoom 1: the longer side covers the full 2 units from -1 to 1.
    // For an extent of 3200 this is 0.000625, so a point 800 map units from the camera lies 0.5
    // from the centre.
    m_K = 2.0f / m_Extent;
    // Limits the closest view to the same distance on maps of different sizes: m_K times this zoom
    // is 0.1 panel units per map unit, so the disc's 0.8 radius then spans 8 map units.
    m_MaxZoom = 0.05f * m_Extent;
    m_Zoom = std::min(zoom, m_MaxZoom);
    // These values stand until UpdateMapWindow finds a camera; without one it keeps the last point
    // and heading.
    m_Camera = {};
    m_Heading = {0.0f, 1.0f};
    m_Offset = hidden ? kExtent : 0;
    m_Position = hidden ? 1.0f : 0.0f;
    m_Direction = hidden ? 1.0f : -1.0f;
    // Starts the slide even though the panel is already at its end. The first Tick clamps the
    // position in place, lays the panel out, turns the arrow to match the direction and ends the
    // animation.
    m_Animating = true;

    const int tips[][6] = {{780, 0, 800, 30, 10300, 52}};
    // The order of these regions is their meaning in the mouse handlers: 0 slide button, 1 disc, 2
    // square around it, 3 zoom in, 4 zoom out, 5 north, 6 whole panel. Adding one in the middle
    // would shift the numbers tested there and the indices used for the tooltips below.
    AddHotRegion()->SetRect(tips[0][0], tips[0][1], tips[0][2], tips[0][3]);
    GetHotRegions()[0]->SetTipTooltip(tips[0][4], 1, tips[0][5]);
    CHotRegion* disc = AddHotRegion();
    m_Circle.clear();
    for (int i = 0; i < 16; ++i) {
        const float a = static_cast<float>(i) * kMapPi / 8;
        // Sixteen corners, a sixteenth of a turn apart. The first is (700, 145), straight below
        // the centre, and the fifth (635, 80), to its left. The clickable radius of 65 is one
        // layout unit more than the drawn one, 0.8 * 80 = 64.
        disc->AddPoint(static_cast<int>(kMapCentreX - 65 * std::sin(a)), static_cast<int>(kMapCentreY + 65 * std::cos(a)));
        // The disc figure's corners, in panel units around the centre (radius 0.8).
        m_Circle.push_back({-0.8f * std::sin(a), 0.8f * std::cos(a)});
    }
    AddHotRegion()->SetRect(620, 0, 780, 160);
    AddHotRegion()->SetRect(780, 100, 800, 130);
    GetHotRegions()[3]->SetTipTooltip(10301, 1, 0);
    AddHotRegion()->SetRect(780, 130, 800, 160);
    GetHotRegions()[4]->SetTipTooltip(10302, 1, 0);
    AddHotRegion()->SetRect(780, 70, 800, 100);
    GetHotRegions()[5]->SetTipTooltip(10303, 1, 12);
    AddHotRegion()->SetRect(615, 0, 800, 165);

    // Figures are added in the order of the kMap numbers. The two without a constant are the disc,
    // 1, and the markers, 2, which other methods address by literal number.
    if (CI3DFigure* underlay = AddEmptyFigure()) {
        underlay->BuildQuad(18, 100, 620, 0, 780, 160, 0, 0, 256, 256);
        underlay->m_Texture = map;
        MapColour(underlay, 0.8f);
        // Rebuilt every frame in panel units: one figure unit is one panel unit (80 layout units)
        // at its depth.
        underlay->SetScale(80.0f * kInterfaceViewFactor * 0.045f);
    }
    if (CI3DFigure* circle = AddEmptyFigure()) {
        circle->BuildCircle(14, 80, 700, 80, 64, 16, 128, 128, 128);
        circle->m_Texture = map;
    }
    // The scale follows the depth given in Layout: 0.03 at depth 12 is the same ratio as the
    // underlay's 0.045 at depth 18, so one panel unit has the same size on screen in both.
    if (CI3DFigure* markers = AddEmptyFigure())
        markers->SetScale(80.0f * kInterfaceViewFactor * 0.03f);
    if (CI3DFigure* back = AddEmptyFigure()) {
        back->BuildQuad(20, 100, 620, 0, 780, 160, 0, 0, 256, 256);
        FlatColour(back, 0x50000000u);
    }
    if (CI3DFigure* strip = AddEmptyFigure()) {
        strip->BuildQuad(20, 100, 780, 0, 800, 160, 0, 0, 256, 256);
        FlatColour(strip, 0xB4000000u);
    }
    // The slide arrow, pointing right while the panel is shown; Tick places it.
    if (CI3DFigure* arrow = AddArrow(0.8f)) {
        CQuaternion::SetAxisAngle(arrow->m_LocalOrientation, CVector{0, 0, 1}, -kMapPi / 2);
        arrow->SetScreenPosition(850, 20, 8.106086f);
    }
    // The zoom and north quads cover the same rectangles as hot regions 3, 4 and 5; move a button
    // in both places.
    if (CI3DFigure* in = AddEmptyFigure())
        in->BuildQuad(10, 80, 780, 100, 800, 130, 25, 62, 45, 92);
    if (CI3DFigure* out = AddEmptyFigure())
        out->BuildQuad(10, 80, 780, 130, 800, 160, 3, 62, 23, 92);
    if (CI3DFigure* ring = AddEmptyFigure())
        ring->BuildRing(10, 60, 700, 80, 66, 16, 3, 27, 107, 91, 112);
    if (CI3DFigure* frame = AddEmptyFigure())
        frame->BuildBorderedQuad(10, 80, 615, -5, 805, 165, 5, 4, 55, 90, 60);
    // The heading needle: the arrow swung about the disc by the camera's heading.
    if (CI3DFigure* needle = AddArrow(0.8f))
        needle->SetScreenPosition(900, 80, 8.106086f);
    if (CI3DFigure* north = AddEmptyFigure())
        north->BuildQuad(10, 80, 780, 70, 800, 100, 34, 118, 54, 148);

    // A white dot at the panel's centre.
    if (CInterfaceSurface* dot = AddSurface(new CInterfaceSurface(m_Owner, 700, 80, 705, 85, SURFACE_COLORKEY | SURFACE_SHOWN, true))) {
        if (CTextDC* dc = dot->GetDC()) {
            dot->Clear();
            dc->SetPixel(0, 0, 0xFFFFFF);
        }
        dot->ReleaseDC();
    }
    // The window goes first because it sets m_Camera, from which marker positions are measured.
    UpdateMapWindow();
    UpdateMarkers();
    m_ZoomMode = 0;
    ZoomLooks();
    Layout();
    m_NorthLight = 0.0f;
    MapColour(Figure(kMapNorth), 0.5f);
}

// Applies the slide offset to everything that moves with the panel. The slide arrow is left out,
// as Tick places it at one of two fixed spots.
void CBattleMinimapPanel::Layout()
{
    const float o = static_cast<float>(m_Offset);
    const auto place = [this](size_t index, float x, float y, float z) {
        if (CI3DFigure* figure = Figure(index))
            figure->SetScreenPosition(x, y, z);
    };
    place(kMapUnderlay, 700 + o, 80, 18);
    place(1, 700 + o, 80, 14);
    place(2, 700 + o, 80, 12);
    place(kMapBackground, 700 + o, 80, 20);
    place(kMapStrip, 790 + o, 80, 20);
    place(kMapZoomIn, 790 + o, 115, 10);
    place(kMapZoomOut, 790 + o, 145, 10);
    place(kMapRing, 700 + o, 80, 10);
    place(kMapFrame, 710 + o, 80, 10);
    place(kMapNeedle, 694 + o, 84, 8.106086f);
    place(kMapNorth, 790 + o, 85, 10);
    if (!GetSurfaces().empty())
        GetSurfaces()[0]->MoveTo(kMapCentreX + m_Offset, kMapCentreY);
    // Starts at 1 so that the slide button keeps its place and can still be pressed while the
    // panel is hidden.
    for (size_t i = 1; i < GetHotRegions().size(); ++i)
        GetHotRegions()[i]->SetOffset(m_Offset, 0);
}

// Lights the button being held and dims the other; call it after each change of m_ZoomMode.
void CBattleMinimapPanel::ZoomLooks()
{
    MapColour(Figure(kMapZoomIn), m_ZoomMode == 1 ? 1.0f : 0.5f);
    MapColour(Figure(kMapZoomOut), m_ZoomMode == 2 ? 1.0f : 0.5f);
}

// Cuts a polygon to the map's rectangle one side at a time. For each side it first inserts a point
// wherever an edge crosses, then drops the points outside. A convex polygon stays convex, which
// the triangle fan in UpdateMapWindow relies on. The result is empty when nothing is left inside.
std::vector<CBattleMinimapPanel::SPoint> CBattleMinimapPanel::ClipToMap(std::vector<SPoint> points, float width, float height)
{
    // Signed distance inside each side: x >= 0, y >= 0, x <= width, y <= height.
    const auto inside = [width, height](int side, const SPoint& p) {
        switch (side) {
        case 0: return p.x;
        case 1: return p.y;
        case 2: return width - p.x;
        default: return height - p.y;
        }
    };
    for (int side = 0; side < 4 && !points.empty(); ++side) {
        std::vector<SPoint> walked;
        for (size_t i = 0; i < points.size(); ++i) {
            // The first point is paired with the last, so the closing edge is cut too.
            const SPoint& previous = points[i == 0 ? points.size() - 1 : i - 1];
            const SPoint& current = points[i];
            const float a = inside(side, previous), b = inside(side, current);
            if ((a < 0 && b > 0) || (a > 0 && b < 0)) {
                // Share of the edge before the crossing. With width 100, an edge from x = 80 to x
                // = 120 has distances 20 and -20, so t = 20 / 40 = 0.5 and the new point lies at x
                // = 100. The opposite signs required above keep the divisor from being zero.
                const float t = a / (a - b);
                walked.push_back({previous.x + (current.x - previous.x) * t, previous.y + (current.y - previous.y) * t});
            }
            walked.push_back(current);
        }
        points.clear();
        for (const SPoint& p : walked)
            if (inside(side, p) >= 0)
                points.push_back(p);
    }
    return points;
}

CBattleMinimapPanel::SPoint CBattleMinimapPanel::MapPointAt(float u, float v, float zoom) const
{
    return {m_Camera.x + u / (zoom * m_K), m_Camera.y - v / (zoom * m_K)};
}

void CBattleMinimapPanel::UpdateMapWindow()
{
    if (CCamera* camera = CBattleScreen::Client().GetCamera()) {
        const CVector target = camera->GetFocusPoint();
        m_Camera = {target.x, target.y};
        CVector axis;
        CQuaternion::GetAxisZ(camera->m_LocalOrientation, axis);
        m_Heading = {axis.x, axis.y};
    }
    const float length2 = m_Heading.x * m_Heading.x + m_Heading.y * m_Heading.y;
    // Looking almost straight along the vertical leaves hardly any horizontal part to normalise,
    // so a fixed heading replaces it instead of dividing by a length near zero.
    if (length2 >= 0.000001f) {
        const float length = std::sqrt(length2);
        m_Heading = {m_Heading.x / length, m_Heading.y / length};
    } else {
        m_Heading = {0.0f, 1.0f};
    }
    // Both signs are turned so that a heading of (0, -1) gives angle 0 and (1, 0) gives a quarter
    // turn of -pi / 2.
    if (CI3DFigure* needle = Figure(kMapNeedle))
        CQuaternion::SetAxisAngle(needle->m_LocalOrientation, CVector{0, 0, 1}, std::atan2(-m_Heading.x, -m_Heading.y));
    // The disc's corners are taken to map points at the current zoom and cut there, so the picture
    // ends at the map's edge instead of running past it.
    std::vector<SPoint> polygon;
    for (const SPoint& p : m_Circle)
        polygon.push_back(MapPointAt(p.x, p.y, m_Zoom));
    m_Disc = ClipToMap(std::move(polygon), m_Width, m_Height);
    if (CI3DFigure* disc = Figure(1)) {
        // A fan over the cut polygon, textured by the map points.
        const int n = static_cast<int>(std::min<size_t>(m_Disc.size(), 1024));
        std::vector<float> points, texCoords;
        std::vector<CI3DFigure::SMeshCorner> corners;
        std::vector<uint16_t> triangles;
        for (int i = 0; i < n; ++i) {
            const SPoint panel = PanelPointOf(m_Disc[static_cast<size_t>(i)], m_Zoom);
            points.insert(points.end(), {panel.x, panel.y});
            texCoords.insert(texCoords.end(), {m_Disc[static_cast<size_t>(i)].x / m_Extent, m_Disc[static_cast<size_t>(i)].y / m_Extent});
            corners.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(i)});
        }
        // Each triangle shares point 0, so n points give n - 2 triangles, and fewer than three
        // points give none and hide the figure.
        for (int i = 0; i + 2 < n; ++i)
            triangles.insert(triangles.end(), {0, static_cast<uint16_t>(i + 2), static_cast<uint16_t>(i + 1)});
        disc->BuildMesh(points.data(), n, texCoords.data(), n, corners.data(), n, triangles.data(), static_cast<int>(triangles.size()));
        disc->m_Visible = n >= 3 ? 1 : 0;
    }

    // The map at zoom 1, cut to the panel's square. With a 3200 x 3200 map and the camera at x =
    // 800, left is -800 * 0.000625 = -0.5, while right would be 1.5 and is held at 1.
    const float left = std::max(-m_Camera.x * m_K, -1.0f), right = std::min((m_Width - m_Camera.x) * m_K, 1.0f);
    const float top = std::min(m_Camera.y * m_K, 1.0f), bottom = std::max(-(m_Height - m_Camera.y) * m_K, -1.0f);
    m_Underlay[0] = left, m_Underlay[1] = bottom, m_Underlay[2] = right, m_Underlay[3] = top;
    // False once the camera is so far off the map that no part of it falls in the square.
    m_UnderlayShown = left < right && bottom < top;
    if (CI3DFigure* underlay = Figure(kMapUnderlay)) {
        underlay->m_Visible = m_UnderlayShown ? 1 : 0;
        if (m_UnderlayShown) {
            const float points[8] = {left, bottom, left, top, right, bottom, right, top};
            float texCoords[8];
            for (int i = 0; i < 4; ++i) {
                // Turns the panel corner back into a map point and divides by the extent. In the
                // example above, the right edge is 1 / 0.000625 + 800 = 2400, or 0.75 across the
                // picture.
                texCoords[2 * i] = (points[2 * i] / m_K + m_Camera.x) / m_Extent;
                texCoords[2 * i + 1] = (m_Camera.y - points[2 * i + 1] / m_K) / m_Extent;
            }
            const CI3DFigure::SMeshCorner corners[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
            const uint16_t triangles[6] = {0, 1, 2, 1, 3, 2};
            underlay->BuildMesh(points, 4, texCoords, 4, corners, 4, triangles, 6);
        }
    }
}

CBattleMinimapPanel::SPoint CBattleMinimapPanel::PanelPointOf(const SPoint& map, float zoom) const
{
    return {(map.x - m_Camera.x) * m_K * zoom, -(map.y - m_Camera.y) * m_K * zoom};
}

// Tries the zoomed position first, then the zoom 1 position used by the underlay, and overwrites
// panel only in the second case. The limits are squared radii: 0.6 is about 0.77, inside the disc,
// and 0.68 about 0.82, just outside it. At zoom 4 a point at (3.6, 0) moves to (0.9, 0) and is
// shown there.
bool CBattleMinimapPanel::PlaceByTwoScales(SPoint& panel) const
{
    if (panel.x * panel.x + panel.y * panel.y <= 0.6f)
        return true;
    // Outside the disc the marker may still stand on the square's corners, at zoom 1.
    const SPoint whole{panel.x / m_Zoom, panel.y / m_Zoom};
    if (whole.x * whole.x + whole.y * whole.y >= 0.68f && std::fabs(whole.x) <= 0.97f && std::fabs(whole.y) <= 0.97f) {
        panel = whole;
        return true;
    }
    return false;
}

// Rebuilds the marker list from nothing, then turns it into one mesh. Its positions depend on
// m_Camera and m_Zoom, so it must follow UpdateMapWindow.
void CBattleMinimapPanel::UpdateMarkers()
{
    CWorldClient& world = CBattleScreen::Client();
    CPlayerClient* player = world.GetLocalPlayer() != nullptr ? world.GetPlayerClient() : nullptr;
    const std::vector<CUnit*>& party = m_Screen->GetParty();
    m_Markers.clear();
    const auto unitAt = [&world](int32_t key) { return dynamic_cast<CUnit*>(world.GetObject(key)); };
    // The centre goes through PlaceByTwoScales before the corners are computed, because that call
    // may move it to the zoom 1 scale.
    const auto square = [this](const CVector& at, float half, uint16_t colour) {
        SMarker marker;
        marker.colour = colour;
        SPoint centre = PanelPointOf({at.x, at.y}, m_Zoom);
        marker.shown = PlaceByTwoScales(centre);
        marker.corners[0] = {centre.x - half, centre.y - half};
        marker.corners[1] = {centre.x - half, centre.y + half};
        marker.corners[2] = {centre.x + half, centre.y - half};
        marker.corners[3] = {centre.x + half, centre.y + half};
        m_Markers.push_back(marker);
    };

    // Units in view: a triangle pointing where the unit faces.
    if (player != nullptr)
        for (int32_t key : player->viewKeys) {
            SMarker marker;
            CUnit* unit = unitAt(key);
            if (unit != nullptr && !unit->IsDead()) {
                const SPoint p = PanelPointOf({unit->m_LocalPosition.x, unit->m_LocalPosition.y}, m_Zoom);
                // A squared radius, about 0.75 of the disc's 0.8. Units get no second try at zoom
                // 1, so those beyond the disc are not drawn on the underlay.
                marker.shown = p.x * p.x + p.y * p.y <= 0.56f;
                CVector axis;
                CQuaternion::GetAxisY(unit->m_LocalOrientation, axis);
                // The panel flips y, so a map direction (x, y) appears as (x, -y). Negating both
                // parts makes this the unit's negative Y axis as seen on the panel.
                SPoint d{-axis.x, axis.y};
                const float length2 = d.x * d.x + d.y * d.y;
                if (length2 < 0.000001f) {
                    d = {0.0f, 1.0f};
                } else {
                    const float length = std::sqrt(length2);
                    d = {d.x / length, d.y / length};
                }
                const float back = 0.04f * 0.7071068f;
                // The tip lies 0.07 ahead and the two rear corners 0.04 from the centre,
                // diagonally behind. For d = (0, 1) they are (0, 0.07), (0.028, -0.028) and
                // (-0.028, -0.028). The tip fills two of the four places, so a triangle fits the
                // same mesh layout as a square.
                marker.corners[0] = marker.corners[3] = {p.x + 0.07f * d.x, p.y + 0.07f * d.y};
                marker.corners[1] = {p.x + back * (d.y - d.x), p.y + back * (-d.x - d.y)};
                marker.corners[2] = {p.x + back * (-d.x - d.y), p.y + back * (d.x - d.y)};
                // Party membership is tested before hostility, and hostility is judged from the
                // first party member. With an empty party, units count as other.
                if (std::find(party.begin(), party.end(), unit) != party.end())
                    marker.colour = kColourParty;
                else if (!party.empty() && unit->IsHostileTo(*party.front()))
                    marker.colour = kColourHostile;
                else
                    marker.colour = kColourOther;
                // Must come after the choice above, since it overrides it.
                if (key == kMarkedEnemyKey && CClientAPI::GetZoneName() == kMarkedEnemyZone)
                    marker.colour = kColourHostile;
            }
            m_Markers.push_back(marker);
        }
    // The lights of the zone's objects (the sun has no place on a map).
    if (CLightManager* lights = world.GetLightManager()) {
        CBaseManagerIterator walk;
        for (CBaseObject* instance = walk.First(lights); instance != nullptr; instance = walk.Next()) {
            const auto* light = dynamic_cast<const CLight*>(instance);
            if (light != nullptr && light->kind == LIGHT_KIND_POINT)
                square(light->m_WorldPosition, 0.03f, kColourLight);
        }
    }
    // The exits that lead somewhere.
    for (size_t i = 0; i < world.zoneStart.exits.size(); ++i) {
        const std::string name = world.GetExitZoneName(static_cast<int32_t>(i));
        // Skips an exit named "none" in either case: setting bit 0x20 turns 'N' into 'n'. The
        // length test comes first so that the four characters exist.
        if (name.size() == 4 && (name[0] | 0x20) == 'n' && (name[1] | 0x20) == 'o' && (name[2] | 0x20) == 'n' && (name[3] | 0x20) == 'e')
            continue;
        square(world.GetExitCenter(static_cast<int32_t>(i)), 0.03f, kColourOther);
    }
    // In a network game, the other players' heroes: diamonds.
    if (g_gameFlow.IsNetworkGame() && player != nullptr)
        for (int32_t key : player->heroGroupKeys) {
            SMarker marker;
            if (CMapObject* object = world.GetObject(key)) {
                SPoint p = PanelPointOf({object->m_LocalPosition.x, object->m_LocalPosition.y}, m_Zoom);
                marker.shown = PlaceByTwoScales(p);
                marker.corners[0] = {p.x, p.y - 0.04f};
                marker.corners[1] = {p.x + 0.04f, p.y};
                marker.corners[2] = {p.x - 0.04f, p.y};
                marker.corners[3] = {p.x, p.y + 0.04f};
                marker.colour = kColourParty;
            }
            m_Markers.push_back(marker);
        }

    CI3DFigure* figure = Figure(2);
    if (figure == nullptr)
        return;
    // Four corners per marker; a hidden one keeps its places as corners on one point.
    const int count = static_cast<int>(std::min<size_t>(m_Markers.size(), 16000));
    std::vector<float> points(static_cast<size_t>(8 * count));
    std::vector<CI3DFigure::SMeshCorner> corners(static_cast<size_t>(4 * count));
    std::vector<uint16_t> triangles(static_cast<size_t>(6 * count));
    for (int m = 0; m < count; ++m) {
        const SMarker& marker = m_Markers[static_cast<size_t>(m)];
        for (int c = 0; c < 4; ++c) {
            const SPoint& p = marker.corners[marker.shown ? c : 0];
            points[static_cast<size_t>(8 * m + 2 * c)] = p.x;
            points[static_cast<size_t>(8 * m + 2 * c + 1)] = p.y;
            corners[static_cast<size_t>(4 * m + c)] = {static_cast<uint16_t>(4 * m + c), marker.colour};
        }
        const uint16_t base = static_cast<uint16_t>(4 * m);
        const uint16_t quad[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                  static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 3), static_cast<uint16_t>(base + 2)};
        std::copy(quad, quad + 6, triangles.begin() + 6 * m);
    }
    figure->BuildMesh(points.data(), 4 * count, kMarkerColours, 4, corners.data(), 4 * count, triangles.data(), 6 * count);
    figure->m_Texture = m_Textures.empty() ? nullptr : m_Textures[0];
    figure->m_Visible = count > 0 ? 1 : 0;
}

// The zoom changes before the window and markers are rebuilt, so both use the same value in this
// frame.
void CBattleMinimapPanel::Tick()
{
    const float dt = GetInterfaceTime();
    if (m_ZoomMode == 1) {
        // Growth by a power makes the speed independent of the frame rate: two steps of 0.5
        // multiply to the same 2.5 as one step of 1.
        m_Zoom = std::min(m_Zoom * std::pow(2.5f, dt), m_MaxZoom);
    } else if (m_ZoomMode == 2) {
        m_Zoom /= std::pow(2.5f, dt);
        if (m_Zoom < 1.0f)
            m_Zoom = 1.0f;
    }
    UpdateMapWindow();
    UpdateMarkers();
    if (m_Animating) {
        // A full slide takes 0.3 of interface time, so a step of 0.03 moves the position by 0.1.
        m_Position = std::clamp(m_Position + dt * m_Direction / 0.3f, 0.0f, 1.0f);
        const float t = m_Position;
        // Eases in and out: t = 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives 0.875.
        const float s = t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        m_Offset = static_cast<int>(kExtent * s);
        // Exact comparison works here because clamp returns the bounds themselves.
        if (t == 0.0f || t == 1.0f)
            m_Animating = false;
        Layout();
        // The arrow swings about its origin, which lies off the button: its wedge stays on the
        // button and points the way the next press slides the panel.
        if (CI3DFigure* arrow = Figure(kMapArrow)) {
            if (m_Direction > 0) {
                CQuaternion::SetAxisAngle(arrow->m_LocalOrientation, CVector{0, 0, 1}, kMapPi / 2);
                arrow->SetScreenPosition(713, 20, 8.106086f);
            } else {
                CQuaternion::SetAxisAngle(arrow->m_LocalOrientation, CVector{0, 0, 1}, -kMapPi / 2);
                arrow->SetScreenPosition(850, 20, 8.106086f);
            }
        }
    }
    // Follows the direction, not the position, so it changes as soon as a slide begins.
    m_Owner->battleFlags[2] = m_Direction > 0;
    if (m_NorthLight > 0.0f)
        m_NorthLight -= dt;
    MapColour(Figure(kMapNorth), m_NorthLight > 0.0f ? 1.0f : 0.5f);
}

// Captures the mouse so that OnLButtonUp can recognise its own press. Zooming begins here and runs
// in Tick while the button is held; the other controls wait for the release.
void CBattleMinimapPanel::OnLButtonDown(uint32_t, int x, int y)
{
    const int r = HotRegionAt(x, y);
    if (r < 0)
        return;
    SetHandled(true);
    m_Owner->SetCaptureHandler(this);
    if (r == 3 || r == 4) {
        m_Owner->PlaySound("buttons\\battle\\click.wav", false);
        m_ZoomMode = r == 3 ? 1 : 2;
        ZoomLooks();
    }
}

// Turns the camera to yaw 0 and lights the button for 0.5 of interface time, which Tick counts
// down.
void CBattleMinimapPanel::PointNorth()
{
    m_Owner->PlaySound("buttons\\battle\\click.wav", false);
    if (CCamera* camera = CBattleScreen::Client().GetCamera())
        camera->SetYaw(0.0f);
    m_NorthLight = 0.5f;
}

// Ignores a release that this panel did not capture. Otherwise the action depends on the region
// under the pointer at release.
void CBattleMinimapPanel::OnLButtonUp(uint32_t, int x, int y)
{
    if (m_Owner->GetCaptureHandler() != this)
        return;
    m_Owner->SetCaptureHandler(nullptr);
    // Ends a held zoom wherever the pointer is now, so leaving the button cannot keep the zoom
    // running.
    if (m_ZoomMode != 0) {
        m_ZoomMode = 0;
        ZoomLooks();
        return;
    }
    const int r = HotRegionAt(x, y);
    if (r < 0)
        return;
    SetHandled(true);
    if (r == 0) {
        m_Owner->PlaySound("buttons\\battle\\sling.wav", false);
        StartSlide();
    } else if (r == 1 || r == 2) {
        // The pointer is in screen pixels: the map lies in the 800 x 600 layout.
        m_Owner->ScalePointToLayout(x, y);
        // Layout units to panel units: x = 740 gives u = 0.5. The disc is then read at the current
        // zoom and the square around it at zoom 1, matching how the two are drawn.
        const float u = static_cast<float>(x - kMapCentreX) / 80.0f, v = static_cast<float>(y - kMapCentreY) / 80.0f;
        const SPoint at = MapPointAt(u, v, r == 1 ? m_Zoom : 1.0f);
        CCamera* camera = CBattleScreen::Client().GetCamera();
        // Clicks beyond the map's edge leave the camera alone.
        if (camera != nullptr && at.x > 0 && at.x < m_Width && at.y > 0 && at.y < m_Height) {
            // The camera is detached and its target cleared before it is given a new point to look
            // at; the height of that point is kept.
            camera->SetState(camera->GetState() & ~CCamera::kAttached);
            camera->SetTargetId(-1);
            camera->lookAt = CVector{at.x, at.y, camera->lookAt.z};
        }
    } else if (r == 5) {
        PointNorth();
    }
}

// Zooms by a power of the wheel movement: the factor is 1 / 1200, so a delta of 120 gives 2.5 to
// the 0.1, about 1.1 times. The cast keeps the sign of a 16-bit delta, and the upper limit is
// raised to at least 1 because clamp needs its bounds in order.
int CBattleMinimapPanel::OnMouseWheel(uint32_t, int delta, int x, int y)
{
    const int r = HotRegionAt(x, y);
    if (r < 0)
        return 1;
    SetHandled(true);
    // The slide button, the map's disc and the zoom buttons zoom the map; the rest of the panel
    // only keeps the wheel from the camera beneath.
    if (r == 0 || r == 1 || r == 3 || r == 4)
        m_Zoom = std::clamp(m_Zoom * std::pow(2.5f, static_cast<int16_t>(delta) * 0.00083333335f), 1.0f, std::max(m_MaxZoom, 1.0f));
    return 1;
}

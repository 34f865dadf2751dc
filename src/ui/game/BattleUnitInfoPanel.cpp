/*
 * Builds and draws a sliding unit panel out of numbered interface figures, hot regions and one
 * text surface. Create adds the figures in the order of the kInfo numbers, and later code finds
 * them by those numbers alone. Tick moves the slide and publishes its state, while Draw3D picks
 * the hovered unit before the selected one, hides the page figures and lets the current page show
 * what it needs. Unit pointers are kept together with their keys, and both Tick and Draw3D drop
 * the stale ones before using any. The portrait borrows the unit's world figure, so what it
 * changes there is put back after drawing.
 */
#include "ui/game/BattleUnitInfoPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/WorldClient.h"
#include "core/resources/TextManager.h"
#include "models/interface/I3DFigure.h"
#include "platform/Text.h"
#include "render/DXDirect3DDevice.h"
#include "render/RenderLock.h"
#include "render/Visualizator.h"
#include "ui/camp/inventory/InventoryScreen.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/InterfaceTexts.h"
#include "ui/game/BattleScreen.h"
#include "ui/camp/inventory/InfoPanel.h"
#include "world/items/Item.h"
#include "world/items/SpellDatabase.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/BattleInfo.h"
#include "world/units/Unit.h"
#include "world/units/UnitSpecific.h"

namespace {

constexpr float kInfoPi = 3.14159265358979f;
constexpr uint32_t kInfoTextColour = 0xA7D7E4;
// Colours have red in the lowest byte, as GDI has them, so 0x0000FF is pure red and not blue.
constexpr uint32_t kInfoCrippledColour = 0x0000FF;
// The owner's state bits the portrait changes while it draws the unit: always drawn whole (no fade
// at the zone's edge), and its parts' colours made again.
constexpr uint32_t kInfoFullEdge = 0x800;
constexpr uint32_t kInfoSettled = 0x400;
// The ruler's scale at a portrait scale of 1. A portrait scale sizes the figure and the ruler
// alike, so each of the ruler's rows stands for the same height in the world, about a man's (the
// standing figure spans the portrait, so a wolf reaches half a row, a man one).
constexpr float kRulerScale = 15.0f;
// Figure numbers.
constexpr size_t kInfoBackground = 0, kInfoStrip = 1, kInfoArrow = 2, kInfoTabs = 3, kInfoFrame = 7, kInfoRuler = 8,
                 kInfoMore = 9, kInfoHitBar = 10, kInfoManaBar = 12, kInfoPartBars = 14, kInfoIcons = 26, kInfoFigureCount = 32;

std::string UnitPanelText(const std::string& key)
{
    // A missing key gives an empty label, not the key.
    std::string out;
    if (CTextManager* texts = CBattleScreen::Client().GetTextManager(); texts == nullptr || !texts->GetText(key, out))
        out.clear();
    return out;
}

// The format must take a string first and then at most two ints. Both ints are passed each time,
// and one the format doesn't use is ignored, so "%s %d" works with a dummy 0. Text beyond 255
// characters is cut off.
std::string UnitPanelFormat(const char* format, const std::string& a, int b, int c)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a.c_str(), b, c);
    return buffer;
}

// Sets the same grey level on all three channels. A null figure is passed over, so callers can
// hand in the result of Figure() unchecked; InfoShow does the same.
void InfoColour(CI3DFigure* figure, float level)
{
    if (figure != nullptr)
        figure->m_Colour[0] = figure->m_Colour[1] = figure->m_Colour[2] = level;
}

void InfoShow(CI3DFigure* figure, bool on)
{
    if (figure != nullptr)
        figure->m_Visible = on ? 1 : 0;
}

} // namespace

// Figures and hot regions are later addressed by the order in which they are added here, so a new
// one in the middle shifts all the numbers after it: the kInfo constants, the region numbers in
// OnLButtonUp, and Layout.
void CBattleUnitInfoPanel::Create(int page, bool hidden)
{
    m_Offset = hidden ? kExtent : 0;
    m_Position = hidden ? 1.0f : 0.0f;
    m_Direction = hidden ? 1.0f : -1.0f;
    // Starting as animating makes the first Tick run Layout and turn the arrow to the right side.
    // The position already stands at its end, so that same Tick also stops the slide.
    m_Animating = true;
    SetLayoutRect(0, 0, 185, 225);
    // Each row is a rectangle followed by the first and third arguments of its tooltip. Row 0 is
    // the arrow button and rows 1 to 4 are the tabs; OnLButtonUp relies on this order.
    const int tips[][6] = {{0, 0, 20, 30, 10100, 0},       {0, 100, 20, 130, 10101, 46}, {0, 130, 20, 160, 10102, 47},
                           {0, 160, 20, 190, 10103, 48},   {0, 190, 20, 220, 10104, 49}};
    for (const auto& t : tips) {
        CHotRegion* region = AddHotRegion();
        region->SetRect(t[0], t[1], t[2], t[3]);
        region->SetTipTooltip(t[4], 1, t[5]);
    }
    // Region 5 spans the whole panel. A release on it does nothing but count as handled.
    AddHotRegion()->SetRect(0, 0, 185, 225);

    if (CI3DFigure* back = AddEmptyFigure()) {
        back->BuildQuad(60, 100, 20, 0, 180, 220, 0, 0, 256, 256);
        FlatColour(back, 0x50000000u);
        // Kept invisible because Draw3D draws the background by itself, ahead of the portrait.
        back->m_Visible = 0;
    }
    if (CI3DFigure* strip = AddEmptyFigure()) {
        strip->BuildQuad(20, 100, 0, 0, 20, 220, 0, 0, 256, 256);
        FlatColour(strip, 0xB4000000u);
    }
    // The slide arrow, pointing left while the panel is shown; Tick places it.
    if (CI3DFigure* arrow = AddArrow(0.8f)) {
        CQuaternion::SetAxisAngle(arrow->m_LocalOrientation, CVector{0, 0, 1}, kInfoPi / 2);
        arrow->SetScreenPosition(-50, 20, 8.106086f);
    }
    const int tabTexels[4][4] = {{47, 62, 67, 92}, {69, 62, 89, 92}, {3, 94, 23, 124}, {233, 112, 253, 142}};
    for (int k = 0; k < kPageCount; ++k)
        if (CI3DFigure* tab = AddEmptyFigure())
            tab->BuildQuad(10, 80, 0, 100 + 30.0f * k, 20, 130 + 30.0f * k, tabTexels[k][0], tabTexels[k][1], tabTexels[k][2], tabTexels[k][3]);
    if (CI3DFigure* frame = AddEmptyFigure())
        frame->BuildBorderedQuad(10, 80, -5, -5, 185, 225, 5, 4, 55, 90, 60);
    if (CI3DFigure* ruler = AddEmptyFigure()) {
        ruler->BuildGrid(4, 207.65213f, 20, 0, 25, 220, 85, 2, 90, 42, 1, 20);
        ruler->m_Visible = 0;
    }
    if (CI3DFigure* more = AddEmptyFigure()) {
        more->BuildQuad(4, 100, 164, 204, 180, 220, 211, 2, 227, 18);
        more->m_Visible = 0;
    }
    // Each bar is a pair, the fill first and its frame right after it. ShowBar counts on this when
    // it shows the frame at the fill's number plus one. The body part bars below follow the same
    // rule.
    for (int bar = 0; bar < 2; ++bar) {
        const float top = bar == 0 ? 190.0f : 205.0f;
        if (CI3DFigure* fill = AddEmptyFigure())
            fill->BuildQuad(4, 100, 40, top, 140, top + 5, 64, bar == 0 ? 154 : 161, 164, bar == 0 ? 159 : 166);
        if (CI3DFigure* frame = AddEmptyFigure())
            frame->BuildQuad(5, 100, 35, top, 145, top + 5, 59, 147, 169, 152);
    }
    for (const auto& [x, y] : kPartPlaces) {
        if (CI3DFigure* fill = AddEmptyFigure())
            fill->BuildQuad(4, 50, x + 25.0f, y + 15.0f, x + 75.0f, y + 20.0f, 64, 126, 114, 131);
        if (CI3DFigure* frame = AddEmptyFigure())
            frame->BuildQuad(5, 50, x + 20.0f, y + 15.0f, x + 80.0f, y + 20.0f, 59, 119, 119, 124);
    }
    for (int j = 0; j < 6; ++j)
        if (CI3DFigure* icon = AddEmptyFigure()) {
            // One icon for each row of the effects page, 24 units square and 30 apart. The texels
            // given here are placeholders, as DrawEffects rebuilds the quad for the cell its
            // picture landed in.
            icon->BuildQuad(5, 30, 28, 38 + 30.0f * j, 52, 62 + 30.0f * j, 0, 0, 64, 64);
            if (m_Textures.size() > 1)
                icon->m_Texture = m_Textures[1];
        }
    // Everything from the hit point bar on belongs to single pages and stays hidden until Draw3D
    // shows it.
    for (size_t i = kInfoHitBar; i < m_Figures.size(); ++i)
        m_Figures[i]->m_Visible = 0;

    // The text surface starts 20 to the right of the panel's edge, so text coordinates are 20 less
    // than those of the figures. The label of part 0 spans 50 to 110 on the surface, which is 70
    // to 130 in the panel, exactly the width of its bar frame.
    AddSurface(new CInterfaceSurface(m_Owner, 20, 0, 180, 220, SURFACE_COLORKEY | SURFACE_SHOWN, true));
    // The page may come from saved state, so it is forced into 0 to 3; m_Page is also used as an
    // index and must stay in that range.
    m_Page = std::clamp(page, 0, kPageCount - 1);
    UpdateTabs();
    Layout();
    m_Units[0] = m_Units[1] = nullptr;
    m_Labels.clear();
    // No cell holds a picture yet, so the first effects page loads each one it needs.
    m_IconCells.fill(-1);
    for (int n = 0; n <= 17; ++n)
        m_Labels.push_back(UnitPanelText("infounit_" + std::to_string(n)));
    m_PartNames.clear();
    // The order skull, torso, leg, arm must match the short names in BodyPartLabel, which pairs
    // the two lists by index.
    for (const char* key : {"hl_skull", "hl_torso", "hl_leg", "hl_arm"})
        m_PartNames.push_back(UnitPanelText(key));
}

void CBattleUnitInfoPanel::UpdateTabs()
{
    for (int k = 0; k < kPageCount; ++k)
        InfoColour(Figure(kInfoTabs + static_cast<size_t>(k)), k == m_Page ? 1.0f : 0.5f);
}

void CBattleUnitInfoPanel::SetPage(int page)
{
    m_Page = std::clamp(page, 0, kPageCount - 1);
    UpdateTabs();
}

// Places everything that slides for the current m_Offset. The coordinates are the centres of the
// quads built in Create: the hit bar's fill from 40 to 140 has its centre at 90. Changing a
// rectangle there means changing its centre here.
void CBattleUnitInfoPanel::Layout()
{
    const float o = static_cast<float>(m_Offset);
    const auto place = [this](size_t index, float x, float y, float z) {
        if (CI3DFigure* figure = Figure(index))
            figure->SetScreenPosition(x, y, z);
    };
    place(kInfoBackground, 100 - o, 110, 60);
    place(kInfoStrip, 10 - o, 110, 20);
    for (size_t k = 0; k < kPageCount; ++k)
        place(kInfoTabs + k, 10 - o, 115 + 30.0f * k, 10);
    place(kInfoFrame, 90 - o, 110, 10);
    place(kInfoMore, 172 - o, 212, 4);
    place(kInfoHitBar, 90 - o, 192.5f, 4);
    place(kInfoHitBar + 1, 90 - o, 192.5f, 5);
    place(kInfoManaBar, 90 - o, 207.5f, 4);
    place(kInfoManaBar + 1, 90 - o, 207.5f, 5);
    // Fill and frame share the centre x + 50: the fill runs from x + 25 to x + 75 and the frame
    // from x + 20 to x + 80. A partly filled bar gets its own centre from ShowBar on the next
    // draw.
    for (size_t k = 0; k < kPartPlaces.size(); ++k) {
        const float x = static_cast<float>(kPartPlaces[k][0]), y = static_cast<float>(kPartPlaces[k][1]);
        place(kInfoPartBars + 2 * k, x + 50 - o, y + 17.5f, 4);
        place(kInfoPartBars + 2 * k + 1, x + 50 - o, y + 17.5f, 5);
    }
    for (size_t j = 0; j < 6; ++j)
        place(kInfoIcons + j, 40 - o, 50 + 30.0f * j, 5);
    if (!GetSurfaces().empty())
        GetSurfaces()[0]->MoveTo(20 - m_Offset, 0);
    // Region 0 is left out on purpose: the arrow button stays in place, so the panel can still be
    // called back when it has slid away.
    for (size_t i = 1; i < GetHotRegions().size(); ++i)
        GetHotRegions()[i]->SetOffset(-m_Offset, 0);
}

// The key is stored beside the pointer so that ForgetVanishedUnits can later tell whether the unit
// still exists. A null unit clears the slot and gets key -1.
void CBattleUnitInfoPanel::SetSelectedUnit(CUnit* unit, float offset, float scale, const std::string& name)
{
    m_Units[0] = unit;
    m_Keys[0] = unit != nullptr ? unit->GetKey() : -1;
    m_Offsets[0] = offset;
    m_Scales[0] = scale;
    m_Names[0] = name;
}

void CBattleUnitInfoPanel::SetHoveredUnit(CUnit* unit, float offset, float scale, const std::string& name)
{
    m_Units[1] = unit;
    m_Keys[1] = unit != nullptr ? unit->GetKey() : -1;
    m_Offsets[1] = offset;
    m_Scales[1] = scale;
    m_Names[1] = name;
}

// Compares the client's object under the stored key with the stored pointer and never looks into
// the old pointer, which may be dangling. A key that has passed to another object also fails the
// comparison, so the slot is cleared then too.
void CBattleUnitInfoPanel::ForgetVanishedUnits()
{
    for (int i = 0; i < 2; ++i)
        if (m_Units[i] != nullptr && CBattleScreen::Client().GetObject(m_Keys[i]) != m_Units[i])
            m_Units[i] = nullptr;
}

void CBattleUnitInfoPanel::Tick()
{
    ForgetVanishedUnits();
    if (m_Animating) {
        // The position runs from 0 (shown) to 1 (hidden), a full slide taking 0.3 of interface
        // time. StartSlide only flips the direction, so a press in mid-slide turns back from the
        // current place without a jump.
        m_Position = std::clamp(m_Position + GetInterfaceTime() * m_Direction / 0.3f, 0.0f, 1.0f);
        const float t = m_Position;
        // Eases in and out with two parabolas that meet at 0.5. At t = 0.25 s is 0.125, so the
        // offset is 22 (22.5 cut); at t = 0.5 it is 90; at t = 0.75 s is 0.875, so the offset is
        // 157.
        const float s = t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        m_Offset = static_cast<int>(kExtent * s);
        // The exact comparison works because clamp returns the bounds themselves.
        if (t == 0.0f || t == 1.0f)
            m_Animating = false;
        Layout();
        // The arrow swings about its origin, which lies off the button, to point the way the next
        // press slides the panel; its wedge stays on the button.
        if (CI3DFigure* arrow = Figure(kInfoArrow)) {
            const bool showing = m_Direction < 0;
            CQuaternion::SetAxisAngle(arrow->m_LocalOrientation, CVector{0, 0, 1}, showing ? kInfoPi / 2 : -kInfoPi / 2);
            arrow->SetScreenPosition(showing ? -50.0f : 87.0f, 20, 8.106086f);
        }
    }
    // A dead unit loses the hover slot, and the panel falls back to the selected unit, which may
    // itself be dead. This must follow ForgetVanishedUnits, since it looks into the pointer.
    if (m_Units[1] != nullptr && m_Units[1]->IsDead())
        m_Units[1] = nullptr;
    // Published on each tick: whether the panel is hidden or on its way there, and the page. These
    // are the same two settings Create takes. Going by direction and not position makes a panel in
    // mid-slide count as where it is heading.
    m_Owner->battleFlags[0] = m_Direction > 0;
    m_Owner->battleValues[0] = m_Page;
}

void CBattleUnitInfoPanel::OnLButtonUp(uint32_t, int x, int y)
{
    const int r = TakeRelease(x, y);
    // A negative result means that no region takes the release, and it is left unhandled.
    if (r == -2 || r < 0)
        return;
    if (r == 0) {
        m_Owner->PlaySound("buttons\\battle\\sling.wav", false);
        StartSlide();
    } else if (r >= 1 && r <= 4) {
        m_Owner->PlaySound("buttons\\battle\\click.wav", false);
        // Regions 1 to 4 stand for pages 0 to 3.
        SetPage(r - 1);
    }
    // Reached for the panel's body too, so a click on it counts as taken.
    SetHandled(true);
}

bool CBattleUnitInfoPanel::IsParty(CUnit* unit) const
{
    const auto& party = m_Screen->GetParty();
    return std::find(party.begin(), party.end(), unit) != party.end();
}

void CBattleUnitInfoPanel::Text(const std::string& text, int left, int top, int right, int bottom, int font, uint32_t colour,
                                uint32_t format)
{
    // Recorded even without a surface, so GetDrawnTexts tells what the page wrote either way.
    m_Drawn.push_back(text);
    if (!GetSurfaces().empty())
        GetSurfaces()[0]->DrawText(text.c_str(), RECT{left, top, right, bottom}, font, colour, format, true);
}

// The fill of a bar shows the left part of its picture: its right edge and its texels end at the
// fraction.
void CBattleUnitInfoPanel::ShowBar(size_t figure, float left, float top, float width, float height, float fraction,
                                   int texelLeft, int texelTop)
{
    // Turns a figure number into an index of m_Bars: 10 gives 0, 12 gives 1, and the part bars 14,
    // 16 up to 24 give 2 to 7. Only fill numbers may be passed.
    const size_t bar = figure >= kInfoPartBars ? 2 + (figure - kInfoPartBars) / 2 : (figure - kInfoHitBar) / 2;
    m_Bars[bar] = fraction;
    CI3DFigure* fill = Figure(figure);
    InfoShow(Figure(figure + 1), true);
    if (fill == nullptr)
        return;
    // With nothing left the frame stands alone, and no quad of zero width is built.
    fill->m_Visible = fraction > 0.0f ? 1 : 0;
    if (fraction <= 0.0f)
        return;
    // The same figure scales as in Create, 50 for body parts and 100 for the two wide bars.
    const float scale = figure >= kInfoPartBars ? 50.0f : 100.0f;
    // Texels and screen units run one to one, so the picture is cut and not squeezed. A hit bar at
    // 0.5 spans 40 to 90 on the screen and texels 64 to 114, and its centre moves from 90 to 65.
    fill->BuildQuad(4, scale, left, top, left + width * fraction, top + height, texelLeft, texelTop,
                    texelLeft + static_cast<int>(std::lround(width * fraction)), texelTop + 5);
    // The bar keeps its place: the build moved its centre with its right edge.
    fill->SetScreenPosition(left + width * fraction / 2 - static_cast<float>(m_Offset), top + height / 2, 4);
}

void CBattleUnitInfoPanel::DrawBars(CUnit* unit)
{
    const CHitPointSummary& hp = unit->summary;
    float f = 0.0f;
    // A zero maximum would divide by zero, and hit points at or below zero leave the bar empty.
    // Points above the maximum are held to a full bar.
    if (hp.maxHitPoints != 0 && hp.hitPoints > 0)
        f = std::min(static_cast<float>(hp.hitPoints) / hp.maxHitPoints, 1.0f);
    ShowBar(kInfoHitBar, 40, 190, 100, 5, f, 64, 154);
    Text(std::to_string(std::max<int>(hp.hitPoints, 0)), 130, 185, 160, 200, 0, kInfoTextColour, 0);
    // Mana is shown for party members only; for any other unit the mana bar stays at -1 in m_Bars.
    if (!IsParty(unit))
        return;
    // Both values are read as unsigned 16-bit numbers here and in BuildStatistics, so the bar and
    // the text agree.
    const auto mana = static_cast<uint16_t>(hp.mana), maxMana = static_cast<uint16_t>(hp.maxMana);
    f = maxMana != 0 && mana > 0 ? std::min(static_cast<float>(mana) / maxMana, 1.0f) : 0.0f;
    ShowBar(kInfoManaBar, 40, 205, 100, 5, f, 64, 161);
    Text(std::to_string(mana), 130, 200, 160, 215, 0, kInfoTextColour, 0);
}

// The unit's base record gives the part's name. The four common names are exchanged for their
// translated texts, any other is returned as the record has it, and without a record the label is
// empty.
std::string CBattleUnitInfoPanel::BodyPartLabel(CUnit* unit, int part) const
{
    std::string name;
    if (const CUnitBaseRecord* base = unit->GetBaseRecord())
        name = base->bodyParts[part].name;
    static const char* const kShort[] = {"skull", "torso", "leg", "arm"};
    for (size_t i = 0; i < 4 && i < m_PartNames.size(); ++i)
        if (name == kShort[i])
            return m_PartNames[i];
    return name;
}

void CBattleUnitInfoPanel::DrawBodyParts(CUnit* unit)
{
    for (size_t k = 0; k < kPartPlaces.size(); ++k) {
        const CSummaryBodyPart& part = unit->unitSummary.bodyParts[k];
        // State 0 draws neither label nor bar, so the part's place stays blank.
        if (part.state == 0)
            continue;
        const int x = kPartPlaces[k][0], y = kPartPlaces[k][1];
        float f = 0.0f;
        // Only state 3 fills the bar. State 1 gets a red label over an empty frame, and any other
        // nonzero state an empty frame with the usual label.
        if (part.state == 3 && part.maxHitPoints != 0 && part.hitPoints > 0)
            f = std::min(static_cast<float>(part.hitPoints) / part.maxHitPoints, 1.0f);
        ShowBar(kInfoPartBars + 2 * k, x + 25.0f, y + 15.0f, 50, 5, f, 64, 126);
        // The colour band of the picture: healthy, hurt, nearly lost, each 7 texels further down
        // the sheet.
        if (CI3DFigure* bar = Figure(kInfoPartBars + 2 * k))
            bar->m_TexOffsetV = f > 2.0f / 3.0f ? 0.0f : f > 1.0f / 3.0f ? -0.02734375f : -0.0546875f;
        Text(BodyPartLabel(unit, static_cast<int>(k)), x, y, x + 60, y + 15, 0,
             part.state == 1 ? kInfoCrippledColour : kInfoTextColour, DT_CENTER);
    }
}

// Gives nine lines for any unit, then up to two more for a party member or three for others. Page
// 2 draws them 15 apart from 35 down, so twelve lines end at 215 on a surface 220 high; a
// thirteenth would not fit.
std::vector<std::string> CBattleUnitInfoPanel::BuildStatistics(CUnit* unit) const
{
    std::vector<std::string> lines;
    const auto label = [this](size_t n) { return n < m_Labels.size() ? m_Labels[n] : std::string(); };
    const CHitPointSummary& hp = unit->summary;
    const bool party = IsParty(unit);
    lines.push_back(UnitPanelFormat("%s %d/%d", label(0), std::max<int>(hp.hitPoints, 0), hp.maxHitPoints));
    lines.push_back(UnitPanelFormat("%s %d/%d", label(1), static_cast<uint16_t>(hp.mana), static_cast<uint16_t>(hp.maxMana)));

    char line[512];
    // A party member's speed is that of its current movement mode, while any other unit is always
    // rated in mode 3, whatever it is doing.
    const float speed = 7.5f * unit->GetModeSpeed(party ? unit->movementMode : 3);
    const int m = unit->unitSummary.movementType;
    // The text keys start one lower than the types: type 2 reads move_1. Types 0 and 1 add no
    // word.
    const std::string moving = m > 1 ? UnitPanelText("move_" + std::to_string(m - 1)) : std::string();
    std::snprintf(line, sizeof line, "%s %.1f %s", label(2).c_str(), static_cast<double>(speed), moving.c_str());
    lines.push_back(line);

    const float night = CBattleScreen::Client().CWorld::GetNightFactor();
    // Blends day and night sight by the night factor, with senses[1] as a percentage of senses[0].
    // For senses 20 and 50 a factor of 0 gives 20, a factor of 1 gives 10, and 0.5 gives 20 *
    // (0.25 + 0.5) = 15.
    const float sight = unit->unitSummary.senses[0] * (unit->unitSummary.senses[1] * night * 0.01f + (1.0f - night));
    std::snprintf(line, sizeof line, "%s %d%s", label(6).c_str(), static_cast<int>(std::lround(sight)), label(13).c_str());
    lines.push_back(line);

    CBattleInfo attack;
    // A unit without a half leaves the structure as constructed, and the lines below are still
    // written.
    if (CUnitSpecific* half = unit->GetHalf())
        half->GetBattleInfo(attack);
    lines.push_back(UnitPanelFormat("%s %d", label(3), attack.attack, 0));
    lines.push_back(UnitPanelFormat("%s %d", label(4), attack.defence, 0));
    const std::string kindText = attack.damageKind < 7 ? UnitPanelText("dmg_" + std::to_string(attack.damageKind)) : std::string();
    std::snprintf(line, sizeof line, "%s %d-%d %s", label(9).c_str(), static_cast<int>(attack.minDamage),
                  static_cast<int>(attack.maxDamage), kindText.c_str());
    lines.push_back(line);
    lines.push_back(UnitPanelFormat("%s %d", label(15), unit->unitSummary.actionSpeed, 0));

    float protection[kDamageKindCount];
    unit->unitSummary.GetProtection(hp, protection, unit->IsNamed());
    const SProtectionTexts texts = BuildProtectionTexts(protection, true);
    lines.push_back(label(10) + " " + texts.overall);
    const auto& partyList = m_Screen->GetParty();
    // Others list what they are strong against, party members what they are weak against, each
    // only when there is something to list.
    if (!party) {
        if (!texts.strong.empty())
            lines.push_back(label(11) + " " + texts.strong);
        if (const CUnitPrototype* prototype = unit->GetPrototype(); prototype != nullptr && !prototype->spells.empty())
            lines.push_back(label(5));
        if (!partyList.empty()) {
            // The difference is held to 25 either way because it becomes part of a text key. Level
            // 12 against the first party member's 10 reads consider_more2, level 7 reads
            // consider_less3, and equal levels read consider_more0.
            const int d = std::clamp(unit->GetLevel() - partyList.front()->GetLevel(), -25, 25);
            const std::string consider = UnitPanelText(d >= 0 ? "consider_more" + std::to_string(d) : "consider_less" + std::to_string(-d));
            lines.push_back(label(16) + " " + consider);
        }
    } else {
        if (!texts.weak.empty())
            lines.push_back(label(12) + " " + texts.weak);
        if (m_Screen->IsNetworkGame())
            lines.push_back(UnitPanelFormat("%s %d", UnitPanelText("camp_current_exp"), unit->unitSummary.experience, 0));
    }
    return lines;
}

// Lists the first six effects in the unit's own order. An effect whose type lies outside the spell
// database still gets its row, with an empty title, picture -1 and its time.
std::vector<CBattleUnitInfoPanel::SEffectLine> CBattleUnitInfoPanel::EffectLines(CUnit* unit)
{
    std::vector<SEffectLine> lines;
    const auto& effects = unit->GetEffects();
    const auto& prototypes = g_spellDatabase.prototypes;
    for (size_t j = 0; j < effects.size() && j < kEffectRows; ++j) {
        SEffectLine line;
        // Fifteen ticks make a second, and the rest is dropped: 100 ticks show as 6.
        line.seconds = effects[j].remainingTicks / 15;
        if (effects[j].type < prototypes.size()) {
            const CSpellPrototype& spell = prototypes[effects[j].type];
            line.title = TextEntryLine("spell " + spell.name);
            line.picture = spell.pictureNumber;
        }
        lines.push_back(line);
    }
    return lines;
}

bool CBattleUnitInfoPanel::IsMoreMarkShown() const
{
    const CI3DFigure* more = Figure(kInfoMore);
    return more != nullptr && more->m_Visible != 0;
}

// The icon texture acts as a small cache of six pictures, with m_IconCells telling which picture
// each cell holds. A picture is loaded only when no free cell holds it, so an unchanged list loads
// nothing on later draws.
void CBattleUnitInfoPanel::DrawEffects(CUnit* unit)
{
    InfoShow(Figure(kInfoMore), unit->GetEffects().size() > kEffectRows);
    const std::vector<SEffectLine> lines = EffectLines(unit);
    // A picture a cell holds keeps its cell; the others take the cells this pass leaves free.
    std::array<bool, kEffectRows> used{};
    std::vector<int> cellOf(lines.size(), -1);
    // All the lines claim their old cells before any new picture is placed; otherwise a new one
    // could overwrite a cell that a later line needs. The used mark gives two lines with the same
    // picture a cell each.
    for (size_t j = 0; j < lines.size(); ++j)
        for (size_t c = 0; c < kEffectRows && cellOf[j] < 0; ++c)
            if (lines[j].picture >= 0 && m_IconCells[c] == lines[j].picture && !used[c]) {
                used[c] = true;
                cellOf[j] = static_cast<int>(c);
            }
    CTexture* icons = m_Textures.size() > 1 ? m_Textures[1] : nullptr;
    for (size_t j = 0; j < lines.size(); ++j) {
        // There are as many cells as rows, so a free one is always found. With cells 0 and 1
        // holding 5 and 7 and lines wanting 9 and 5, picture 5 keeps cell 0 and 9 replaces 7 in
        // cell 1.
        for (size_t c = 0; c < kEffectRows && cellOf[j] < 0 && lines[j].picture >= 0; ++c)
            if (!used[c]) {
                used[c] = true;
                cellOf[j] = static_cast<int>(c);
                m_IconCells[c] = lines[j].picture;
                char name[32];
                // The picture number is padded to four digits, so 7 loads spell0007.
                std::snprintf(name, sizeof name, "spell%04d", lines[j].picture);
                LoadMmpToTexture(icons, name, 64, 64, 64, 64, kIconCells[c][0], kIconCells[c][1]);
            }
        const int top = 35 + 30 * static_cast<int>(j);
        Text(lines[j].title, 40, top, 155, top + 15, 0, kInfoTextColour, 0);
        Text(std::to_string(lines[j].seconds), 40, top + 15, 155, top + 30, 0, kInfoTextColour, 0);
        // The icon shows its cell of the icon texture, in the same texels the picture went into.
        if (CI3DFigure* icon = Figure(kInfoIcons + j); icon != nullptr && cellOf[j] >= 0) {
            const auto& [u, v] = kIconCells[static_cast<size_t>(cellOf[j])];
            icon->BuildQuad(5, 30, 28, 38 + 30.0f * j, 52, 62 + 30.0f * j, u, v, u + 64, v + 64);
            icon->SetScreenPosition(40.0f - static_cast<float>(m_Offset), 50 + 30.0f * j, 5);
            icon->m_Texture = icons;
            icon->m_Visible = 1;
        }
    }
}

// Without a client figure, or with a scale that isn't positive, the ratio is 1, so the result can
// always be divided by.
float CBattleUnitInfoPanel::HeightRatio(CUnit* unit)
{
    const auto* half = unit != nullptr ? dynamic_cast<CObject3DClientSpecific*>(unit->GetHalf3D()) : nullptr;
    return half != nullptr && half->scale[2] > 0.0f ? half->scale[2] : 1.0f;
}

void CBattleUnitInfoPanel::PortraitValuesOf(CUnit* unit, float& offset, float& scale)
{
    offset = 0.0f;
    scale = 1.0f;
    // The standing figure, whatever its size in the world, spans the portrait's height.
    if (unit != nullptr && unit->GetFullHeight() > 0.0f)
        scale = std::max(unit->GetFullHeight() / HeightRatio(unit), 0.25f) / kPortraitHeight;
}

// The unit's own figure turning in the panel: drawn in the interface's view space over a cleared
// patch of depth, lit evenly (its parts' uniform colour), then put back where the world keeps it.
void CBattleUnitInfoPanel::DrawPortrait(CD3DVisualizator* visualizator, CUnit* unit, float offset, float scale)
{
    auto* half = dynamic_cast<CObject3DClientSpecific*>(unit->GetHalf3D());
    // Leaves before anything on the unit is touched. The scale is used as a divisor below, so zero
    // and negative values must stop here.
    if (visualizator == nullptr || half == nullptr || unit->GetParts().GetSize() == 0 || scale <= 0.0f)
        return;
    const float o = static_cast<float>(m_Offset);
    const RECT area{20 - m_Offset, 0, 180 - m_Offset, 220};
    // Depth is reset over the text area so that nothing drawn earlier hides the figure. The second
    // clearing, after the draw, lets the bars and the ruler appear over it.
    ClearInterfaceDepth(visualizator, &area, 1, 1.0f);

    // From here to the end of the method the unit carries portrait values. A return in between
    // would leave the world's unit moved, turned and recoloured.
    const CVector position = unit->m_LocalPosition;
    const CQuaternion orientation = unit->m_LocalOrientation;
    const uint32_t state = unit->GetState();
    const float keptScale[3] = {half->scale[0], half->scale[1], half->scale[2]};
    struct SPartLook {
        uint32_t state;
        uint32_t diffuse;
        uint32_t specular;
    };
    std::vector<SPartLook> looks;
    const auto& parts = unit->GetParts();

    // The factor 0.0025 maps screen x 0 to -1 and 400 to 0, at depth 9. The figure stands at the
    // middle of the panel, x = 100, which gives -0.75; fully slid out it is -1.2, beyond the left
    // edge.
    unit->m_LocalPosition = CVector{((100 - o) * 0.0025f - 1) * kInterfaceViewFactor * 9,
                                    offset / scale - kInterfaceViewFactor * 9 * 0.25f, 9};
    // Turned a little about its own height, tipped over to face the viewer, leant a little.
    CQuaternion turn, step;
    // The angles are parts of a quarter turn: 36, 103.5 and 4.5 degrees. The products must keep
    // this order, as rotations don't commute.
    CQuaternion::SetAxisAngle(turn, CVector{0, 0, 1}, 0.4f * kInfoPi / 2);
    CQuaternion::SetAxisAngle(step, CVector{1, 0, 0}, 1.15f * kInfoPi / 2);
    turn.Multiply(step);
    CQuaternion::SetAxisAngle(step, CVector{0, 0, 1}, 0.05f * kInfoPi / 2);
    turn.Multiply(step);
    unit->m_LocalOrientation = turn;
    for (int i = 0; i < 3; ++i)
        half->scale[i] = keptScale[i] / scale;
    // Drawn whole wherever it stands, and made again (not settled) so its parts take the colour.
    unit->SetState((state | kInfoFullEdge) & ~kInfoSettled);
    // Full brightness on the portrait page, and half on the others, where labels and bars lie over
    // the figure.
    const uint32_t diffuse = m_Page == 0 ? 0xFFFFFFFFu : 0xFF808080u;
    for (int i = 0; i < parts.GetSize(); ++i) {
        CFigure* part = parts[i];
        // Looks are stored in part order and given back by the same index.
        looks.push_back({part->GetState(), part->m_UniformDiffuse, part->m_UniformSpecular});
        part->m_UniformDiffuse = diffuse;
        part->m_UniformSpecular = 0xFF000000u;
        part->SetState((part->GetState() | FIGURE_UNIFORM_COLOUR) & ~FIGURE_COLOURS_COMPUTED);
    }
    CDXDirect3DDevice* device = visualizator->GetDevice();
    // The figure's skin under its colour, as the world draws it, without the smaller levels.
    const uint32_t states[][2] = {{D3DTSS_MIPFILTER, D3DTFP_NONE}, {D3DTSS_COLOROP, D3DTOP_MODULATE},
                                  {D3DTSS_COLORARG1, D3DTA_TEXTURE}, {D3DTSS_COLORARG2, D3DTA_DIFFUSE}};
    uint32_t kept[std::size(states)] = {};
    if (device != nullptr && device->m_Device != nullptr) {
        CRenderLockGuard lock;
        // The stage states are read before they are replaced, so the loop after the draw can hand
        // the device back as it was.
        for (size_t i = 0; i < std::size(states); ++i) {
            device->m_Device->GetTextureStageState(0, states[i][0], &kept[i]);
            device->m_Device->SetTextureStageState(0, states[i][0], states[i][1]);
        }
    }
    half->Draw(visualizator, nullptr);
    if (device != nullptr && device->m_Device != nullptr) {
        CRenderLockGuard lock;
        for (size_t i = 0; i < std::size(states); ++i)
            device->m_Device->SetTextureStageState(0, states[i][0], kept[i]);
    }
    ClearInterfaceDepth(visualizator, &area, 1, 1.0f);

    for (int i = 0; i < parts.GetSize() && static_cast<size_t>(i) < looks.size(); ++i) {
        CFigure* part = parts[i];
        part->m_UniformDiffuse = looks[static_cast<size_t>(i)].diffuse;
        part->m_UniformSpecular = looks[static_cast<size_t>(i)].specular;
        // The computed mark is left off, so the parts' colours are made again from the restored
        // values and the portrait's lighting doesn't linger in the world.
        part->SetState(looks[static_cast<size_t>(i)].state & ~FIGURE_COLOURS_COMPUTED);
    }
    unit->SetState(state & ~kInfoSettled);
    half->scale[0] = keptScale[0], half->scale[1] = keptScale[1], half->scale[2] = keptScale[2];
    unit->m_LocalOrientation = orientation;
    unit->m_LocalPosition = position;
    m_PortraitDrawn = true;
}

bool CBattleUnitInfoPanel::Draw3D(CD3DVisualizator* visualizator)
{
    // Repeated here because a unit may have left the client world since the last Tick, and the
    // pointers are used below.
    ForgetVanishedUnits();
    // The ruler and the more mark have numbers below kInfoHitBar, so the hiding loop further down
    // doesn't reach them.
    InfoShow(Figure(kInfoRuler), false);
    InfoShow(Figure(kInfoMore), false);
    if (CI3DFigure* back = Figure(kInfoBackground); back != nullptr && visualizator != nullptr) {
        // Shown just for this one call, so it lies behind the portrait; the base class's draw at
        // the end would otherwise paint it over the figure.
        back->m_Visible = 1;
        back->Draw(*visualizator);
        back->m_Visible = 0;
    }
    const bool hover = m_Units[1] != nullptr;
    // A fully hidden panel draws no unit. While it is sliding, the contents are still drawn.
    CUnit* unit = m_Position < 1.0f ? (hover ? m_Units[1] : m_Units[0]) : nullptr;
    const std::string& name = m_Names[hover ? 1 : 0];
    // The portrait keeps its size whatever the unit's current height.
    const float scale = m_Scales[hover ? 1 : 0] * (unit != nullptr ? HeightRatio(unit) : 1.0f);
    const float offset = m_Offsets[hover ? 1 : 0];
    for (size_t i = kInfoHitBar; i < kInfoFigureCount && i < m_Figures.size(); ++i)
        m_Figures[i]->m_Visible = 0;
    m_Drawn.clear();
    // Marks each bar as not shown; ShowBar overwrites the ones this page draws.
    m_Bars.fill(-1.0f);
    m_Ruler = false;
    CInterfaceSurface* surface = GetSurfaces().empty() ? nullptr : GetSurfaces()[0];
    if (surface != nullptr) {
        // The pages write their text between GetDC and ReleaseDC. Clearing happens even without a
        // unit, so that the last unit's text disappears.
        surface->GetDC();
        surface->Clear();
    }
    m_PortraitDrawn = false;
    if (unit != nullptr) {
        // The statistics fill the surface with text, so that page has no figure behind it.
        if (m_Page != 2)
            DrawPortrait(visualizator, unit, offset, scale);
        m_Drawn.push_back(name);
        if (surface != nullptr)
            surface->DrawWrappedText(name.c_str(), RECT{5, 5, 155, 20}, 2, 2, kInfoTextColour, DT_CENTER | DT_WORDBREAK, true);
        switch (m_Page) {
        case 0:
            DrawBars(unit);
            m_Ruler = scale > 0.0f;
            if (CI3DFigure* ruler = Figure(kInfoRuler); ruler != nullptr && scale > 0.0f) {
                // Scale and height both follow from 15 / scale and must change together: at a
                // scale of 3 the ruler gets scale 5 and y = 220 - 220 * 5 = -880.
                ruler->SetScale(kRulerScale / scale);
                ruler->SetScreenPosition(20.0f - static_cast<float>(m_Offset), 220 - 220 * kRulerScale / scale, 4);
                ruler->m_Visible = 1;
            }
            break;
        case 1:
            DrawBodyParts(unit);
            DrawBars(unit);
            break;
        case 2: {
            int top = 35;
            for (const std::string& line : BuildStatistics(unit)) {
                Text(line, 5, top, 155, top + 15, 0, kInfoTextColour, 0);
                top += 15;
            }
            break;
        }
        // Page 3, since SetPage and Create keep m_Page within 0 to 3.
        default:
            DrawEffects(unit);
            break;
        }
    }
    if (surface != nullptr)
        surface->ReleaseDC();
    // Comes last, when the page has settled which figures are visible and the surface's text is
    // finished.
    return CInterfaceElement::Draw3D(visualizator);
}

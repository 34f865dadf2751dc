/*
 * Builds and runs the panels along the edges of the battle screen: messages, game speed, movement,
 * weapons, spells, skills, quick items and party portraits. The panels add their figures and hot
 * regions in a fixed order and later find them by index, so the order of creation matters to every
 * later lookup. Tick and SetUnit bring the looks in line with the units. A press takes the owner's
 * mouse capture, and the release acts on whatever lies under the pointer then: it sends an order
 * through the player's client end or writes a pending action into the battle screen.
 */
#include "ui/game/BattlePanels.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "core/math/IsaacRandom.h"
#include "core/math/Quaternion.h"
#include "core/resources/TextManager.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "game/server/GameFlow.h"
#include "models/manager/FigureManager.h"
#include "net/Network.h"
#include "platform/FileSystem.h"
#include "render/textures/TextureManager.h"
#include "runtime/Settings.h"
#include "net/endpoints/NetClient.h"
#include "ui/framework/MouseCursor.h"
#include "world/rules/UnitsDatabase.h"
#include "models/interface/I3DFigure.h"
#include "render/DXDirect3DDevice.h"
#include "runtime/TickLength.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/PortraitNames.h"
#include "ui/framework/InterfaceTexts.h"
#include "ui/framework/ScrollText.h"
#include "ui/game/BattleScreen.h"
#include "ui/game/BattleState.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "world/items/SpellDatabase.h"
#include "world/items/Spell.h"
#include "world/units/Unit.h"

namespace {

constexpr float kPanelPi = 3.14159265358979f;
// CBattlePanel::TakeRelease returns this when the panel does not hold the mouse capture, so the
// release was never its own. It is negative, so code that tests for r >= 0 or for an exact region
// number passes over it as well.
constexpr int kRegionOutside = -2;

CTextManager* PanelTexts()
{
    return CBattleScreen::Client().GetTextManager();
}

// Without a text manager the result is empty rather than an error. Callers that need a visible
// word test for that, as the tooltips do when they fall back to "Unknown".
std::string PanelText(const std::string& key)
{
    std::string out;
    if (CTextManager* texts = PanelTexts())
        texts->GetText(key, out);
    return out;
}

// Keyed by the text's own number, so a tooltip can ask for label 18 by that number, and a panel
// that never prints a label can leave it out of its list.
std::map<int, std::string> LabelsByNumber(std::initializer_list<int> numbers)
{
    std::map<int, std::string> out;
    for (int n : numbers)
        out[n] = PanelText("infoitem_" + std::to_string(n));
    return out;
}

// Kept by position, not by number: the first number given becomes entry 0. Whoever reads the
// vector must use the order of the list passed in here.
std::vector<std::string> Labels(std::initializer_list<int> numbers)
{
    std::vector<std::string> out;
    for (int n : numbers)
        out.push_back(PanelText("infoitem_" + std::to_string(n)));
    return out;
}

std::string Title(CItem* item)
{
    std::string name, description, kind;
    if (CTextManager* texts = PanelTexts(); texts != nullptr && item != nullptr)
        texts->DescribeItem(*item, name, description, kind);
    return name;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Results longer than 511 characters are cut, since vsnprintf keeps the last of the 512 bytes for
// the terminator. A text that comes from data must not reach this as the format until its
// conversions have been checked, as MoneyText does.
std::string Format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// The money amount in the text "format_money", which must take exactly one number; a text that
// does not is shown as it stands.
std::string MoneyText(int amount)
{
    const std::string format = PanelText("format_money");
    return HasConversions(format, "d") ? Format(format.c_str(), amount) : format;
}

void TurnFigure(CI3DFigure* figure, float x, float y, float z, float angle)
{
    if (figure != nullptr)
        CQuaternion::SetAxisAngle(figure->m_LocalOrientation, CVector{x, y, z}, angle);
}

// Sets one grey level on the three colour channels, so 1.0 leaves the picture's colours as they
// are and 0.5 halves them. A null figure is accepted because callers pass the result of Figure(n)
// straight in.
void Colour(CI3DFigure* figure, float level)
{
    if (figure != nullptr)
        figure->m_Colour[0] = figure->m_Colour[1] = figure->m_Colour[2] = level;
}

// The slots' looks: the specular colours of a chosen slot, the current weapon and a plain slot, and
// the chosen scales (icons 1.15 of their plain size; quick items 0.65 where plain is 0.55).
constexpr uint32_t kChosenSpecular = 0xFF404040u;
constexpr uint32_t kCurrentWeaponSpecular = 0xFF282828u;
constexpr uint32_t kPlainSpecular = 0xFF000000u;
constexpr float kChosenIconScale = 1.15f;
constexpr float kChosenItemScale = 0.65f;
constexpr float kPlainItemScale = 0.55f;
constexpr float kChosenQuestScale = 1.0f;
constexpr float kPlainQuestScale = 0.85f;
// A slot's look: its figure at the scale of the look (its built scale times the ratio), in a
// uniform white (which also marks it blended), lit by the look's specular colour while the panel
// draws with specular lighting on.
void SlotLook(CI3DFigure* figure, float builtScale, float ratio, uint32_t specular)
{
    if (figure == nullptr)
        return;
    // The scale is worked out from the built scale and not from the present one, so setting the
    // same look twice gives the same size: a built scale of 1.0 with ratio 1.15 stays at 1.15
    // however often it is chosen.
    figure->SetScale(builtScale * ratio);
    figure->SetFlatColour(0xFFFFFFFFu);
    figure->m_UniformSpecular = specular;
}

// The panels' figures drawn with specular lighting, so that a chosen slot shines.
class CSpecularScope {
public:
    explicit CSpecularScope(CD3DVisualizator* visualizator)
        : m_Device(visualizator != nullptr ? visualizator->GetDevice() : nullptr)
    {
        if (m_Device != nullptr && m_Device->m_Device != nullptr) {
            // Figures batched before the panel are drawn here, while the old state still holds.
            // Without this flush they would go out later with specular lighting on.
            m_Device->FlushBatch();
            m_Device->m_Device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1);
        }
    }
    ~CSpecularScope()
    {
        if (m_Device != nullptr && m_Device->m_Device != nullptr) {
            // The panel's own figures may still wait in the batch, so they must be drawn before
            // the lighting goes off. The scope object therefore has to outlive the panel's draw
            // call, which it does as a local of Draw3D.
            m_Device->FlushBatch();
            m_Device->m_Device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
        }
    }
    CSpecularScope(const CSpecularScope&) = delete;
    CSpecularScope& operator=(const CSpecularScope&) = delete;

private:
    CDXDirect3DDevice* m_Device;
};

// Interface layout units (x right, y down) of a point at radius r and angle a from the corner.
int CornerX(int corner, float r, float a, int sign) { return corner + sign * static_cast<int>(r * std::cos(a)); }
// The corner lies on the bottom edge, y = 600, and angles grow upwards from it. With r = 80, angle
// 0 gives y = 600 and a quarter turn gives y = 520. CornerX takes sign -1 for the right-hand
// corner (800 - 80 = 720) and 1 for the left-hand one.
int CornerY(float r, float a) { return 600 - static_cast<int>(r * std::sin(a)); }

CWorldClient& World()
{
    return CBattleScreen::Client();
}

// The client end is handed out only while a local player exists. The callers treat null as "no
// orders can be sent now" and return or skip the sending.
CPlayerClient* LocalEnd()
{
    return World().GetLocalPlayer() != nullptr ? World().GetPlayerClient() : nullptr;
}

// The canvas an icon panel paints its pictures into: the first texture of its list.
CTexture* PanelCanvas(const std::vector<CTexture*>& textures)
{
    return textures.empty() ? nullptr : textures.front();
}

// A slot's own figure, named by its item, spell or skill, shows the slot's cell of the canvas
// through its texture offset: its texture coordinates address the picture's square in the last
// rows of a 256-texel texture (v + size wraps round onto the cell). White and blended, so that the
// picture's clear texels let the panel's background through.
void ShowCell(CI3DFigure* figure, int u, int v, int size)
{
    // Offsets are fractions of 256 texels. For the 64-texel cell at u = 128, v = 64 they are 0.5
    // and (64 + 64) / 256 = 0.5: row 192 of the picture's coordinates moves to 192 + 128 = 320,
    // which wraps round to row 64, the top of the cell.
    figure->m_TexOffsetU = static_cast<float>(u) / 256.0f;
    figure->m_TexOffsetV = static_cast<float>(v + size) / 256.0f;
    figure->SetFlatColour(0xFFFFFFFFu);
}

CQuaternion AxisTurn(float x, float y, float z, float angle)
{
    CQuaternion q;
    CQuaternion::SetAxisAngle(q, CVector{x, y, z}, angle);
    return q;
}

// The flat picture a slot shows where the installation lacks the slot's figure.
struct SSlotQuad {
    float depth, scale, left, top, right, bottom;
    int texelWidth, texelHeight;
};

// Paints the slot's picture (size x size, copyWidth columns of it) into the panel's canvas at the
// cell (u, v) and adds the slot's figure showing that cell: the named figure, or the quad when there
// is none (modelled tells which). A missing picture leaves the cell white.
CI3DFigure* AddCellFigure(CInterfaceElement& panel, const std::string& figureName, const std::string& picture, int u,
                          int v, int copyWidth, int size, const SSlotQuad& quad, bool& modelled)
{
    // The picture is painted whether or not the slot gets a figure of its own, because both the
    // named figure and the plain quad show the same canvas cell. A panel without textures skips
    // the painting.
    if (CTexture* canvas = PanelCanvas(panel.GetTextures()))
        panel.LoadMmpToTexture(canvas, picture, size, size, copyWidth, size, u, v);
    CI3DFigure* figure = figureName.empty() ? nullptr : panel.AddFigure(figureName.c_str());
    // Callers use this flag to choose the orientation and to decide how the slot's scale is kept.
    // It is set before the quad takes over, so it stays false for a quad and also when null is
    // returned.
    modelled = figure != nullptr;
    if (figure == nullptr) {
        figure = panel.AddEmptyFigure();
        if (figure == nullptr)
            return nullptr;
        figure->BuildQuad(quad.depth, quad.scale, quad.left, quad.top, quad.right, quad.bottom, 0, 0, quad.texelWidth,
                          quad.texelHeight);
    }
    ShowCell(figure, u, v, size);
    return figure;
}

std::string FigureNameOf(CUnitItem* unitItem)
{
    auto* item = dynamic_cast<CItem*>(unitItem);
    return item != nullptr ? item->GetInterfaceFigureName() : std::string();
}

std::string PictureNameOf(CUnitItem* unitItem)
{
    auto* item = dynamic_cast<CItem*>(unitItem);
    return item != nullptr ? item->GetTextureName() : std::string();
}

} // namespace

// ---- Strip panels ----

void CBattlePanel::OnLButtonDown(uint32_t, int x, int y)
{
    // A press only marks the event handled and takes the capture; nothing is chosen yet. The
    // action waits for the release, where TakeRelease checks that this panel still holds the
    // capture.
    if (HotRegionAt(x, y) < 0)
        return;
    SetHandled(true);
    m_Owner->SetCaptureHandler(this);
}

void CBattlePanel::OnMouseMove(uint32_t, int x, int y)
{
    if (HotRegionAt(x, y) >= 0)
        SetHandled(true);
}

// The texture is taken away first so that the quad shows the colour alone. The top byte of argb is
// the opacity: 0x50000000 is a faint black and 0xB4000000 a denser one.
void CBattlePanel::FlatColour(CI3DFigure* figure, uint32_t argb)
{
    if (figure == nullptr)
        return;
    figure->m_Texture = nullptr;
    figure->SetFlatColour(argb);
}

// When the arrow model is missing an empty figure takes its place. The panels find figures by
// number, so a gap here would shift every figure added after the arrow.
CI3DFigure* CBattlePanel::AddArrow(float scale)
{
    CI3DFigure* arrow = AddFigure("in25arrow");
    if (arrow == nullptr)
        return AddEmptyFigure();
    arrow->m_TexOffsetU = 0.22265625f;
    arrow->m_TexOffsetV = 0.140625f;
    arrow->SetScale(scale);
    return arrow;
}

// Ends a press begun in OnLButtonDown. The capture is given back before the region is looked up,
// so it is freed even when the pointer has left the panel. The result is the region under the
// pointer at the release, which may differ from the one that was pressed.
int CBattlePanel::TakeRelease(int x, int y)
{
    if (m_Owner->GetCaptureHandler() != this)
        return kRegionOutside;
    m_Owner->SetCaptureHandler(nullptr);
    return HotRegionAt(x, y);
}

// The wheel is marked as handled only over one of the panel's regions, but the return value is 1
// in both cases, so a caller has to look at the handled mark to tell them apart.
int CBattlePanel::WheelOverRegion(int x, int y)
{
    if (HotRegionAt(x, y) >= 0)
        SetHandled(true);
    return 1;
}

// Figures are numbered by the order here: 0 background, 1 top strip, 2 slide arrow, 3 and 4 the
// page tabs, 5 frame. Regions are 0 slide button, 1 and 2 tabs, 3 the whole panel. Layout,
// SetPage, Tick and OnLButtonUp rely on these numbers, so a new figure or region belongs at the
// end.
void CBattleMessagesPanel::Create(int page, bool hidden)
{
    m_Offset = hidden ? kExtent : 0;
    m_Position = hidden ? 1.0f : 0.0f;
    m_Direction = hidden ? 1.0f : -1.0f;
    // The position already stands at its end value, so this starts no visible slide. It makes the
    // first Tick run Layout once, publish the offset and stop. The direction matches the present
    // state, so the first StartSlide turns it the other way.
    m_Animating = true;
    SetLayoutRect(180, 0, 620, 100);
    AddHotRegion()->SetRect(385, 0, 415, 20);
    GetHotRegions()[0]->SetTipTooltip(10200, 1, 0);
    AddHotRegion()->SetRect(185, 0, 215, 20);
    GetHotRegions()[1]->SetTipTooltip(10201, 1, 50);
    AddHotRegion()->SetRect(215, 0, 245, 20);
    GetHotRegions()[2]->SetTipTooltip(10202, 1, 51);
    AddHotRegion()->SetRect(180, 0, 620, 100);
    if (CI3DFigure* back = AddEmptyFigure()) {
        back->BuildQuad(20, 100, 180, 20, 620, 95, 0, 0, 256, 256);
        FlatColour(back, 0x50000000u);
    }
    if (CI3DFigure* strip = AddEmptyFigure()) {
        strip->BuildQuad(20, 100, 180, 0, 620, 20, 0, 0, 256, 256);
        FlatColour(strip, 0xB4000000u);
    }
    // The slide arrow, pointing up while the strip is shown; Tick places it.
    if (CI3DFigure* arrow = AddArrow(0.8f)) {
        TurnFigure(arrow, 0, 0, 1, kPanelPi);
        arrow->SetScreenPosition(400, -52, 8.106086f);
    }
    if (CI3DFigure* tab = AddEmptyFigure())
        tab->BuildQuad(10, 80, 185, 0, 215, 20, 2, 128, 32, 148);
    if (CI3DFigure* tab = AddEmptyFigure())
        tab->BuildQuad(10, 80, 215, 0, 245, 20, 2, 150, 32, 170);
    if (CI3DFigure* frame = AddEmptyFigure())
        frame->BuildBorderedQuad(18, 80, 180, -5, 620, 100, 5, 4, 55, 90, 60);
    m_Page = page;
    SetPage(page);
    Layout();
}

void CBattleMessagesPanel::Layout()
{
    // Each row holds a figure's number, x, y and depth, with y the middle of the quad as it was
    // built: the background spans 20 to 95, hence 57.5. Subtracting the offset moves everything up
    // by the same amount as the text line and the regions.
    const float o = static_cast<float>(m_Offset);
    // The arrow (figure 2) stays on its button: Tick places it.
    const float places[][4] = {{0, 400, 57.5f - o, 20}, {1, 400, 10 - o, 20}, {3, 200, 10 - o, 10},
                               {4, 230, 10 - o, 10},    {5, 400, 47.5f - o, 18}};
    for (const auto& place : places)
        if (CI3DFigure* figure = Figure(static_cast<size_t>(place[0])))
            figure->SetScreenPosition(place[1], place[2], place[3]);
    if (m_Screen->messageLine != nullptr)
        m_Screen->messageLine->SetRect({190, 25 - m_Offset, 610, 89 - m_Offset});
    // Region 0, the slide button, is left out and stays at the top edge. If it moved with the
    // rest, a hidden panel could not be called back with the mouse.
    for (size_t i = 1; i < GetHotRegions().size(); ++i)
        GetHotRegions()[i]->SetOffset(0, -m_Offset);
}

// The chosen tab is bright and the other dimmed to half. Page 1 loads the item summary and starts
// at its top; any other page loads the log and jumps to its end, where the newest lines are. The
// whole text is set afresh, so lines added while the other page was showing appear now.
void CBattleMessagesPanel::SetPage(int page)
{
    m_Page = page;
    Colour(Figure(3), page == 0 ? 1.0f : 0.5f);
    Colour(Figure(4), page == 1 ? 1.0f : 0.5f);
    ScrollText* line = m_Screen->messageLine;
    if (line == nullptr)
        return;
    if (page == 1) {
        line->SetText(itemSummary.c_str());
        line->SetPos(0);
    } else {
        line->SetText(logText.c_str());
        line->SetPos(line->GetRange());
    }
}

// The line goes into logText whichever page is showing, and into the text line only on page 0.
// That way an open item summary is not disturbed and SetPage finds the complete log later.
void CBattleMessagesPanel::AddLine(const std::string& line)
{
    logText += line;
    if (m_Page == 0 && m_Screen->messageLine != nullptr)
        m_Screen->messageLine->AddText(line.c_str());
}

// A null item, or no text manager, leaves the item's part of the line empty, and the message is
// still added with its leading text.
void CBattleMessagesPanel::AddItemLine(CItem* item, bool crippled)
{
    std::string line;
    if (item != nullptr)
        if (CTextManager* texts = PanelTexts())
            texts->FormatItemLine(*item, line);
    AddLine(PanelText(crippled ? "combat_crippled" : "combat_picked_up") + " " + line + "\n");
}

void CBattleMessagesPanel::AddMoneyLine(int amount)
{
    if (amount < 1)
        return;
    AddLine(PanelText("combat_picked_up") + " " + MoneyText(amount) + "\n");
}

// Builds the text of page 1: money first if there is any, then one line for each kind of item, in
// the order in which the kinds first appear among the player's items. Without a local player the
// text becomes empty. It is shown at once only if page 1 is open; otherwise SetPage picks it up.
void CBattleMessagesPanel::RebuildItemSummary()
{
    std::vector<std::pair<CItem*, int32_t>> summary;
    CPlayer* player = World().GetLocalPlayer();
    if (player != nullptr)
        for (const auto& held : player->items) {
            CItem* item = held.Get();
            if (item == nullptr)
                continue;
            // Items that IsSame counts as equal are merged into the first of them: two holdings of
            // 3 and 5 become one entry with count 8. The entry keeps a pointer to the first item,
            // which supplies the description.
            auto same = std::find_if(summary.begin(), summary.end(), [item](const auto& s) { return s.first->IsSame(*item); });
            if (same != summary.end())
                same->second += item->count;
            else
                summary.emplace_back(item, item->count);
        }
    itemSummary.clear();
    if (player != nullptr && player->party.money > 0) {
        itemSummary += MoneyText(player->party.money) + "\n";
    }
    for (const auto& [item, count] : summary) {
        // The line of a copy with the summed count: the item itself keeps its own.
        const int32_t own = item->count;
        item->count = count;
        std::string line;
        if (CTextManager* texts = PanelTexts())
            texts->FormatItemLine(*item, line);
        // The real item carried the summed count for the length of the call above, so this line
        // has to run before anything else reads it. A return or a skipped pass between the two
        // assignments would change the player's holdings on this client.
        item->count = own;
        itemSummary += line + "\n";
    }
    if (m_Page == 1 && m_Screen->messageLine != nullptr) {
        m_Screen->messageLine->SetText(itemSummary.c_str());
        m_Screen->messageLine->SetPos(0);
    }
}

void CBattleMessagesPanel::Tick()
{
    if (m_Animating) {
        // A full slide takes 0.3 seconds: at 0.03 seconds a tick the position moves by a tenth.
        // The clamp makes it land on exactly 0 or 1, which is why the equality test below is
        // enough to end the slide.
        m_Position = std::clamp(m_Position + GetInterfaceTime() * m_Direction / 0.3f, 0.0f, 1.0f);
        const float t = m_Position;
        // Eases in and out: the first half speeds up and the second slows down. A position of 0.25
        // gives 0.125, 0.5 gives 0.5 and 0.75 gives 0.875, so the two halves meet without a jump.
        const float s = t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        m_Offset = static_cast<int>(kExtent * s);
        if (t == 0.0f || t == 1.0f)
            m_Animating = false;
        Layout();
        // The arrow swings about its origin, which lies off the button: pointing up while the
        // strip is shown, down while it is hidden, its wedge on the button either way.
        if (CI3DFigure* arrow = Figure(2)) {
            if (m_Direction < 0) {
                TurnFigure(arrow, 0, 0, 1, kPanelPi);
                arrow->SetScreenPosition(400, -52, 8.106086f);
            } else {
                arrow->m_LocalOrientation = CQuaternion{};
                arrow->SetScreenPosition(400, 83, 8.106086f);
            }
        }
    }
    // Follows the direction and not the position, so the flag already tells the coming state when
    // a slide has only just begun. It is written every tick, not just during a slide.
    m_Owner->battleFlags[1] = m_Direction > 0;
    m_Owner->battleValues[1] = m_Page;
}

void CBattleMessagesPanel::OnLButtonUp(uint32_t, int x, int y)
{
    const int r = TakeRelease(x, y);
    if (r == kRegionOutside)
        return;
    // Region 0 slides the panel, and regions 1 and 2 are the tabs of pages 0 and 1, hence r - 1. A
    // release over the rest of the panel is marked handled and does nothing more.
    if (r == 0) {
        m_Owner->PlaySound("buttons\\battle\\sling.wav", false);
        StartSlide();
        SetHandled(true);
    } else if (r == 1 || r == 2) {
        SetPage(r - 1);
        m_Owner->PlaySound("buttons\\battle\\click.wav", false);
        SetHandled(true);
    } else if (r == 3) {
        SetHandled(true);
    }
}

// Figures in order: 0 the clock face, 1 the rim marker, 2 to 5 the small arrows, 6 the quest
// button, 7 the background. Tick uses these numbers. Everything is built round the bottom right
// corner at (800, 600).
void CBattleSpeedPanel::Create(bool fast)
{
    SetLayoutRect(720, 520, 800, 600);
    if (CI3DFigure* face = AddEmptyFigure())
        face->BuildCircle(10, 80, 800, 600, 65, 16, 174, 81, 65);
    if (CI3DFigure* marker = AddEmptyFigure())
        marker->BuildQuadUV(8, 100, 0, 0, 17, 11, 17, -11, 104, 19, 115, 2, 93, 2);
    // The four small arrows; Tick swings them round the corner.
    for (int k = 0; k < 4; ++k)
        if (CI3DFigure* arrow = AddArrow(0.4f))
            arrow->SetScreenPosition(1000, 1000, 8.206086f);
    if (CI3DFigure* button = AddEmptyFigure())
        button->BuildCircle(8, 80, 800, 600, 32, 16, 174, 81, 32);
    if (CI3DFigure* back = AddEmptyFigure())
        back->BuildCircle(12, 80, 800, 600, 80, 16, 174, 81, 80);
    const bool network = g_gameFlow.IsNetworkGame();
    const int tips[] = {10400, 10402, 10403};
    // Three sectors of 30 degrees between radius 35 and 80, counted upwards from the bottom edge:
    // region 0 pauses, region 1 sets normal speed, region 2 fast. In a network game only the pause
    // sector gets a tip, as OnLButtonUp ignores the other two there.
    for (int s = 0; s < 3; ++s) {
        const float a0 = static_cast<float>(s) * kPanelPi / 6, a1 = static_cast<float>(s + 1) * kPanelPi / 6;
        CHotRegion* region = AddHotRegion();
        region->AddPoint(CornerX(800, 35, a1, -1), CornerY(35, a1));
        region->AddPoint(CornerX(800, 35, a0, -1), CornerY(35, a0));
        region->AddPoint(CornerX(800, 80, a0, -1), CornerY(80, a0));
        region->AddPoint(CornerX(800, 80, a1, -1), CornerY(80, a1));
        if (s == 0 || !network)
            region->SetTipTooltip(tips[s], 1, s + 1);
    }
    CHotRegion* quest = AddHotRegion();
    quest->AddPoint(800, 600);
    // The quest button's outline stops at radius 34, one unit short of the sectors at 35, so the
    // two do not overlap. It becomes region 3.
    for (int k = 0; k < 4; ++k)
        quest->AddPoint(CornerX(800, 34, static_cast<float>(k) * kPanelPi / 6, -1), CornerY(34, static_cast<float>(k) * kPanelPi / 6));
    quest->SetTipTooltip(10401, 1, 4);
    m_Fast = fast;
    m_Blink = 0;
    // The tick length is a global, so creating the panel already sets the pace of the game, not
    // just the look of the clock. OnLButtonUp changes m_Fast, this value and battleValues[2]
    // together, and they should stay in step.
    g_tickLength = fast ? kFastTickLength : kNormalTickLength;
    m_Owner->battleValues[2] = fast ? 1 : 0;
    m_QuestReminder = false;
    m_ArrowAngle = 0;
}

// Opening the log also ends the reminder pulse. The log itself comes from a hook that may be unset
// or may return null; in both cases the click sound plays and no screen is pushed.
void CBattleSpeedPanel::OpenQuestLog()
{
    m_QuestReminder = false;
    m_Owner->PlaySound("buttons\\battle\\click.wav", false);
    if (BattleGameHooks().makeQuestLog)
        if (CInterfaceScreen* log = BattleGameHooks().makeQuestLog(m_Owner, CClientAPI::GetZoneName()))
            m_Owner->PushScreen(log, true, true);
}

// Three things move here: the marker on the rim shows pause, normal or fast, the small arrows run
// at the pace of the game, and the face turns with the world's hour. The pulse has a period of one
// second of interface time and keeps running during a pause.
void CBattleSpeedPanel::Tick()
{
    const float dt = GetInterfaceTime();
    m_Owner->battleValues[2] = m_Fast ? 1 : 0;
    const float hour = World().GetHour();
    m_Blink += dt;
    while (m_Blink >= 1.0f)
        m_Blink -= 1.0f;
    // Swings between 1.0 and 0.4 once a second. The paused face uses 1.4 minus this, which covers
    // the same range in the opposite phase.
    const float pulse = 0.3f * std::cos(2 * kPanelPi * m_Blink) + 0.7f;
    float rim;
    CI3DFigure* face = Figure(0);
    CI3DFigure* marker = Figure(1);
    if (CAppAPI::IsClientPaused()) {
        Colour(face, 1.4f - pulse);
        // The rim angles are the middles of the three click sectors, measured round the corner
        // from the right: 165 degrees lies 15 above the bottom edge, in the pause sector; below,
        // 135 stands for normal speed and 105 for fast.
        rim = 0.9166667f * kPanelPi;
        if (marker != nullptr)
            marker->m_Visible = m_Blink > 0.5f ? 1 : 0;
    } else {
        Colour(face, 1.0f);
        rim = m_Fast ? 0.5833333f * kPanelPi : 0.75f * kPanelPi;
        m_ArrowAngle += m_Fast ? dt : 0.5f * dt;
        if (marker != nullptr)
            marker->m_Visible = 1;
    }
    // The arrows stand 30 degrees apart, so after 30 degrees each has reached its neighbour's
    // place. Taking one step off then cannot be seen, and four arrows look like an endless stream.
    while (m_ArrowAngle > kPanelPi / 6)
        m_ArrowAngle -= kPanelPi / 6;
    if (marker != nullptr) {
        TurnFigure(marker, 0, 0, -1, rim);
        marker->SetScreenPosition(800 + 73 * std::cos(rim), 600 - 73 * std::sin(rim), 8);
    }
    // One hour turns the face by 15 degrees, a day by a full circle. At hour 9 the angle is 24 *
    // pi / 12, a whole turn, so the face stands as it was built.
    TurnFigure(face, 0, 0, 1, (hour + 15) * kPanelPi / 12);
    for (int k = 0; k < 4; ++k)
        if (CI3DFigure* arrow = Figure(2 + static_cast<size_t>(k))) {
            // With m_ArrowAngle at 0 the arrows stand at -15, -45, -75 and -105 degrees, measured
            // from straight up, on a circle of radius 30. The last one starts below the bottom
            // edge and rises into view as the angle grows.
            const float c = m_ArrowAngle - kPanelPi / 12 - static_cast<float>(k) * kPanelPi / 6;
            TurnFigure(arrow, 0, 0, 1, c);
            arrow->SetScreenPosition(800 + 30 * std::sin(c), 600 - 30 * std::cos(c), 8.106086f);
        }
    Colour(Figure(6), m_QuestReminder ? pulse : 1.0f);
}

void CBattleSpeedPanel::OnLButtonUp(uint32_t, int x, int y)
{
    const int r = TakeRelease(x, y);
    if (r == kRegionOutside || r < 0)
        return;
    SetHandled(true);
    if (r == 0) {
        m_Owner->PlaySound("buttons\\battle\\clock.wav", false);
        CAppAPI::SendPause(!CAppAPI::IsClientPaused());
    } else if (r == 1 || r == 2) {
        // In a network game the speed sectors take the click and do nothing, so g_tickLength keeps
        // its value. Elsewhere choosing a speed also ends a pause, as the player expects the game
        // to run at it.
        if (g_gameFlow.IsNetworkGame())
            return;
        if (CAppAPI::IsClientPaused())
            CAppAPI::SendPause(false);
        m_Fast = r == 2;
        g_tickLength = m_Fast ? kFastTickLength : kNormalTickLength;
        m_Owner->battleValues[2] = m_Fast ? 1 : 0;
        m_Owner->PlaySound("buttons\\battle\\clock.wav", false);
    } else if (r == 3) {
        OpenQuestLog();
    }
}

// Regions are 0 for the swarm button at the bottom left corner and 1 to 4 for the movement modes 0
// to 3, each a sector of 22.5 degrees counted upwards from the bottom edge. Figures are 0 the
// marker, 1 to 4 the mode slices and 5 the swarm button.
void CBattleMovementPanel::Build()
{
    SetLayoutRect(0, 520, 80, 600);
    CHotRegion* swarm = AddHotRegion();
    swarm->AddPoint(0, 600);
    for (int k = 4; k >= 0; --k)
        swarm->AddPoint(CornerX(0, 34, static_cast<float>(k) * kPanelPi / 8, 1), CornerY(34, static_cast<float>(k) * kPanelPi / 8));
    swarm->SetTipTooltip(10500, 1, 27);
    for (int k = 0; k < 4; ++k) {
        const float a0 = static_cast<float>(k) * kPanelPi / 8, a1 = static_cast<float>(k + 1) * kPanelPi / 8;
        CHotRegion* region = AddHotRegion();
        region->AddPoint(CornerX(0, 35, a0, 1), CornerY(35, a0));
        region->AddPoint(CornerX(0, 35, a1, 1), CornerY(35, a1));
        region->AddPoint(CornerX(0, 80, a1, 1), CornerY(80, a1));
        region->AddPoint(CornerX(0, 80, a0, 1), CornerY(80, a0));
        region->SetTipTooltip(10501 + k, 1, 23 + k);
    }
    if (CI3DFigure* marker = AddEmptyFigure())
        marker->BuildQuadUV(8, 100, 0, 0, 17, 11, 17, -11, 104, 19, 115, 2, 93, 2);
    for (int k = 0; k < 4; ++k)
        if (CI3DFigure* slice = AddEmptyFigure()) {
            const float a0 = static_cast<float>(k) * kPanelPi / 8, a1 = static_cast<float>(k + 1) * kPanelPi / 8;
            slice->BuildQuadUV(10, 100, 0, 600, 80 * std::cos(a0), 600 - 80 * std::sin(a0), 80 * std::cos(a1),
                               600 - 80 * std::sin(a1), 2, 254, 2 + 80 * std::cos(a0), 254 - 80 * std::sin(a0),
                               2 + 80 * std::cos(a1), 254 - 80 * std::sin(a1));
        }
    if (CI3DFigure* button = AddEmptyFigure())
        button->BuildCircle(8, 80, 0, 600, 32, 16, 2, 254, 32);
    // Both calls reach their figures by number, so they have to come after all the figures have
    // been added. The value -1 means that nothing is selected.
    SetMode(-1);
    SetSwarmPicture(-1);
}

void CBattleMovementPanel::SetSwarmPicture(int state)
{
    m_Swarm = state;
    // Picks one of three pictures by shifting the texture sideways: no shift for on, 86/256 for
    // off and 123/256 for any other state, which covers both an empty selection (-1) and a mixed
    // one (-2).
    if (CI3DFigure* button = Figure(5))
        button->m_TexOffsetU = state == 1 ? 0.0f : state == 0 ? 0.3359375f : 0.48046875f;
}

void CBattleMovementPanel::SetMode(int mode)
{
    m_Mode = mode;
    if (CI3DFigure* marker = Figure(0))
        marker->m_Visible = mode >= 0 ? 1 : 0;
    for (int k = 0; k < 4; ++k) {
        CI3DFigure* slice = Figure(1 + static_cast<size_t>(k));
        Colour(slice, k == mode ? 1.0f : 0.7f);
        if (k == mode)
            if (CI3DFigure* marker = Figure(0)) {
                const float c = static_cast<float>(2 * k + 1) * kPanelPi / 16;
                TurnFigure(marker, 0, 0, -1, c);
                marker->SetScreenPosition(73 * std::cos(c), 600 - 73 * std::sin(c), 8);
            }
    }
}

void CBattleMovementPanel::Tick()
{
    if (LocalEnd() == nullptr)
        return;
    // The first selected unit sets both values and any later unit that differs turns them into -2.
    // Once at -2 a value stays there as long as units carry ordinary modes and flags, so one odd
    // unit is enough to show the selection as mixed.
    int mode = -1, swarm = -1;
    bool first = true;
    for (CUnit* unit : m_Screen->GetSelectedUnits()) {
        if (first) {
            mode = unit->wantedMovementMode;
            swarm = unit->commandFlag;
            first = false;
            continue;
        }
        if (unit->wantedMovementMode != mode)
            mode = -2;
        if (unit->commandFlag != swarm)
            swarm = -2;
    }
    SetMode(mode);
    SetSwarmPicture(swarm);
}

void CBattleMovementPanel::ToggleSwarm()
{
    CPlayerClient* end = LocalEnd();
    if (end == nullptr)
        return;
    m_Owner->PlaySound("buttons\\battle\\click.wav", false);
    const std::vector<CUnit*> selected = m_Screen->GetSelectedUnits();
    int all = -1;
    // Folds the units' flags into one value: -1 for no units, the common flag, or -2 when they
    // differ. Flags 1, 1 give 1 and switch the swarm off; 1, 0 give -2 and 0, 0 give 0, and both
    // switch it on for the whole selection.
    for (CUnit* unit : selected)
        all = all == -1 ? unit->commandFlag : (all == unit->commandFlag ? all : -2);
    const bool on = all != 1;
    for (CUnit* unit : selected)
        end->SendCommandFlag(unit->GetKey(), on ? 1 : 0);
    SetSwarmPicture(on ? 1 : 0);
}

void CBattleMovementPanel::OnLButtonUp(uint32_t, int x, int y)
{
    const int r = TakeRelease(x, y);
    if (r == kRegionOutside || r < 0)
        return;
    SetHandled(true);
    if (r == 0) {
        ToggleSwarm();
        return;
    }
    CPlayerClient* end = LocalEnd();
    if (end == nullptr)
        return;
    m_Owner->PlaySound("buttons\\battle\\click.wav", false);
    for (CUnit* unit : m_Screen->GetSelectedUnits())
        end->SendMoveMode(unit->GetKey(), static_cast<uint8_t>(r - 1));
    // The choice is shown at once, without waiting for the orders to take effect. Tick writes the
    // mode of the selected units over it, so the units have the last word.
    SetMode(r - 1);
}

// ---- Icon panels ----

bool CBattleIconPanel::Draw3D(CD3DVisualizator* visualizator)
{
    const CSpecularScope specular(visualizator);
    CInterfaceElement::Draw3D(visualizator);
    return true;
}

bool CBattleWeaponsPanel::Draw3D(CD3DVisualizator* visualizator)
{
    CDXDirect3DDevice* device = visualizator != nullptr ? visualizator->GetDevice() : nullptr;
    IDirect3DDevice7* d3d = device != nullptr ? device->m_Device : nullptr;
    // Without a device there are no render states to set, and the panel goes through the plain
    // drawing path.
    if (d3d == nullptr)
        return CInterfaceElement::Draw3D(visualizator);
    // The weapons' pictures are cut out by their alpha; the current one shines.
    device->FlushBatch();
    device->FlushSecondBatch();
    // The alpha states are read before they are changed and put back after the panel's figures
    // have been flushed. Specular lighting is simply switched off at the end, as CSpecularScope
    // does too. A new state changed here needs the same flush before and after.
    uint32_t alphaRef = 0, alphaTest = 0;
    d3d->GetRenderState(D3DRENDERSTATE_ALPHAREF, &alphaRef);
    d3d->GetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, &alphaTest);
    d3d->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
    d3d->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
    d3d->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1);
    CInterfaceElement::Draw3D(visualizator);
    device->FlushBatch();
    device->FlushSecondBatch();
    d3d->SetRenderState(D3DRENDERSTATE_ALPHAREF, alphaRef);
    d3d->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, alphaTest);
    d3d->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
    return true;
}

void CBattleIconPanel::OnLButtonDown(uint32_t, int x, int y)
{
    const int r = HotRegionAt(x, y);
    // The weapons and skills panels make all their regions in the constructor, filled or not.
    // Slots are filled from region 0 upwards, so comparing with m_SlotCount is what keeps empty
    // slots from taking the mouse.
    if (r >= 0 && r < m_SlotCount) {
        SetHandled(true);
        m_Owner->SetCaptureHandler(this);
    }
}

void CBattleIconPanel::OnMouseMove(uint32_t, int x, int y)
{
    const int r = HotRegionAt(x, y);
    if (r >= 0 && r < m_SlotCount)
        SetHandled(true);
}

// Works like the strip panels' TakeRelease, but gives -1 for everything that is not a filled slot:
// no capture, no region, or a region beyond the last slot. A caller needs just one test.
int CBattleIconPanel::TakeRelease(int x, int y)
{
    if (m_Owner->GetCaptureHandler() != this)
        return -1;
    m_Owner->SetCaptureHandler(nullptr);
    const int r = HotRegionAt(x, y);
    return r >= 0 && r < m_SlotCount ? r : -1;
}

CI3DFigure* CBattleIconPanel::AddIconFigure(const std::string& figureName, const std::string& picture, int u, int v,
                                            float left, float top)
{
    bool modelled = false;
    const SSlotQuad quad{40, 40, left, top, left + 40, top + 40, 64, 64};
    CI3DFigure* figure = AddCellFigure(*this, figureName, picture, u, v, 64, 64, quad, modelled);
    if (figure == nullptr)
        return nullptr;
    // The cards lie face up, turned half round in the view.
    if (modelled)
        figure->m_LocalOrientation = AxisTurn(0, 0, 1, kPanelPi);
    // A figure of its own takes the looks' scales as they stand; the quad scales from its own.
    m_BuiltScales.resize(m_Figures.size(), 1.0f);
    // m_BuiltScales runs parallel to m_Figures, and SetSlotLook multiplies the entry by 1 or 1.15.
    // In this list a named figure is stored as 1.0. The weapons and quick items panels store 0.0
    // for it instead, as a mark, so the two conventions must not be mixed.
    m_BuiltScales.back() = modelled ? 1.0f : figure->GetScale();
    return figure;
}

// m_Current becomes the slot even when the plain look is asked for. Code that changes the choice
// must therefore reset the old slot first and light the new one second, and code that clears every
// slot has to set m_Current to -1 afterwards.
void CBattleIconPanel::SetSlotLook(int slot, bool chosen)
{
    if (slot < 0 || slot >= m_SlotCount)
        return;
    m_Current = slot;
    const auto i = static_cast<size_t>(slot);
    if (i < m_Figures.size() && i < m_BuiltScales.size())
        SlotLook(m_Figures[i], m_BuiltScales[i], chosen ? kChosenIconScale : 1.0f, chosen ? kChosenSpecular : kPlainSpecular);
}

void CBattleIconPanel::ResetLooks()
{
    for (int i = 0; i < m_SlotCount; ++i)
        SetSlotLook(i, false);
    // Needed after the loop, since each SetSlotLook call has just made its slot the current one.
    m_Current = -1;
}

CBattleWeaponsPanel::CBattleWeaponsPanel(CInterface3D* owner, CBattleScreen* screen) : CBattleIconPanel(owner, screen)
{
    SetLayoutRect(80, 520, 240, 600);
    for (int i = 0; i < 4; ++i) {
        CHotRegion* region = AddHotRegion();
        region->SetRect(80 + 40 * i, 520, 120 + 40 * i, 600);
        region->SetTipTooltip(0, 1, 0);
    }
    // Used by position in BuildTooltip: entry 0 stands before the damage, 1 before the prototype's
    // kind, 2 before the reach and 3 before the spell's name.
    m_Labels = Labels({15, 20, 10, 5});
}

float CBattleWeaponsPanel::GetSlotScale(int slot) const
{
    return slot >= 0 && static_cast<size_t>(slot) < m_SlotX.size() ? m_SlotX[static_cast<size_t>(slot)] : 0.0f;
}

float CBattleWeaponsPanel::GetSlotY(int slot) const
{
    float x = 0, y = 0, z = 0;
    if (slot >= 0 && static_cast<size_t>(slot) < m_Figures.size())
        m_Figures[static_cast<size_t>(slot)]->GetScreenPosition(x, y, z);
    return y;
}

float CBattleWeaponsPanel::GetSlotDepth(int slot) const
{
    return slot >= 0 && static_cast<size_t>(slot) < m_SlotY.size() ? m_SlotY[static_cast<size_t>(slot)] : 0.0f;
}

// Unlike the base class's version this leaves m_Current alone, so ChooseWeapon and Tick set it
// themselves. The current weapon is drawn nearer, 20 units higher, and its click region reaches up
// to 495 instead of 520.
void CBattleWeaponsPanel::SetSlotLook(int slot, bool current)
{
    if (slot < 0 || slot >= m_SlotCount)
        return;
    const auto i = static_cast<size_t>(slot);
    // Plain weapons take scale e and depth 24 * e, so the ratio of scale to depth is 1/24 for any
    // number of slots. The current one has 0.65 / 12, which is 1.3 times that. With two slots e is
    // 1.44.
    const float e = std::pow(1.2f, static_cast<float>(m_SlotCount));
    const float x = 100.0f + 40.0f * static_cast<float>(slot);
    const float scale = current ? 0.65f : e, depth = current ? 12.0f : 24.0f * e;
    // m_SlotX holds the slot's scale and m_SlotY its depth; GetSlotScale and GetSlotDepth read
    // them back. The height on the screen is not stored here, and GetSlotY takes it from the
    // figure.
    m_SlotX[i] = scale;
    m_SlotY[i] = depth;
    // A slot whose figure could not be made (no figure manager) keeps only its region.
    if (CI3DFigure* figure = i < m_Figures.size() ? m_Figures[i] : nullptr) {
        figure->SetScreenPosition(x, current ? 540.0f : 560.0f, depth);
        // The weapon's own figure takes the look's scale; the picture's quad, made where the
        // installation lacks the figure, keeps its size on the screen as its depth changes.
        const bool modelled = i < m_BuiltScales.size() && m_BuiltScales[i] == 0.0f;
        SlotLook(figure, modelled ? scale : 40.0f * kInterfaceViewFactor * depth / 400.0f, 1.0f,
                 current ? kCurrentWeaponSpecular : kPlainSpecular);
    }
    GetHotRegions()[i]->SetRect(80 + 40 * slot, current ? 495 : 520, 120 + 40 * slot, 600);
}

void CBattleWeaponsPanel::AddWeapon(const std::string& figureName, const std::string& picture)
{
    const int c = m_SlotCount;
    // Four cells of 42 x 128 down the canvas's left columns; the quick items use the right half.
    const int u = c < 2 ? 0 : 42, v = c % 2 == 0 ? 0 : 128;
    bool modelled = false;
    const auto left = static_cast<float>(80 + 40 * c);
    const SSlotQuad quad{12, 40, left, 520, left + 40, 600, 42, 128};
    CI3DFigure* figure = AddCellFigure(*this, figureName, picture, u, v, 42, 128, quad, modelled);
    if (figure != nullptr && modelled) {
        // The weapon stands slanted in its slot, leaning back. The product (-pi/20 about z) x
        // (-pi/3 about y) x (3pi/4 about z) with the first factor on the left, as every product of
        // turns is written: the 3pi/4 turn comes first, the small one about the view axis last.
        // Multiply puts its argument on the left, so the factors go in from the right.
        CQuaternion turn = AxisTurn(0, 0, 1, 3 * kPanelPi / 4);
        turn.Multiply(AxisTurn(0, 1, 0, -kPanelPi / 3));
        turn.Multiply(AxisTurn(0, 0, 1, -kPanelPi / 20));
        figure->m_LocalOrientation = turn;
    }
    m_BuiltScales.resize(m_Figures.size(), 0.0f);
    if (figure != nullptr)
        m_BuiltScales.back() = modelled ? 0.0f : figure->GetScale();
    m_SlotX.push_back(0);
    m_SlotY.push_back(0);
    m_SlotCount = c + 1;
    SetSlotLook(c, false);
}

std::string CBattleWeaponsPanel::BuildTooltip(CUnitItem* weapon) const
{
    auto* item = dynamic_cast<CItem*>(weapon);
    std::string text = Title(item) + "\n";
    auto* armed = dynamic_cast<CItemWeapon*>(item);
    if (armed == nullptr)
        return text;
    float damage[kDamageKindCount] = {};
    armed->GetPrototypeDamage(damage);
    int kind = -1;
    // Takes the first damage kind with a value other than zero among the first seven, and names
    // the weapon after that one alone. If they are all zero the kind stays -1 and the text says
    // "Unknown".
    for (int k = 0; k < 7 && k < kDamageKindCount && kind < 0; ++k)
        if (damage[k] != 0.0f)
            kind = k;
    std::string kindText = kind >= 0 ? PanelText("damage_" + std::to_string(kind)) : std::string{};
    if (kindText.empty())
        kindText = "Unknown";
    // The upper bound is the minimum plus the range, each sum cut to a whole number: a minimum of
    // 3 and a range of 4 read as "3-7".
    text += Format("%s %d-%d %s\n", m_Labels[0].c_str(), static_cast<int>(armed->minDamage),
                   static_cast<int>(armed->minDamage + armed->damageRange), kindText.c_str());
    const CItemPrototype* prototype = item->GetPrototype();
    text += Format("%s %d  %s %d\n", m_Labels[1].c_str(), prototype != nullptr ? prototype->GetKind() : 0,
                   m_Labels[2].c_str(), static_cast<int>(armed->reach));
    if (CSpell* spell = item->GetSpell()) {
        std::string name;
        const CSpellPrototype* sp = GetSpellPrototype(*spell);
        if (CTextManager* texts = PanelTexts(); sp != nullptr && texts != nullptr && texts->OpenEntry("spell " + sp->name)) {
            texts->ReadWord(name);
            texts->CloseEntry();
        }
        text += Format("%s %s\n", m_Labels[3].c_str(), name.empty() ? "Unknown" : name.c_str());
    }
    return text;
}

// Rebuilds the slots from nothing. The regions are kept, so their old tooltips have to be cleared
// by hand or an empty slot would go on describing the previous unit's weapon. A null unit leaves
// the panel empty.
void CBattleWeaponsPanel::SetUnit(CUnit* unit)
{
    m_Unit = unit;
    ClearFigures();
    m_BuiltScales.clear();
    m_SlotX.clear();
    m_SlotY.clear();
    m_SlotCount = 0;
    m_Current = -1;
    for (CHotRegion* region : GetHotRegions())
        region->SetTipTooltip(0, 1, 0);
    if (unit == nullptr)
        return;
    for (int i = 0; i < CUnit::kWeaponSlots; ++i)
        if (CUnitItem* weapon = unit->GetWeapon(i)) {
            // Empty weapon places are skipped, so filled slots stand side by side. AddWeapon has
            // already raised m_SlotCount, hence the minus one to reach the region of the weapon
            // just added.
            AddWeapon(FigureNameOf(weapon), PictureNameOf(weapon));
            GetHotRegions()[static_cast<size_t>(m_SlotCount - 1)]->SetTooltip(BuildTooltip(weapon), 1, 38 + i);
        }
    m_Current = unit->currentWeapon < m_SlotCount ? unit->currentWeapon : -1;
    SetSlotLook(m_Current, true);
}

void CBattleWeaponsPanel::Tick()
{
    CInterfaceElement::Tick();
    // Follows changes of weapon that did not come from a click here. The looks are touched only
    // when the unit's current weapon differs from the one shown, and SetSlotLook ignores numbers
    // without a slot, including -1.
    if (m_Unit == nullptr || m_Current == m_Unit->currentWeapon)
        return;
    const int old = m_Current;
    m_Current = m_Unit->currentWeapon;
    SetSlotLook(old, false);
    SetSlotLook(m_Current, true);
}

// Shows the new weapon first and sends the choice afterwards; a click on the current weapon does
// nothing, not even a sound. Tick compares the look with the unit's own weapon from then on.
void CBattleWeaponsPanel::ChooseWeapon(int slot)
{
    if (slot < 0 || slot >= m_SlotCount || slot == m_Current)
        return;
    SetSlotLook(m_Current, false);
    SetSlotLook(slot, true);
    m_Current = slot;
    m_Owner->PlaySound("buttons\\battle\\weapon.wav", false);
    if (m_Unit != nullptr)
        if (CPlayerClient* end = LocalEnd())
            end->SendWeaponChoice(m_Unit->GetKey(), static_cast<uint8_t>(slot));
}

void CBattleWeaponsPanel::OnLButtonUp(uint32_t, int x, int y)
{
    const int r = TakeRelease(x, y);
    if (r < 0)
        return;
    SetHandled(true);
    ChooseWeapon(r);
}

// Gives the lines of a spell's values, shared by the spell and quick item tooltips, or an empty
// string when the item carries no spell. The head decides the first line: Charge prints cost,
// capacity and present charge, the other head prints cost and school. Label 18 is needed for the
// school only, so the quick items leave it out.
std::string DescribeSpellValues(CUnitItem* unitItem, const std::map<int, std::string>& labels, ESpellHead head)
{
    auto* item = dynamic_cast<CItem*>(unitItem);
    CSpell* spell = item != nullptr ? item->GetSpell() : nullptr;
    if (spell == nullptr)
        return {};
    // Labels: 7 mana, 18 school, 8 strength, 9 reach, 10 effect, 11 area, 12 duration, 13 count,
    // 21 none, 22 one target, 26 units, 27 seconds, 28 fixed.
    const auto L = [&labels](int n) {
        // A label missing from the map is printed as nothing. The pointer refers to the string
        // inside the caller's map, so it is good for as long as that map is unchanged, which
        // covers the Format calls here.
        auto found = labels.find(n);
        return found != labels.end() ? found->second.c_str() : "";
    };
    const CSpellPrototype* prototype = GetSpellPrototype(*spell);
    std::string text = " \n";
    if (head == ESpellHead::Charge) {
        text += Format("%s %d/%d (%d)\n", L(7), static_cast<int>(spell->manaCost), static_cast<int>(item->chargeCapacity),
                       static_cast<int>(item->charge));
    } else {
        text += Format("%s %d  ", L(7), static_cast<int>(spell->manaCost));
        std::string school = prototype != nullptr ? PanelText("school_" + std::to_string(prototype->school)) : std::string();
        if (school.empty())
            school = "Unknown";
        text += std::string(L(18)) + " " + school + " \n";
    }
    // The power is printed as a number when the prototype's allowance[3] is not zero. Otherwise,
    // or without a prototype, the word of label 28 stands there.
    const bool strength = prototype != nullptr && prototype->allowance[3] != 0;
    text += strength ? Format("%s %d  ", L(8), static_cast<int>(spell->effect.power)) : Format("%s %s  ", L(8), L(28));
    text += spell->range >= 1 ? Format("%s %d \n", L(9), static_cast<int>(spell->range)) : Format("%s %s \n", L(9), L(21));
    text += Format("%s %d%s  ", L(10), static_cast<int>(spell->effect.amount), L(26));
    // A spell with the kArealess flag names a single target. Any other shows the area of its
    // circle, pi times the radius squared, so a radius of 2 reads as 12.6.
    if ((spell->flags & CSpell::kArealess) != 0)
        text += Format("%s %s \n", L(11), L(22));
    else
        text += Format("%s %.1f%s \n", L(11), spell->effect.radius * spell->effect.radius * 3.1415927f, L(26));
    const uint32_t d = spell->effect.duration;
    // Durations count fifteenths of a second: 45 becomes 3.0 seconds. A value of 0 or 1 is shown
    // with the "none" label and not as a time.
    text += d > 1 ? Format("%s %.1f%s  ", L(12), static_cast<float>(d) * 0.06666667f, L(27)) : Format("%s %s  ", L(12), L(21));
    text += Format("%s %d \n", L(13), spell->targetCount);
    return text;
}

CBattleSpellsPanel::CBattleSpellsPanel(CInterface3D* owner, CBattleScreen* screen) : CBattleIconPanel(owner, screen)
{
    SetLayoutRect(760, 190, 800, 510);
    m_Labels = LabelsByNumber({7, 18, 8, 9, 10, 11, 12, 13, 21, 22, 26, 27, 28});
}

void CBattleSpellsPanel::AddSpell(const std::string& figureName, const std::string& picture)
{
    const int n = m_SlotCount;
    for (int i = 0; i < n; ++i) {
        // The column grows from the bottom: each new spell takes the place at 470 to 510 and the
        // earlier ones move up. When the third is added (n = 2), slot 0 goes to 390, slot 1 to 430
        // and the new one stands at 470; the figures sit 20 units lower, at the middles.
        GetHotRegions()[static_cast<size_t>(i)]->SetRect(760, 470 + 40 * (i - n), 800, 510 + 40 * (i - n));
        if (static_cast<size_t>(i) < m_Figures.size())
            m_Figures[static_cast<size_t>(i)]->SetScreenPosition(780, static_cast<float>(490 - 40 * (n - i)), 40);
    }
    AddHotRegion()->SetRect(760, 470, 800, 510);
    // Eight cells of 64 x 64 in the right half of canvas 1.
    CI3DFigure* figure = AddIconFigure(figureName, picture, n < 4 ? 128 : 192, 64 * (n % 4), 760, 470);
    if (figure != nullptr)
        figure->SetScreenPosition(780, 490, 40);
    m_SlotCount = n + 1;
    SetSlotLook(n, false);
}

std::string CBattleSpellsPanel::BuildTooltip(CUnitItem* unitItem) const
{
    auto* item = dynamic_cast<CItem*>(unitItem);
    std::string text = Title(item);
    return text + DescribeSpellValues(unitItem, m_Labels, ESpellHead::ManaAndSchool);
}

void CBattleSpellsPanel::SetUnit(CUnit* unit)
{
    m_Unit = unit;
    ClearFigures();
    m_BuiltScales.clear();
    ClearHotRegions();
    // Here the regions are cleared as well, since AddSpell makes one for each spell. In this panel
    // the number of regions and the number of slots are the same.
    m_SlotCount = 0;
    m_Current = -1;
    if (unit == nullptr)
        return;
    for (int i = 0; i < CUnit::kSpellSlots; ++i)
        if (CUnitItem* spell = unit->GetSpell(i)) {
            AddSpell(FigureNameOf(spell), PictureNameOf(spell));
            GetHotRegions().back()->SetTooltip(BuildTooltip(spell), 1, 30 + i);
        }
    // AddSpell sets the plain look through SetSlotLook, which made the last spell the current one.
    // Without this line a first click on that spell would count as a second click and cancel.
    m_Current = -1;
}

void CBattleSpellsPanel::ChooseSpell(int slot)
{
    if (slot < 0 || slot >= m_SlotCount)
        return;
    // A click on the spell already chosen takes the choice back.
    if (slot == m_Current) {
        m_Owner->PlaySound("buttons\\battle\\click.wav", false);
        m_Screen->CancelAction();
        return;
    }
    SetSlotLook(m_Current, false);
    SetSlotLook(slot, true);
    m_Owner->PlaySound("buttons\\battle\\click.wav", false);
    auto* item = m_Unit != nullptr ? dynamic_cast<CItem*>(m_Unit->GetSpell(slot)) : nullptr;
    CSpell* spell = item != nullptr ? item->GetSpell() : nullptr;
    if (spell == nullptr)
        return;
    // Any earlier action is cancelled before the new one is written, so the cancelling cannot wipe
    // the new values. The look is set once more at the end for the same reason, in case the
    // cancelling touched the slots.
    m_Screen->CancelAction();
    m_Screen->actionSlot = slot;
    m_Screen->actionValue = -1;
    // The pending action tells what the next click in the world must supply: an object for a spell
    // with the kArealess flag, a point on the ground for one with an area.
    m_Screen->pendingAction = (spell->flags & CSpell::kArealess) != 0 ? BATTLE_ACTION_SPELL_ON_OBJECT : BATTLE_ACTION_SPELL_AT_POINT;
    SetSlotLook(slot, true);
}

// Casts at once, without a click in the world: a double click comes here. The target is the
// caster, or the nearest hostile unit for a spell aimed at units; if none is found, a different
// sound plays and nothing is issued.
void CBattleSpellsPanel::CastNow(int slot)
{
    if (m_Unit == nullptr || slot < 0 || slot >= m_SlotCount)
        return;
    m_Screen->CancelAction();
    // The slot is written before the order goes out because the Issue calls take no slot among
    // their arguments. The CancelAction at the end of the method then closes the action again.
    m_Screen->actionSlot = slot;
    m_Screen->pendingAction = BATTLE_ACTION_SPELL_ON_OBJECT;
    SetSlotLook(slot, true);
    auto* item = dynamic_cast<CItem*>(m_Unit->GetSpell(slot));
    if (CSpell* spell = item != nullptr ? item->GetSpell() : nullptr) {
        // The spells the prototype table aims at enemies go to the nearest one; the rest to the caster.
        CMapObject* target = m_Unit;
        if (spell->IsUnitTargeted()) {
            target = World().FindNearestHostile(*m_Unit);
            if (target == nullptr) {
                m_Owner->PlaySound("buttons\\battle\\nomagic.wav", false);
                m_Screen->CancelAction();
                return;
            }
        }
        if ((spell->flags & CSpell::kArealess) != 0)
            m_Screen->IssueUseOnObject(target, false);
        else
            m_Screen->IssueUseAtPoint(target->m_LocalPosition, m_Unit, false);
    }
    m_Owner->PlaySound("buttons\\battle\\click.wav", false);
    m_Screen->CancelAction();
}

void CBattleSpellsPanel::OnLButtonUp(uint32_t, int x, int y)
{
    const int r = TakeRelease(x, y);
    if (r < 0)
        return;
    SetHandled(true);
    if (m_Owner->IsLeftDoubleClick())
        CastNow(r);
    else
        ChooseSpell(r);
}

CBattleSkillsPanel::CBattleSkillsPanel(CInterface3D* owner, CBattleScreen* screen) : CBattleIconPanel(owner, screen)
{
    SetLayoutRect(0, 250, 40, 510);
    for (int k = 0; k < 6; ++k) {
        CHotRegion* region = AddHotRegion();
        region->SetRect(0, 470 - 40 * k, 40, 510 - 40 * k);
        // All six regions exist from the start, slot 0 at the bottom and the others above it; only
        // slots that AddSkill has filled react to the mouse.
        region->SetTipTooltip(0, 1, 0);
    }
    m_Label = PanelText("infoitem_16");
}

void CBattleSkillsPanel::AddSkill(const std::string& figureName, const std::string& picture, int32_t value)
{
    const int k = m_SlotCount;
    // Eight cells of 64 x 64 in the left half of canvas 1.
    if (CI3DFigure* figure = AddIconFigure(figureName, picture, k < 4 ? 0 : 64, 64 * (k % 4), 0, static_cast<float>(470 - 40 * k)))
        figure->SetScreenPosition(20, static_cast<float>(490 - 40 * k), 40);
    // m_Values runs parallel to the slots and is what ChooseSkill reads to tell them apart: -1 for
    // the follow slot and 0 for the science slot.
    m_Values.push_back(value);
    m_SlotCount = k + 1;
    SetSlotLook(k, false);
}

void CBattleSkillsPanel::SetUnit(CUnit* unit, bool someSelected)
{
    m_Unit = unit;
    ClearFigures();
    m_BuiltScales.clear();
    m_Values.clear();
    m_SlotCount = 0;
    m_Current = -1;
    for (CHotRegion* region : GetHotRegions())
        region->SetTipTooltip(0, 1, 0);
    // The follow slot comes first when any units are selected, so the science slot is number 1
    // then and number 0 otherwise. That is why its tooltip goes to the region m_SlotCount - 1 and
    // why ChooseSkill looks at the value and not at the slot number.
    if (someSelected) {
        AddSkill("initqi1item", "skill0011", -1);
        GetHotRegions()[0]->SetTipTooltip(10510, 1, 28);
    }
    if (unit != nullptr) {
        AddSkill("initqi1item", "skill0009", 0);
        std::string perk, tip;
        if (CTextManager* texts = PanelTexts()) {
            if (texts->OpenEntry("perk Science")) {
                texts->ReadWord(perk);
                texts->CloseEntry();
            }
            if (texts->OpenEntry("tip 10511")) {
                texts->ReadLine(tip, false);
                texts->CloseEntry();
            }
        }
        const std::string text =
            perk + "\n" + Format("%s %d\n", m_Label.c_str(), static_cast<int>(unit->unitSummary.skills[0])) + tip;
        GetHotRegions()[static_cast<size_t>(m_SlotCount - 1)]->SetTooltip(text, 1, 29);
    }
    m_Current = -1;
}

void CBattleSkillsPanel::ChooseSkill(int slot)
{
    if (slot < 0 || slot >= m_SlotCount)
        return;
    if (slot == m_Current) {
        m_Owner->PlaySound("buttons\\battle\\click.wav", false);
        m_Screen->CancelAction();
        return;
    }
    m_Owner->PlaySound("buttons\\battle\\click.wav", false);
    m_Screen->CancelAction();
    const int32_t value = m_Values[static_cast<size_t>(slot)];
    m_Screen->actionSlot = slot;
    // Any value other than 0 means follow. The action is filled in after CancelAction, so the
    // cancelling does not undo it.
    m_Screen->pendingAction = value != 0 ? BATTLE_ACTION_FOLLOW : BATTLE_ACTION_SCIENCE;
    m_Screen->actionValue = value;
    SetSlotLook(slot, true);
}

void CBattleSkillsPanel::OnLButtonUp(uint32_t, int x, int y)
{
    const int r = TakeRelease(x, y);
    if (r < 0)
        return;
    SetHandled(true);
    ChooseSkill(r);
}

// ---- Quick items ----

CBattleQuickItemsPanel::CBattleQuickItemsPanel(CInterface3D* owner, CBattleScreen* screen)
    : CInterfaceElement(owner), m_Screen(screen)
{
    SetLayoutRect(520, 500, 720, 600);
    // Regions 0 to 3 are the lower row with the unit's quick items, 4 to 7 the upper row with
    // quest items. Both rows run from right to left: number 0 starts at x = 670, number 1 at 620.
    for (int i = 0; i < 4; ++i)
        AddHotRegion()->SetRect(670 - 50 * i, 550, 720 - 50 * i, 600);
    for (int k = 0; k < 4; ++k)
        AddHotRegion()->SetRect(670 - 50 * k, 500, 720 - 50 * k, 550);
    for (CHotRegion* region : GetHotRegions())
        region->SetTipTooltip(0, 1, 0);
    // m_Map leads from a slot to the index of its figure, with -1 for an empty slot. Slots may
    // have gaps but figures do not, so the two numbers can differ: with only slots 0 and 2 filled,
    // slot 2 has figure 1.
    m_Map.fill(-1);
    m_Labels = LabelsByNumber({7, 8, 9, 10, 11, 12, 13, 21, 22, 26, 27, 28});
}

std::string CBattleQuickItemsPanel::BuildTooltip(int slot) const
{
    CUnitItem* unitItem = m_Unit != nullptr ? m_Unit->GetQuickItem(slot) : nullptr;
    auto* item = dynamic_cast<CItem*>(unitItem);
    if (item == nullptr)
        return {};
    std::string text = Title(item);
    const int32_t kind = item->GetPrototypeKind();
    // An item of kind 5 gets the full list of spell values with its charge. One of kind 8 gets the
    // short list below, and the rest show just their title.
    if (kind == 5)
        text += DescribeSpellValues(unitItem, m_Labels, ESpellHead::Charge);
    else if (kind == 8 && item->GetSpell() != nullptr) {
        // Used-up items: only their strength and duration.
        CSpell* spell = item->GetSpell();
        const CSpellPrototype* prototype = GetSpellPrototype(*spell);
        const bool strength = prototype != nullptr && prototype->allowance[3] != 0;
        text += " \n";
        const auto L = [this](int n) {
            auto found = m_Labels.find(n);
            return found != m_Labels.end() ? found->second.c_str() : "";
        };
        text += strength ? Format("%s %d\n", L(8), static_cast<int>(spell->effect.power)) : Format("%s %s\n", L(8), L(28));
        const uint32_t d = spell->effect.duration;
        text += d > 1 ? Format("%s %.1f%s\n", L(12), static_cast<float>(d) * 0.06666667f, L(27)) : Format("%s %s\n", L(12), L(21));
    }
    return text;
}

void CBattleQuickItemsPanel::SetSlotLook(int slot, bool chosen)
{
    // The map is tested before it is used as an index, so empty slots are passed over. ResetLooks
    // can therefore run through all eight slots without checking which are filled.
    if (slot < 0 || slot > 7 || m_Map[static_cast<size_t>(slot)] < 0)
        return;
    if (chosen)
        m_Chosen = slot;
    const auto index = static_cast<size_t>(m_Map[static_cast<size_t>(slot)]);
    // Quick items 0.55, chosen 0.65; quest items 0.85, chosen 1.0.
    const bool quick = slot < 4;
    const float plain = quick ? kPlainItemScale : kPlainQuestScale;
    const float look = chosen ? (quick ? kChosenItemScale : kChosenQuestScale) : plain;
    // An item's own figure takes the look's scale; the picture's quad scales from its own.
    if (index < m_Figures.size() && index < m_BuiltScales.size())
        SlotLook(m_Figures[index], m_BuiltScales[index] == 0.0f ? look : m_BuiltScales[index] * look / plain, 1.0f,
                 chosen ? kChosenSpecular : kPlainSpecular);
}

void CBattleQuickItemsPanel::ResetLooks()
{
    for (int slot = 0; slot < 8; ++slot)
        SetSlotLook(slot, false);
    m_Chosen = -1;
}

void CBattleQuickItemsPanel::SetUnit(CUnit* unit)
{
    m_Unit = unit;
    ClearFigures();
    m_BuiltScales.clear();
    m_Chosen = -1;
    for (CHotRegion* region : GetHotRegions())
        region->SetTipTooltip(0, 1, 0);
    m_Map.fill(-1);
    m_Slots.clear();
    if (unit == nullptr)
        return;
    const auto add = [this](int slot, CItem* item, float x, float y) {
        const int n = static_cast<int>(m_Figures.size());
        // The index is taken before the figure is added and becomes the map entry only if adding
        // worked. With eight figures the canvas cells are used up and the slot stays empty.
        if (n > 7 || !AddItem(item->GetInterfaceFigureName(), item->GetTextureName()))
            return false;
        m_Figures.back()->SetScreenPosition(x, y, 20);
        m_Map[static_cast<size_t>(slot)] = n;
        SetSlotLook(slot, false);
        return true;
    };
    for (int i = 0; i < 4; ++i) {
        auto* item = dynamic_cast<CItem*>(unit->GetQuickItem(i));
        if (item == nullptr || item->count <= 0)
            continue;
        if (!add(i, item, static_cast<float>(695 - 50 * i), 575))
            continue;
        // One record is added for each figure, in the same order, so an index from m_Map is good
        // for m_Slots too. The click on a quest item depends on this; a figure without a record
        // would shift the ones after it.
        m_Slots.push_back({true, item->GetKey(), item});
        GetHotRegions()[static_cast<size_t>(i)]->SetTooltip(BuildTooltip(i), 1, 0);
    }
    CPlayer* player = World().GetLocalPlayer();
    // Quest items belong to the player and not to a unit, so they are shown only when the unit
    // shown is the party's leader. The first four are taken, and the rest have no slot.
    if (player != nullptr && player->IsLeader(unit)) {
        int k = 0;
        for (const auto& held : player->items) {
            CItem* item = held.Get();
            if (item == nullptr || item->GetItemType() != ItemType::Quest)
                continue;
            if (k > 3)
                break;
            if (!add(4 + k, item, static_cast<float>(695 - 50 * k), 525))
                break;
            m_Slots.push_back({false, item->GetKey(), item});
            GetHotRegions()[static_cast<size_t>(4 + k)]->SetTooltip(Title(item), 1, 0);
            ++k;
        }
    }
}

bool CBattleQuickItemsPanel::AddItem(const std::string& figureName, const std::string& picture)
{
    const int n = static_cast<int>(m_Figures.size());
    if (n > 7)
        return false;
    // Cells of 64 x 64 in the right half of canvas 0, beside the weapons' columns.
    const int u = n < 4 ? 128 : 192, v = 64 * (n % 4);
    bool modelled = false;
    const SSlotQuad quad{20, 20, 680, 560, 720, 600, 64, 64};
    CI3DFigure* figure = AddCellFigure(*this, figureName, picture, u, v, 64, 64, quad, modelled);
    if (figure == nullptr)
        return false;
    if (modelled)
        figure->m_LocalOrientation = AxisTurn(1, 0, 0, kPanelPi);
    m_BuiltScales.resize(m_Figures.size(), 0.0f);
    m_BuiltScales.back() = modelled ? 0.0f : figure->GetScale();
    return true;
}

void CBattleQuickItemsPanel::ChooseItem(int slot)
{
    if (m_Unit == nullptr)
        return;
    auto* item = dynamic_cast<CItem*>(m_Unit->GetQuickItem(slot));
    // A click on a slot whose item has gone since the panel was built ends any action under way
    // and makes no sound.
    if (item == nullptr) {
        m_Screen->CancelAction();
        return;
    }
    m_Owner->PlaySound("buttons\\battle\\click.wav", false);
    if (slot == m_Chosen) {
        m_Screen->CancelAction();
        return;
    }
    const int32_t kind = item->GetPrototypeKind();
    // Items of other kinds cannot be used on anything from here: the click makes its sound and
    // leaves the present action as it was.
    if (kind != 5 && kind != 8)
        return;
    CSpell* spell = item->GetSpell();
    m_Screen->CancelAction();
    m_Screen->pendingAction = spell == nullptr ? BATTLE_ACTION_NONE
                              : (spell->flags & CSpell::kArealess) != 0 ? BATTLE_ACTION_ITEM_ON_OBJECT
                                                                         : BATTLE_ACTION_ITEM_AT_POINT;
    m_Screen->actionSlot = slot;
    m_Screen->actionValue = -1;
    if (spell != nullptr)
        SetSlotLook(slot, true);
}

// The quick item counterpart of CastNow, reached by a double click, with the same choice of
// target. The Issue calls get true as their last argument here, where the spells pass false. An
// item that is not of kind 5 or 8, or has no spell, issues nothing.
void CBattleQuickItemsPanel::UseItemNow(int slot)
{
    if (m_Unit == nullptr)
        return;
    auto* item = dynamic_cast<CItem*>(m_Unit->GetQuickItem(slot));
    if (item == nullptr)
        return;
    m_Screen->CancelAction();
    m_Screen->pendingAction = BATTLE_ACTION_ITEM_ON_OBJECT;
    m_Screen->actionSlot = slot;
    SetSlotLook(slot, true);
    const int32_t kind = item->GetPrototypeKind();
    CSpell* spell = item->GetSpell();
    if ((kind == 5 || kind == 8) && spell != nullptr) {
        CUnit* unit = m_Unit;
        CMapObject* target = unit;
        if (spell->IsUnitTargeted()) {
            target = World().FindNearestHostile(*unit);
            if (target == nullptr) {
                m_Owner->PlaySound("buttons\\battle\\nomagic.wav", false);
                m_Screen->CancelAction();
                return;
            }
        }
        if ((spell->flags & CSpell::kArealess) != 0)
            m_Screen->IssueUseOnObject(target, true);
        else
            m_Screen->IssueUseAtPoint(target->m_LocalPosition, unit, true);
    }
    m_Owner->PlaySound("buttons\\battle\\click.wav", false);
    m_Screen->CancelAction();
}

void CBattleQuickItemsPanel::Tick()
{
    if (m_Unit == nullptr)
        return;
    for (int i = 0; i < 4; ++i)
        if (m_Map[static_cast<size_t>(i)] >= 0 && GetHotRegions()[static_cast<size_t>(i)]->IsTooltipShown())
            GetHotRegions()[static_cast<size_t>(i)]->SetTooltipText(BuildTooltip(i));
}

bool CBattleQuickItemsPanel::Draw3D(CD3DVisualizator* visualizator)
{
    const CSpecularScope specular(visualizator);
    CInterfaceElement::Draw3D(visualizator);
    return true;
}

// The common test for presses, moves and releases: it gives the slot under the pointer if an item
// is shown there, else -1. Empty slots let the mouse through.
int CBattleQuickItemsPanel::FilledSlotAt(int x, int y) const
{
    const int r = HotRegionAt(x, y);
    return r >= 0 && r < 8 && m_Map[static_cast<size_t>(r)] >= 0 ? r : -1;
}

void CBattleQuickItemsPanel::OnLButtonDown(uint32_t, int x, int y)
{
    if (FilledSlotAt(x, y) < 0)
        return;
    SetHandled(true);
    m_Owner->SetCaptureHandler(this);
}

void CBattleQuickItemsPanel::OnMouseMove(uint32_t, int x, int y)
{
    if (FilledSlotAt(x, y) >= 0)
        SetHandled(true);
}

void CBattleQuickItemsPanel::OnLButtonUp(uint32_t, int x, int y)
{
    if (m_Owner->GetCaptureHandler() != this)
        return;
    m_Owner->SetCaptureHandler(nullptr);
    const int slot = FilledSlotAt(x, y);
    if (slot < 0)
        return;
    SetHandled(true);
    // The lower row can be used by the unit, so a click there chooses and a double click uses at
    // once. A quest item in the upper row is only ever chosen, and a second click takes it back.
    if (slot < 4) {
        if (m_Owner->IsLeftDoubleClick())
            UseItemNow(slot);
        else
            ChooseItem(slot);
        return;
    }
    m_Owner->PlaySound("buttons\\battle\\click.wav", false);
    if (slot == m_Chosen) {
        m_Screen->CancelAction();
        return;
    }
    const SSlot& record = m_Slots[static_cast<size_t>(m_Map[static_cast<size_t>(slot)])];
    const SItemTag tag = record.item != nullptr ? record.item->GetItemTag() : SItemTag{};
    m_Screen->CancelAction();
    // The quest action carries the item's tag and its key, copied here from the record made by
    // SetUnit. They are written after CancelAction so that they are still there when the action is
    // carried out.
    m_Screen->questItemTarget = {tag.code, tag.value, tag.reserved};
    m_Screen->actionValue = record.key;
    m_Screen->actionSlot = slot;
    m_Screen->pendingAction = BATTLE_ACTION_QUEST_ITEM;
    SetSlotLook(slot, true);
}

// ---- Portraits ----

namespace {

constexpr float kTiltAngle = kPanelPi / 14;

float Random01()
{
    // Gives values from 0 to 0.999999 in steps of a millionth, never 1. Each call takes a number
    // from the client world's generator.
    return static_cast<float>(World().GetRandom().Next() % 1000000u) / 1000000.0f;
}

CQuaternion Turn(float x, float y, float z, float angle)
{
    CQuaternion q;
    CQuaternion::SetAxisAngle(q, CVector{x, y, z}, angle);
    return q;
}

// a x b in the game's product order (b applied on the left of a).
CQuaternion Product(const CQuaternion& a, const CQuaternion& b)
{
    CQuaternion out = b;
    out.Multiply(a);
    return out;
}

} // namespace

CBattlePortraitsPanel::CBattlePortraitsPanel(CInterface3D* owner, CBattleScreen* screen)
    : CInterfaceElement(owner), m_Screen(screen)
{
    SetLayoutRect(250, 440, 550, 600);
}

bool CBattlePortraitsPanel::FacePictureExists(const std::string& picture)
{
    CTextureManager* textures = CBattleScreen::Client().GetTextureManager();
    if (textures == nullptr || picture.empty())
        return false;
    int size = 0;
    // The resource was opened only to learn that it exists, so it is closed again at once. If the
    // manager does not have it, a loose .mmp or .bmp file in the textures folder also counts.
    if (const void* data = textures->GetResource((picture + ".mmp").c_str(), &size)) {
        textures->CloseFile(data);
        return true;
    }
    const std::string folder = g_settings.workPath + "textures\\" + picture;
    return platform::FileExists(folder + ".mmp") || platform::FileExists(folder + ".bmp");
}

// Starts over from the sheet, figure 0 and no regions. Each portrait then adds exactly one region
// and five figures, so portrait p owns the figures 5p + 1 to 5p + 5: face, hit points, mana, frame
// and hurt flash. The other methods count on this layout.
void CBattlePortraitsPanel::Rebuild(bool wideFirst)
{
    ClearFigures();
    ClearHotRegions();
    // Every face picture goes; the sheet stays.
    while (m_Textures.size() > 1)
        DropTexture(m_Textures.back());
    m_Portraits.clear();
    // The camera marker, figure 0.
    if (CI3DFigure* marker = AddEmptyFigure()) {
        marker->BuildQuad(10, 80, 0, 0, 20, 20, 34, 150, 54, 170);
        marker->m_Visible = 0;
    }
    const std::vector<CUnit*>& party = m_Screen->GetParty();
    const bool network = g_gameFlow.IsNetworkGame();
    // The party's units come first and in party order, so a portrait number below the party's size
    // is also the unit's index. Tick and the mouse methods use it that way; the greyed players
    // follow behind.
    for (size_t k = 0; k < party.size(); ++k) {
        CUnit* unit = party[k];
        const float build = unit->GetMorphParameter(1);
        const SPortraitNames names = PortraitNamesOf(unit->GetModelName(), unit->GetPrototype(), PortraitBuildText(build));
        AddPortrait(names.model, names.picture, wideFirst, false);
        SPortrait& entry = m_Portraits.back();
        // Starting from the present hit points keeps a rebuild from setting off the hurt flash for
        // damage taken earlier.
        entry.recordedHitPoints = unit->summary.hitPoints;
        entry.picture = names.picture;
        entry.modelPrefix = names.prefix;
        entry.modelSuffix = names.suffix;
        entry.build = build;
        ShowSelected(static_cast<int>(k), (unit->GetState() & CBattleScreen::kSelectedBit) != 0);
        GetHotRegions().back()->SetTooltip(m_Screen->GetUnitName(unit), 1, k < 3 && !network ? 55 + static_cast<int>(k) : 0);
    }
    if (!network || !g_clientLink)
        return;
    // The players whose hero is not in this zone (or not yet seen here), greyed.
    for (const auto& player : g_clientLink->GetPlayerEntries()) {
        if (!player)
            continue;
        // A player whose hero can be found in this zone already has a portrait or needs none, so
        // only the others get a greyed one.
        if (player->m_Status == 0 && player->m_Key >= 0 && CBattleScreen::Client().GetObject(player->m_Key) != nullptr)
            continue;
        const CUnitPrototype* prototype = g_unitsDatabase.FindPrototype(player->m_SecondName);
        const CUnitBaseRecord* base = prototype != nullptr ? g_unitsDatabase.GetBaseRecord(prototype->baseIndex) : nullptr;
        const SPortraitNames names = PortraitNamesOf(base != nullptr ? base->modelFolder : std::string(), prototype, "me");
        AddPortrait(names.model, names.picture, wideFirst, true);
        SPortrait& entry = m_Portraits.back();
        entry.picture = names.picture;
        entry.playerId = player->m_JoinSerial;
        GetHotRegions().back()->SetTooltip(player->m_Name, 1, 0);
    }
}

void CBattlePortraitsPanel::AddPortrait(const std::string& model, const std::string& picture, bool wideFirst, bool absent)
{
    const int c = static_cast<int>(m_Portraits.size()), k = c % 6;
    // Four faces share a canvas, each in its 128-texel cell.
    if (c % 4 == 0)
        CreateTexture(256, 256, 32);
    int b = 0, w = 56;
    if (g_gameFlow.IsNetworkGame()) {
        const int players = g_clientLink ? static_cast<int>(g_clientLink->GetPlayerEntries().size()) : 0;
        const int m = wideFirst ? 56 : 40;
        // Centres the row on x = 400. Three players with a wide first face take 56 + 40 + 40 = 136
        // units, so the faces start at 332, 388 and 428 and the row ends at 468.
        const int b0 = 400 - (m + 40 * (players - 1)) / 2;
        b = k == 0 ? b0 : b0 + m + 40 * (k - 1);
        w = k == 0 ? m : 40;
    } else {
        const int count = static_cast<int>(m_Screen->GetParty().size());
        // Outside network games every face is 56 wide. Three units make 168, so they start at 316,
        // 372 and 428 and the row ends at 484, again centred on 400.
        b = 56 * k - (56 * count) / 2 + 400;
    }
    const int f = b + w;
    SPortrait entry;
    entry.left = b;
    entry.width = w;
    entry.absent = absent;
    m_Portraits.push_back(entry);
    PaintFace(c, picture);
    const auto fb = static_cast<float>(b), ff = static_cast<float>(f);
    AddFace(c, model);
    if (CI3DFigure* face = Figure(static_cast<size_t>(5 * c + 1)); face != nullptr && absent)
        face->m_Colour[0] = face->m_Colour[1] = face->m_Colour[2] = 0.5f;
    // The bars are added as empty figures only to hold their numbers. SetBar gives them a shape
    // once there is a fraction to show.
    AddEmptyFigure(); // hit-point bar, built by its fraction
    AddEmptyFigure(); // mana bar
    if (CI3DFigure* frame = AddEmptyFigure())
        frame->BuildBorderedQuad(20, 80, fb, 510, ff, 600, 3, 27, 96, 90, 101);
    if (CI3DFigure* hurt = AddEmptyFigure()) {
        hurt->BuildQuad(22, 80, fb, 510, ff, 600, 0, 0, 256, 256);
        hurt->m_Texture = nullptr;
        hurt->m_Colour[1] = hurt->m_Colour[2] = 0.0f;
        hurt->m_Visible = 0;
    }
    SetBar(c, 0, absent ? 0.0f : 1.0f);
    SetBar(c, 1, absent ? 0.0f : 1.0f);
    ShowSelected(c, false);
    AddHotRegion()->SetRect(b, 510, f, 600);
}

CTexture* CBattlePortraitsPanel::CanvasOf(int portrait, int& u, int& v) const
{
    const int cell = portrait % 4;
    u = cell % 2 == 0 ? 0 : 128;
    v = cell < 2 ? 0 : 128;
    // Texture 0 is the sheet, so the canvases begin at 1. Portrait 5 is cell 1 of its group: u =
    // 128, v = 0 on texture 2. A number without a canvas gives null, which PaintFace reports as
    // false.
    const auto index = static_cast<size_t>(portrait / 4 + 1);
    return index < m_Textures.size() ? m_Textures[index] : nullptr;
}

void CBattlePortraitsPanel::AddFace(int portrait, const std::string& model)
{
    SPortrait& entry = m_Portraits[static_cast<size_t>(portrait)];
    const float centre = static_cast<float>(entry.left) + static_cast<float>(entry.width) / 2.0f;
    // A head model of its own: one that another portrait already shows cannot stand in two places.
    const size_t before = m_Figures.size();
    CI3DFigure* face = AddFigure(model.c_str());
    // Adding must have made the list longer by exactly one; if not, the model was missing or is
    // already in use, and a flat picture is shown instead. The two need different base turns: half
    // a turn about x for a head, none for the picture.
    if (face != nullptr && m_Figures.size() == before + 1) {
        face->SetScreenPosition(centre, 548, 7);
        face->SetScale(entry.width > 49 ? 0.3f : 0.22f);
        CQuaternion::SetAxisAngle(entry.base, CVector{1, 0, 0}, kPanelPi);
        face->m_LocalOrientation = entry.base;
        entry.headModel = true;
    } else {
        face = AddEmptyFigure();
        if (face == nullptr)
            return;
        const auto fb = static_cast<float>(entry.left), ff = static_cast<float>(entry.left + entry.width);
        face->BuildQuad(7, 100, fb, 510, ff, 580, 0, 0, 128, 128);
        entry.base = CQuaternion{};
        entry.headModel = false;
    }
    entry.current = entry.base;
    entry.gesture = 0;
    // The head and the picture both show the square (0, 0)-(128, 128): moved onto the portrait's cell.
    int u = 0, v = 0;
    face->m_Texture = CanvasOf(portrait, u, v);
    face->m_TexOffsetU = static_cast<float>(u) / 256.0f;
    face->m_TexOffsetV = static_cast<float>(v + 128) / 256.0f;
}

bool CBattlePortraitsPanel::PaintFace(int portrait, const std::string& picture)
{
    int u = 0, v = 0;
    CTexture* canvas = CanvasOf(portrait, u, v);
    // A missing picture leaves the cell white.
    return canvas != nullptr && LoadMmpToTexture(canvas, picture, 128, 128, 128, 128, u, v);
}

void CBattlePortraitsPanel::SetFacePicture(int portrait, int state)
{
    if (portrait < 0 || static_cast<size_t>(portrait) >= m_Portraits.size())
        return;
    static const char* const kSuffixes[] = {"", "a", "c", "b"};
    const std::string& plain = m_Portraits[static_cast<size_t>(portrait)].picture;
    // States 1, 2 and 3 add "a", "c" and "b" to the picture's name. If the installation has no
    // such picture, or the state is out of range, the plain face is painted, so the cell does not
    // go white for want of a variant.
    if (state <= 0 || state > 3 || !FacePictureExists(plain + kSuffixes[state]))
        PaintFace(portrait, plain);
    else
        PaintFace(portrait, plain + kSuffixes[state]);
}

void CBattlePortraitsPanel::SetBar(int portrait, int bar, float fraction)
{
    SPortrait& entry = m_Portraits[static_cast<size_t>(portrait)];
    float& shown = bar == 0 ? entry.hitFraction : entry.manaFraction;
    // Tick calls this for both bars of every unit each time, so an unchanged fraction ends here
    // and the quad is rebuilt only when there is something new to show.
    if (shown == fraction)
        return;
    shown = fraction;
    CI3DFigure* figure = Figure(static_cast<size_t>(5 * portrait + 2 + bar));
    if (figure == nullptr)
        return;
    const float left = static_cast<float>(entry.left + 3), width = static_cast<float>(entry.width - 6);
    const float top = bar == 0 ? 587.0f : 592.0f;
    figure->m_Visible = fraction > 0.0f ? 1 : 0;
    // The bar lies 3 units inside the portrait and its texels are cut in the same proportion as
    // its length. For a 56-unit portrait at one half it is 25 units long and shows texels 9 to 41,
    // so the picture is cropped and not squeezed.
    if (fraction > 0.0f)
        figure->BuildQuad(7, width, left, top, left + width * fraction, top + 5, 9, bar == 0 ? 9 : 35,
                          9 + static_cast<int>(64 * fraction), bar == 0 ? 22 : 48);
}

CI3DFigure* CBattlePortraitsPanel::Figure(size_t index) const
{
    return index < m_Figures.size() ? m_Figures[index] : nullptr;
}

void CBattlePortraitsPanel::ShowSelected(int portrait, bool on)
{
    if (portrait < 0 || static_cast<size_t>(portrait) >= m_Portraits.size())
        return;
    SPortrait& entry = m_Portraits[static_cast<size_t>(portrait)];
    entry.frameShown = on;
    // A selected head leans by pi / 14, about 13 degrees. Only the goal is set here; Tick turns
    // the head towards it step by step, while the frame appears at once.
    entry.tilt = on ? Turn(-1, 0, 0, kTiltAngle) : CQuaternion{};
    if (CI3DFigure* frame = Figure(static_cast<size_t>(5 * portrait + 4)))
        frame->m_Visible = on ? 1 : 0;
}

void CBattlePortraitsPanel::StartGesture(int portrait, int gesture, float delay)
{
    if (portrait < 0 || static_cast<size_t>(portrait) >= m_Portraits.size())
        return;
    m_Portraits[static_cast<size_t>(portrait)].gesture = gesture;
    // The delay is stored as negative time. Tick adds the elapsed time and the movement begins
    // when it passes 0: a delay of 0.5 starts at -0.5.
    m_Portraits[static_cast<size_t>(portrait)].gestureTime = -delay;
}

void CBattlePortraitsPanel::SetFaceOverride(int portrait, int face)
{
    if (portrait < 0 || static_cast<size_t>(portrait) >= m_Portraits.size())
        return;
    m_Portraits[static_cast<size_t>(portrait)].faceOverride = face;
    m_Portraits[static_cast<size_t>(portrait)].overrideTime = 0.0f;
}

void CBattlePortraitsPanel::Tick()
{
    // During a pause no time passes for the portraits: gestures, flashes and face states stand
    // still, while bars, face pictures and the camera marker still follow the units.
    const float dt = CAppAPI::IsClientPaused() ? 0.0f : GetInterfaceTime();
    if (CI3DFigure* marker = Figure(0))
        marker->m_Visible = 0;
    const std::vector<CUnit*>& party = m_Screen->GetParty();
    for (size_t i = 0; i < party.size() && i < m_Portraits.size(); ++i) {
        CUnit* unit = party[i];
        SPortrait& entry = m_Portraits[i];
        const CHitPointSummary& hp = unit->summary;
        // Hit points below 0 count as 0, and a unit without a maximum shows an empty bar rather
        // than dividing by 0. Mana is read as an unsigned 16-bit number and its bar is capped at
        // full.
        SetBar(static_cast<int>(i), 0, hp.maxHitPoints > 0 ? static_cast<float>(std::max<int>(hp.hitPoints, 0)) / hp.maxHitPoints : 0.0f);
        const auto mana = static_cast<uint16_t>(hp.mana), maxMana = static_cast<uint16_t>(hp.maxMana);
        SetBar(static_cast<int>(i), 1, maxMana > 0 ? std::min(1.0f, static_cast<float>(mana) / maxMana) : 0.0f);
        // Hurt: a flash at every new low of the hit points.
        if (entry.recordedHitPoints > hp.hitPoints) {
            entry.hurtTime = 1.0f;
            entry.recordedHitPoints = hp.hitPoints;
            entry.faceOverride = 2;
            entry.overrideTime = 0.0f;
        } else {
            entry.hurtTime = std::max(0.0f, entry.hurtTime - dt);
        }
        if (CI3DFigure* hurt = Figure(5 * i + 5)) {
            hurt->m_Visible = entry.hurtTime > 0.0f ? 1 : 0;
            // Red, fading out with the flash.
            if (hurt->m_Visible != 0)
                hurt->SetFlatColour(static_cast<uint32_t>(static_cast<int>(200.0f * entry.hurtTime)) << 24 | 0xFF0000u);
        }
        // The face state follows the override, else the mana.
        if (entry.faceOverride != 0) {
            entry.overrideTime += dt;
            // Override 1 lasts four seconds and override 2, the hurt face, two. After that the
            // mana decides: face 3 below a quarter of the maximum or with no mana at all,
            // otherwise the plain face.
            if ((entry.faceOverride == 1 && entry.overrideTime > 4.0f) || (entry.faceOverride == 2 && entry.overrideTime > 2.0f))
                entry.faceOverride = 0;
        }
        const int wanted = entry.faceOverride != 0 ? entry.faceOverride : (maxMana == 0 || static_cast<float>(mana) < static_cast<float>(maxMana) / 4.0f ? 3 : 0);
        // Painting a face means loading a picture, so it is done only when the state changes.
        if (wanted != entry.faceState) {
            entry.faceState = wanted;
            SetFacePicture(static_cast<int>(i), wanted);
        }
        // A unit that grew thinner or fatter gets the head of its new build.
        if (const float build = unit->GetMorphParameter(1); build != entry.build) {
            entry.build = build;
            if (entry.headModel)
                ReplaceHead(static_cast<int>(i), entry.modelPrefix + PortraitBuildText(build) + entry.modelSuffix);
        }
        // A glance around now and then.
        if (entry.gesture == 0 && dt > 0.0f && Random01() < dt / 3.0f) {
            entry.gesture = kLook;
            entry.gestureTime = -0.3f * Random01();
            // The glance turns up to 7.5 degrees up or down and to either side. Its speed, between
            // 1 and 3, sets the length: 2 * pi / speed is about 6.3 seconds at the slowest and 2.1
            // at the fastest.
            entry.look = Product(Turn(1, 0, 0, (2 * Random01() - 1) * kPanelPi / 24), Turn(0, 1, 0, (2 * Random01() - 1) * kPanelPi / 24));
            entry.lookSpeed = 1.0f + 2.0f * Random01();
        }
        CQuaternion gesture;
        if (entry.gesture != 0) {
            entry.gestureTime += dt;
            const float t = entry.gestureTime;
            if (t >= 0.0f) {
                // A nod lasts pi / 5 seconds, half a wave of sin(5t): down by 9 degrees and back.
                // A shake lasts twice as long, a full wave to both sides. A glance follows 0.5 -
                // 0.5 * cos, from 0 to 1 and back to 0. They all end where they began, so the head
                // does not jump when the gesture is cleared.
                if (entry.gesture == kNod && t < kPanelPi / 5)
                    gesture = Turn(1, 0, 0, std::sin(5 * t) * kPanelPi / 20);
                else if (entry.gesture == kShake && t < 0.4f * kPanelPi)
                    gesture = Turn(0, 1, 0, std::sin(5 * t) * kPanelPi / 20);
                else if (entry.gesture == kLook && t < 2 * kPanelPi / entry.lookSpeed)
                    CQuaternion::Slerp(gesture, CQuaternion{}, entry.look, 0.5f - 0.5f * std::cos(t * entry.lookSpeed));
                else
                    entry.gesture = 0;
            }
        }
        const CQuaternion target = Product(entry.base, entry.tilt);
        // Each tick the head covers 2 * dt of the way that is left, a tenth at 0.05 seconds. From
        // half a second on that factor would reach 1 or more, so the head is put straight onto its
        // goal.
        if (dt >= 0.5f)
            entry.current = target;
        else
            CQuaternion::Slerp(entry.current, entry.current, target, 2 * dt);
        if (CI3DFigure* face = Figure(5 * i + 1))
            face->m_LocalOrientation = entry.gesture != 0 ? Product(entry.current, gesture) : entry.current;
        // The camera marker over the followed unit's portrait.
        if (CCamera* camera = World().GetCamera(); camera != nullptr && camera->targetKey == unit->GetKey())
            if (CI3DFigure* marker = Figure(0)) {
                marker->m_Visible = 1;
                marker->SetScreenPosition(static_cast<float>(entry.left + entry.width / 2), 495, 10);
            }
    }
}

// Swaps the head model in the same place of the list, so the portrait's other figures keep their
// numbers. Nothing changes if the new model cannot be loaded, is the one already shown, or stands
// in another portrait.
void CBattlePortraitsPanel::ReplaceHead(int portrait, const std::string& model)
{
    const size_t index = static_cast<size_t>(5 * portrait + 1);
    CI3DFigure* old = Figure(index);
    CFigureManager* figures = CBattleScreen::Client().GetFigures();
    CI3DFigure* head = figures != nullptr ? figures->LoadInterfaceFigure(model.c_str()) : nullptr;
    if (old == nullptr || head == nullptr || head == old ||
        std::find(m_Figures.begin(), m_Figures.end(), head) != m_Figures.end())
        return;
    // The panel's list holds a reference to each of its figures, so the new head gains one before
    // it goes in. The old head gives up its own last, after its looks, place and turn have been
    // copied, since releasing may destroy it.
    head->AddRef();
    head->m_Material = old->m_Material;
    head->m_Texture = old->m_Texture;
    head->m_TexOffsetU = old->m_TexOffsetU;
    head->m_TexOffsetV = old->m_TexOffsetV;
    head->m_LocalPosition = old->m_LocalPosition;
    std::copy(old->m_ScaleMatrix, old->m_ScaleMatrix + 16, head->m_ScaleMatrix);
    head->m_LocalOrientation = old->m_LocalOrientation;
    m_Figures[index] = head;
    old->Release();
}

// A greyed portrait carries its player's number from Rebuild. For a unit of the party the player
// is found by comparing keys with the client link's entries. The result is -1 when the number is
// out of range, there is no link or nobody matches.
int CBattlePortraitsPanel::PlayerIdAt(int portrait) const
{
    if (portrait < 0 || static_cast<size_t>(portrait) >= m_Portraits.size())
        return -1;
    const SPortrait& entry = m_Portraits[static_cast<size_t>(portrait)];
    if (entry.absent)
        return entry.playerId;
    const std::vector<CUnit*>& party = m_Screen->GetParty();
    if (static_cast<size_t>(portrait) >= party.size() || !g_clientLink)
        return -1;
    for (const auto& player : g_clientLink->GetPlayerEntries())
        if (player && player->m_Key == party[static_cast<size_t>(portrait)]->GetKey())
            return player->m_JoinSerial;
    return -1;
}

void CBattlePortraitsPanel::OnLButtonDown(uint32_t, int x, int y)
{
    const int r = HotRegionAt(x, y);
    const int pick = m_Screen->GetPlayerPick();
    // While a player is being picked the click serves only that: value 1 sends message type 4 and
    // value 2 type 5, with the player's number as text. Mode 0 then ends the picking, so the next
    // click is an ordinary one again.
    if (pick == 1 || pick == 2) {
        // The click names the player to send away; beside the portraits the pick waits on.
        if (r < 0)
            return;
        if (g_clientLink)
            g_clientLink->SendTextMessage(pick == 1 ? 4 : 5, Format("%d", PlayerIdAt(r)));
        m_Screen->OnNetworkModeChanged(0);
        return;
    }
    if (r < 0)
        return;
    SetHandled(true);
    // The greyed players behind the party have no unit here to act on. A press on them is marked
    // handled but takes no capture, so its release does nothing.
    if (static_cast<size_t>(r) < m_Screen->GetParty().size())
        m_Owner->SetCaptureHandler(this);
}

void CBattlePortraitsPanel::OnLButtonUp(uint32_t, int x, int y)
{
    if (m_Screen->GetPlayerPick() != 0 || m_Owner->GetCaptureHandler() != this)
        return;
    m_Owner->SetCaptureHandler(nullptr);
    const int r = HotRegionAt(x, y);
    if (r < 0)
        return;
    SetHandled(true);
    // The portrait stands for the unit itself: the click goes through ClickWorld just as a click
    // on the unit in the world would, so a pending action can be aimed at a party member here. The
    // party is read again because it may have changed since the press.
    if (static_cast<size_t>(r) < m_Screen->GetParty().size())
        m_Screen->ClickWorld(m_Screen->GetParty()[static_cast<size_t>(r)], 0, 0);
}

void CBattlePortraitsPanel::OnMouseMove(uint32_t, int x, int y)
{
    const int r = HotRegionAt(x, y);
    // During a pick the ordinary cursor for units is not wanted, so over a portrait cursor 0 is
    // set and the event is left unhandled.
    if (m_Screen->GetPlayerPick() != 0) {
        if (r >= 0)
            g_mouseCursor.SetCursor(0);
        return;
    }
    if (r < 0)
        return;
    SetHandled(true);
    if (static_cast<size_t>(r) < m_Screen->GetParty().size())
        m_Screen->UpdateCursor(m_Screen->GetParty()[static_cast<size_t>(r)], 0, 0);
}

/*
 * Lays out, scrolls and draws a horizontal strip of 100-unit cells along the top or bottom of the
 * 800 by 600 layout, for items filtered by mode or for a plain list of names. Scrolling state is a
 * position per mode, counted in cells, plus a pending distance: input adds to the pending distance
 * and Tick moves it into the position. Recount rebuilds the filtered list from the source, and
 * drawing and hit tests index that list from the same position, so the cell under the mouse
 * matches the picture. Layout has to run first, because the other methods address regions, figures
 * and surfaces by the order in which it adds them.
 */
#include "ui/camp/inventory/InventoryStrip.h"

#include <cmath>
#include <cstdio>

#include "models/interface/I3DFigure.h"
#include "runtime/Settings.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "world/items/Item.h"
#include "world/items/SpellDatabase.h"

namespace {

// Figures of a strip, in the order they are built.
enum StripFigure {
    kStripLeftEnd = 0,
    kStripRightEnd = 1,
    // Six mode buttons take places 2 to 7, and the button for mode k is figure 2 + k. Hot regions
    // 2 to 7 follow the same numbering.
    kStripFirstButton = 2,
    // Built hidden; the name strip's Draw3D turns it on around the selected cell.
    kStripSelection = 8,
    kStripCellBackground = 9,
    kStripFirstCellFrame = 10,
    // The drawing code compares m_Figures.size() with this before it indexes figures directly, so
    // it must grow with any figure added in Layout.
    kStripFigureCount = 18,
};
// The last of the nine regions. Regions 0 and 1 are the arrows and 2 to 7 the mode buttons, so a
// region number doubles as an index in HandleArrowsAndButtons.
constexpr int kStripCellRegion = 8;
constexpr uint32_t kStripTextColour = 0xA7D7E4;
constexpr int kStripTextureFormat = 3;

// Zero counts as positive, so the result can be used as a factor without ever cancelling a speed.
float StripSign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

} // namespace

// The result is compared with the strip's mode (0 to 5), so these numbers are also button indices.
// 5 means that no narrower group fits; a null item gets it too.
int GetItemCategory(const CItem* item, int gridKind)
{
    if (item == nullptr)
        return 5;
    const ItemType type = item->GetItemType();
    const auto* loot = type == ItemType::Loot ? static_cast<const CItemLoot*>(item) : nullptr;
    switch (gridKind) {
    case 0:
        // Instructions and materials are tested ahead of the general Loot type. An instruction is
        // itself read as loot further down, so with the Loot test first it would land in group 3
        // and never reach group 0.
        if (IsInstructionItem(item) || IsMaterialItem(item))
            return 0;
        if (IsSpellPrototypeItem(item) || IsRuneItem(item))
            return 1;
        if (type == ItemType::Weapon || type == ItemType::Armor || type == ItemType::Quick || type == ItemType::Spell)
            return 2;
        if (type == ItemType::Loot)
            return 3;
        if (type == ItemType::Quest)
            return 4;
        return 5;
    case 1:
        if (IsSpellPrototypeItem(item)) {
            const CSpellPrototype* prototype = g_spellDatabase.GetPrototype(loot->targetIndex);
            // The school is used directly as the mode, hence the range check: an unknown prototype
            // or a school outside 0 to 2 falls to 5 instead of selecting a wrong tab.
            if (prototype != nullptr && prototype->school >= 0 && prototype->school <= 2)
                return prototype->school;
            return 5;
        }
        if (IsRuneItem(item)) {
            const CRuneRecord* rune = g_spellDatabase.GetRune(loot->targetIndex);
            // The condition groups as (rune found and value3 below 6), so a rune without a record
            // goes to 4 together with the higher values.
            return rune != nullptr && rune->value3 < 6 ? 3 : 4;
        }
        return 5;
    case 2:
        if (IsInstructionItem(item)) {
            if (loot->instructionKind == 0)
                return 0;
            if (loot->instructionKind == 1) {
                const CArmorPrototype* armor = g_itemDatabase.armors.Get(loot->targetIndex);
                // Shape codes from 3 up give 1 and lower ones 2; an armor prototype that cannot be
                // found also gives 2.
                return armor != nullptr && armor->shapeCode >= 3 ? 1 : 2;
            }
            return 3;
        }
        if (type == ItemType::Quick)
            return 3;
        if (IsMaterialItem(item))
            return 4;
        return 5;
    default:
        return 5;
    }
}

// ---- building ----

void CInventoryStrip::Layout(const char* texture, bool atTop)
{
    LoadTexture(texture, kStripTextureFormat, nullptr);
    m_Top = atTop ? 0 : 500;
    m_Depth = atTop ? 8.0f : 4.0f;
    const float y = static_cast<float>(m_Top), d = m_Depth;
    // The strip covers 100 layout units in height, so the bottom one spans 500 to 600.
    SetLayoutRect(0, m_Top, 800, m_Top + 100);

    // The order of creation fixes the region numbers. The three buttons at either side are 30
    // units high and stacked from 5 units below the strip's top: for r = 3 the rectangle runs from
    // m_Top + 35 to m_Top + 65.
    for (int r = 0; r < 9; ++r) {
        CHotRegion* region = AddHotRegion();
        if (r == 0)
            region->SetRect(30, m_Top + 35, 50, m_Top + 65);
        else if (r == 1)
            region->SetRect(750, m_Top + 35, 770, m_Top + 65);
        else if (r <= 4)
            region->SetRect(0, m_Top + 5 + 30 * (r - 2), 30, m_Top + 35 + 30 * (r - 2));
        else if (r <= 7)
            region->SetRect(770, m_Top + 5 + 30 * (r - 5), 800, m_Top + 35 + 30 * (r - 5));
        else
            region->SetRect(50, m_Top, 750, m_Top + 100);
    }

    // Every figure takes the next index of StripFigure, so these blocks must stay in the enum's
    // order. Depths are fractions of m_Depth: buttons 0.6, ends 0.8, selection 0.9, cell frames 1
    // and background 2, with the item figures later put at 1.5 between frame and background.
    auto figure = [this]() { return AddEmptyFigure(); };
    if (CI3DFigure* f = figure())
        f->BuildQuad(0.8f * d, 100, 0, y, 50, y + 100, 192, 14, 142, 114);
    if (CI3DFigure* f = figure())
        f->BuildQuad(0.8f * d, 100, 750, y, 800, y + 100, 142, 14, 192, 114);
    for (int k = 0; k < 3; ++k)
        if (CI3DFigure* f = figure())
            f->BuildQuad(0.6f * d, 100, 0, y + 5 + 30 * k, 30, y + 35 + 30 * k, 2, 130 + 42 * k, 42, 170 + 42 * k);
    for (int k = 0; k < 3; ++k)
        if (CI3DFigure* f = figure())
            f->BuildQuad(0.6f * d, 100, 770, y + 5 + 30 * k, 800, y + 35 + 30 * k, 44, 130 + 42 * k, 84, 170 + 42 * k);
    if (CI3DFigure* f = figure()) {
        f->BuildRectFrame(0.9f * d, 100, 10, y + 10, 90, y + 90, 5, 0, 0, 256, 256);
        f->m_Texture = nullptr;
        f->m_Colour[0] = 0x8B / 255.0f, f->m_Colour[1] = 0x8B / 255.0f, f->m_Colour[2] = 0x37 / 255.0f;
        f->m_Visible = 0;
    }
    // Eight cells are built although the region from 50 to 750 holds seven. When the row is
    // shifted left by part of a cell, the eighth fills the gap at the right.
    if (CI3DFigure* f = figure())
        f->BuildGrid(2 * d, 100, 50, y, 850, y + 100, 14, 14, 114, 114, 8, 1);
    for (int k = 0; k < 8; ++k)
        if (CI3DFigure* f = figure())
            f->BuildBorderedQuad(d, 100, 50.0f + 100 * k, y, 150.0f + 100 * k, y + 100, 15, 14, 14, 114, 114);

    // DrawSurfaces relies on this order: surface 0 takes the stack counts, surface 1 the prices.
    // Both start at x = 50, so their own x coordinates are layout x minus 50.
    AddSurface(new CInterfaceSurface(m_Owner, 50, m_Top + 15, 750, m_Top + 35, SURFACE_COLORKEY | SURFACE_SHOWN, true));
    AddSurface(new CInterfaceSurface(m_Owner, 50, m_Top + 65, 750, m_Top + 85, SURFACE_COLORKEY | SURFACE_SHOWN, true));
}

// The source list is kept by pointer and read again on each Recount, so it must outlive its use by
// the strip.
void CInventoryStrip::Build(const CItemList* source, bool atTop)
{
    Layout(atTop ? "Inventory01" : "Inventory02", atTop);
    m_HotRegions[0]->SetTipTooltip(20400, 1, 0);
    m_HotRegions[1]->SetTipTooltip(20401, 1, 0);
    m_Source = source;
    m_PriceAction = kNoPrices;
    // Mode 5 is set before SetGridKind, which recounts with the current mode.
    m_Mode = 5;
    SetGridKind(m_GridKind);
    LightModeButtons();
    Recount();
}

void CInventoryStrip::SetGridKind(int kind)
{
    for (float& position : m_Positions)
        position = 0.0f;
    m_Pending = m_Velocity = 0.0f;
    // An unknown kind falls back to 0. The mode is left as it was, so the lit button stays right,
    // but all scroll positions restart because the same mode now lists other items.
    m_GridKind = kind < 0 || kind > 2 ? 0 : kind;
    static constexpr float kIconShift[3] = {168.0f, 84.0f, 0.0f};
    static constexpr int kTipBase[3] = {21098, 21198, 20998};
    for (int k = 0; k < 6; ++k) {
        if (CI3DFigure* f = kStripFirstButton + k < static_cast<int>(m_Figures.size()) ? m_Figures[kStripFirstButton + k] : nullptr)
            f->m_TexOffsetU = kIconShift[m_GridKind] / 256.0f;
        // Region 2 + k shows tip base + 2 + k, so kind 0 uses 21100 to 21105, kind 1 uses 21200 to
        // 21205 and kind 2 uses 21000 to 21005.
        if (2 + k < static_cast<int>(m_HotRegions.size()))
            m_HotRegions[2 + k]->SetTipTooltip(kTipBase[m_GridKind] + 2 + k, 1, 0);
    }
    Recount();
}

void CInventoryStrip::LightModeButtons()
{
    for (int k = 0; k < 6; ++k) {
        const size_t index = static_cast<size_t>(kStripFirstButton + k);
        if (index >= m_Figures.size())
            break;
        const float c = k == m_Mode ? 1.0f : 0.5f;
        m_Figures[index]->m_Colour[0] = m_Figures[index]->m_Colour[1] = m_Figures[index]->m_Colour[2] = c;
    }
}

void CInventoryStrip::SetMode(int mode)
{
    // The mode indexes m_Positions, so a value outside 0 to 5 must not get through.
    if (mode < 0 || mode > 5)
        return;
    // The mode being left is stored where its scroll would have ended, on a whole cell: position
    // 2.5 with 1.5 pending is kept as 4. A target past the end of the list is clamped by Tick once
    // that mode is active again.
    m_Positions[m_Mode] = std::trunc(m_Positions[m_Mode] + m_Pending);
    m_Mode = mode;
    LightModeButtons();
    m_Pending = m_Velocity = 0.0f;
    // A held arrow must not go on scrolling the new mode, so the capture is given back here, but
    // only if this strip still holds it.
    if (m_ArrowState != 0 && m_Owner->GetCaptureHandler() == this)
        m_Owner->SetCaptureHandler(nullptr);
    m_ArrowState = 0;
    m_RepeatTimer = 0.0f;
    Recount();
}

void CInventoryStrip::SwitchToMode(int mode)
{
    if (g_settings.switchFilters)
        SetMode(mode);
}

void CInventoryStrip::CycleMode(int first, int count)
{
    if (!g_settings.switchFilters)
        return;
    // Steps through the modes first to first + count - 1 and wraps. With first 0 and count 3 the
    // order is 0, 1, 2, 0; a mode outside the range enters at first.
    if (m_Mode >= first && m_Mode < first + count && m_Mode + 1 < first + count)
        SetMode(m_Mode + 1);
    else
        SetMode(first);
}

// ---- the list ----

void CInventoryStrip::Recount()
{
    // The list mirrors the source at this moment, so it has to be rebuilt after the source
    // changes. Tick and ItemAtPoint do so before they use it.
    m_ModeList.clear();
    if (m_Source != nullptr)
        for (const CInstanceRef<CItem>& ref : *m_Source) {
            CItem* item = ref.Get();
            if (item == nullptr)
                continue;
            // The general grid's last tab lists every item.
            if ((m_GridKind == 0 && m_Mode == 5) || GetItemCategory(item, m_GridKind) == m_Mode)
                m_ModeList.push_back(item);
        }
    m_Count = EntryCount();
}

void CInventoryStrip::RefreshAndShow(CItem* item)
{
    if (item == nullptr)
        return;
    // The mode is switched first because the search below covers just the current mode's list.
    // With the setting off, an item of another group is not found and the position stays as it
    // was.
    if (g_settings.switchFilters)
        SetMode(GetItemCategory(item, m_GridKind));
    Recount();
    int place = -1;
    // IsSame also accepts an equal item, since the given one may have been merged into a stack
    // already in the list. The last match wins.
    for (size_t i = 0; i < m_ModeList.size(); ++i)
        if (m_ModeList[i] == item || m_ModeList[i]->IsSame(*item))
            place = static_cast<int>(i);
    if (place >= 0) {
        float& position = m_Positions[m_Mode];
        // Scrolls by the least that brings the cell into view. With seven visible cells and
        // position 0, place 9 moves the position to 3, making it the last full cell; a place left
        // of the position becomes the first.
        if (static_cast<float>(place - (kVisibleCells - 1)) > position)
            position = static_cast<float>(place - (kVisibleCells - 1));
        else if (static_cast<float>(place) < position)
            position = static_cast<float>(place);
    }
    m_Pending = m_Velocity = 0.0f;
}

int CInventoryStrip::CellIndexAt(int x, int y) const
{
    if (!IsVisible() || HotRegionAt(x, y) != kStripCellRegion)
        return -1;
    int lx = x, ly = y;
    m_Owner->ScalePointToLayout(lx, ly);
    // Inverse of the drawing: at position 2.5, layout x 275 gives 2.25 + 2.5 = 4.75, so entry 4.
    // The result may lie past the end of the list, so callers check it against their own size.
    const float cell = static_cast<float>(lx - 50) * 0.01f + m_Positions[m_Mode];
    return cell < 0.0f ? -1 : static_cast<int>(cell);
}

CItem* CInventoryStrip::ItemAtPoint(int x, int y, int& code)
{
    if (!IsVisible() || HotRegionAt(x, y) != kStripCellRegion)
        return nullptr;
    // The slot code is set before any item is looked up, so an empty cell still reports its slot.
    // For other panel ids, and outside the cells, code keeps the caller's value.
    if (m_PanelId == 1)
        code = 22;
    else if (m_PanelId == 2)
        code = 24;
    else if (m_PanelId == 3)
        code = 23;
    const int index = CellIndexAt(x, y);
    Recount();
    return index >= 0 && index < static_cast<int>(m_ModeList.size()) ? m_ModeList[static_cast<size_t>(index)] : nullptr;
}

bool CInventoryStrip::IsLeftEndShifted() const { return m_Positions[m_Mode] > 0.0f; }

bool CInventoryStrip::IsRightEndShifted() const
{
    // True while entries remain beyond the right edge. With ten entries and seven visible cells it
    // turns false at position 3.
    return m_Positions[m_Mode] < static_cast<float>(m_Count - kVisibleCells);
}

// ---- input ----

bool CInventoryStrip::HandleArrowsAndButtons(int region)
{
    if (region < 0 || region > kStripCellRegion)
        return false;
    if (region == 0 || region == 1) {
        if (m_Owner->IsShift()) {
            // The huge value stands for the end of the list; the next Tick clamps it to the last
            // valid position.
            m_Positions[m_Mode] = region == 0 ? 0.0f : 1000000.0f;
            m_Pending = m_Velocity = 0.0f;
        } else {
            m_Owner->PlaySound("buttons\\camp\\scroll.wav", false);
            // With the capture the strip is meant to get the button's release even away from the
            // arrow. The scrolling itself is done by Tick while m_ArrowState is 1 (left) or 2
            // (right).
            m_Owner->SetCaptureHandler(this);
            m_ArrowState = region == 0 ? 1 : 2;
        }
    } else if (region >= 2 && region <= 7 && m_ModeButtons) {
        m_Owner->PlaySound("buttons\\camp\\mode.wav", false);
        SetMode(region - 2);
    }
    // A press in the cell region also counts as handled, though nothing is done for it here; the
    // callers deal with the cell themselves.
    SetHandled(true);
    return true;
}

void CInventoryStrip::OnLButtonDown(uint32_t, int x, int y)
{
    if (!IsVisible())
        return;
    HandleArrowsAndButtons(HotRegionAt(x, y));
    int code = 0;
    // ItemAtPoint answers only inside the cell region, so a press on an arrow or mode button
    // cannot also click an item.
    if (CItem* item = ItemAtPoint(x, y, code))
        if (m_Screen != nullptr)
            m_Screen->OnItemClicked(item, m_PanelId);
}

void CInventoryStrip::EndArrowScroll()
{
    if (m_ArrowState == 0)
        return;
    // Finish on a cell boundary at least half a cell further on.
    float f = m_Pending - std::trunc(m_Pending);
    // Position plus pending is a whole number during a scroll, so dropping whole cells from
    // pending keeps the end on a boundary. At position 2.75 with 2.25 pending to the right, 0.25
    // becomes 1.25 and the strip stops at 4. A release before the first Tick has 0 pending and
    // still moves one cell.
    if (std::fabs(f) < 0.5f)
        f += m_ArrowState == 1 ? -1.0f : 1.0f;
    m_Pending = f;
    m_ArrowState = 0;
    m_RepeatTimer = 0.0f;
    if (m_Owner->GetCaptureHandler() == this)
        m_Owner->SetCaptureHandler(nullptr);
}

void CInventoryStrip::OnLButtonUp(uint32_t, int, int)
{
    if (m_ArrowState != 0) {
        EndArrowScroll();
        SetHandled(true);
    }
}

void CInventoryStrip::OnMouseMove(uint32_t keys, int x, int y)
{
    // Arrow state 1 belongs to region 0 and state 2 to region 1. Dragging off the arrow with the
    // left button down ends the scroll like a release.
    if (m_ArrowState != 0 && (keys & 1) != 0 && HotRegionAt(x, y) != m_ArrowState - 1)
        EndArrowScroll();
}

int CInventoryStrip::OnMouseWheel(uint32_t, int delta, int x, int y)
{
    if (!IsVisible() || HotRegionAt(x, y) != kStripCellRegion)
        return 0;
    // Integer division counts whole notches of 120, so 240 adds two cells and 60 adds none. Whole
    // steps keep the target on a cell boundary.
    m_Pending += static_cast<float>(static_cast<int16_t>(delta) / 120);
    m_Owner->PlaySound("buttons\\camp\\scroll.wav", false);
    SetHandled(true);
    return 1;
}

// ---- motion ----

void CInventoryStrip::Tick()
{
    const float dt = GetInterfaceTime();
    if (m_ArrowState != 0) {
        const float step = m_ArrowState == 1 ? -1.0f : 1.0f;
        // A timer of exactly 0 marks a fresh press, which steps at once; 0.001 then marks that
        // step as taken. Later steps come every 0.1, and the loop catches up after a long frame: a
        // dt of 0.35 gives three.
        if (m_RepeatTimer == 0.0f) {
            m_Pending += step;
            m_RepeatTimer = 0.001f;
        } else {
            m_RepeatTimer += dt;
            while (m_RepeatTimer > 0.1f) {
                m_Pending += step;
                m_RepeatTimer -= 0.1f;
            }
        }
    }
    float& position = m_Positions[m_Mode];
    if (m_Pending != 0.0f && dt > 0.0f) {
        const float p = m_Pending;
        float v = m_Velocity;
        // Far from the target the speed builds up by 15 per unit of time, to 7 cells at most. The
        // mean with the limit softens the braking: with p 0.6, dt 0.1 and speed 7 the limit is 1,
        // the speed becomes 4 and 0.2 remains pending.
        if (std::fabs(p) > 0.5f) {
            v += 15.0f * dt * StripSign(p);
            v = std::fmax(-7.0f, std::fmin(7.0f, v));
            // Never faster than what leaves half a cell for the slow final approach.
            const float limit = (p - 0.5f * StripSign(p)) / dt;
            const float chosen = std::fabs(limit) < std::fabs(v) ? limit : v;
            v = (chosen + v) * 0.5f;
        } else {
            // In the last half cell the speed depends on the distance alone: 2 at 0.5 and 1 at
            // 0.125.
            v = 4.0f * std::sqrt(std::fabs(p) / 2.0f) * StripSign(p);
        }
        float step = v * dt;
        // A step longer than the remaining distance is cut to it, so the strip does not run past
        // its target.
        if (std::fabs(step) > std::fabs(p) || step * p < 0.0f)
            step = std::fabs(step) > std::fabs(p) ? p : step;
        position += step;
        // Taking the same step from pending keeps the sum, and so the target cell, unchanged.
        m_Pending -= step;
        m_Velocity = v;
        const float n = std::trunc(position);
        // The approach slows towards zero and rounding leaves small remainders, so a position
        // within 0.01 of a cell boundary snaps to it once less than 0.02 is pending.
        if (position - n < 0.01f && std::fabs(m_Pending) < 0.02f) {
            position = n;
            m_Pending = 0.0f;
        } else if (position - n > 0.99f && std::fabs(m_Pending) < 0.02f) {
            position = n + 1.0f;
            m_Pending = 0.0f;
        }
    }
    if (m_Pending == 0.0f)
        m_Velocity = 0.0f;
    Recount();
    // Counted again first, because the list may have shrunk since the last frame. With fewer
    // entries than visible cells this is negative, so the clamp to 0 must come second: three
    // entries and seven cells give -4, then 0.
    const float last = static_cast<float>(m_Count - kVisibleCells);
    if (position > last) {
        position = last;
        m_Pending = m_Velocity = 0.0f;
    }
    if (position < 0.0f) {
        position = 0.0f;
        m_Pending = m_Velocity = 0.0f;
    }
}

void CInventoryStrip::PlaceCells()
{
    const float position = m_Positions[m_Mode];
    const float f = position - std::trunc(position);
    const float y = static_cast<float>(m_Top);
    if (m_Figures.size() < kStripFigureCount)
        return;
    m_Figures[kStripLeftEnd]->m_TexOffsetU = IsLeftEndShifted() ? 50.0f / 256.0f : 0.0f;
    m_Figures[kStripRightEnd]->m_TexOffsetU = IsRightEndShifted() ? 50.0f / 256.0f : 0.0f;
    // The background is placed by its left top corner, the frames below by their centres. At
    // position 2.25 it starts at x 25 and the first frame is centred on 75.
    m_Figures[kStripCellBackground]->SetScreenPosition(50.0f - 100.0f * f, y, 2 * m_Depth);
    for (int k = 0; k < 8; ++k)
        m_Figures[static_cast<size_t>(kStripFirstCellFrame + k)]->SetScreenPosition(100.0f * (static_cast<float>(k) + 1.0f - f), y + 50.0f, m_Depth);
}

bool CInventoryStrip::Draw3D(CD3DVisualizator* visualizator)
{
    if (!IsVisible())
        return true;
    // The figures must be moved before the base class draws them, or the frames would lag behind
    // the items placed below from the current position.
    PlaceCells();
    CInterfaceElement::Draw3D(visualizator);
    if (m_Screen == nullptr)
        return true;
    const float position = m_Positions[m_Mode];
    const int first = static_cast<int>(std::trunc(position));
    const float f = position - static_cast<float>(first);
    // Eight cells, since a shifted row shows part of one at each edge. At position 2.25 entry 2 is
    // centred on x 75 and entry 9 on 775; places past the list are skipped.
    for (int k = 0; k < 8; ++k) {
        const int index = first + k;
        if (index < 0 || index >= static_cast<int>(m_ModeList.size()))
            continue;
        SItemFigureRequest request;
        request.item = m_ModeList[static_cast<size_t>(index)];
        request.x = 100.0f * (static_cast<float>(k) + 1.0f - f);
        request.y = static_cast<float>(m_Top) + 50.0f;
        request.depth = 1.5f * m_Depth;
        request.size = 100.0f;
        request.panelId = m_PanelId;
        m_Screen->ShowItemFigure(visualizator, request);
    }
    return true;
}

void CInventoryStrip::DrawSurfaces()
{
    if (!IsVisible() || m_Surfaces.size() < 2)
        return;
    CInterfaceSurface* counts = m_Surfaces[0];
    CInterfaceSurface* prices = m_Surfaces[1];
    // The texts move with the cells, so both surfaces are wiped before they are written again.
    counts->Clear();
    prices->Clear();
    const float position = m_Positions[m_Mode];
    const int first = static_cast<int>(std::trunc(position));
    const float f = position - static_cast<float>(first);
    for (int k = 0; k < 8; ++k) {
        const int index = first + k;
        if (index < 0 || index >= static_cast<int>(m_ModeList.size()))
            continue;
        CItem* item = m_ModeList[static_cast<size_t>(index)];
        // The box 15 to 85 units into the cell, in the surfaces' own coordinates.
        const int left = static_cast<int>(std::lround(100.0f * (static_cast<float>(k) - f))) + 15;
        const RECT box{left, 0, left + 70, 20};
        char text[32];
        // A single item shows no number.
        if (item->GetCount() != 1) {
            std::snprintf(text, sizeof text, "%d", item->GetCount());
            counts->DrawText(text, box, 1, kStripTextColour, DT_RIGHT | DT_SINGLELINE, true);
        }
        // A price appears only while a price action is set and the screen would accept the item
        // from this panel.
        if (m_PriceAction != kNoPrices && m_Screen != nullptr && m_Screen->CanAcceptItem(item, m_PanelId)) {
            std::snprintf(text, sizeof text, "%d", m_Screen->GetItemCost(item, m_PriceAction));
            prices->DrawText(text, box, 1, kStripTextColour, DT_CENTER | DT_SINGLELINE, true);
        }
    }
    CInterfaceElement::DrawSurfaces();
}

// ---- the name strip ----

void CNameStrip::Build(const std::vector<std::string>* names, bool atTop, bool withoutTooltips)
{
    Layout("InventoryM01", atTop);
    if (!withoutTooltips) {
        m_HotRegions[0]->SetTipTooltip(40400, 1, 0);
        m_HotRegions[1]->SetTipTooltip(40401, 1, 0);
    }
    m_Names = names;
    // Without a source the item list stays empty, so the inherited ItemAtPoint finds no item; the
    // names are read through m_Names, which must stay alive as long as the strip uses it.
    m_Source = nullptr;
    // Hiding the six figures does not remove their regions. With this at 0 a press there is still
    // marked as handled but changes no mode.
    m_ModeButtons = 0;
    for (size_t k = kStripFirstButton; k < kStripFirstButton + 6u && k < m_Figures.size(); ++k)
        m_Figures[k]->m_Visible = 0;
    m_PriceAction = kNoPrices;
    m_Mode = 5;
    Recount();
}

void CNameStrip::OnLButtonDown(uint32_t, int x, int y)
{
    if (!IsVisible())
        return;
    const int region = HotRegionAt(x, y);
    HandleArrowsAndButtons(region);
    if (region != kStripCellRegion || m_Names == nullptr)
        return;
    const int index = CellIndexAt(x, y);
    // CellIndexAt knows nothing of the number of names, so a press on an empty cell is dropped
    // here, without a sound. The selection frame is not moved here; it follows m_Selected.
    if (index >= 0 && index < static_cast<int>(m_Names->size())) {
        m_Owner->PlaySound("buttons\\battle\\on_off.wav", false);
        if (m_Screen != nullptr)
            m_Screen->SetPersonageModel((*m_Names)[static_cast<size_t>(index)]);
    }
}

bool CNameStrip::Draw3D(CD3DVisualizator* visualizator)
{
    if (!IsVisible())
        return true;
    PlaceCells();
    const float position = m_Positions[m_Mode];
    const int first = static_cast<int>(std::trunc(position));
    const float f = position - static_cast<float>(first);
    if (m_Figures.size() >= kStripFigureCount) {
        CI3DFigure* frame = m_Figures[kStripSelection];
        const int cell = m_Selected - first;
        // The frame is hidden when nothing valid is selected or its cell is scrolled out. With
        // entry 5 selected and position 2.25 the cell is 3, centred on x 375. This is settled
        // before the base class draws the figures.
        frame->m_Visible = m_Selected >= 0 && m_Selected < EntryCount() && cell >= 0 && cell < 8 ? 1 : 0;
        if (frame->m_Visible)
            frame->SetScreenPosition(100.0f * (static_cast<float>(cell) + 1.0f - f), static_cast<float>(m_Top) + 50.0f, 0.9f * m_Depth);
    }
    CInterfaceElement::Draw3D(visualizator);
    if (m_Screen == nullptr || m_Names == nullptr)
        return true;
    for (int k = 0; k < 8; ++k) {
        const int index = first + k;
        if (index < 0 || index >= static_cast<int>(m_Names->size()))
            continue;
        SFaceFigureRequest request;
        request.prototypeName = (*m_Names)[static_cast<size_t>(index)];
        request.x = 100.0f * (static_cast<float>(k) + 1.0f - f);
        request.y = static_cast<float>(m_Top) + 50.0f;
        request.depth = 1.5f * m_Depth;
        request.size = 100.0f;
        m_Screen->ShowFaceFigure(visualizator, request);
    }
    return true;
}

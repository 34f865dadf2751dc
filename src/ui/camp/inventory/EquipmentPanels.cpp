/*
 * Draws what the current personage carries as rows of 100-unit squares and turns a screen point
 * back into the item lying there. Build lays down hot regions and figures in a fixed order, and
 * the hit tests and drawing rely on that order: region numbers map to list places, and the first
 * figures are the selection frames. The chosen weapon is kept in the hero record, while the chosen
 * quick item and spell item are kept as list places in the panels. Each drawing checks those
 * places against the current lists before it shows a frame, so Build has to run before a panel can
 * answer or draw.
 */
#include "ui/camp/inventory/EquipmentPanels.h"

#include "game/players/PartyHero.h"
#include "models/interface/I3DFigure.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "world/items/Item.h"

namespace {

constexpr int kEquipTextureFormat = 3;
// These codes tell the caller of ItemAtPoint which kind of slot was hit. Body slots follow on from
// them as 4 plus the slot, so 4 to 10 are taken as well.
constexpr int kWeaponSlotCode = 2;
constexpr int kQuickSlotCode = 3;
constexpr int kSpellSlotCode = 1;

// Finds the item by address, not by equality, so two like items keep separate places. The null
// test comes first because a list entry may itself hold nothing, and a null item would otherwise
// match it.
int PlaceInList(const CPartyHero::ItemList& list, const CItem* item)
{
    if (item == nullptr)
        return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Get() == item)
            return static_cast<int>(i);
    return -1;
}

// A place past the end counts as an empty slot and gives null, so callers can pass a region number
// without knowing how long the list is.
CItem* EntryOf(const CPartyHero::ItemList& list, int index)
{
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)].Get() : nullptr;
}

// An 80 by 80 selection frame of border 5, untextured and hidden until placed.
void AddSelectionFrame(CInterfaceElement& element, CI3DFigure* figure)
{
    (void)element;
    if (figure == nullptr)
        return;
    // The square runs from 10 to 90 and so is centred on 50, the middle of a 100-unit slot. The
    // later SetScreenPosition calls use slot middles for the same reason.
    figure->BuildRectFrame(3.0f, 100.0f, 10, 10, 90, 90, 5, 0, 0, 256, 256);
    figure->m_Texture = nullptr;
    figure->m_Colour[0] = 0x8B / 255.0f, figure->m_Colour[1] = 0x8B / 255.0f, figure->m_Colour[2] = 0x37 / 255.0f;
    figure->m_Visible = 0;
}

} // namespace

// ---- the equipment panel ----

void CEquipmentPanel::Build(bool campVariant)
{
    m_CampVariant = campVariant ? 1 : 0;
    m_SelectedQuickItem = -1;
    SetLayoutRect(0, 0, 800, campVariant ? 500 : 100);
    // Regions 0 to 7 are the row and, in the camp, 8 to 14 are the body slots. ItemAtPoint and
    // OnRButtonDown decode these numbers, so the order of the AddHotRegion calls must not change.
    for (int k = 0; k < 8; ++k)
        AddHotRegion()->SetRect(100 * k, 0, 100 * k + 100, 100);
    if (campVariant)
        for (const auto& centre : kBodySlotCentres)
            AddHotRegion()->SetRect(centre[0] - 50, centre[1] - 50, centre[0] + 50, centre[1] + 50);

    // The two frames must be the first figures added: PlaceFrames addresses the weapon frame as
    // figure 0 and the quick item frame as figure 1.
    AddSelectionFrame(*this, AddEmptyFigure());
    AddSelectionFrame(*this, AddEmptyFigure());
    for (int k = 0; k < 4; ++k)
        if (CI3DFigure* f = AddEmptyFigure())
            f->BuildBorderedQuad(8.0f, 100.0f, 100.0f * k, 0, 100.0f * k + 100, 100, 15, 14, 14, 114, 114);
    if (CI3DFigure* f = AddEmptyFigure())
        f->BuildGrid(16.0f, 100.0f, 0, 0, 400, 100, 14, 14, 114, 114, 4, 1);
    for (int k = 4; k < 8; ++k)
        if (CI3DFigure* f = AddEmptyFigure())
            f->BuildBorderedQuad(8.0f, 100.0f, 100.0f * k, 0, 100.0f * k + 100, 100, 15, 142, 14, 242, 114);
    if (CI3DFigure* f = AddEmptyFigure())
        f->BuildGrid(16.0f, 100.0f, 400, 0, 800, 100, 142, 14, 242, 114, 4, 1);
    if (campVariant) {
        // Four 200 by 200 quads that meet at (400, 300) and together fill the area from (200, 100)
        // to (600, 500) under the row.
        static constexpr int kBackdrop[4][4] = {{200, 100, 400, 300}, {400, 100, 600, 300}, {200, 300, 400, 500}, {400, 300, 600, 500}};
        static const char* const kNames[4] = {"camp1", "camp2", "camp3", "camp4"};
        for (int i = 0; i < 4; ++i) {
            CTexture* texture = LoadTexture(kNames[i], kEquipTextureFormat, nullptr);
            if (CI3DFigure* f = AddEmptyFigure()) {
                f->BuildQuad(7.0f, 100.0f, kBackdrop[i][0], kBackdrop[i][1], kBackdrop[i][2], kBackdrop[i][3], 28, 28, 228, 228);
                f->m_Texture = texture;
            }
        }
    }
}

// Writes straight into the hero record, so the choice belongs to the personage and not to the
// panel. An item that is null or not among the weapons sets the slot to -1.
void CEquipmentPanel::SelectWeapon(CItem* item)
{
    if (CPartyHero* hero = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr)
        hero->weaponSlot = PlaceInList(hero->weapons, item);
}

// Unlike the weapon, this choice lives in the panel as a place in the list. It is not tied to the
// item, so after the list changes the same place may hold another one.
void CEquipmentPanel::SelectQuickItem(CItem* item)
{
    CPartyHero* hero = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr;
    m_SelectedQuickItem = hero != nullptr ? PlaceInList(hero->quickItems, item) : -1;
}

// The code is written as soon as a region is hit, even when the slot turns out empty; a null
// result with a code therefore means an empty slot. When nothing is hit, the code is left as the
// caller set it.
CItem* CEquipmentPanel::ItemAtPoint(int x, int y, int& code)
{
    if (!IsVisible())
        return nullptr;
    const int region = HotRegionAt(x, y);
    if (region < 0)
        return nullptr;
    CPartyHero* hero = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr;
    if (region < 4) {
        code = kWeaponSlotCode;
        return hero != nullptr ? EntryOf(hero->weapons, region) : nullptr;
    }
    if (region < 8) {
        code = kQuickSlotCode;
        // Quick items fill the row from the right: region 7 holds entry 0 and region 4 holds entry
        // 3. Draw3D and PlaceFrames mirror this with 750 - 100 * place.
        return hero != nullptr ? EntryOf(hero->quickItems, 7 - region) : nullptr;
    }
    const int slot = region - 8;
    code = 4 + slot;
    if (hero == nullptr)
        return nullptr;
    // Two pieces claiming one body slot: the first in the list answers.
    for (const auto& ref : hero->armor)
        if (ref.Get() != nullptr && ref->GetSlot() == slot)
            return ref.Get();
    return nullptr;
}

// In the camp, a right click on a filled weapon square makes that weapon current. A hit on any
// other region changes nothing in the record, but the figure is still refreshed and the click is
// still marked as handled.
void CEquipmentPanel::OnRButtonDown(uint32_t, int x, int y)
{
    if (!m_CampVariant || !IsVisible())
        return;
    const int region = HotRegionAt(x, y);
    if (region < 0)
        return;
    CPartyHero* hero = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr;
    if (hero != nullptr && region < 4 && region < static_cast<int>(hero->weapons.size())) {
        m_Owner->PlaySound("buttons\\camp\\change.wav", false);
        hero->weaponSlot = region;
    }
    if (m_Screen != nullptr)
        m_Screen->RefreshPersonageFigure();
    SetHandled(true);
}

// Runs at each drawing, because the hero, the weapon slot and the list lengths can all change
// between frames. A place outside its list, -1 included, hides the frame. Weapon place 2 puts it
// at x 250, quick item place 2 at x 550.
void CEquipmentPanel::PlaceFrames()
{
    if (m_Figures.size() < 2)
        return;
    CPartyHero* hero = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr;
    const int w = hero != nullptr ? hero->weaponSlot : -1;
    const bool weaponShown = hero != nullptr && w >= 0 && w < static_cast<int>(hero->weapons.size());
    m_Figures[0]->m_Visible = weaponShown ? 1 : 0;
    if (weaponShown)
        m_Figures[0]->SetScreenPosition(100.0f * w + 50.0f, 50.0f, 3.0f);
    const int q = m_SelectedQuickItem;
    const bool quickShown = hero != nullptr && q >= 0 && q < static_cast<int>(hero->quickItems.size());
    m_Figures[1]->m_Visible = quickShown ? 1 : 0;
    if (quickShown)
        m_Figures[1]->SetScreenPosition(750.0f - 100.0f * q, 50.0f, 3.0f);
}

bool CEquipmentPanel::IsWeaponFrameShown() const { return m_Figures.size() > 0 && m_Figures[0]->m_Visible != 0; }
bool CEquipmentPanel::IsQuickItemFrameShown() const { return m_Figures.size() > 1 && m_Figures[1]->m_Visible != 0; }

bool CEquipmentPanel::Draw3D(CD3DVisualizator* visualizator)
{
    if (!IsVisible())
        return true;
    // The frames are placed before the base class draws, so that this frame's drawing already
    // shows the current selection.
    PlaceFrames();
    CInterfaceElement::Draw3D(visualizator);
    CPartyHero* hero = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr;
    // A hero can only have come from m_Screen, so past this test m_Screen is not null and the item
    // loops use it unchecked.
    if (hero == nullptr)
        return true;
    SItemFigureRequest request;
    request.depth = 12.0f;
    request.size = 100.0f;
    request.panelId = m_PanelId;
    request.y = 50.0f;
    // The bound of four keeps weapons in the left half of the row; a fifth would land at x 450, on
    // the quick item squares.
    for (size_t i = 0; i < hero->weapons.size() && i < 4; ++i) {
        request.item = hero->weapons[i].Get();
        request.x = 50.0f + 100.0f * static_cast<float>(i);
        m_Screen->ShowItemFigure(visualizator, request);
    }
    for (size_t i = 0; i < hero->quickItems.size() && i < 4; ++i) {
        request.item = hero->quickItems[i].Get();
        request.x = 750.0f - 100.0f * static_cast<float>(i);
        m_Screen->ShowItemFigure(visualizator, request);
    }
    if (!m_CampVariant)
        return true;
    // Armour pieces are drawn inside their slots only: nothing passes the depth test outside the
    // seven squares.
    ClearInterfaceDepth(visualizator, nullptr, 0, 0.0f);
    RECT squares[7];
    // The openings are 70 by 70, smaller than the 100 by 100 hot regions around the same centres.
    // For slot 0, centred at (250, 150), the square runs from (215, 115) to (285, 185).
    for (int s = 0; s < 7; ++s)
        squares[s] = RECT{kBodySlotCentres[s][0] - 35, kBodySlotCentres[s][1] - 35, kBodySlotCentres[s][0] + 35,
                          kBodySlotCentres[s][1] + 35};
    // Depth 1 is the far end, so the seven squares accept drawing again while the rest stays shut
    // by the clear to 0 before it.
    ClearInterfaceDepth(visualizator, squares, 7, 1.0f);
    request.depth = 6.0f;
    for (const auto& ref : hero->armor) {
        CItem* item = ref.Get();
        const int slot = item != nullptr ? item->GetSlot() : -1;
        // The slot indexes kBodySlotCentres, so a piece without a valid slot has to be dropped
        // before that.
        if (slot < 0 || slot > 6)
            continue;
        request.item = item;
        request.x = static_cast<float>(kBodySlotCentres[slot][0]);
        request.y = static_cast<float>(kBodySlotCentres[slot][1]);
        m_Screen->ShowItemFigure(visualizator, request);
    }
    // Opens the whole depth buffer again; without this, whatever is drawn later with a depth test
    // would still be cut to the seven squares.
    ClearInterfaceDepth(visualizator, nullptr, 0, 1.0f);
    return true;
}

// ---- the spell-item row ----

void CSpellItemsPanel::Build(bool atTop)
{
    // A row at 500 sits directly below the camp variant of the equipment panel, which ends at 500.
    // Regions, grid, frame and items all take their height from this one value.
    m_RowTop = atTop ? 0 : 500;
    m_SelectedSpellItem = -1;
    SetLayoutRect(0, m_RowTop, 800, m_RowTop + 100);
    for (int k = 0; k < 8; ++k)
        AddHotRegion()->SetRect(100 * k, m_RowTop, 100 * k + 100, m_RowTop + 100);
    AddSelectionFrame(*this, AddEmptyFigure());
    if (CI3DFigure* f = AddEmptyFigure())
        f->BuildGrid(16.0f, 100.0f, 0, static_cast<float>(m_RowTop), 800, static_cast<float>(m_RowTop + 100), 14, 142, 114, 242, 8, 1);
}

void CSpellItemsPanel::SelectSpellItem(CItem* item)
{
    CPartyHero* hero = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr;
    m_SelectedSpellItem = hero != nullptr ? PlaceInList(hero->spellItems, item) : -1;
}

CItem* CSpellItemsPanel::ItemAtPoint(int x, int y, int& code)
{
    if (!IsVisible())
        return nullptr;
    // Here the region number is the list place itself, counted from the left, with no mirroring as
    // for quick items.
    const int region = HotRegionAt(x, y);
    if (region < 0 || region > 7)
        return nullptr;
    code = kSpellSlotCode;
    CPartyHero* hero = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr;
    return hero != nullptr ? EntryOf(hero->spellItems, region) : nullptr;
}

bool CSpellItemsPanel::Draw3D(CD3DVisualizator* visualizator)
{
    if (!IsVisible())
        return true;
    CPartyHero* hero = m_Screen != nullptr ? m_Screen->GetCurrentPersonage() : nullptr;
    const int s = m_SelectedSpellItem;
    const bool shown = hero != nullptr && s >= 0 && s < static_cast<int>(hero->spellItems.size());
    // Figure 0 is the selection frame, added first in Build. It is set before the base class
    // draws, and hidden when the kept place no longer lies in the list.
    if (!m_Figures.empty()) {
        m_Figures[0]->m_Visible = shown ? 1 : 0;
        if (shown)
            m_Figures[0]->SetScreenPosition(100.0f * s + 50.0f, m_RowTop + 50.0f, 3.0f);
    }
    CInterfaceElement::Draw3D(visualizator);
    if (hero == nullptr)
        return true;
    SItemFigureRequest request;
    request.depth = 12.0f;
    request.size = 100.0f;
    request.panelId = m_PanelId;
    request.y = m_RowTop + 50.0f;
    // Entries past the eighth have no square in the row and are not drawn.
    for (size_t i = 0; i < hero->spellItems.size() && i < 8; ++i) {
        request.item = hero->spellItems[i].Get();
        request.x = 100.0f * static_cast<float>(i) + 50.0f;
        m_Screen->ShowItemFigure(visualizator, request);
    }
    return true;
}

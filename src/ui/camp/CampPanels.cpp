/*
 * Draws the camp's item panels and tells which item, and which slot code, lies under the pointer.
 * A Build call lays out pictures and hot regions once and keeps plain pointers to the caller's
 * lists or party, so those must outlive their use by the panel. From then on contents are read
 * afresh at every draw and pointer query, and nothing here changes them. Hot regions are looked up
 * by the order in which Build added them, so each Build and its ItemAtPoint must change together.
 * The grid panels write counts and prices in DrawSurfaces, while the construction panels work from
 * the party's inventory and end Draw3D with a pulsing hint for the next step.
 */
#include "ui/camp/CampPanels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "api/AppAPI.h"
#include "core/resources/TextManager.h"
#include "game/players/Party.h"
#include "models/interface/I3DFigure.h"
#include "ui/camp/CampPrices.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "world/items/Item.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "ui/camp/inventory/InventoryTexts.h"

namespace {


// Answers null for a missing list or an index past its end, which lets the panels loop over all
// their cells however short the list is. Entries beyond the last cell are simply not reached.
CItem* ListItem(const CItemList* list, int index)
{
    if (list == nullptr || index < 0 || index >= static_cast<int>(list->size()))
        return nullptr;
    return (*list)[static_cast<size_t>(index)].Get();
}

// The n-th entry of a container that passes the test, in container order.
template <class Test>
CItem* NthItem(const CParty* container, int n, Test test)
{
    if (container == nullptr)
        return nullptr;
    // The order of the conditions matters: an empty entry never reaches the test, and n counts
    // down only on a match. With n = 2 two matching items are skipped and the third is returned.
    // Positions are therefore counted among matches, so when an item leaves the container the
    // later ones of its kind move up a cell.
    for (const CInstanceRef<CItem>& entry : container->inventory)
        if (entry && test(entry.Get()) && n-- == 0)
            return entry.Get();
    return nullptr;
}

// Texel offset of an even or odd cell index within its picture.
int CellTexel(int index) { return index % 2 == 0 ? 28 : 128; }

// Skips a missing item, so callers can pass the result of a lookup for an empty cell without
// checking it. The position is the centre of the cell, and the size of 100 equals the cell's edge.
void DrawFigure(CInventoryScreen* screen, CD3DVisualizator* visualizator, CItem* item, float x, float y, float depth,
                int panelId)
{
    if (screen == nullptr || item == nullptr)
        return;
    SItemFigureRequest request;
    request.item = item;
    request.x = x;
    request.y = y;
    request.depth = depth;
    request.size = 100.0f;
    request.panelId = panelId;
    screen->ShowItemFigure(visualizator, request);
}

// Item figures larger than their cells stay inside the window: the depth buffer lets nothing pass
// outside it until EndClip.
void BeginClip(CD3DVisualizator* visualizator, const RECT& window)
{
    // The order matters: the first clear closes the depth buffer everywhere, the second reopens
    // only the window. Reversed, the window would be closed as well and no figure would show.
    ClearInterfaceDepth(visualizator, nullptr, 0, 0.0f);
    ClearInterfaceDepth(visualizator, &window, 1, 1.0f);
}

// Reopens the whole depth buffer. Without it, whatever is drawn later with a depth test would stay
// blocked outside the last window.
void EndClip(CD3DVisualizator* visualizator) { ClearInterfaceDepth(visualizator, nullptr, 0, 1.0f); }

constexpr RECT kGridWindow{200, 100, 600, 500};

} // namespace

// ---- the grid panels ----

void CGridPanel::BuildGrid(const char* texturePrefix)
{
    SetLayoutRect(200, 100, 600, 500);
    // Each row has its own depth band, halving from row to row. The picture lies at twice the
    // row's value and the frame at the value itself, which leaves room for the item figures
    // between them: row 0 has 64 and 32 with items at 48, row 3 has 8 and 4 with items at 6. A
    // change here must be matched by the depths in both Draw3D methods.
    const int rowDepth[4] = {32, 16, 8, 4};
    for (int quarter = 0; quarter < 4; ++quarter) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%d", texturePrefix, quarter + 1);
        LoadTexture(name, 0, nullptr);
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Each picture covers 2 by 2 cells. Row 3, column 1 gives quarter 2, the picture with
            // suffix 3, and takes its texels from u = 128 and v = 128.
            const int quarter = (r / 2) * 2 + c / 2;
            // If fewer textures are held than expected, the cell gets none instead of reading past
            // the end.
            CTexture* texture = quarter < static_cast<int>(m_Textures.size()) ? m_Textures[static_cast<size_t>(quarter)]
                                                                              : nullptr;
            const float x0 = static_cast<float>(200 + 100 * c), y0 = static_cast<float>(100 + 100 * r);
            const int u = CellTexel(c), v = CellTexel(r);
            if (CI3DFigure* quad = AddEmptyFigure()) {
                quad->BuildQuad(static_cast<float>(2 * rowDepth[r]), 100, x0, y0, x0 + 100, y0 + 100, u, v, u + 100,
                                v + 100);
                quad->m_Texture = texture;
            }
            if (CI3DFigure* frame = AddEmptyFigure()) {
                frame->BuildRectFrame(static_cast<float>(rowDepth[r]), 100, x0, y0, x0 + 100, y0 + 100, 15, u, v,
                                      u + 100, v + 100);
                frame->m_Texture = texture;
            }
            // Regions are added row by row, so region number = 4 * row + column. ItemAtPoint uses
            // that number directly as a list index.
            AddHotRegion()->SetRect(200 + 100 * c, 100 + 100 * r, 300 + 100 * c, 200 + 100 * r);
        }
    }
    AddSurface(new CInterfaceSurface(m_Owner, 200, 100, 600, 500, SURFACE_COLORKEY | SURFACE_SHOWN, true));
}

// Works from the cell's centre, as the figures do, and converts it to the surface's own
// coordinates: the centre (350,250) gives left = 100 and top = 100. The count goes to the upper
// right only from 2 units on, and the price is centred at the bottom. The caller must hold the
// surface's DC.
void CGridPanel::DrawCellTexts(CInterfaceSurface& surface, int cx, int cy, const CItem* item, int price)
{
    if (item == nullptr)
        return;
    // Surface coordinates: the grid's top left is (200,100).
    const int left = cx - 50 - 200, top = cy - 50 - 100;
    char text[32];
    if (item->GetCount() >= 2) {
        std::snprintf(text, sizeof text, "%d", item->GetCount());
        surface.DrawText(text, RECT{left + 15, top + 15, left + 85, top + 35}, 1, kValueColour, DT_RIGHT, false);
    }
    if (price != INT32_MIN) {
        std::snprintf(text, sizeof text, "%d", price);
        surface.DrawText(text, RECT{left + 15, top + 65, left + 85, top + 85}, 1, kValueColour, DT_CENTER, false);
    }
}

void CTradePanel::Build(const CItemList* upper, const CItemList* lower, bool spellTrade, bool noPrices)
{
    m_Upper = upper;
    m_Lower = lower;
    // These are the price actions for buying and selling: 0 and 1 for spell parts, 4 and 5 for
    // items. ItemAtPoint also tells the two kinds of trade apart by comparing the upper action
    // with 4, so the numbers can't be changed in one place only.
    m_UpperAction = spellTrade ? 0 : 4;
    m_LowerAction = spellTrade ? 1 : 5;
    m_NoPrices = noPrices ? 1 : 0;
    BuildGrid("trade");
}

// The upper two rows, regions 0 to 7, belong to the upper list and regions 8 to 15 to the lower
// one, so region 10 is entry 2 of the lower list. The code is set before the lookup: an empty cell
// returns null but still reports its slot, while a point outside the cells leaves the code
// untouched. A table without prices answers the exchange codes whatever its actions are.
CItem* CTradePanel::ItemAtPoint(int x, int y, int& code)
{
    if (!IsVisible())
        return nullptr;
    const int region = HotRegionAt(x, y);
    if (region < 0)
        return nullptr;
    if (region < kListCells) {
        code = m_NoPrices != 0 ? kSlotExchangeUpper : m_UpperAction == 4 ? kSlotItemBuy : kSlotSpellBuy;
        return ListItem(m_Upper, region);
    }
    code = m_NoPrices != 0 ? kSlotExchangeLower : m_UpperAction == 4 ? kSlotItemSell : kSlotSpellSell;
    return ListItem(m_Lower, region - kListCells);
}

bool CTradePanel::Draw3D(CD3DVisualizator* visualizator)
{
    const bool drawn = CItemPanel::Draw3D(visualizator);
    if (!IsVisible())
        return drawn;
    // The pictures must be drawn before this, because BeginClip overwrites the depth buffer.
    // Inside the window the item figures are then tested only against what is drawn after it.
    BeginClip(visualizator, kGridWindow);
    for (int i = 0; i < kListCells; ++i) {
        // The upper list fills rows 0 and 1 at depths 48 and 24, the lower list rows 2 and 3 at 12
        // and 6. Entry 5 of the upper list lands at (350,250) with depth 24.
        DrawFigure(m_Screen, visualizator, ListItem(m_Upper, i), static_cast<float>(250 + 100 * (i % 4)),
                   static_cast<float>(150 + 100 * (i / 4)), i < 4 ? 48.0f : 24.0f, m_PanelId);
        DrawFigure(m_Screen, visualizator, ListItem(m_Lower, i), static_cast<float>(250 + 100 * (i % 4)),
                   static_cast<float>(350 + 100 * (i / 4)), i < 4 ? 12.0f : 6.0f, m_PanelId);
    }
    EndClip(visualizator);
    return drawn;
}

// Rewrites all counts and prices on the panel's surface, between GetDC and ReleaseDC, before the
// base class handles the surfaces. Clearing first removes the texts of items that have since left
// a list. INT32_MIN suppresses the price on an exchange table, and also when there is no screen to
// ask for one.
void CTradePanel::DrawSurfaces()
{
    if (!GetSurfaces().empty()) {
        CInterfaceSurface& surface = *GetSurfaces().front();
        surface.GetDC();
        surface.Clear();
        for (int i = 0; i < kListCells; ++i) {
            CItem* upper = ListItem(m_Upper, i);
            CItem* lower = ListItem(m_Lower, i);
            const int cx = 250 + 100 * (i % 4);
            if (upper != nullptr)
                DrawCellTexts(surface, cx, 150 + 100 * (i / 4), upper,
                              m_NoPrices != 0 || m_Screen == nullptr ? INT32_MIN : m_Screen->GetItemCost(upper, m_UpperAction));
            if (lower != nullptr)
                DrawCellTexts(surface, cx, 350 + 100 * (i / 4), lower,
                              m_NoPrices != 0 || m_Screen == nullptr ? INT32_MIN : m_Screen->GetItemCost(lower, m_LowerAction));
        }
        surface.ReleaseDC();
    }
    CItemPanel::DrawSurfaces();
}

void CRepairPanel::Build(const CItemList* items)
{
    m_Items = items;
    BuildGrid("repair");
}

// One list fills all 16 cells, so the region is the index itself. As on the trade table, an empty
// cell sets the code and returns null.
CItem* CRepairPanel::ItemAtPoint(int x, int y, int& code)
{
    if (!IsVisible())
        return nullptr;
    const int region = HotRegionAt(x, y);
    if (region < 0 || region >= kListCells)
        return nullptr;
    code = kSlotRepair;
    return ListItem(m_Items, region);
}

bool CRepairPanel::Draw3D(CD3DVisualizator* visualizator)
{
    const bool drawn = CItemPanel::Draw3D(visualizator);
    if (!IsVisible())
        return drawn;
    BeginClip(visualizator, kGridWindow);
    // The shift gives depths 48, 24, 12 and 6 for rows 0 to 3, each between that row's frame and
    // picture: entry 9 is in row 2, so 6 << 1 = 12.
    for (int i = 0; i < kListCells; ++i)
        DrawFigure(m_Screen, visualizator, ListItem(m_Items, i), static_cast<float>(250 + 100 * (i % 4)),
                   static_cast<float>(150 + 100 * (i / 4)), static_cast<float>(6 << (3 - i / 4)), m_PanelId);
    EndClip(visualizator);
    return drawn;
}

void CRepairPanel::DrawSurfaces()
{
    if (!GetSurfaces().empty()) {
        CInterfaceSurface& surface = *GetSurfaces().front();
        surface.GetDC();
        surface.Clear();
        // Without a screen the price falls back to 0, which is still drawn; only INT32_MIN would
        // leave it out.
        for (int i = 0; i < kListCells; ++i)
            if (CItem* item = ListItem(m_Items, i))
                DrawCellTexts(surface, 250 + 100 * (i % 4), 150 + 100 * (i / 4), item,
                              m_Screen != nullptr ? m_Screen->GetItemCost(item, kPriceRepair) : 0);
        surface.ReleaseDC();
    }
    CItemPanel::DrawSurfaces();
}

// ---- the construction panels ----

void CConstructionPanel::PartCell(int k, int& cx, int& cy)
{
    // Cells run down the first column before the second starts: k = 5 gives (550,250).
    cx = 450 + 100 * (k / 4);
    cy = 150 + 100 * (k % 4);
}

void CConstructionPanel::BuildPictures(const char* texturePrefix)
{
    SetLayoutRect(200, 100, 600, 500);
    // The pictures are 200 by 200 here and each shows texels 28 to 228, the same area that four
    // grid cells share.
    const float places[4][4] = {{200, 100, 400, 300}, {400, 100, 600, 300}, {200, 300, 400, 500}, {400, 300, 600, 500}};
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%d", texturePrefix, i + 1);
        CTexture* texture = LoadTexture(name, 0, nullptr);
        if (CI3DFigure* quad = AddEmptyFigure()) {
            quad->BuildQuad(7, 100, places[i][0], places[i][1], places[i][2], places[i][3], 28, 28, 228, 228);
            quad->m_Texture = texture;
        }
    }
    // The hint frame must be the fifth figure, since DrawHint fetches it as m_Figures[4]; another
    // figure added before it would be recoloured and moved in its place. Its corners lie around
    // the origin so that a screen position places its centre, and it stays hidden outside
    // DrawHint.
    if (CI3DFigure* hint = AddEmptyFigure()) {
        hint->BuildRectFrame(3, 100, -40, -40, 40, 40, 5, 0, 0, 0, 0);
        hint->m_Texture = nullptr;
        hint->m_Visible = 0;
    }
    m_PulseTime = 0.0f;
}

uint32_t CConstructionPanel::HintColour(float t, bool yellow)
{
    // m swings between 1 and 0 and starts at 1 for t = 0, repeating each time t grows by about
    // 1.26. Yellow starts as F0A0A000 and blue as F00000A0, and at m = 0 both fade to the same
    // grey, 82505050.
    const float m = (std::cos(5.0f * t) + 1.0f) / 2.0f;
    // Clamping to 0..255 keeps a channel from spilling into its neighbour when the four are
    // packed.
    auto channel = [](float v) { return static_cast<uint32_t>(std::clamp(static_cast<int>(v), 0, 255)); };
    const uint32_t alpha = channel((1.0f - m) * 130.0f + m * 240.0f);
    uint32_t red, green, blue;
    if (yellow) {
        red = green = channel((1.0f - m) * 80.0f + m * 160.0f);
        blue = channel((1.0f - m) * 80.0f);
    } else {
        red = green = channel((1.0f - m) * 80.0f);
        blue = channel((1.0f - m) * 80.0f + m * 160.0f);
    }
    return alpha << 24 | red << 16 | green << 8 | blue;
}

// Draws the one hint figure once per place in m_HintPlaces, moving it each time, so the caller
// must fill that list first. Does nothing when the list is empty or the hint figure was not
// created. The figure is made visible only for these draws, which come after the pictures and
// items it lies over.
void CConstructionPanel::DrawHint(CD3DVisualizator* visualizator, bool yellow)
{
    if (m_Figures.size() < 5 || m_HintPlaces.empty())
        return;
    CI3DFigure* hint = m_Figures[4];
    // The frame is drawn in the pulse's colour with its alpha, over the pictures behind it.
    hint->SetFlatColour(HintColour(m_PulseTime, yellow));
    if (visualizator == nullptr)
        return;
    hint->m_Visible = 1;
    for (const auto& [x, y] : m_HintPlaces) {
        hint->SetScreenPosition(static_cast<float>(x), static_cast<float>(y), 3.0f);
        hint->Draw(*visualizator);
    }
    hint->m_Visible = 0;
}

void CSpellConstructionPanel::Build(const CParty* container)
{
    m_Container = container;
    BuildPictures("constrspell");
    // The order fixes the numbers ItemAtPoint relies on: 0 the finished spell, 1 the prototype, 2
    // to 9 the rune cells, 10 and 11 the two text lines.
    AddHotRegion()->SetRect(200, 250, 300, 350);
    AddHotRegion()->SetRect(300, 250, 400, 350);
    for (int k = 0; k < 8; ++k) {
        int cx, cy;
        PartCell(k, cx, cy);
        AddHotRegion()->SetRect(cx - 50, cy - 50, cx + 50, cy + 50);
    }
    AddHotRegion()->SetRect(200, 450, 400, 470);
    AddHotRegion()->SetRect(200, 470, 400, 490);
    AddSurface(new CInterfaceSurface(m_Owner, 200, 450, 400, 490, SURFACE_COLORKEY | SURFACE_SHOWN, true));
    char key[32];
    std::snprintf(key, sizeof key, "infoitem_%d", 35);
    m_Texts[0] = InfoText(key);
    std::snprintf(key, sizeof key, "infoitem_%d", 36);
    m_Texts[1] = InfoText(key);
}

// Region 5 asks for rune number 3, counted among the runes in the container. The two text lines
// have codes but no item, so null with a code set is a normal answer here.
CItem* CSpellConstructionPanel::ItemAtPoint(int x, int y, int& code)
{
    if (!IsVisible())
        return nullptr;
    const int region = HotRegionAt(x, y);
    if (region < 0)
        return nullptr;
    if (region == 0) {
        code = kSlotSpellContainer;
        return NthItem(m_Container, 0, [](CItem* i) { return IsSpellItem(i); });
    }
    if (region == 1) {
        code = kSlotSpellPrototype;
        return NthItem(m_Container, 0, [](CItem* i) { return IsSpellPrototypeItem(i); });
    }
    if (region <= 9) {
        code = kSlotRune;
        return NthItem(m_Container, region - 2, [](CItem* i) { return IsRuneItem(i); });
    }
    code = region == 10 ? kSlotSpellSkillLine : kSlotSpellManaLine;
    return nullptr;
}

void CSpellConstructionPanel::GetRequirementLines(std::string& skillLine, std::string& manaLine)
{
    CItem* prototypeItem = NthItem(m_Container, 0, [](CItem* i) { return IsSpellPrototypeItem(i); });
    const CItemLoot* loot = AsLootItem(prototypeItem);
    const CSpellPrototype* prototype = loot != nullptr ? g_spellDatabase.GetPrototype(loot->targetIndex) : nullptr;
    // Without a prototype there is nothing to compare, so the lines show just their labels.
    if (prototype == nullptr) {
        skillLine = m_Texts[0];
        manaLine = m_Texts[1];
        return;
    }
    // The needs start from the prototype and grow with each rune that the database knows; others
    // add nothing. The container needs no check here, since the prototype was found in it.
    int64_t skill = prototype->skillLevel;
    float mana = prototype->manaCost;
    for (const CInstanceRef<CItem>& entry : m_Container->inventory) {
        if (!entry || !IsRuneItem(entry.Get()))
            continue;
        const CItemLoot* rune = AsLootItem(entry.Get());
        if (const CRuneRecord* record = rune != nullptr ? g_spellDatabase.GetRune(rune->targetIndex) : nullptr) {
            skill += record->skillLevel;
            mana += record->manaCost;
        }
    }
    int bestSkill = 0, bestMana = 0;
    if (m_Screen != nullptr)
        m_Screen->GetPartyBest(prototype->skillIndex, bestSkill, bestMana);
    char line[256];
    // The party's best value comes first and the need follows in brackets: a best of 45 against a
    // need of 60 reads "45 (60)" after the label. Without a screen the best values stay 0.
    std::snprintf(line, sizeof line, "%s %d (%d)", m_Texts[0].c_str(), bestSkill, static_cast<int>(skill));
    skillLine = line;
    // Runes can't bring the shown mana need below the prototype's own cost: a prototype of 20 with
    // a rune of -5 still shows 20.
    std::snprintf(line, sizeof line, "%s %d (%d)", m_Texts[1].c_str(), bestMana,
                  TruncateCampValue(std::max(mana, prototype->manaCost)));
    manaLine = line;
}

bool CSpellConstructionPanel::Draw3D(CD3DVisualizator* visualizator)
{
    const bool drawn = CItemPanel::Draw3D(visualizator);
    if (!IsVisible())
        return drawn;
    // The pulse advances only while the panel is visible, so it pauses when hidden.
    m_PulseTime += GetInterfaceTime();
    // Items at depth 6 lie just in front of the pictures at 7 and behind the hint at 3.
    DrawFigure(m_Screen, visualizator, NthItem(m_Container, 0, [](CItem* i) { return IsSpellItem(i); }), 250, 300, 6,
               m_PanelId);
    CItem* prototype = NthItem(m_Container, 0, [](CItem* i) { return IsSpellPrototypeItem(i); });
    DrawFigure(m_Screen, visualizator, prototype, 350, 300, 6, m_PanelId);
    for (int k = 0; k < 8; ++k) {
        int cx, cy;
        PartCell(k, cx, cy);
        DrawFigure(m_Screen, visualizator, NthItem(m_Container, k, [](CItem* i) { return IsRuneItem(i); }),
                   static_cast<float>(cx), static_cast<float>(cy), 6, m_PanelId);
    }
    if (!GetSurfaces().empty()) {
        // This panel rewrites its texts here, on each visible draw, so the numbers follow the
        // runes as they are added or removed.
        std::string skill, mana;
        GetRequirementLines(skill, mana);
        CInterfaceSurface& surface = *GetSurfaces().front();
        surface.GetDC();
        surface.Clear();
        surface.DrawText(skill.c_str(), RECT{10, 0, 200, 20}, 1, kValueColour, DT_LEFT, false);
        surface.DrawText(mana.c_str(), RECT{10, 20, 200, 40}, 1, kValueColour, DT_LEFT, false);
        surface.ReleaseDC();
    }
    // The places are rebuilt on each visible draw. A finished spell gets no hint; a prototype
    // alone puts blue frames on all eight rune cells, filled or not; with neither, yellow frames
    // mark the spell and prototype cells.
    m_HintPlaces.clear();
    bool yellow = true;
    if (NthItem(m_Container, 0, [](CItem* i) { return IsSpellItem(i); }) == nullptr) {
        if (prototype != nullptr) {
            yellow = false;
            for (int k = 0; k < 8; ++k) {
                int cx, cy;
                PartCell(k, cx, cy);
                m_HintPlaces.emplace_back(cx, cy);
            }
        } else {
            m_HintPlaces = {{250, 300}, {350, 300}};
        }
    }
    DrawHint(visualizator, yellow);
    return drawn;
}

void CItemConstructionPanel::Build(const CParty* container)
{
    m_Container = container;
    BuildPictures("constritem");
    // Regions 0, 1 and 2 are the built item, the instruction and the enchantment, and 3 to 10 are
    // the material cells, as the switch in ItemAtPoint expects.
    AddHotRegion()->SetRect(200, 250, 300, 350);
    AddHotRegion()->SetRect(300, 200, 400, 300);
    AddHotRegion()->SetRect(300, 300, 400, 400);
    for (int k = 0; k < 8; ++k) {
        int cx, cy;
        PartCell(k, cx, cy);
        AddHotRegion()->SetRect(cx - 50, cy - 50, cx + 50, cy + 50);
    }
}

CItem* CItemConstructionPanel::ItemAtPoint(int x, int y, int& code)
{
    if (!IsVisible())
        return nullptr;
    const int region = HotRegionAt(x, y);
    if (region < 0)
        return nullptr;
    switch (region) {
    case 0:
        code = kSlotItemConstructed;
        return NthItem(m_Container, 0, [](CItem* i) { return IsConstructedItem(i); });
    case 1:
        code = kSlotInstruction;
        return NthItem(m_Container, 0, [](CItem* i) { return IsInstructionItem(i); });
    case 2:
        code = kSlotEnchantment;
        return NthItem(m_Container, 0, [](CItem* i) { return IsSpellItem(i); });
    // Material cells start at region 3, so region 7 is material number 4, the top cell of the
    // second column.
    default:
        code = kSlotMaterial;
        return NthItem(m_Container, region - 3, [](CItem* i) { return IsMaterialItem(i); });
    }
}

bool CItemConstructionPanel::Draw3D(CD3DVisualizator* visualizator)
{
    const bool drawn = CItemPanel::Draw3D(visualizator);
    if (!IsVisible())
        return drawn;
    m_PulseTime += GetInterfaceTime();
    CItem* built = NthItem(m_Container, 0, [](CItem* i) { return IsConstructedItem(i); });
    CItem* instruction = NthItem(m_Container, 0, [](CItem* i) { return IsInstructionItem(i); });
    CItem* enchantment = NthItem(m_Container, 0, [](CItem* i) { return IsSpellItem(i); });
    // The item and the instruction stay inside their 70 x 70 windows.
    BeginClip(visualizator, RECT{215, 265, 285, 335});
    // Each window needs its own BeginClip and EndClip, because a new BeginClip closes the previous
    // window. The enchantment and the materials are drawn unclipped.
    DrawFigure(m_Screen, visualizator, built, 250, 300, 6, m_PanelId);
    EndClip(visualizator);
    BeginClip(visualizator, RECT{315, 215, 385, 285});
    DrawFigure(m_Screen, visualizator, instruction, 350, 250, 6, m_PanelId);
    EndClip(visualizator);
    DrawFigure(m_Screen, visualizator, enchantment, 350, 350, 6, m_PanelId);
    for (int k = 0; k < 8; ++k) {
        int cx, cy;
        PartCell(k, cx, cy);
        DrawFigure(m_Screen, visualizator, NthItem(m_Container, k, [](CItem* i) { return IsMaterialItem(i); }),
                   static_cast<float>(cx), static_cast<float>(cy), 6, m_PanelId);
    }
    m_HintPlaces.clear();
    bool yellow = true;
    // Hints appear only while there is neither a built item nor an enchantment.
    if (built == nullptr && enchantment == nullptr) {
        const CItemLoot* loot = AsLootItem(instruction);
        const CItemPrototype* prototype = nullptr;
        if (loot != nullptr)
            prototype = loot->instructionKind == 0   ? static_cast<const CItemPrototype*>(g_itemDatabase.weapons.Get(loot->targetIndex))
                        : loot->instructionKind == 1 ? static_cast<const CItemPrototype*>(g_itemDatabase.armors.Get(loot->targetIndex))
                                                     : static_cast<const CItemPrototype*>(g_itemDatabase.quickItems.Get(loot->targetIndex));
        if (prototype != nullptr) {
            int present = 0;
            // Entries are counted, not units, because each entry takes one cell.
            for (const CInstanceRef<CItem>& entry : m_Container->inventory)
                if (entry && IsMaterialItem(entry.Get()))
                    ++present;
            // Marks the cells still to be filled, at most up to the eighth. With 2 materials
            // present and 5 needed, cells 3 to 5 are marked: (450,350), (450,450) and (550,150).
            for (int cell = present + 1; cell <= static_cast<int>(prototype->materialAmount) && cell <= 8; ++cell) {
                int cx, cy;
                PartCell(cell - 1, cx, cy);
                m_HintPlaces.emplace_back(cx, cy);
            }
            // No cell left to mark means the materials are complete, so the hint turns blue and
            // moves to the enchantment cell.
            if (m_HintPlaces.empty()) {
                yellow = false;
                m_HintPlaces.emplace_back(350, 350);
            }
        } else if (instruction == nullptr) {
            m_HintPlaces = {{250, 300}, {350, 250}};
        }
    }
    DrawHint(visualizator, yellow);
    return drawn;
}

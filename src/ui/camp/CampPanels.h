// The four item panels of the camp's middle area: the trade table (two lists with counts and
// prices; also the exchange table between players, without prices), the repair list, and the two
// construction tables that show the parts of a spell or an item being built.
#pragma once
#include <cstdint>
#include <string>

#include "ui/camp/inventory/InventoryScreen.h"
#include "ui/camp/inventory/InventoryStrip.h"

class CParty;

// The slot codes the panels answer for the places under the pointer.
enum CampSlotCode : int {
    kSlotItemBuy = 11,
    kSlotItemSell = 12,
    kSlotItemConstructed = 13,
    kSlotInstruction = 14,
    kSlotMaterial = 15,
    kSlotEnchantment = 16,
    kSlotSpellBuy = 17,
    kSlotSpellSell = 18,
    kSlotSpellContainer = 19,
    kSlotSpellPrototype = 20,
    kSlotRune = 21,
    kSlotRepair = 25,
    kSlotSpellSkillLine = 26,
    kSlotSpellManaLine = 27,
    kSlotExchangeUpper = 28,
    kSlotExchangeLower = 29,
};

// A 4 by 4 grid of 100 by 100 cells over (200,100)-(600,500) on four pictures.
class CGridPanel : public CItemPanel {
public:
    using CItemPanel::CItemPanel;

protected:
    void BuildGrid(const char* texturePrefix);
    // The count and, unless INT32_MIN (no price), the price of the item in the cell at the centre.
    void DrawCellTexts(CInterfaceSurface& surface, int cx, int cy, const CItem* item, int price);
};

class CTradePanel : public CGridPanel {
public:
    static constexpr int kListCells = 8;

    CTradePanel(CInterface3D* owner, CInventoryScreen* screen, int panelId) : CGridPanel(owner, screen, panelId) {}
    void Build(const CItemList* upper, const CItemList* lower, bool spellTrade, bool noPrices);
    using CGridPanel::Build;
    CItem* ItemAtPoint(int x, int y, int& code) override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void DrawSurfaces() override;

    int GetUpperAction() const { return m_UpperAction; }
    int GetLowerAction() const { return m_LowerAction; }
    bool HasNoPrices() const { return m_NoPrices != 0; }

private:
    const CItemList* m_Upper = nullptr;
    const CItemList* m_Lower = nullptr;
    int32_t m_UpperAction = 4;
    int32_t m_LowerAction = 5;
    uint8_t m_NoPrices = 0;
};

class CRepairPanel : public CGridPanel {
public:
    static constexpr int kListCells = 16;

    CRepairPanel(CInterface3D* owner, CInventoryScreen* screen) : CGridPanel(owner, screen, 8) {}
    void Build(const CItemList* items);
    using CGridPanel::Build;
    CItem* ItemAtPoint(int x, int y, int& code) override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void DrawSurfaces() override;

private:
    const CItemList* m_Items = nullptr;
};

// The shared part of the two construction tables: four pictures, the hint frame and its pulse.
class CConstructionPanel : public CItemPanel {
public:
    using CItemPanel::CItemPanel;
    const CParty* GetContainer() const { return m_Container; }
    float GetPulseTime() const { return m_PulseTime; }
    // The hint's colour this frame (ARGB), for the given kind: yellow (true) or blue.
    static uint32_t HintColour(float pulseTime, bool yellow);
    // The centres where the last draw showed the hint.
    const std::vector<std::pair<int, int>>& HintPlaces() const { return m_HintPlaces; }

protected:
    void BuildPictures(const char* texturePrefix);
    void DrawHint(CD3DVisualizator* visualizator, bool yellow);
    // Part cell k (0..7): centred at (450 + 100 (k div 4), 150 + 100 (k mod 4)).
    static void PartCell(int k, int& cx, int& cy);

    const CParty* m_Container = nullptr;
    float m_PulseTime = 0.0f;
    std::vector<std::pair<int, int>> m_HintPlaces;
};

class CSpellConstructionPanel : public CConstructionPanel {
public:
    CSpellConstructionPanel(CInterface3D* owner, CInventoryScreen* screen) : CConstructionPanel(owner, screen, 6) {}
    void Build(const CParty* container);
    using CConstructionPanel::Build;
    CItem* ItemAtPoint(int x, int y, int& code) override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    // The two lines that compare what the spell needs with what the party gives.
    void GetRequirementLines(std::string& skillLine, std::string& manaLine);

private:
    std::string m_Texts[2];
};

class CItemConstructionPanel : public CConstructionPanel {
public:
    CItemConstructionPanel(CInterface3D* owner, CInventoryScreen* screen) : CConstructionPanel(owner, screen, 7) {}
    void Build(const CParty* container);
    using CConstructionPanel::Build;
    CItem* ItemAtPoint(int x, int y, int& code) override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
};

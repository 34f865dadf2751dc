// The camp: between zones the party rests, the player equips the human personages, learns skills
// and perks and, when the camp has a trader, buys, sells, repairs, and builds or takes apart items
// and spells. Everything changes the client's copy of the local party while the server world is
// paused; leaving the camp uploads the whole party and puts it back into the zone.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/objects/InstanceRef.h"
#include "ui/camp/CampPrices.h"
#include "ui/camp/inventory/InventoryScreen.h"

class CEquipmentPanel;
class CInfoPanel;
class CInventoryStrip;
class CItemConstructionPanel;
class CPlayerProfile;
class CRepairPanel;
class CSkillsPanel;
class CSpellConstructionPanel;
class CSpellItemsPanel;
class CTradePanel;
class CUnitInfoPanel;

// The camp's modes; Leave is no mode: choosing it leaves the camp.
enum class CampMode : int32_t {
    Weapons = 0,
    Spells = 1,
    SpellTrade = 2,
    SpellConstruction = 3,
    ItemTrade = 4,
    ItemConstruction = 5,
    Repair = 6,
    Leave = 7,
};

// The panel ids the camp gives its item panels.
enum CampPanelId : int {
    kCampEquipmentPanel = 0,
    kCampPartyStrip = 1,
    kCampSpellStock = 2,
    kCampItemStock = 3,
    kCampSpellTradePanel = 4,
    kCampItemTradePanel = 5,
    kCampSpellConstructionPanel = 6,
    kCampItemConstructionPanel = 7,
    kCampRepairPanel = 8,
};

class CCampScreen : public CInventoryScreen {
public:
    static constexpr int kScreenId = 5;
    // The most stacks a trade list takes from a strip, and the repair list.
    static constexpr int kTradeListCapacity = 8;
    static constexpr int kRepairListCapacity = 16;

    CCampScreen(CInterface3D* owner, bool openedFromPersonageScreen);
    ~CCampScreen() override;

    void Create() override;
    void Destroy() override;
    void OnChildClosed(int code) override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void Tick() override;
    const char* GetTutorialName() override;
    void RefreshAssortment() override { FillTradersWithEverything(); }
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;

    // The inventory hooks.
    void OnItemClicked(CItem* item, int panelId) override;
    bool CanAcceptItem(CItem* item, int panelId) override;
    void OnPanelCommand(int code, int panelId) override;
    void GetPartyBest(int skillIndex, int& bestSkill, int& bestManaReserve) override;
    void RefreshPersonageFigure() override;
    void RefreshPersonageStats() override;
    void NextPersonage() override;
    void PrevPersonage() override;
    CUnit* GetPersonageUnit(int index) override;
    CPartyHero* GetCurrentPersonage() override;
    int GetItemCost(CItem* item, int action) override;

    void SetMode(int mode);
    void UpdateBottomTexts();
    void ShowPersonageName();
    // A party item onto the current personage, and a worn item back into the party (the party's
    // item, or null).
    void PutOn(CItem* item);
    CItem* PutOff(CItem* item);
    void Accept();
    // The cancel button. Not named Cancel: that is the input's, called when the screen loses the
    // input (a screen over it, its closing, the window activated again), which must undo nothing.
    void CancelChanges();

    // Construction (camp modes 3 and 5).
    bool BuildSpellPreview();
    bool BuildItemPreview();
    void DeconstructSpell();
    void DeconstructItem();
    void FillTradersWithEverything();

    // What the screen shows and holds, for the interface and the tests.
    int GetMode() const { return m_Mode; }
    bool HasSpellTrader() const { return m_SpellTrader != 0; }
    bool HasItemTrader() const { return m_ItemTrader != 0; }
    bool IsConstructionOff() const { return m_ConstructionOff != 0; }
    bool HasLeft() const { return m_Left; }
    int GetPendingCost() const { return m_PendingCost; }
    bool IsAcceptEnabled() const { return m_AcceptEnabled != 0; }
    bool IsCancelEnabled() const { return m_CancelEnabled != 0; }
    bool IsConstructionReady() const { return m_ConstructionReady != 0; }
    bool IsAntiAliasing() const { return m_AntiAliasingSet != 0; }
    int GetCurrentPersonageIndex() const { return m_Current; }
    float GetTurnAngle() const { return m_TurnAngle; }
    CPlayerProfile* GetTraderProfile() const { return m_Profile; }
    CParty* ItemStock() const { return m_ItemStock; }
    CParty* SpellStock() const { return m_SpellStock; }
    CParty* ItemBuyList() const { return m_ItemBuy.get(); }
    CParty* ItemSellList() const { return m_ItemSell.get(); }
    CParty* ItemConstructionContainer() const { return m_ItemConstruction.get(); }
    CParty* RepairList() const { return m_Repair.get(); }
    CParty* SpellBuyList() const { return m_SpellBuy.get(); }
    CParty* SpellSellList() const { return m_SpellSell.get(); }
    CParty* SpellConstructionContainer() const { return m_SpellConstruction.get(); }
    CItem* GetItemPreview() const { return m_ItemPreview.Get(); }
    CItem* GetSpellPreview() const { return m_SpellPreview.Get(); }
    const float* GetPriceFactors() const { return m_Factors; }
    const std::string& GetBottomTitleKey() const { return m_TitleKey; }
    CSkillsPanel* GetSkillsPanel() const { return m_SkillsPanel; }
    CUnitInfoPanel* GetUnitPanel() const { return m_UnitPanel; }
    CInfoPanel* GetLeftInfoPanel() const { return m_LeftInfo; }
    CInfoPanel* GetRightInfoPanel() const { return m_RightInfo; }
    CTradePanel* GetItemTradePanel() const { return m_ItemTradePanel; }
    CTradePanel* GetSpellTradePanel() const { return m_SpellTradePanel; }
    CRepairPanel* GetRepairPanel() const { return m_RepairPanel; }
    CSpellConstructionPanel* GetSpellConstructionPanel() const { return m_SpellConstructionPanel; }
    CItemConstructionPanel* GetItemConstructionPanel() const { return m_ItemConstructionPanel; }
    CInventoryStrip* GetPartyStrip() const { return m_PartyStrip; }
    CInventoryStrip* GetItemStockStrip() const { return m_ItemStockStrip; }
    CInventoryStrip* GetSpellStockStrip() const { return m_SpellStockStrip; }
    // The number of the help text the last frame showed, 0 for none.
    int GetShownHelp() const { return m_ShownHelp; }

private:
    CParty* Party() const;
    bool ModeOpen(int mode) const;
    void ShowPanel(CInterfaceElement* panel, bool shown);
    // The strip that lists the origin: the party's, or the trader's stock.
    CInventoryStrip* StripOf(CParty* container) const;
    // A trader's stock as a strip at the top, on its grid and with the price of its buying.
    CInventoryStrip* AddStockStrip(int panelId, CParty& stock, int gridKind, int priceAction);
    void ShowMoved(CParty* container, CItem* item);
    // Every item of the working container back to its origin: marked ones to the stock.
    void ReturnAll(CParty* container, CParty* stock, bool byMark);
    // One item of a construction container back to its origin (one unit, or all of it).
    CItem* ReturnPart(CParty* container, CParty* stock, CItem* item, bool whole);
    void ConstructionBottom(CParty* container, int partAction, int buyAction, int takeApartAction, bool spell);
    bool CanAcceptSpellPart(CItem* item, int panelId);
    bool CanAcceptItemPart(CItem* item, int panelId);
    void ClickConstructionPanel(CItem* item, int panelId);
    void PutItemPart(CItem* item, int panelId);
    void LeaveCamp();
    void CreatePersonageUnits();
    void RemovePersonageUnits();
    void SetButtonColour(size_t figure, float colour);
    // Turns the device's sort-independent anti-aliasing on where it has it, and back off.
    void SetAntiAliasing(bool on);

    int m_Mode = 0;
    uint8_t m_SpellTrader = 0;
    uint8_t m_ItemTrader = 0;
    CPlayerProfile* m_Profile = nullptr;
    std::vector<CUnit*> m_Units;
    int m_Current = -1;
    CParty* m_ItemStock = nullptr;
    std::unique_ptr<CParty> m_ItemBuy, m_ItemSell, m_ItemConstruction, m_Repair;
    CParty* m_SpellStock = nullptr;
    std::unique_ptr<CParty> m_SpellBuy, m_SpellSell, m_SpellConstruction;

    CUnitInfoPanel* m_UnitPanel = nullptr;
    CInfoPanel* m_RightInfo = nullptr;
    CInfoPanel* m_LeftInfo = nullptr;
    CInventoryStrip* m_PartyStrip = nullptr;
    CEquipmentPanel* m_EquipmentPanel = nullptr;
    CSpellItemsPanel* m_SpellItemsPanel = nullptr;
    CInventoryStrip* m_SpellStockStrip = nullptr;
    CInventoryStrip* m_ItemStockStrip = nullptr;
    CSkillsPanel* m_SkillsPanel = nullptr;
    CTradePanel* m_SpellTradePanel = nullptr;
    CTradePanel* m_ItemTradePanel = nullptr;
    CSpellConstructionPanel* m_SpellConstructionPanel = nullptr;
    CItemConstructionPanel* m_ItemConstructionPanel = nullptr;
    CRepairPanel* m_RepairPanel = nullptr;

    int m_PendingCost = 0;
    uint8_t m_AcceptEnabled = 0;
    uint8_t m_CancelEnabled = 0;
    uint8_t m_ConstructionReady = 0;
    CInstanceRef<CItem> m_ItemPreview;
    CInstanceRef<CItem> m_SpellPreview;
    float m_Factors[kCampPriceFactorCount] = {};
    std::vector<std::string> m_ModeNames;
    uint8_t m_ConstructionOff = 0;
    float m_TurnAngle = 0.0f;
    int m_TurnDirection = 0;
    uint8_t m_FromPersonageScreen = 0;
    uint8_t m_AntiAliasingSet = 0;
    uint32_t m_SavedAntiAliasing = 0;

    std::string m_TitleKey;
    bool m_Left = false;
    bool m_Created = false;
    int m_ShownHelp = 0;
    // The figures of the eight mode buttons and of accept and cancel, by their place in m_Figures.
    static constexpr size_t kAcceptFigure = 0;
    static constexpr size_t kCancelFigure = 1;
    static constexpr size_t kFirstModeFigure = 2;
};

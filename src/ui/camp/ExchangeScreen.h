// The exchange between two players of a network game (screen 9): the party's items in a strip at
// the bottom, the table with the partner's offer above and this player's below, a money offer, and
// accept, withdraw and leave. The deal itself runs through the client endpoint (CExchangeSession);
// when both players accepted the same offers the party is rebuilt from what it held at acceptance
// and what it received, and goes back into the zone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/camp/inventory/InventoryScreen.h"

class CEditBox;
class CExchangeSession;
class CI3DFigure;
class CInfoPanel;
class CInterfaceSurface;
class CInventoryStrip;
class CItem;
class CNameStrip;
class CParty;
class CTradePanel;

// The strip and the table are the inventory screens' item panels; they report clicks through
// OnItemClicked with their panel ids.
class CExchangeScreen : public CInventoryScreen {
public:
    static constexpr int kScreenId = 9;
    static constexpr int kPartyStripId = 1;
    static constexpr int kTableId = 5;
    // The most different items this player can put on the table.
    static constexpr int kTableCapacity = 8;

    explicit CExchangeScreen(CInterface3D* owner, CExchangeSession* session = nullptr);

    void Create() override;
    void Destroy() override;
    void Tick() override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;
    void OnTradeEvent(void* remoteOffer, void* ownOffer, void* partyCopy) override;

    void OnItemClicked(CItem* item, int panelId) override;
    bool CanAcceptItem(CItem*, int) override { return true; }

    void Accept();
    void Withdraw();
    void Leave();

    CExchangeSession& GetSession() const { return *m_Session; }
    CEditBox* GetMoneyBox() const { return m_MoneyBox; }
    // Whether the deal is over (completed or ended) and the party went back into the zone.
    bool IsFinished() const { return m_Finished; }
    CInventoryStrip* GetPartyStrip() const { return m_PartyStrip; }
    CTradePanel* GetTable() const { return m_Table; }
    CInfoPanel* GetInfoPanel() const { return m_InfoPanel; }

private:
    CParty* Party() const;
    void DrawTexts();
    void ReturnOffer();
    // The item or help under the pointer goes to the information panel.
    void FeedInfoPanel();

    CExchangeSession* m_Session;
    CEditBox* m_MoneyBox = nullptr;
    CInterfaceSurface* m_Surfaces[4] = {};
    CI3DFigure* m_AcceptButton = nullptr;
    CI3DFigure* m_WithdrawButton = nullptr;
    bool m_Finished = false;
    CInventoryStrip* m_PartyStrip = nullptr;
    CNameStrip* m_NameStrip = nullptr;
    CTradePanel* m_Table = nullptr;
    CInfoPanel* m_InfoPanel = nullptr;
    // The name strip's list: always empty, only its frame and arrows show.
    std::vector<std::string> m_NoNames;
};

/*
 * Drives the player-to-player exchange by polling a session object rather than by holding the deal
 * itself. Create builds the party strip, the table and the money box over the session's two
 * offers. Clicks move items between the party and the own offer and then publish that offer. Tick
 * carries money edits to the session while the deal lives, and gives the offer back to the party
 * once it has ended. A completed deal arrives through OnTradeEvent instead, which rebuilds the
 * party. Both endings set m_Finished, after which clicks on items and later ticks leave the goods
 * alone.
 */
#include "ui/camp/ExchangeScreen.h"

#include <cstdlib>
#include <string>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "core/resources/TextManager.h"
#include "game/players/Party.h"
#include "models/interface/I3DFigure.h"
#include "ui/camp/CampPanels.h"
#include "ui/camp/ExchangeSession.h"
#include "ui/camp/inventory/InfoPanel.h"
#include "ui/camp/inventory/InventoryStrip.h"
#include "ui/framework/Controls.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/camp/inventory/InventoryTexts.h"

namespace {

// True when the party holds an entry with exactly this item.
bool Holds(const CParty& party, const CItem* item)
{
    // Compares object identity, not kind or content: a partner's item of the same type is another
    // object and does not match.
    for (const CInstanceRef<CItem>& entry : party.inventory)
        if (entry.Get() == item)
            return true;
    return false;
}

} // namespace

// A null session means the game's own g_exchangeSession, so m_Session is set from here on and the
// methods use it unchecked. The screen does not own it.
CExchangeScreen::CExchangeScreen(CInterface3D* owner, CExchangeSession* session)
    : CInventoryScreen(owner), m_Session(session != nullptr ? session : &g_exchangeSession)
{
}

// Asked anew on each use instead of being kept, and may be null, which the callers check.
CParty* CExchangeScreen::Party() const
{
    return m_Session->GetParty();
}

void CExchangeScreen::Create()
{
    SetLayoutRect(0, 0, 800, 600);
    LoadTexture("campinfo", 3, nullptr);
    if (CCampSlotsElement* frame = BuildSlotFrame())
        frame->SetDividerY(300);
    // The session can outlive the screen, so goods left from an earlier exchange are dropped
    // before the table shows this list.
    m_Session->ownOffer.Clear(false);

    struct SButton {
        int x0, y0, x1, y1, u0, v0, u1, v1, tip;
    };
    // The order fixes the hot region indexes that OnLButtonDown switches on: 0 accepts, 1
    // withdraws, 2 leaves. Each row gives the place on the layout, the equally large 40 by 40
    // piece of the texture, and the tooltip number.
    const SButton buttons[3] = {{12, 450, 52, 490, 165, 172, 205, 212, 41000},
                                {148, 450, 188, 490, 165, 214, 205, 254, 41001},
                                {740, 460, 780, 490, 125, 224, 165, 254, 41003}};
    CI3DFigure* figures[3] = {};
    for (int k = 0; k < 3; ++k) {
        const SButton& b = buttons[k];
        if (CI3DFigure* figure = AddEmptyFigure()) {
            figure->BuildQuad(3.0f, 100.0f, static_cast<float>(b.x0), static_cast<float>(b.y0), static_cast<float>(b.x1),
                              static_cast<float>(b.y1), b.u0, b.v0, b.u1, b.v1);
            figures[k] = figure;
        }
        CHotRegion* region = AddHotRegion();
        region->SetRect(b.x0, b.y0, b.x1, b.y1);
        region->SetTipTooltip(b.tip, 1, 0);
    }
    // Kept so that DrawTexts can dim them as the acceptance changes; either may be null. The leave
    // button gets its fixed half brightness here.
    m_AcceptButton = figures[0];
    m_WithdrawButton = figures[1];
    if (figures[2] != nullptr)
        figures[2]->m_Colour[0] = figures[2]->m_Colour[1] = figures[2]->m_Colour[2] = 0.5f;

    m_MoneyBox = new CEditBox(m_Owner, 0, 350, 200, 366);
    m_MoneyBox->Configure(EDIT_DIGITS, true, 1, 9, kTitleColour, 0x31B3FF);
    m_MoneyBox->SetText("");
    AddChild(m_MoneyBox);
    // From the bottom up: held money, the offer's label, the partner's money, the partner's state.
    // Texts use coordinates inside their surface, so y 40 on the third one is 210 + 40 = 250 on
    // the layout.
    const RECT places[4] = {{0, 410, 200, 450}, {0, 310, 200, 350}, {0, 210, 200, 270}, {0, 110, 200, 170}};
    for (int k = 0; k < 4; ++k)
        m_Surfaces[k] = AddSurface(new CInterfaceSurface(m_Owner, places[k], SURFACE_COLORKEY | SURFACE_SHOWN));


    // The party's items below, the table in the middle, an empty frame above, the description at
    // the right.
    CParty* party = Party();
    m_PartyStrip = new CInventoryStrip(m_Owner, this, kPartyStripId);
    m_PartyStrip->Build(party != nullptr ? &party->inventory : nullptr, false);
    m_PartyStrip->SetGridKind(0);
    AddChild(m_PartyStrip);
    m_NameStrip = new CNameStrip(m_Owner, this, 0);
    m_NameStrip->Build(&m_NoNames, true, true);
    AddChild(m_NameStrip);
    m_Table = new CTradePanel(m_Owner, this, kTableId);
    // The partner's list comes first and this player's second. Both belong to the session, so the
    // table works on the same lists that clicks and previews change.
    m_Table->Build(&m_Session->remoteOffer.inventory, &m_Session->ownOffer.inventory, false, true);
    AddChild(m_Table);
    m_InfoPanel = new CInfoPanel(m_Owner, this);
    m_InfoPanel->ShowAt(600, 100);
    AddChild(m_InfoPanel);
    infoPanel = m_InfoPanel;

    DrawTexts();
}

void CExchangeScreen::Destroy()
{
    if (m_InfoPanel != nullptr)
        m_InfoPanel->SetItem(nullptr);
}

// The panel id gives the direction: the strip sends to the table, the table sends back to the
// party. After m_Finished the offer has been returned or given away, so clicks must no longer move
// anything.
void CExchangeScreen::OnItemClicked(CItem* item, int panelId)
{
    CParty* party = Party();
    if (item == nullptr || party == nullptr || m_Finished)
        return;
    if (panelId == kPartyStripId) {
        m_Owner->PlaySound("buttons\\camp\\put_on.wav", false);
        // TransferItem takes the receiving party before the giving one; the call further down
        // swaps the two to bring an item back.
        TransferItem(item, &m_Session->ownOffer, party, kTableCapacity, true, false, m_Owner->IsShift());
    } else if (panelId == kTableId) {
        // Only this player's own items come off the table; the partner's are shown, not taken.
        if (!Holds(m_Session->ownOffer, item))
            return;
        m_Owner->PlaySound("buttons\\camp\\put_off.wav", false);
        CItem* back = TransferItem(item, party, &m_Session->ownOffer, 0, true, false, m_Owner->IsShift());
        if (m_PartyStrip != nullptr)
            m_PartyStrip->RefreshAndShow(back);
    } else {
        return;
    }
    // Reached only after a click on the strip or on an own item. Publishing clears the own
    // acceptance, so an acceptance cannot outlast a change to the goods it was given for.
    m_Session->PublishOffer();
}

// Offered money stays in the party until the deal completes, so the whole offer is compared with
// the whole purse: holding 100, an offer of 100 passes and one of 150 gets the refusal sound.
void CExchangeScreen::Accept()
{
    CParty* party = Party();
    if (m_Session->IsOwnOfferAlive() && !m_Session->IsOwnOfferAccepted() && party != nullptr &&
        party->money >= m_Session->ownOffer.money) {
        m_Owner->PlaySound("buttons\\camp\\buy.wav", false);
        m_Session->Accept();
        return;
    }
    m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
}

void CExchangeScreen::Withdraw()
{
    if (m_Session->IsOwnOfferAccepted()) {
        m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
        m_Session->WithdrawAcceptance();
    }
}

// Asks for the end of the deal and no more. The items come back when Tick finds the deal no longer
// alive.
void CExchangeScreen::Leave()
{
    m_Owner->PlaySound("buttons\\globalmap\\transit.wav", false);
    m_Session->Close();
}

void CExchangeScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    CInventoryScreen::OnLButtonDown(keys, x, y);
    switch (HotRegionAt(x, y)) {
    case 0: Accept(); break;
    case 1: Withdraw(); break;
    case 2: Leave(); break;
    default: break;
    }
}

void CExchangeScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    CInventoryScreen::OnKeyDown(key, repeat, flags);
    if (m_Handled)
        return;
    // Virtual key codes: 8 is Backspace, 13 Enter, 27 Escape. A key the base class has already
    // handled does not get this far.
    switch (key) {
    case 8: m_Owner->ClearChatMessages(); break;
    case 13: m_Owner->BeginChatInput(); break;
    case 27: m_Session->Close(); break;
    default: return;
    }
    m_Handled = true;
}

// Moves the items back, then clears the offer so its money goes too. No money is added to the
// party, because none was taken from it when it was offered.
void CExchangeScreen::ReturnOffer()
{
    CParty* party = Party();
    if (party == nullptr)
        return;
    TransferAllItems(party, &m_Session->ownOffer);
    m_Session->ownOffer.Clear(false);
}

void CExchangeScreen::Tick()
{
    CInventoryScreen::Tick();
    if (m_Finished)
        return;
    if (!m_Session->IsDealAlive()) {
        // The partner left or the server closed the deal: what was on the table comes back, once,
        // and the party returns to the zone.
        ReturnOffer();
        m_Finished = true;
        CClientAPI::EnterWorld();
        return;
    }
    if (m_MoneyBox->IsChanged()) {
        // The flag is cleared first so that one edit is published once. An emptied box reads as 0
        // through atoi.
        m_MoneyBox->ClearChanged();
        m_Session->ownOffer.money = std::atoi(m_MoneyBox->GetText().c_str());
        m_Session->PublishOffer();
    }
    // Redrawn on each tick, since the partner's offer and acceptance are polled from the session.
    DrawTexts();
}

void CExchangeScreen::DrawTexts()
{
    CParty* party = Party();
    if (m_Surfaces[0] != nullptr) {
        m_Surfaces[0]->Clear();
        const std::string money = InfoText("xch_current_money") + " " + std::to_string(party != nullptr ? party->money : 0);
        m_Surfaces[0]->DrawText(money.c_str(), RECT{0, 0, 200, 20}, 1, kTitleColour, DT_CENTER, false);
        m_Surfaces[0]->DrawText(InfoText("xch_accept").c_str(), RECT{0, 20, 200, 40}, 1, kTitleColour, DT_CENTER, false);
    }
    if (m_Surfaces[1] != nullptr) {
        m_Surfaces[1]->Clear();
        m_Surfaces[1]->DrawText(InfoText("xch_money_offer").c_str(), RECT{20, 0, 180, 20}, 1, kTitleColour,
                                DT_CENTER | DT_WORDBREAK, false);
    }
    const bool partner = m_Session->HasPartnerOffer();
    if (m_Surfaces[2] != nullptr) {
        m_Surfaces[2]->Clear();
        if (partner) {
            m_Surfaces[2]->DrawText(InfoText("xch_money_remote").c_str(), RECT{20, 0, 180, 20}, 1, kTitleColour,
                                    DT_CENTER | DT_WORDBREAK, false);
            m_Surfaces[2]->DrawText(std::to_string(m_Session->remoteOffer.money).c_str(), RECT{0, 40, 200, 60}, 1,
                                    kTitleColour, DT_CENTER, false);
        }
    }
    if (m_Surfaces[3] != nullptr) {
        m_Surfaces[3]->Clear();
        if (partner) {
            m_Surfaces[3]->DrawText(InfoText("xch_remote_header").c_str(), RECT{20, 0, 180, 20}, 1, kTitleColour,
                                    DT_CENTER | DT_WORDBREAK, false);
            const char* state = m_Session->IsPartnerAccepted() ? "xch_remote_ok" : "xch_remote_cancel";
            m_Surfaces[3]->DrawText(InfoText(state).c_str(), RECT{0, 40, 200, 60}, 1, kValueColour, DT_CENTER, false);
        }
    }
    const bool accepted = m_Session->IsOwnOfferAccepted();
    // Dims the button that has nothing to do: after accepting, accept is at 0.5 and withdraw at
    // 1.0, and before it the other way round.
    auto tint = [](CI3DFigure* figure, float factor) {
        if (figure != nullptr)
            figure->m_Colour[0] = figure->m_Colour[1] = figure->m_Colour[2] = factor;
    };
    tint(m_AcceptButton, accepted ? 0.5f : 1.0f);
    tint(m_WithdrawButton, accepted ? 1.0f : 0.5f);
}

void CExchangeScreen::FeedInfoPanel()
{
    if (m_InfoPanel == nullptr)
        return;
    const int x = m_Owner->GetMouseX(), y = m_Owner->GetMouseY();
    int help = 0;
    // An item under the pointer wins over a help number; with neither, the panel is emptied.
    hoveredItem = FindItemAtPoint({m_PartyStrip, m_Table}, x, y, help);
    if (hoveredItem != nullptr)
        m_InfoPanel->SetItem(hoveredItem);
    else if (help != 0)
        m_InfoPanel->ShowCampHelp(help);
    else
        m_InfoPanel->SetItem(nullptr);
}

bool CExchangeScreen::Draw3D(CD3DVisualizator* visualizator)
{
    // Fed before the base class draws, so the panel follows the pointer in the same frame.
    FeedInfoPanel();
    return CInventoryScreen::Draw3D(visualizator);
}

// The three pointers are CParty objects local to the session's FinishTrade, valid only during this
// call, so their items are moved out here. If one is missing, the party stays untouched.
void CExchangeScreen::OnTradeEvent(void* remoteOffer, void* ownOffer, void* partyCopy)
{
    auto* received = static_cast<CParty*>(remoteOffer);
    auto* given = static_cast<CParty*>(ownOffer);
    auto* before = static_cast<CParty*>(partyCopy);
    CParty* party = Party();
    if (party == nullptr || received == nullptr || given == nullptr || before == nullptr)
        return;
    // The copy taken at acceptance replaces the current items; without this step they would be
    // held twice. Goods on the table had already left the party when that copy was made, so they
    // are not in it.
    party->DestroyItems();
    TransferAllItems(party, before);
    TransferAllItems(party, received);
    // The given side matters here for its money alone: 500 held, 120 received and 200 given leave
    // 420.
    party->money = before->money + received->money - given->money;
    // What this player put on the table now belongs to the partner: it must not come back when
    // the endpoint forgets the deal.
    m_Session->ownOffer.Clear(false);
    m_Finished = true;
    CClientAPI::EnterWorld();
}

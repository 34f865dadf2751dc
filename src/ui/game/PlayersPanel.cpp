/*
 * Builds a row of player faces from the network client's entries and turns clicks on them into
 * exchange offers or administrator commands. Refresh fills the player list and makes a figure, a
 * tile and a hot region per player, so that one index serves m_Players, m_Tiles and the hot
 * regions. Tick rewrites only the text under the faces and leaves for the exchange screen when an
 * exchange is under way, so a change in who plays shows only after another Refresh.
 */
#include "ui/game/PlayersPanel.h"

#include <cstdio>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "core/math/Quaternion.h"
#include "core/resources/TextManager.h"
#include "models/interface/I3DFigure.h"
#include "net/Network.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/PortraitNames.h"
#include "ui/framework/InterfaceScreen.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/MouseCursor.h"
#include "world/rules/UnitsDatabase.h"

namespace {

// Tick relies on this order: 0 to 2 are a player's status as it stands, 3 serves statuses 3 and 4,
// 4 marks our own offer and 5 a received one.
const char* const kStatusKeys[] = {"lmp_status_zone",    "lmp_status_base",   "lmp_status_camp",
                                   "lmp_status_connect", "lmp_exch_we_offer", "lmp_exch_they_offer"};
// The exchange screen's number in the screen factory.
constexpr int32_t kExchangeScreen = 9;
// Administrator commands by join serial.
constexpr int32_t kKickBySerial = 4;
constexpr int32_t kBanBySerial = 5;

CNetClient* Client()
{
    // A dead client counts as none, so callers need to test for null only.
    CNetClient* client = g_clientLink.Get();
    return IsAlive(client) ? client : nullptr;
}

} // namespace

CPlayersPanel::CPlayersPanel(CInterface3D* owner, int* pickMode) : CInterfaceElement(owner), m_PickMode(pickMode)
{
    SetLayoutRect(464, 0, 800, 160);
    // The surface starts at layout x 464, so the first face, at x 744, has its text at 744 - 464 =
    // 280 here, which is where Tick starts.
    m_Status = AddSurface(new CInterfaceSurface(owner, RECT{464, 75, 800, 105}, SURFACE_COLORKEY | SURFACE_SHOWN));
    CTextManager* texts = CAppAPI::GetTextManager();
    for (const char* key : kStatusKeys) {
        // Without a text manager the key itself stays as the text, which keeps all six indices
        // filled.
        std::string text = key;
        if (texts != nullptr)
            texts->GetText(key, text);
        m_StatusTexts.push_back(text);
    }
}

CPlayersPanel::~CPlayersPanel() = default;

std::pair<std::string, std::string> CPlayersPanel::FaceNames(const std::string& heroPrototype)
{
    const CUnitPrototype* prototype = g_unitsDatabase.FindPrototype(heroPrototype);
    const CUnitBaseRecord* base = prototype != nullptr ? g_unitsDatabase.GetBaseRecord(prototype->baseIndex) : nullptr;
    // A player whose hero the database lacks still gets a face (a blank one), so that faces and
    // players stay in the same order.
    const SPortraitNames names = PortraitNamesOf(base != nullptr ? base->modelFolder : std::string(), prototype, "me");
    return {names.model, names.picture};
}

void CPlayersPanel::Refresh()
{
    // The old faces, regions and textures go together with the counters: AddFace takes tile and
    // place from m_FaceCount, and a region left over would shift the index that a click turns into
    // a player.
    ClearFigures();
    ClearHotRegions();
    ClearTextures();
    m_FaceCount = 0;
    m_Tiles.clear();
    m_Players.clear();
    CNetClient* client = Client();
    CPlayerEntryMessage* own = client != nullptr ? client->GetOwnEntry() : nullptr;
    if (IsAlive(own)) {
        for (const CSharedRef<CPlayerEntryMessage>& entry : client->GetPlayerEntries()) {
            if (!entry.IsAlive())
                continue;
            // The local player goes to index 0, the rightmost face; the others keep the client's
            // order. Without a live entry of our own the panel stays empty.
            if (entry.Get() == own)
                m_Players.insert(m_Players.begin(), entry);
            else
                m_Players.push_back(entry);
        }
    }
    for (const CSharedRef<CPlayerEntryMessage>& player : m_Players) {
        const auto [figure, picture] = FaceNames(player->m_SecondName);
        AddFace(figure, picture);
        if (!GetHotRegions().empty())
            GetHotRegions().back()->SetTooltip(player->m_Name, 1, 0);
    }
}

void CPlayersPanel::AddFace(const std::string& figureName, const std::string& pictureName)
{
    // Four faces share one 256 by 256 texture in tiles of 128, so faces 0, 4, 8 start a new one.
    // Face 5 is tile 1 with u = 128, v = 0, and stands at c = 744 - 56 * 5 = 464.
    const int tile = m_FaceCount % 4;
    if (tile == 0)
        CreateTexture(256, 256, 32);
    CTexture* texture = m_Textures.empty() ? nullptr : m_Textures.back();
    const int u = tile % 2 == 0 ? 0 : 128, v = tile < 2 ? 0 : 128;
    LoadMmpToTexture(texture, pictureName, 128, 128, 128, 128, u, v);
    const int c = 744 - kFaceWidth * m_FaceCount;
    CI3DFigure* figure = AddFigure(figureName.c_str());
    if (figure != nullptr) {
        figure->SetScreenPosition(static_cast<float>(c + 28), 32.0f, 7.0f);
        figure->SetScale(0.3f);
        // Turned by 1.05 pi about the x axis: the head faces the viewer from slightly above.
        CQuaternion::SetAxisAngle(figure->m_LocalOrientation, CVector{1.0f, 0.0f, 0.0f}, 3.2986722f);
    } else if ((figure = AddEmptyFigure()) != nullptr) {
        // Without a figure of that name the picture alone is shown, as a flat quad 56 wide and 60
        // high.
        figure->BuildQuad(7.0f, 100.0f, static_cast<float>(c), 0.0f, static_cast<float>(c + kFaceWidth), 60.0f, 0, 0,
                          128, 128);
    }
    // The head and the picture both show the square (0, 0)-(128, 128): moved onto the face's tile.
    if (figure != nullptr) {
        figure->m_Texture = texture;
        figure->m_TexOffsetU = static_cast<float>(u) / 256.0f;
        figure->m_TexOffsetV = static_cast<float>(v + 128) / 256.0f;
    }
    m_Tiles.emplace_back(u, v);
    ++m_FaceCount;
    // Added even when no figure could be made, since the region's index stands for the player's.
    AddHotRegion()->SetRect(c, 0, c + kFaceWidth, 80);
}

void CPlayersPanel::Tick()
{
    CNetClient* client = Client();
    if (client != nullptr && IsAlive(client->GetCurrentExchange())) {
        CClientAPI::LeaveWorld(kExchangeScreen);
        return;
    }
    m_Lines.clear();
    if (m_Status == nullptr)
        return;
    m_Status->Clear();
    const CObjectListMessage* ownOffer = client != nullptr ? client->GetOwnOffer() : nullptr;
    for (size_t i = 0; i < m_Players.size(); ++i) {
        const CPlayerEntryMessage* player = m_Players[i].Get();
        const int status = player->m_Status;
        std::string first;
        // A status outside 0 to 4 leaves the upper line blank.
        if (status >= 0 && status <= 2)
            first = m_StatusTexts[static_cast<size_t>(status)];
        else if (status == 3 || status == 4)
            first = m_StatusTexts[3];
        std::string second;
        if (IsAlive(ownOffer) && ownOffer->m_TargetEntry.Get() == player)
            second = m_StatusTexts[4];
        // Received offers are tested last, so one from this player replaces the text of our own
        // offer to him. Entries are compared by address, not by name.
        if (client != nullptr)
            for (const CSharedRef<CObjectListMessage>& offer : client->GetReceivedOffers())
                if (offer.IsAlive() && offer->m_OwnerEntry.Get() == player)
                    second = m_StatusTexts[5];
        const int x = 280 - kFaceWidth * static_cast<int>(i);
        if (!first.empty())
            m_Status->DrawText(first.c_str(), RECT{x, 0, x + kFaceWidth, 15}, 0, 0xFFFFFF, DT_CENTER, true);
        if (!second.empty())
            m_Status->DrawText(second.c_str(), RECT{x, 15, x + kFaceWidth, 30}, 0, 0xFFFFFF, DT_CENTER, true);
        // Blank lines are stored too, so that m_Lines[i] belongs to player i.
        m_Lines.emplace_back(first, second);
    }
}

void CPlayersPanel::OnLButtonDown(uint32_t, int x, int y)
{
    const int face = HotRegionAt(x, y);
    if (face < 0 || face >= static_cast<int>(m_Players.size()))
        return;
    m_Handled = true;
    CNetClient* client = Client();
    CPlayerEntryMessage* player = m_Players[static_cast<size_t>(face)].Get();
    // A pick comes before any exchange and accepts our own face as well. It ends with this click
    // even when there is no client to send the command.
    if (m_PickMode != nullptr && *m_PickMode != 0) {
        if (client != nullptr)
            client->SendTextMessage(*m_PickMode == 1 ? kKickBySerial : kBanBySerial, std::to_string(player->m_JoinSerial));
        *m_PickMode = 0;
        return;
    }
    m_Owner->PlaySound("buttons\\battle\\on_off.wav", false);
    if (client == nullptr || player == client->GetOwnEntry())
        return;
    const CObjectListMessage* ownOffer = client->GetOwnOffer();
    // A second click on the player our offer goes to withdraws it; a click on another player calls
    // OpenExchange, even while an offer to someone else stands.
    if (IsAlive(ownOffer) && ownOffer->m_TargetEntry.Get() == player)
        client->CloseExchange();
    else
        client->OpenExchange(player);
}

void CPlayersPanel::OnMouseMove(uint32_t, int x, int y)
{
    if (m_PickMode != nullptr && *m_PickMode != 0 && HotRegionAt(x, y) >= 0)
        g_mouseCursor.SetCursor(0);
}

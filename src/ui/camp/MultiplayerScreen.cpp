#include "ui/camp/MultiplayerScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "core/math/IsaacRandom.h"
#include "core/resources/TextManager.h"
#include "game/players/Party.h"
#include "game/server/GameFlow.h"
#include "models/interface/I3DFigure.h"
#include "net/Network.h"
#include "net/link/AddressBook.h"
#include "net/packets/MasterServerList.h"
#include "net/sockets/TcpSocket.h"
#include "platform/Time.h"
#include "runtime/Settings.h"
#include "ui/framework/Controls.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/camp/inventory/InventoryTexts.h"

namespace {

// Region indexes.
constexpr int kRegionAct = 0;
constexpr int kRegionClose = 1;
constexpr int kRegionMaster = 2;
constexpr int kRegionBook = 3;
constexpr int kRegionLocalOnly = 4;
constexpr int kRegionPassword = 5;
// Four regions, 6 to 9, one for each sortable column.
constexpr int kRegionSortFirst = 6;
// Four regions, 10 to 13, for the host's choice of region.
constexpr int kRegionChooseFirst = 10;
// One region for each visible line. These must stay last, because the click handlers accept any
// index from here up as a line.
constexpr int kRegionLineFirst = 14;

// A COLORREF keeps red in its low byte, so this is red 255, green 179, blue 49.
constexpr COLORREF kBookColour = 0x31B3FF;
constexpr COLORREF kMasterColour = 0x31E3EE;
// A marker shows its selected or chosen look 23 texels above or below the plain one.
constexpr float kMarkerShift = 23.0f / 256.0f;
// Measured in what GetInterfaceTime returns, which Tick adds up.
constexpr float kRefreshPeriod = 0.5f;
// The layout x of the sort arrow for the name, players, region and ping columns.
constexpr int kArrowX[4] = {112, 242, 270, 340};

// Falls back to the key itself when there is no text manager or no such text, so a missing text
// shows up by its key instead of as a blank.
std::string LookUp(const std::string& key)
{
    std::string text;
    if (CTextManager* texts = CAppAPI::GetTextManager())
        if (texts->GetText(key, text) != 0)
            return text;
    return key;
}

// Treats a closed link like an absent one, so callers need a single null check. It is looked up at
// each use because the game flow resets and closes the endpoints.
CNetClient* Client()
{
    CNetClient* client = g_clientLink.Get();
    return client != nullptr && !client->IsClosed() ? client : nullptr;
}

// The local player's name as the hosting line starts with it: before the first "|", at most 10
// characters, without surrounding blanks.
std::string StartHostName()
{
    std::string name;
    if (CParty* party = CClientAPI::GetPlayerState())
        if (!party->heroes.empty())
            name = party->heroes.front().name;
    // Without a named hero in the player's party, the current entry of the party file list
    // supplies the name.
    if (name.empty() && !g_partyFileList.current.heroes.empty())
        name = g_partyFileList.current.heroes.front().name;
    // With no "|" in the name, find gives npos and substr keeps all of it.
    name = name.substr(0, name.find('|'));
    if (name.size() > 10)
        name.resize(10);
    // Trimmed after the cut, since cutting can leave a blank at the end: "Alexander the Great" is
    // cut to "Alexander " and becomes "Alexander".
    return TrimBlanks(name);
}

SServerLine MakeHostLine()
{
    return SServerLine{};
}

// The ascending and descending sort modes of each column (name, players, region, ping).
int SortKeyCompare(const SServerLine& a, const SServerLine& b, int mode)
{
    // Both modes of a column give the ascending order; BuildList turns it round for the even ones.
    // Mode 0 falls to the default and groups lines by their source.
    switch (mode) {
    case 1:
    case 2:
        // Compares bytes, so capitals sort before small letters: "Zed" comes before "adam".
        return std::strcmp(a.name.c_str(), b.name.c_str());
    case 3:
    case 4:
        return a.players - b.players;
    case 5:
    case 6:
        return a.region - b.region;
    case 7:
    case 8:
        return a.ping - b.ping;
    default:
        return a.kind - b.kind;
    }
}

} // namespace

CInterfaceScreen* MakeMultiplayerScreen(CInterface3D* owner)
{
    return new CMultiplayerScreen(owner);
}

CMultiplayerScreen::CMultiplayerScreen(CInterface3D* owner) : CInterfaceScreen(owner) {}

CMultiplayerScreen::~CMultiplayerScreen() = default;

// Takes a depth, a rectangle on the layout and a rectangle of texels. Returns null when no figure
// could be added, which callers that keep the result must check.
CI3DFigure* CMultiplayerScreen::Quad(float z, int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1)
{
    CI3DFigure* figure = AddEmptyFigure();
    if (figure != nullptr)
        figure->BuildQuad(z, 100.0f, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                          static_cast<float>(y1), u0, v0, u1, v1);
    return figure;
}

void CMultiplayerScreen::Create()
{
    SetLayoutRect(0, 0, 800, 600);
    LoadTexture("saveload", 3, nullptr);
    // Kept for the sort arrow, which takes its picture from this texture.
    CTexture* scrollbar = LoadTexture("scrollbar", 3, nullptr);
    // The title: the menu board's Multiplayer stone alone, tipped towards the viewer above the lists.
    CModelView* title = AddModelView();
    if (title->Load("unmoco2", "MainMenu00", "MainMenu00labels")) {
        title->SetPosition(400.0f, 350.0f, 8.0f);
        // 1.2 times a quarter turn, that is 108 degrees about the x axis.
        title->Rotate(1.2f * 3.14159265f / 2.0f, 1.0f, 0.0f, 0.0f);
        // Hides the whole board first, then brings back the two nodes of the one stone; the other
        // order would hide them again.
        title->ShowAllNodes(false);
        title->ShowNode("but03", true);
        title->ShowNode("button03_multiplayer", true);
    }

    // Hot regions, in the order their indexes name them.
    auto region = [this](int x0, int y0, int x1, int y1, int tip) {
        // A region's index is its place in the order of these calls, so inserting or moving one
        // shifts the kRegion constants. Tip 0 sets no tooltip.
        CHotRegion* hot = AddHotRegion();
        hot->SetRect(x0, y0, x1, y1);
        if (tip != 0)
            hot->SetTipTooltip(tip, 1, 0);
        return hot;
    };
    region(163, 526, 237, 574, 40600);
    region(563, 526, 637, 574, 40601);
    region(490, 441, 620, 465, 40610);
    region(490, 465, 620, 489, 40611);
    // These two start without a tooltip because they act for hosting; SetHostTooltips gives and
    // takes it with the selection.
    region(440, 346, 670, 367, 0);
    region(440, 370, 670, 391, 0);
    region(106, 106, 236, 127, 0);
    region(236, 106, 264, 127, 0);
    region(264, 106, 334, 127, 0);
    region(334, 106, 375, 127, 0);
    // Rows are 24 apart and 21 high, the same places as the region markers below.
    for (int k = 0; k < 4; ++k)
        region(460, 238 + 24 * k, 670, 259 + 24 * k, 0);
    // Line k covers y 132 + 24k to 156 + 24k, which the text rows and the highlight in Draw have
    // to match.
    for (int k = 0; k < kVisibleLines; ++k)
        region(108, 132 + 24 * k, 370, 156 + 24 * k, 0);

    // Figures: the buttons, the markers, the sort arrow and highlight, frames and backgrounds.
    Quad(3.0f, 163, 526, 237, 574, 81, 2, 155, 50);
    Quad(3.0f, 563, 526, 637, 574, 160, 2, 234, 50);
    Quad(3.0f, 490, 444, 620, 465, 122, 108, 252, 127);
    Quad(3.0f, 490, 468, 620, 489, 122, 108, 252, 127);
    // The markers start with the plain square; ShowMarkers rebuilds them with the look that fits
    // the current settings.
    m_LocalOnlyMarker = Quad(4.0f, 440, 346, 461, 367, 209, 55, 230, 76);
    m_PasswordMarker = Quad(4.0f, 440, 370, 461, 391, 209, 55, 230, 76);
    for (int k = 0; k < 4; ++k)
        m_RegionMarkers[k] = Quad(4.0f, 460, 238 + 24 * k, 481, 259 + 24 * k, 209, 55, 230, 76);
    // Built at the corner as a placeholder; Draw moves it to the sorted column or hides it.
    m_SortArrow = Quad(4.0f, 0, 0, 10, 12, 40, 176, 80, 128);
    if (m_SortArrow != nullptr)
        m_SortArrow->m_Texture = scrollbar;
    // Drawn without a texture in a flat colour; Draw moves it to the selected row.
    m_Highlight = Quad(3.0f, 108, 108, 370, 132, 0, 0, 256, 256);
    if (m_Highlight != nullptr) {
        m_Highlight->m_Texture = nullptr;
        m_Highlight->SetFlatColour(0xC8A06800u);
    }
    auto frame = [this](int x0, int y0, int x1, int y1) {
        if (CI3DFigure* figure = AddEmptyFigure())
            figure->BuildBorderedQuad(2.0f, 100.0f, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                                      static_cast<float>(y1), 5.0f, 2, 254, 180, 249);
    };
    frame(95, 95, 395, 505);
    frame(405, 95, 705, 415);
    frame(405, 425, 705, 505);
    // Each dark panel lies 5 inside its frame, the width of the frame's border: the frame from 95
    // to 395 has its panel from 100 to 390.
    auto dark = [this](int x0, int y0, int x1, int y1) {
        if (CI3DFigure* back = Quad(5.0f, x0, y0, x1, y1, 0, 0, 256, 256)) {
            back->m_Texture = nullptr;
            back->SetFlatColour(0xA0000000u);
        }
    };
    dark(100, 100, 390, 500);
    dark(410, 100, 700, 410);
    dark(410, 430, 700, 500);

    for (int k = 0; k < 4; ++k)
        m_RegionNames.push_back(LookUp("lmp_tolvi_name_" + std::to_string(k)));
    // Entries 0 to 21. Draw asks for numbers up to 21, so the count has to grow with any new one.
    for (int n = 0; n < 22; ++n)
        m_Texts.push_back(LookUp("lmp_connection_" + std::to_string(n)));

    m_ScrollBar = new CScrollBar(m_Owner, 108, 132, 384, 492, 3.0f, 0, 1.0f);
    AddChild(m_ScrollBar);
    // Positions 0 to 5 stand for 1 to 6 players; Tick adds the one. It starts at the top, for six
    // players.
    m_Slider = new CHorzScrollBar(m_Owner, 450, 196, 650, 206, 3.0f, 5, 1.0f);
    m_Slider->SetPos(5);
    AddChild(m_Slider);
    m_EditBox = new CEditBox(m_Owner, 450, 144, 650, 160);
    m_EditBox->Configure(3, false, 1, 10, kValueColour, kBookColour);
    m_EditBox->SetText(StartHostName());
    AddChild(m_EditBox);
    // Hidden and disabled until Draw, which shows them when the host line is selected.
    m_Slider->SetVisible(false, false);
    m_EditBox->SetVisible(false, false);
    m_EditBox->SetEnabled(false);
    // Its corner lies at (100, 100) of the layout, so a text at x 12 on it appears at 112.
    m_TextSurface = AddSurface(new CInterfaceSurface(m_Owner, RECT{100, 100, 700, 500}, SURFACE_COLORKEY | SURFACE_SHOWN));

    // Done before the book is read, because the book is loaded into the client link and read back
    // from there.
    g_gameFlow.ResetNetworkEndpoints();
    ReadAddressBook();
    m_RefreshTimer = 0.0f;
    m_SortMode = 0;
    m_HostTooltipsSet = 0;
    // Opens on the host line; the empty address tells BuildList that no server is being followed.
    m_Selected = 0;
    m_SelectedAddress = CNetAddress();
    // Draw reads m_Lines, so the list is built before it.
    BuildList();
    Draw();
    m_Owner->ShowScreenTutorial(false);
    // The text is drawn once and the surface hidden; Tick then just shows or hides it with the
    // connection state.
    m_ConnectingSurface = AddSurface(new CInterfaceSurface(m_Owner, RECT{0, 0, 300, 20}, SURFACE_COLORKEY | SURFACE_SHOWN));
    m_ConnectingSurface->Clear();
    m_ConnectingSurface->DrawText(GetEntry(8).c_str(), RECT{0, 0, 300, 20}, 2, kValueColour, 0, true);
    m_ConnectingSurface->Show(false, false);
}

const std::string& CMultiplayerScreen::GetRegionName(int region) const
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::string none = "?";
    return region >= 0 && region < static_cast<int>(m_RegionNames.size()) ? m_RegionNames[static_cast<size_t>(region)]
                                                                            : none;
}

void CMultiplayerScreen::ReadAddressBook()
{
    CNetClient* client = Client();
    if (client == nullptr)
        return;
    LoadAddressBookFile(CAppAPI::GetWorkPath(), *client);
    // A book without an identifier (or no book) gets a random one, kept when the book is written.
    if (client->GetInstallationId() == 0) {
        const int32_t id = static_cast<int32_t>(GetIsaacRandom().Next() ^ platform::TimeGetTime());
        // The setter takes servers and identifier together, so the present list is copied and
        // handed back unchanged with the new identifier.
        const std::vector<CNetClientLink::KnownServer> known = client->GetKnownServers();
        client->SetKnownServers(known, id);
    }
}

// The book's data lives in the client link, so without an open link nothing is written.
void CMultiplayerScreen::WriteAddressBook()
{
    if (CNetClient* client = Client())
        SaveAddressBookFile(CAppAPI::GetWorkPath(), *client);
}

// Builds the lines anew from the client link, sorts them, puts the host line on top and finds the
// selection again by its address.
void CMultiplayerScreen::BuildList()
{
    m_Lines.clear();
    if (CNetClient* client = Client()) {
        // The link gives no count; the first null entry ends the list.
        for (size_t i = 0;; ++i) {
            const CServerInfoMessage* info = client->GetServerEntry(i);
            if (info == nullptr)
                break;
            SServerLine line;
            line.name = info->m_Name;
            line.description = info->m_QuestName;
            line.players = info->m_Players;
            line.maxPlayers = info->m_MaxPlayers;
            // From seconds to whole milliseconds: 0.0456 becomes 46.
            line.ping = static_cast<int>(std::lround(static_cast<double>(info->m_Ping) * 1000.0));
            line.address = info->m_Address;
            // Kinds outside 0 to 3 are listed under region 0, so the line's region can index the
            // four names.
            line.region = info->m_SessionKind >= 0 && info->m_SessionKind <= 3 ? info->m_SessionKind : 0;
            line.wrongProtocol = info->m_VersionDiffers;
            line.kind = info->m_Source;
            line.password = info->m_PasswordRequired;
            m_Lines.push_back(std::move(line));
        }
    }
    if (!m_Lines.empty()) {
        const int mode = m_SortMode;
        // Even modes from 2 up are descending, so 3 sorts players upwards and 4 downwards. Mode 0
        // is even too and has to be excluded.
        const bool descending = mode != 0 && mode % 2 == 0;
        // Stable, so servers with equal keys keep the link's order and do not change places at
        // each refresh.
        std::stable_sort(m_Lines.begin(), m_Lines.end(), [mode, descending](const SServerLine& a, const SServerLine& b) {
            const int order = SortKeyCompare(a, b, mode);
            // Equal lines answer false in both directions, as the sort requires of its comparison.
            return descending ? order > 0 : order < 0;
        });
    }
    // Inserted after sorting, so the host line stays at index 0 in each mode.
    m_Lines.insert(m_Lines.begin(), MakeHostLine());
    // A server that has gone from the list leaves the selection on the host line, and its address
    // is then forgotten. With equal addresses the first line wins.
    m_Selected = 0;
    for (size_t i = 1; i < m_Lines.size(); ++i)
        if (m_Lines[i].address == m_SelectedAddress) {
            m_Selected = static_cast<int>(i);
            break;
        }
    if (m_Selected == 0)
        m_SelectedAddress = CNetAddress();
    if (m_ScrollBar != nullptr) {
        const int count = static_cast<int>(m_Lines.size());
        if (count <= kVisibleLines) {
            m_ScrollBar->SetRange(0);
        } else {
            // Read before the range changes and set again after it, so a refresh does not throw
            // the player's scrolling away.
            const int position = m_ScrollBar->Position();
            m_ScrollBar->SetRange(count - kVisibleLines);
            m_ScrollBar->SetPos(position);
        }
    }
    // Starts from the top; Tick takes the bar's position over again when the bar reports a
    // different one.
    m_ScrollTop = 0;
}

void CMultiplayerScreen::SetHostTooltips(bool hosting)
{
    const std::vector<CHotRegion*>& regions = GetHotRegions();
    // Both regions must exist before they are indexed.
    if (regions.size() <= static_cast<size_t>(kRegionPassword))
        return;
    // m_HostTooltipsSet remembers the present state, so the frequent calls from Draw touch the
    // regions only when hosting changes.
    if (hosting && m_HostTooltipsSet == 0) {
        regions[kRegionLocalOnly]->SetTipTooltip(40612, 1, 0);
        regions[kRegionPassword]->SetTipTooltip(40613, 1, 0);
        m_HostTooltipsSet = 1;
    } else if (!hosting && m_HostTooltipsSet != 0) {
        regions[kRegionLocalOnly]->SetTipTooltip(0, 1, 0);
        regions[kRegionPassword]->SetTipTooltip(0, 1, 0);
        m_HostTooltipsSet = 0;
    }
}

// Shows the settings of the own game, so the markers are visible only with the host line selected.
// The offsets are stored even for a marker that has no figure.
void CMultiplayerScreen::ShowMarkers()
{
    const bool hosting = m_Selected == 0;
    // A marker's look: the square of the "saveload" picture moved by its offset (23 texels).
    auto mark = [hosting](CI3DFigure* marker, int x, int y, float offset, float& stored) {
        stored = offset;
        if (marker == nullptr)
            return;
        marker->m_Visible = hosting ? 1 : 0;
        // An offset of -23/256 in v shows the selected square 23 texels below the plain one, a
        // chosen region's +23/256 the chosen square 23 texels above it.
        const int v = 55 - static_cast<int>(std::lround(offset * 256.0f));
        // A switched-on setting has offset -23/256, so v = 55 + 23 = 78 and the square covers
        // texels 78 to 99. The chosen region has +23/256 and starts at 55 - 23 = 32.
        marker->BuildQuad(4.0f, 100.0f, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 21),
                          static_cast<float>(y + 21), 209, v, 230, v + 21);
    };
    mark(m_LocalOnlyMarker, 440, 346, m_LocalOnly != 0 ? -kMarkerShift : 0.0f, m_MarkerOffsets[4]);
    // There is no separate switch for the password: a non-empty one is the setting, and its marker
    // follows from that.
    mark(m_PasswordMarker, 440, 370, !m_Password.empty() ? -kMarkerShift : 0.0f, m_MarkerOffsets[5]);
    // Slots 0 to 3 of the offsets belong to the regions, 4 to local only and 5 to the password.
    for (int k = 0; k < 4; ++k)
        mark(m_RegionMarkers[k], 460, 238 + 24 * k, k == m_Region ? kMarkerShift : 0.0f, m_MarkerOffsets[k]);
    m_MarkersShown = hosting;
}

// Redraws the whole screen state from the members: host controls, markers, sort arrow, list rows,
// highlight and the details of the selected line.
void CMultiplayerScreen::Draw()
{
    const bool hosting = m_Selected == 0;
    if (m_Slider != nullptr)
        m_Slider->SetVisible(hosting, true);
    if (m_EditBox != nullptr) {
        m_EditBox->SetVisible(hosting, true);
        m_EditBox->SetEnabled(hosting);
    }
    SetHostTooltips(hosting);
    ShowMarkers();
    if (m_SortArrow != nullptr) {
        m_SortArrow->m_Visible = m_SortMode != 0 ? 1 : 0;
        if (m_SortMode != 0) {
            // Two modes share a column: 7 and 8 both give index 3, the ping column at x 340.
            const int x = kArrowX[(m_SortMode - 1) / 2];
            const bool ascending = m_SortMode % 2 == 1;
            // Swapping the two v values turns the same picture upside down for the other
            // direction.
            m_SortArrow->BuildQuad(4.0f, 100.0f, static_cast<float>(x), 116.0f, static_cast<float>(x + 10), 128.0f, 40,
                                   ascending ? 176 : 128, 80, ascending ? 128 : 176);
        }
    }
    if (m_TextSurface == nullptr)
        return;
    CInterfaceSurface& s = *m_TextSurface;
    s.Clear();
    // Surface coordinates are the layout's less (100, 100).
    s.DrawText(GetEntry(10).c_str(), RECT{390, 345, 520, 365}, 1, kValueColour, DT_CENTER, true);
    s.DrawText(GetEntry(11).c_str(), RECT{390, 369, 520, 389}, 1, kValueColour, DT_CENTER, true);
    // Each heading begins 8 to the right of its sort arrow: 20 + 100 = 120 against 112 for the
    // name.
    const int headingX[4] = {20, 150, 178, 248};
    for (int k = 0; k < 4; ++k)
        s.DrawText(GetEntry(12 + k).c_str(), RECT{headingX[k], 8, 270, 29}, 1, kValueColour, 0, true);
    s.FrameRect(RECT{8, 27, 270, 28}, kValueColour);

    const int count = static_cast<int>(m_Lines.size());
    for (int k = 0; k < kVisibleLines && m_ScrollTop + k < count; ++k) {
        const int index = m_ScrollTop + k;
        const SServerLine& line = m_Lines[static_cast<size_t>(index)];
        // Row 0 begins at 32 on the surface, which is 132 on the layout, the top of the first
        // line's hot region.
        const int top = 44 + 24 * k - 12, bottom = top + 24;
        if (index == 0) {
            // Taken from the edit box, so the host line follows the name as it is typed.
            const std::string text = GetEntry(7) + " " + (m_EditBox != nullptr ? m_EditBox->GetText() : std::string());
            s.DrawText(text.c_str(), RECT{12, top, 265, bottom}, 1, kValueColour, DT_NOPREFIX, true);
        } else {
            // Kind 1 marks servers from the address book and kind 2 those from the master server.
            const COLORREF colour = line.kind == 1 ? kBookColour : line.kind == 2 ? kMasterColour : kValueColour;
            s.DrawText(line.name.c_str(), RECT{12, top, 140, bottom}, 1, colour, DT_NOPREFIX, true);
            const std::string players = std::to_string(line.players) + "/" + std::to_string(line.maxPlayers);
            s.DrawText(players.c_str(), RECT{142, top, 170, bottom}, 1, colour, DT_NOPREFIX, true);
            s.DrawText(GetRegionName(line.region).c_str(), RECT{170, top, 230, bottom}, 1, colour, DT_NOPREFIX, true);
            // Right-aligned because its rectangle overlaps the one of the region name by 30.
            s.DrawText(std::to_string(line.ping).c_str(), RECT{200, top, 265, bottom}, 1, colour, DT_RIGHT, true);
        }
    }
    if (m_Highlight != nullptr) {
        // The bar's centre at (239, 144 + 24 row).
        const int row = m_Selected - m_ScrollTop;
        // Hidden when the selected line is scrolled out of view, above or below.
        m_Highlight->m_Visible = row >= 0 && row < kVisibleLines ? 1 : 0;
        m_Highlight->BuildQuad(3.0f, 100.0f, 108.0f, static_cast<float>(132 + 24 * row), 370.0f,
                               static_cast<float>(156 + 24 * row), 0, 0, 256, 256);
    }

    // The details of the selected line.
    int y = 20;
    // Writes one row of the right-hand panel and moves y to the next, so the order of the calls is
    // the order on screen.
    auto detail = [&](const std::string& text) {
        s.DrawText(text.c_str(), RECT{340, y, 590, y + 24}, 1, kValueColour, DT_NOPREFIX, true);
        y += 24;
    };
    if (m_Selected > 0 && m_Selected < count) {
        const SServerLine& line = m_Lines[static_cast<size_t>(m_Selected)];
        detail(GetEntry(0) + " " + line.name);
        char text[256];
        std::snprintf(text, sizeof text, "%s %d / %d", GetEntry(1).c_str(), line.players, line.maxPlayers);
        detail(text);
        detail(line.region == 4 ? GetEntry(3) + " ?" : GetEntry(3) + " " + GetRegionName(line.region));
        const std::string description = GetEntry(4) + " " + line.description;
        // The description may take up to three rows. The count returned moves the later rows down,
        // by 48 for two lines, and the clamp reserves one row even if none was drawn.
        const int lines = s.DrawWrappedText(description.c_str(), RECT{340, y, 590, y + 24}, 3, 1, kValueColour,
                                            DT_NOPREFIX, true);
        y += 24 * std::clamp(lines, 1, 3);
        detail(GetEntry(5) + " " + FormatNetAddressText(line.address));
        detail(GetEntry(6) + " " + std::to_string(line.ping));
        if (line.password != 0)
            detail(GetEntry(21));
    } else {
        // The host name's edit box and the players' slider stand in the rows after the first two.
        detail(GetEntry(0));
        // Leaves a row free for a control: the first label covers layout y 120 to 144 and the edit
        // box starts at 144. The next gap is for the slider at 196.
        y += 24;
        detail(GetEntry(2) + " " + std::to_string(m_MaxPlayers));
        y += 24;
        detail(GetEntry(3));
        // Fixed places instead of detail rows, since the names have to stand beside the markers:
        // 138 + 100 = 238 for the first.
        for (int k = 0; k < 4; ++k)
            s.DrawText(GetRegionName(k).c_str(), RECT{390, 138 + 24 * k, 590, 159 + 24 * k}, 1, kValueColour,
                       DT_NOPREFIX, true);
        s.DrawText(GetEntry(16).c_str(), RECT{370, 246 + 12, 590, 270 + 12}, 1, kValueColour, DT_NOPREFIX, true);
        s.DrawText(GetEntry(17).c_str(), RECT{370, 270 + 12, 590, 294 + 12}, 1, kValueColour, DT_NOPREFIX, true);
    }
}

bool CMultiplayerScreen::IsConnectingShown() const
{
    return m_ConnectingSurface != nullptr && m_ConnectingSurface->IsShown();
}

float CMultiplayerScreen::GetLocalOnlyMarkerOffset() const
{
    return m_MarkerOffsets[4];
}

float CMultiplayerScreen::GetPasswordMarkerOffset() const
{
    return m_MarkerOffsets[5];
}

float CMultiplayerScreen::GetRegionMarkerOffset(int region) const
{
    // A region outside 0 to 3 answers 0, the same as one that is not chosen.
    return region >= 0 && region < 4 ? m_MarkerOffsets[region] : 0.0f;
}

bool CMultiplayerScreen::AreHostMarkersShown() const
{
    return m_MarkersShown;
}

// Handles the connection first, then the base class, the periodic refresh and the controls. When
// an attempt has just ended it returns before the rest.
void CMultiplayerScreen::Tick()
{
    CNetClient* client = Client();
    const int state = client != nullptr ? client->GetState() : CNetClientLink::kIdle;
    if (state == CNetClientLink::kConnecting) {
        if (m_ConnectingSurface != nullptr)
            m_ConnectingSurface->Show(true, false);
    } else {
        if (m_ConnectingSurface != nullptr)
            m_ConnectingSurface->Show(false, false);
        // True on the first tick after an attempt. It is cleared at once so the outcome is
        // reported a single time.
        if (m_WasConnecting) {
            m_WasConnecting = false;
            // Accepted: the game flow takes the party to its start zone (the endpoint told it).
            if (state == CNetClientLink::kActive)
                return;
            const int reason = client != nullptr ? client->GetRejectReason() : 0;
            const char* key = reason == 1   ? "lmp_server_full"
                              : reason == 2 ? "lmp_you_are_banned"
                              : reason == 3 ? "lmp_wrong_password"
                                            : "lmp_cannot_connect";
            // The key names the title, and with "_msg" added it names the message.
            const std::string text = std::string(key) + "_msg";
            m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, key, text.c_str(), kNoticeBox, MB_BOX_OK), true, true);
            return;
        }
    }
    m_WasConnecting = state == CNetClientLink::kConnecting;
    CInterfaceScreen::Tick();

    m_RefreshTimer += GetInterfaceTime();
    if (m_RefreshTimer > kRefreshPeriod) {
        // Drops whole periods, so one long frame causes one refresh: 1.3 becomes 0.3 instead of
        // refreshing twice.
        while (m_RefreshTimer > kRefreshPeriod)
            m_RefreshTimer -= kRefreshPeriod;
        if (CNetClient* current = Client()) {
            // The link is told which server the player is looking at; on the host line it gets an
            // empty address.
            current->SetWatchedAddress(m_Selected > 0 ? m_SelectedAddress : CNetAddress());
            current->BroadcastInfoRequest();
        }
        BuildList();
        Draw();
    }
    int position = 0;
    if (m_ScrollBar != nullptr && m_ScrollBar->GetPos(position) && position != m_ScrollTop) {
        m_ScrollTop = std::max(position, 0);
        Draw();
    }
    if (m_Slider != nullptr && m_Slider->GetPos(position)) {
        // Position 0 means one player and position 5 means six.
        m_MaxPlayers = std::clamp(position + 1, 1, 6);
        Draw();
    }
    if (m_EditBox != nullptr && m_EditBox->IsChanged()) {
        m_EditBox->ClearChanged();
        Draw();
    }
}

void CMultiplayerScreen::Select(int index, bool scroll)
{
    const int count = static_cast<int>(m_Lines.size());
    // Steps past either end stop at the first or last line. The inner max keeps the upper bound
    // from falling below 0, which std::clamp requires.
    m_Selected = std::clamp(index, 0, std::max(count - 1, 0));
    // Remembered so that BuildList can find the server again after the lines have moved.
    m_SelectedAddress = m_Selected > 0 ? m_Lines[static_cast<size_t>(m_Selected)].address : CNetAddress();
    // Key steps ask for this; a clicked line is already in view. A line below the view becomes the
    // last visible one, a line above it the first.
    if (scroll) {
        if (m_Selected >= m_ScrollTop + kVisibleLines)
            m_ScrollTop = m_Selected - (kVisibleLines - 1);
        else if (m_Selected < m_ScrollTop)
            m_ScrollTop = m_Selected;
        // The bar is moved too, otherwise Tick would take its old position back.
        if (m_ScrollBar != nullptr)
            m_ScrollBar->SetPos(m_ScrollTop);
    }
    Draw();
}

void CMultiplayerScreen::CloseScreen(bool writeBook)
{
    m_Owner->PlaySound("buttons\\messbox\\cancel.wav", false);
    // Written before the endpoints close, because the book is read from the client link.
    if (writeBook)
        WriteAddressBook();
    g_gameFlow.CloseNetworkEndpoints();
    m_Owner->CloseTopScreen(kMultiplayerClosed);
}

// Connects to the selected server; on the host line it does nothing. The outcome comes later,
// through the connection state that Tick watches.
void CMultiplayerScreen::JoinSelected(const std::string& password)
{
    if (m_Selected <= 0 || m_Selected >= static_cast<int>(m_Lines.size()))
        return;
    const SServerLine& line = m_Lines[static_cast<size_t>(m_Selected)];
    g_gameFlow.PrepareNetworkGame();
    // Looked up after the preparation, so the link used is the one that stands then.
    if (CNetClient* client = Client()) {
        const std::vector<uint8_t> field = CNetClient::MakePasswordField(password);
        client->Connect(line.address, field.data(), field.size());
        client->m_SessionKind = line.region;
        // The attempt counts as under way even when it ends before the next tick sees it.
        m_WasConnecting = true;
    }
}

// Hosts when the host line is selected and otherwise joins. Joining may stop at a protocol notice
// or wait for a password box.
void CMultiplayerScreen::Act()
{
    m_Owner->PlaySound("buttons\\messbox\\ok.wav", false);
    if (m_Selected <= 0 || m_Selected >= static_cast<int>(m_Lines.size())) {
        std::string name = m_EditBox != nullptr ? TrimBlanks(m_EditBox->GetText()) : std::string();
        // A name of nothing but blanks is replaced, so the game is not hosted with an empty one.
        if (name.empty())
            name = "?";
        WriteAddressBook();
        const CNetClient* client = Client();
        // The installation identifier goes along to the host; without a client it is 0.
        const int32_t id = client != nullptr ? client->GetInstallationId() : 0;
        g_gameFlow.HostNetworkGame(name, m_MaxPlayers, m_Region, m_Password, m_LocalOnly != 0, id);
        // The host's own client may be accepted on the loopback before the next tick looks.
        m_WasConnecting = true;
        return;
    }
    const SServerLine& line = m_Lines[static_cast<size_t>(m_Selected)];
    // Checked before the book is written or a password asked, as the server speaks another
    // protocol and no attempt is made.
    if (line.wrongProtocol != 0) {
        m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "lmp_wrong_protocol", "lmp_wrong_protocol_msg", kNoticeBox,
                                                  MB_BOX_OK),
                            true, true);
        return;
    }
    WriteAddressBook();
    if (line.password != 0) {
        // The box edits this shared buffer, so text from an earlier box is wiped before it opens.
        std::memset(m_Buffer, 0, sizeof m_Buffer);
        m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "lmp_connection_18", m_Buffer, kJoinPasswordBox,
                                                  MB_BOX_OK | MB_BOX_CANCEL | MB_BOX_INPUT),
                            true, true);
        // The box has just been pushed, so it is looked up as the top screen to mask its input.
        // The cast covers the case that something else is on top.
        if (auto* box = dynamic_cast<CMessageBoxScreen*>(m_Owner->GetTopScreen()))
            if (box->GetEditBox() != nullptr)
                box->GetEditBox()->SetMasked(true);
        // Joining goes on in OnChildClosed, once the box is confirmed.
        return;
    }
    JoinSelected("");
}

// Works as a toggle on the selection: a server from the book is removed, and in the other cases a
// box asks for an address to add.
void CMultiplayerScreen::EditAddressBook()
{
    CNetClient* client = Client();
    if (m_Selected > 0 && m_Selected < static_cast<int>(m_Lines.size()) &&
        m_Lines[static_cast<size_t>(m_Selected)].kind == 1) {
        if (client != nullptr)
            client->RemoveKnownServer(m_Lines[static_cast<size_t>(m_Selected)].address);
        WriteAddressBook();
        // If the removed server is no longer listed, the rebuild moves the selection to the host
        // line.
        BuildList();
        Draw();
        return;
    }
    std::memset(m_Buffer, 0, sizeof m_Buffer);
    // A server found in another way is offered with its address filled in, so confirming adds it
    // to the book.
    if (m_Selected > 0 && m_Selected < static_cast<int>(m_Lines.size())) {
        const std::string text = FormatNetAddressText(m_Lines[static_cast<size_t>(m_Selected)].address);
        std::snprintf(m_Buffer, sizeof m_Buffer, "%s", text.c_str());
    }
    m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "lmp_connection_19", m_Buffer, kAddressBox,
                                              MB_BOX_OK | MB_BOX_CANCEL | MB_BOX_INPUT),
                        true, true);
}

void CMultiplayerScreen::FetchMasterList()
{
    std::memset(m_Buffer, 0, sizeof m_Buffer);
    CNetAddress address;
    // A name that does not parse gives an empty address, and the box opens with that.
    if (!address.Parse(g_settings.masterServerName, kMasterServerPort))
        address = CNetAddress();
    const CNetClient* client = Client();
    // The installation identifier serves as the request word that the progress box sends first.
    const int32_t request = client != nullptr ? client->GetInstallationId() : 0;
    m_Owner->PushScreen(new CConnectProgressBox(m_Owner, "lmp_connection_20", m_Buffer, kMasterBox, address, request),
                        true, true);
}

// The code joins the box's base number with the button: 1 for confirmed, 2 for cancelled. Both
// password boxes and the address box share m_Buffer, so it is read here before another box opens.
void CMultiplayerScreen::OnChildClosed(int code)
{
    switch (code) {
    case kAddressBox | 1: {
        CNetAddress address;
        // strnlen stops at the buffer's end even if no terminator is found.
        if (address.Parse(std::string(m_Buffer, strnlen(m_Buffer, sizeof m_Buffer)), CNetClientLink::kGamePort))
            if (CNetClient* client = Client())
                client->AddKnownServer(address);
        WriteAddressBook();
        BuildList();
        Draw();
        break;
    }
    // The progress box also closes itself with 2, after success as after failure, so the list is
    // rebuilt in both cases.
    case kMasterBox | 2:
        BuildList();
        Draw();
        break;
    case kHostPasswordBox | 1:
    case kHostPasswordBox | 2:
        m_Password.assign(m_Buffer, strnlen(m_Buffer, sizeof m_Buffer));
        // The typed password stays only in the setting it was typed for.
        std::memset(m_Buffer, 0, sizeof m_Buffer);
        ShowMarkers();
        break;
    case kJoinPasswordBox | 1: {
        // Copied out first, so the buffer can be wiped before the connection starts.
        const std::string password(m_Buffer, strnlen(m_Buffer, sizeof m_Buffer));
        std::memset(m_Buffer, 0, sizeof m_Buffer);
        JoinSelected(password);
        break;
    }
    case kJoinPasswordBox | 2:
        std::memset(m_Buffer, 0, sizeof m_Buffer);
        break;
    default:
        break;
    }
}

void CMultiplayerScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    const int region = HotRegionAt(x, y);
    if (region == kRegionAct) {
        Act();
    } else if (region == kRegionClose) {
        CloseScreen(true);
        // The screen has been closed, so the click is not passed on to the base class.
        return;
    } else if (region == kRegionMaster) {
        FetchMasterList();
    } else if (region == kRegionBook) {
        EditAddressBook();
    } else if (region == kRegionLocalOnly) {
        m_LocalOnly = m_LocalOnly != 0 ? 0 : 1;
        ShowMarkers();
    } else if (region == kRegionPassword) {
        // One region serves both ways: with a password set a click removes it, without one it asks
        // for it.
        if (!m_Password.empty()) {
            m_Password.clear();
            ShowMarkers();
        } else {
            std::memset(m_Buffer, 0, sizeof m_Buffer);
            m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "lmp_connection_18", m_Buffer, kHostPasswordBox,
                                                      MB_BOX_OK | MB_BOX_CANCEL | MB_BOX_INPUT),
                                true, true);
            if (auto* box = dynamic_cast<CMessageBoxScreen*>(m_Owner->GetTopScreen()))
                if (box->GetEditBox() != nullptr)
                    box->GetEditBox()->SetMasked(true);
        }
    } else if (region >= kRegionSortFirst && region < kRegionChooseFirst) {
        // Region 7, the players column, gives 1 + 2 * 1 = 3. A second click makes it 4 and a third
        // returns to 3.
        const int ascending = 1 + 2 * (region - kRegionSortFirst);
        m_SortMode = m_SortMode == ascending ? ascending + 1 : ascending;
        BuildList();
        Draw();
    } else if (region >= kRegionChooseFirst && region < kRegionLineFirst) {
        // The region markers are hidden while a server is selected, so clicks there count only on
        // the host line.
        if (m_Selected == 0) {
            m_Region = region - kRegionChooseFirst;
            ShowMarkers();
        }
    } else if (region >= kRegionLineFirst) {
        const int index = m_ScrollTop + region - kRegionLineFirst;
        // Rows below the last line are empty and ignore the click.
        if (index < static_cast<int>(m_Lines.size())) {
            m_Owner->PlaySound("buttons\\save\\select.wav", false);
            Select(index, false);
        }
    }
    CInterfaceScreen::OnLButtonDown(keys, x, y);
}

void CMultiplayerScreen::OnLButtonDblClk(uint32_t keys, int x, int y)
{
    const int region = HotRegionAt(x, y);
    if (region >= kRegionLineFirst) {
        const int index = m_ScrollTop + region - kRegionLineFirst;
        if (index < static_cast<int>(m_Lines.size())) {
            Select(index, false);
            Act();
        }
    }
    CInterfaceScreen::OnLButtonDblClk(keys, x, y);
}

void CMultiplayerScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    CInterfaceScreen::OnKeyDown(key, repeat, flags);
    int step = 0;
    // Virtual key codes: 13 Enter, 27 Escape, 33 and 34 Page Up and Page Down, 38 and 40 the up
    // and down arrows.
    switch (key) {
    case 13:
        Act();
        m_Handled = true;
        return;
    case 27:
        // Leaves without writing the address book, unlike the close button.
        CloseScreen(false);
        m_Handled = true;
        return;
    case 33:
        step = -kVisibleLines;
        break;
    case 34:
        step = kVisibleLines;
        break;
    case 38:
        step = -1;
        break;
    case 40:
        step = 1;
        break;
    default:
        return;
    }
    m_Owner->PlaySound("buttons\\save\\select.wav", false);
    // Select limits the result, so a page step near an end lands on the first or last line.
    Select(m_Selected + step, true);
    m_Handled = true;
}

// ---- The master server's list ----

CConnectProgressBox::CConnectProgressBox(CInterface3D* owner, const char* titleKey, const char* text, int resultBase,
                                         const CNetAddress& address, int32_t request)
    : CMessageBoxScreen(owner, titleKey, text, resultBase, MB_BOX_CANCEL, 1), m_ResultBase(resultBase),
      m_Socket(std::make_unique<CTcpSocket>(address))
{
    // Sends the number low byte first: 0x12345678 goes out as 78 56 34 12. The cast to unsigned
    // makes the shifts work on the plain bits of a negative number too.
    uint8_t word[4];
    for (int i = 0; i < 4; ++i)
        word[i] = static_cast<uint8_t>(static_cast<uint32_t>(request) >> (8 * i));
    // Queued before the first Poll, so the request is ready when the connection is made.
    m_Socket->GetSendBuffer().WriteFast(word, 4);
}

CConnectProgressBox::~CConnectProgressBox() = default;

void CConnectProgressBox::Create()
{
    CMessageBoxScreen::Create();
    m_Bar = AddEmptyFigure();
    if (m_Bar != nullptr) {
        m_Bar->m_Texture = nullptr;
        m_Bar->SetFlatColour(0xFFA06800u);
        m_Bar->BuildQuad(2.5f, 100.0f, 220.0f, 280.0f, 225.0f, 300.0f, 0, 0, 256, 256);
    }
}

void CConnectProgressBox::Tick()
{
    CMessageBoxScreen::Tick();
    // The socket is gone once the fetch has ended, and a later tick has nothing left to do.
    if (!m_Socket)
        return;
    m_Progress = std::clamp(CNetClient::GetMasterProgress(m_Socket->GetReceiveBuffer()), 0.0f, 1.0f);
    // The left edge stays at 220 while the right one grows from 225 to 580; half the progress puts
    // it at 402.5.
    if (m_Bar != nullptr)
        m_Bar->BuildQuad(2.5f, 100.0f, 220.0f, 280.0f, 225.0f + 355.0f * m_Progress, 300.0f, 0, 0, 256, 256);
    const int state = m_Socket->Poll();
    // The reply is read only when complete; what a failed fetch received is dropped with the
    // socket.
    if (state == CTcpSocket::kFinished) {
        CNetClient* client = g_clientLink.Get();
        if (client != nullptr && !client->IsClosed())
            client->ReadMasterServerReply(m_Socket->GetReceiveBuffer());
    }
    if (state == CTcpSocket::kFinished || state == CTcpSocket::kFailed) {
        // Released before the box closes, so the outcome cannot be reported twice.
        m_Socket.reset();
        m_Owner->CloseTopScreen(m_ResultBase | 2);
    }
}

void CConnectProgressBox::Destroy()
{
    // Covers a cancelled fetch, whose socket is still open; after a finished one the pointer is
    // already empty and this does nothing.
    m_Socket.reset();
    CMessageBoxScreen::Destroy();
}

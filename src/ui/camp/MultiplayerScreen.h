// The multiplayer connection screen: the game servers the client endpoint knows (answers from the
// local networks, the address book and the master server's list), sortable by column, with the
// first line for hosting a new game. From here the player keeps servers in the address book,
// fetches the master server's list, joins a server (with its password when it asks for one) or
// hosts. A refused or failed connection is told in a message box.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/sockets/NetAddress.h"
#include "ui/framework/InterfaceScreen.h"
#include "ui/framework/MessageBoxScreen.h"

class CEditBox;
class CHorzScrollBar;
class CI3DFigure;
class CInterfaceSurface;
class CNetClient;
class CScrollBar;
class CTcpSocket;

// The screen closes with this, always after the network endpoints were closed.
constexpr int kMultiplayerClosed = 0x1000001;

// One line of the list.
struct SServerLine {
    std::string name = "??";
    std::string description = "??";
    int players = 0;
    int maxPlayers = 0;
    // Milliseconds.
    int ping = 9999;
    CNetAddress address;
    // 0..3 index the region names; 4 (the hosting line) is none.
    int region = 4;
    uint8_t wrongProtocol = 0;
    // 0 local network, 1 address book, 2 master server.
    int kind = 0;
    uint8_t password = 0;
};

class CMultiplayerScreen : public CInterfaceScreen {
public:
    static constexpr int kVisibleLines = 15;
    static constexpr size_t kBufferSize = 128;
    // Result bases of the boxes the screen asks.
    static constexpr int kNoticeBox = 0x10000;
    static constexpr int kAddressBox = 0x20000;
    static constexpr int kHostPasswordBox = 0x30000;
    static constexpr int kMasterBox = 0x40000;
    static constexpr int kJoinPasswordBox = 0x50000;

    explicit CMultiplayerScreen(CInterface3D* owner);
    ~CMultiplayerScreen() override;

    void Tick() override;
    void Create() override;
    void Destroy() override {}
    void OnChildClosed(int code) override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonDblClk(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;

    void BuildList();
    void Draw();

    const std::vector<SServerLine>& GetLines() const { return m_Lines; }
    int GetSelected() const { return m_Selected; }
    int GetScrollTop() const { return m_ScrollTop; }
    int GetSortMode() const { return m_SortMode; }
    int GetMaxPlayers() const { return m_MaxPlayers; }
    int GetRegion() const { return m_Region; }
    bool IsLocalOnly() const { return m_LocalOnly != 0; }
    bool HasHostPassword() const { return !m_Password.empty(); }
    const std::string& GetRegionName(int region) const;
    const std::string& GetEntry(int n) const { return m_Texts[static_cast<size_t>(n)]; }
    CEditBox* GetEditBox() const { return m_EditBox; }
    CHorzScrollBar* GetSlider() const { return m_Slider; }
    CScrollBar* GetScrollBar() const { return m_ScrollBar; }
    bool IsConnectingShown() const;
    // The markers' texture offsets (the figures the rules set).
    float GetLocalOnlyMarkerOffset() const;
    float GetPasswordMarkerOffset() const;
    float GetRegionMarkerOffset(int region) const;
    bool AreHostMarkersShown() const;

private:
    void Act();
    void EditAddressBook();
    void FetchMasterList();
    void Select(int index, bool scroll);
    void WriteAddressBook();
    void ReadAddressBook();
    void JoinSelected(const std::string& password);
    void CloseScreen(bool writeBook);
    void SetHostTooltips(bool hosting);
    void ShowMarkers();
    CI3DFigure* Quad(float z, int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1);

    float m_RefreshTimer = 0.0f;
    std::vector<SServerLine> m_Lines;
    int m_Selected = 0;
    CNetAddress m_SelectedAddress;
    int m_ScrollTop = 0;
    CScrollBar* m_ScrollBar = nullptr;
    CHorzScrollBar* m_Slider = nullptr;
    CEditBox* m_EditBox = nullptr;
    int m_MaxPlayers = 6;
    int m_Region = 0;
    char m_Buffer[kBufferSize] = {};
    uint8_t m_LocalOnly = 1;
    std::string m_Password;
    std::vector<std::string> m_RegionNames;
    std::vector<std::string> m_Texts;
    int m_SortMode = 0;
    uint8_t m_HostTooltipsSet = 0;

    bool m_WasConnecting = false;
    // Linked to a server: waiting until the game flow can enter the session's zone.
    CInterfaceSurface* m_TextSurface = nullptr;
    CInterfaceSurface* m_ConnectingSurface = nullptr;
    CI3DFigure* m_SortArrow = nullptr;
    CI3DFigure* m_Highlight = nullptr;
    CI3DFigure* m_LocalOnlyMarker = nullptr;
    CI3DFigure* m_PasswordMarker = nullptr;
    CI3DFigure* m_RegionMarkers[4] = {};
    // The markers' texture offsets: the four regions, local only, password.
    float m_MarkerOffsets[6] = {};
    bool m_MarkersShown = false;
};

// The master server's list, fetched over TCP behind a box with a progress bar and Cancel. The box
// closes itself with its result base combined with 2 when the list came, the connection failed or
// the player cancelled.
class CConnectProgressBox : public CMessageBoxScreen {
public:
    CConnectProgressBox(CInterface3D* owner, const char* titleKey, const char* text, int resultBase,
                        const CNetAddress& address, int32_t request);
    ~CConnectProgressBox() override;

    void Create() override;
    void Tick() override;
    void Destroy() override;

    float GetProgress() const { return m_Progress; }

private:
    int m_ResultBase;
    std::unique_ptr<CTcpSocket> m_Socket;
    CI3DFigure* m_Bar = nullptr;
    float m_Progress = 0.0f;
};

// Screens of this library open it by this.
CInterfaceScreen* MakeMultiplayerScreen(CInterface3D* owner);

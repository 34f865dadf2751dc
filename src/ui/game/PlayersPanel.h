// The players of a network game in the top right corner of the screen that carries it: one face
// per player, the local player rightmost, with where each player is and the state of the item
// exchanges under the faces. A click on another player's face offers an exchange or withdraws the
// one offered; while the console's kick or ban pick is on, a click sends that command for the
// player instead. Once the server has paired two offers, the panel takes the party to the exchange
// screen.
#pragma once
#include <string>
#include <vector>

#include "core/base/StringHelpers.h"
#include "core/objects/SharedObject.h"
#include "ui/framework/InterfaceElement.h"

class CInterfaceSurface;
class CPlayerEntryMessage;

class CPlayersPanel : public CInterfaceElement {
public:
    static constexpr int kFaceWidth = 56;
    // The screen's pick mode (0 none, 1 kick, 2 ban), which a click reads and ends; null: never.
    CPlayersPanel(CInterface3D* owner, int* pickMode);
    ~CPlayersPanel() override;

    // Rebuilds the faces from the network client's players.
    void Refresh();
    void AddFace(const std::string& figureName, const std::string& pictureName);

    void Tick() override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnMouseMove(uint32_t keys, int x, int y) override;

    const std::vector<CSharedRef<CPlayerEntryMessage>>& GetPlayers() const { return m_Players; }
    int GetFaceCount() const { return m_FaceCount; }
    // Where each face's picture lies in its atlas texture (texels).
    const std::vector<std::pair<int, int>>& GetFaceTiles() const { return m_Tiles; }
    // The two status lines under each face as the last tick drew them.
    const std::vector<std::pair<std::string, std::string>>& GetStatusLines() const { return m_Lines; }
    // The names a player's face is made from (figure, picture).
    static std::pair<std::string, std::string> FaceNames(const std::string& heroPrototype);

private:
    std::vector<CSharedRef<CPlayerEntryMessage>> m_Players;
    CStringArray m_StatusTexts;
    int m_FaceCount = 0;
    int* m_PickMode;
    CInterfaceSurface* m_Status = nullptr;
    std::vector<std::pair<std::string, std::string>> m_Lines;
    std::vector<std::pair<int, int>> m_Tiles;
};

// The screen shown while a zone is played: the client world and, over it, the battle panels. It
// keeps the party's units in the zone and which of them are selected, turns mouse and keys into
// orders for the server (BattleInput.cpp), shows what units say, quest events and received items as
// message lines, asks before the party leaves the zone and saves its own state with the game.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "ui/framework/InterfaceScreen.h"

class CBattleMessagesPanel;
class CBattleMovementPanel;
class CBattlePortraitsPanel;
class CBattleQuickItemsPanel;
class CBattleSkillsPanel;
class CBattleSpeedPanel;
// Unit information panel.
class CBattleUnitInfoPanel;
// Minimap panel.
class CBattleMinimapPanel;
class CBattleSpellsPanel;
class CBattleWeaponsPanel;
class CDataStream;
class CMapObject;
class CPlayerClient;
class CTexture;
class CUnit;
class CWorldClient;
class ScrollText;

// What a click on the world does next.
enum BattleAction : int32_t {
    BATTLE_ACTION_NONE = 0,
    BATTLE_ACTION_SPELL_ON_OBJECT = 1,
    BATTLE_ACTION_SPELL_AT_POINT = 2,
    BATTLE_ACTION_ITEM_ON_OBJECT = 3,
    BATTLE_ACTION_ITEM_AT_POINT = 4,
    BATTLE_ACTION_QUEST_ITEM = 6,
    BATTLE_ACTION_FOLLOW = 7,
    BATTLE_ACTION_SCIENCE = 8,
};

// Aimed body parts, in the order of the packet's body part codes.
enum AimedPart { AIM_HEAD = 0, AIM_BODY, AIM_LHAND, AIM_RHAND, AIM_LLEG, AIM_RLEG, AIM_COUNT };

class CBattleScreen : public CInterfaceScreen {
public:
    // Result codes of the boxes the screen opens.
    static constexpr int kLeaveBoxBase = 0x10000;
    static constexpr int kGameOverBoxBase = 0x20000;
    static constexpr int kLoadScreenClosed = 0x100001;
    static constexpr int kNetworkClosed = 0x90001;
    // Stream versions of the saved screen state that added the message log and the pending leave.
    static constexpr int32_t kLogVersion = 71;
    static constexpr int32_t kLeaveVersion = 98;
    static constexpr int32_t kStateVersion = 98;
    // Client-side state bits of units.
    static constexpr uint32_t kSelectedBit = 0x10;
    static constexpr uint32_t kBandHighlightBit = 0x100;
    static constexpr uint32_t kPickableBit = 0x400000;

    explicit CBattleScreen(CInterface3D* owner);
    ~CBattleScreen() override;

    void Create() override;
    void Destroy() override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void Tick() override;
    void OnChildClosed(int result) override;
    void OnUnitsChanged(void* items, int money, int flag) override;
    void OnUnitSelected(CUnit* unit) override;
    void OnUnitDeselected(CUnit* unit) override;
    void OnGameOver(int end) override;
    void OnSay(int speaker, int kind, const char* textKey) override;
    void OnQuestMessage(const char* text, float value) override;
    bool AutoSave() override;
    void OnNetworkModeChanged(int mode) override { m_PlayerPick = mode; }
    int GetPlayerPick() const { return m_PlayerPick; }
    // The network game's portraits as last built: the players' heroes in this zone by key, and the
    // join serials of the players elsewhere.
    const std::vector<int32_t>& GetNetworkUnitKeys() const { return m_NetworkUnitKeys; }
    const std::vector<int32_t>& GetNetworkAbsentIds() const { return m_NetworkAbsentIds; }
    void SaveScreenState() override;

    // Input (BattleInput.cpp).
    void Cancel() override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    void OnMouseMove(uint32_t keys, int x, int y) override;
    void OnLButtonDblClk(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;
    void OnKeyUp(uint32_t key, int repeat, int flags) override;
    int OnMouseWheel(uint32_t keys, int delta, int x, int y) override;
    // What the key bound to the action does.
    void OnActionKey(int action);

    // Orders (BattleInput.cpp).
    void ClickWorld(CMapObject* object, int x, int y);
    void SelectPartyUnit(int index);
    void IssueMoveOrder(const CVector& point, bool attackMove, bool twice);
    void IssueAttackOrder(CMapObject* target, bool twice);
    void IssueBodyActionOrder(CMapObject* dead, bool twice);
    void IssueUseOnObject(CMapObject* target, bool quickItem);
    void IssueUseAtPoint(CVector point, CMapObject* target, bool quickItem);
    void UpdateCursor(CMapObject* object, int x, int y);
    // Pending action 0, slot -1, value -1; every slot of the choosing panels back to its normal look.
    void CancelAction();
    // Re-aims the panels at the selection; after every selection change.
    void RefreshPanels();
    std::string GetUnitName(CUnit* unit) const;
    // The selected units of the party list, in list order.
    std::vector<CUnit*> GetSelectedUnits() const;
    // The unit's portrait nods after a random delay of up to 0.3 seconds.
    void Nod(CUnit* unit);
    // Applies the saved screen state of a stream of the given version (Create reads the game's).
    bool ReadScreenState(CDataStream& stream, int32_t version);
    void WriteScreenState(CDataStream& stream) const;

    // The client world the screen shows (the game's unless a test gives its own).
    static CWorldClient& Client();
    // The first line of a text entry, or empty when there is none.
    CPlayerClient* PlayerClient() const;
    bool IsNetworkGame() const;

    const std::vector<CUnit*>& GetParty() const { return m_Party; }
    int32_t pendingAction = BATTLE_ACTION_NONE;
    int32_t actionSlot = -1;
    int32_t actionValue = -1;
    int32_t leaveExit = -1;
    bool leavePending = false;
    std::array<bool, AIM_COUNT> aimedParts{};
    std::array<int32_t, 3> questItemTarget{};
    bool IsWorldPressed() const { return m_WorldPress; }
    bool IsBandShown() const { return m_BandShown; }
    const RECT& GetBand() const { return m_Band; }
    int GetQuestSound() const { return m_QuestSound; }
    bool IsZoneEntered() const { return m_ZoneEntered; }
    const std::vector<int32_t>& GetReselectList() const { return m_Reselect; }
    float GetMinimapZoom() const { return m_MinimapZoom; }

    CBattleWeaponsPanel* weaponsPanel = nullptr;
    CBattleQuickItemsPanel* quickItemsPanel = nullptr;
    CBattleSpellsPanel* spellsPanel = nullptr;
    CBattleSkillsPanel* skillsPanel = nullptr;
    CBattlePortraitsPanel* portraitsPanel = nullptr;
    CBattleSpeedPanel* speedPanel = nullptr;
    CBattleMovementPanel* movementPanel = nullptr;
    ScrollText* messageLine = nullptr;
    CBattleMessagesPanel* messagesPanel = nullptr;
    // Unit information panel.
    CBattleUnitInfoPanel* unitInfoPanel = nullptr;
    // Minimap panel.
    CBattleMinimapPanel* minimapPanel = nullptr;
    // Canvases 0 and 1 and "battle00".
    CTexture* canvases[2] = {};
    CTexture* battleTexture = nullptr;

private:
    void AddParty(CUnit* unit, bool select);
    void ShowSelected(CUnit* unit, bool on);
    void AddMessage(const std::string& text);
    bool IsPartyUnit(CMapObject* object, int* index = nullptr) const;
    CMapObject* PickUsable(int x, int y) const;
    bool ExitAllowsLeave(const CVector& point, int32_t* exit) const;
    void PressWorld(int x, int y);

    std::vector<CUnit*> m_Party;
    bool m_WorldPress = false;
    bool m_BandShown = false;
    int m_PressX = 0, m_PressY = 0;
    RECT m_Band{};
    std::vector<int32_t> m_Reselect;
    std::map<int32_t, std::string> m_PersonNames;
    int m_QuestSound = 0;
    bool m_ZoneEntered = false;
    int m_PlayerPick = 0;
    // The network party as last built: the heroes in the zone by key, the absent players' ids and
    // the local player's unit key.
    void FollowNetworkPlayers();
    std::vector<int32_t> m_NetworkUnitKeys, m_NetworkAbsentIds;
    int32_t m_NetworkOwnKey = -1;
    bool m_NetworkBuilt = false;
    float m_MinimapZoom = 1.0f;
    std::string m_HeldLog;
};

// The builder the screen factory registers as screen 1.
CInterfaceScreen* MakeBattleScreen(CInterface3D* owner);

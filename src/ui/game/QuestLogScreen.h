// The quest log over the battle screen: the quests of one zone, by the order the quest database
// gives them, with their states, and the selected quest's description, rewards and sub-objectives.
// The quest picked last is remembered for the next opening.
#pragma once
#include <string>
#include <vector>

#include "ui/framework/InterfaceScreen.h"

class ScrollText;

class CQuestLogScreen : public CInterfaceScreen {
public:
    static constexpr int kRows = 5;
    explicit CQuestLogScreen(CInterface3D* owner);
    void SetContext(const std::string& zone, bool fromConversation);
    void Create() override;
    void Destroy() override {}
    const char* GetTutorialName() override { return "quest_mission"; }
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;

    void ShowZone(const std::string& zone);
    void DrawQuestList();
    void ShowQuestDetails();
    void ScrollToSelection();

    const std::vector<std::string>& GetQuests() const { return m_Quests; }
    int GetSelectedQuest() const { return m_Selected; }
    int GetListOffset() const { return m_Offset; }
    // The rows as the last DrawQuestList wrote them: title and state.
    const std::vector<std::pair<std::string, int>>& GetRows() const { return m_Rows; }
    const std::string& GetDetails() const { return m_Details; }
    // The name of the quest selected last in any quest log.
    static std::string& RememberedQuest();

private:
    std::string m_Context;
    bool m_FromConversation = false;
    std::string m_Zone;
    std::vector<std::string> m_Quests;
    int m_Selected = -1;
    int m_Shown = -2;
    int m_Offset = 0;
    std::vector<std::pair<std::string, int>> m_Rows;
    std::string m_Details;
    ScrollText* m_DetailsPanel = nullptr;
};

CInterfaceScreen* MakeQuestLogScreen(CInterface3D* owner, const std::string& zone);

// The quest log over the battle screen: the quests of one zone, by the order the quest database
// gives them, with their states, and the selected quest's description, rewards and sub-objectives.
// The quest picked last is remembered for the next opening.
#pragma once
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ui/framework/InterfaceScreen.h"

class CScrollBar;
class ScrollText;

class CQuestLogScreen : public CInterfaceScreen {
public:
    static constexpr int kRows = 5;
    // An exit of the shown zone on its map: whether it may be chosen, its number in the zone's
    // list, the travel time to it (global map only), its centre in zone units and on the layout.
    struct SExitMarker {
        bool flag = false;
        int exit = 0;
        float travelTime = 0.0f;
        float x = 0.0f, y = 0.0f;
        float screenX = 0.0f, screenY = 0.0f;
    };
    // Figures and hot regions that live as long as the screen; the zone's come after them.
    static constexpr size_t kFixedFigures = 21;
    static constexpr size_t kFixedRegions = 4 + kRows;
    static constexpr size_t kZoneMapFigure = 3;

    explicit CQuestLogScreen(CInterface3D* owner);
    void SetContext(const std::string& zone, bool fromConversation);
    // The global map's opening: the zone's entrances reachable with their travel times.
    void SetContext(const std::string& zone, const std::map<int, float>* routes, bool fromGlobalMap, bool fromConversation);
    void Create() override;
    void Destroy() override;
    void Tick() override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    const char* GetTutorialName() override { return m_FromGlobalMap ? "quest_global_map" : "quest_mission"; }
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;

    void ShowZone(const std::string& zone);
    void DrawQuestList();
    void ShowQuestDetails();
    void ScrollToSelection();
    void SelectExit(int marker);
    void LoadQuestPoints(const std::string& quest);
    // The layout point of a zone point on the shown map.
    void MapPoint(float x, float y, float& sx, float& sy) const;

    const std::vector<SExitMarker>& GetExitMarkers() const { return m_Markers; }
    // The figure of exit marker i: the markers' figures come last before the quest points'.
    CI3DFigure* GetExitMarkerFigure(size_t i) const
    {
        const size_t first = m_PointFigures - std::min(m_PointFigures, m_Markers.size());
        return first + i < m_PointFigures && first + i < m_Figures.size() ? m_Figures[first + i] : nullptr;
    }
    int GetSelectedExit() const { return m_SelectedExit; }
    const std::vector<std::pair<float, float>>& GetQuestPoints() const { return m_Points; }
    const std::vector<std::string>& GetZoneList() const { return m_ZoneList; }
    const std::string& GetShownZone() const { return m_Zone; }
    CScrollBar* GetScrollBar() const { return m_ScrollBar; }

    const std::vector<std::string>& GetQuests() const { return m_Quests; }
    int GetSelectedQuest() const { return m_Selected; }
    int GetListOffset() const { return m_Offset; }
    // The rows as the last DrawQuestList wrote them: title and state.
    const std::vector<std::pair<std::string, int>>& GetRows() const { return m_Rows; }
    const std::string& GetDetails() const { return m_Details; }
    // The name of the quest selected last in any quest log.
    static std::string& RememberedQuest();

private:
    void Accept();
    void Close(const char* sound);
    CI3DFigure* Quad(float depth, int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1, CTexture* texture);

    std::vector<std::string> m_ZoneList;
    std::string m_Context;
    bool m_FromGlobalMap = false;
    const std::map<int, float>* m_Routes = nullptr;
    bool m_FromConversation = false;
    int m_ZoneIndex = 0;
    std::vector<SExitMarker> m_Markers;
    int m_SelectedExit = -1;
    float m_MarkerScale = 1.0f;
    float m_Pulse = 0.0f;
    std::vector<std::pair<float, float>> m_Points;
    uint32_t m_SavedAlphaRef = 0;
    CScrollBar* m_ScrollBar = nullptr;
    CTexture* m_Sheet = nullptr;
    CTexture* m_Cross = nullptr;
    size_t m_FixedTextures = 0;
    size_t m_PointFigures = kFixedFigures, m_PointRegions = kFixedRegions;
    float m_ZoneWidth = 32.0f, m_ZoneHeight = 32.0f;
    bool m_Closing = false;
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

// The global map: the party's region as a turnable model seen from above, with an overlay per zone
// (grey while unknown), markers for the party, open quests and briefing zones, clouds drifting above
// and below, the region's title with the game day, and buttons to turn the map or go to the camp.
// Zones are picked by their colour in a picture rendered on request; a click finds the quickest
// route over the zones' exits and starts the journey (a briefing zone) or opens the zone's quest log
// to choose the entrance.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "render/textures/ProcTexture.h"
#include "ui/framework/InterfaceScreen.h"

struct CMapZone;

// The drifting clouds: the renderer's noise key frames, blended over time into 16-bit pixels.
class CGlobalMapClouds : public CNoiseTexture {
public:
    explicit CGlobalMapClouds(int side) : CNoiseTexture(side) {}
};

class CGlobalMapScreen : public CInterfaceScreen {
public:
    static constexpr int kScreenId = 4;
    // The fixed figures before the markers: the party's two markers and the map.
    static constexpr int kFixedFigures = 3;
    // Regions 0 to 2 are the buttons; a region per brief entry follows.
    static constexpr int kButtonRegions = 3;
    static constexpr int kTuningStages = 18;
    // The values the screen starts from (see GlobalMapScreen.cpp).
    static const int32_t kCloudTuning[kTuningStages];

    struct SZoneEntry {
        int32_t state = 0;
        int32_t briefIndex = -1;
        std::string name;
        std::string title;
    };
    struct SQuestEntry {
        int32_t zoneEntry = 0;
        CVector position;
        std::string questName;
        std::string title;
    };
    struct SBriefEntry {
        int32_t zoneEntry = 0;
        CVector position;
        std::string name;
        std::string title;
    };
    struct SRouteStep {
        const CMapZone* zone = nullptr;
        int32_t exit = 0;
    };

    explicit CGlobalMapScreen(CInterface3D* owner);
    ~CGlobalMapScreen() override;

    bool Draw3D(CD3DVisualizator* visualizator) override;
    void Tick() override;
    void Create() override;
    void Destroy() override;
    void OnChildClosed(int result) override;
    void SaveScreenState() override;
    const char* GetTutorialName() override;
    void Cancel() override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    void OnMouseMove(uint32_t keys, int x, int y) override;
    void OnRButtonDown(uint32_t keys, int x, int y) override;
    void OnRButtonUp(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;

    // --- The zones, their picking and the routes ---
    void BuildEntries();
    static CVector ReadQuestPosition(const std::string& name);
    static CVector ReadZonePosition(const std::string& name);
    static std::string GetQuestTitle(const std::string& name);
    static std::string GetZoneTitle(const std::string& name);
    static std::string GetTolviTitle(const std::string& name);
    void RenderZoneIdMap();
    int ZoneAt(int x, int y);
    void SetHighlight(int index, bool isBrief);
    void FindRoutes(const CMapZone& zone);
    void TravelToBrief(int brief);
    void OpenZoneQuestLog(int zone);
    // The route search's answer for the last click: entrance of the target -> best travel time in
    // hours, -1 for an exit of the party's own zone.
    const std::map<int32_t, float>& GetRoutes() const { return m_Routes; }
    bool RouteFound() const { return m_Found; }
    // The search as a click runs it: from the current zone towards the target.
    void SearchRoutes(const std::string& target);

    // Applies the tuning values of one stage (0-3 background, 4-15 the cloud layers, 16-17 the
    // clouds' alpha ramp).
    void ApplyTuningColour(int stage);
    // The day line of the title box for a game time in hours.
    static std::string FormatDayText(float gameTime);

    const std::vector<SZoneEntry>& GetZones() const { return m_Zones; }
    const std::vector<SQuestEntry>& GetQuests() const { return m_Quests; }
    const std::vector<SBriefEntry>& GetBriefs() const { return m_Briefs; }
    int GetSpinDirection() const { return m_SpinDirection; }
    float GetSpinAngle() const { return m_SpinAngle; }
    bool IsDragging() const { return m_Dragging; }
    bool IsRefreshRequested() const { return m_RefreshRequest != 0; }
    bool IsCampBarred() const { return m_CampBarred == 1; }
    const std::string& GetLastHovered() const { return m_LastHovered; }
    const std::string& GetTolviTitleText() const { return m_TolviTitle; }
    const std::string& GetDayText() const { return m_DayText; }
    const CQuaternion& GetOrientation() const { return m_Orientation; }
    const CVector& GetPartyPosition() const { return m_PartyPosition; }
    // The layout point where a point of the map model is shown.
    void MapPointToLayout(const CVector& point, float& x, float& y) const;
    // Index of a figure: the first figure after the markers ("base").
    int BaseFigure() const { return kFixedFigures + m_MarkerTotal; }
    // Where the identification picture is kept (null before Create or without a display).
    CInterfaceSurface* GetPickSurface() const { return m_PickSurface; }
    const float* GetHighlightColour() const { return m_Highlight; }
    bool HasBriefRedirect() const { return m_BriefRedirect; }

private:
    void RebuildOrientation();
    CVector MapPoint(const CVector& point) const;
    void PlaceMarkers();
    void PlaceBriefRegion(int brief);
    void DrawTitleBox();
    void ShowHover(int entry, bool isBrief);
    void HideHover();
    CI3DFigure* Figure(int index) const;
    CI3DFigure* MakeQuad(float z, float x0, float y0, float x1, float y1, int ua, int va, int ub, int vb);
    void MakeFlat(CI3DFigure* figure, int a, int r, int g, int b);
    void UpdateClouds();
    void RouteFrom(const CMapZone& zone);

    int32_t m_ZoneCount = 0, m_QuestCount = 0, m_BriefCount = 0;
    int32_t m_MarkerTotal = 0;
    int32_t m_SpinDirection = 0;
    float m_Time = 0.0f;
    std::string m_TolviTitle;
    std::string m_DayText;
    CVector m_PartyPosition;
    std::vector<SZoneEntry> m_Zones;
    std::vector<SBriefEntry> m_Briefs;
    std::vector<SQuestEntry> m_Quests;
    // The route search.
    std::vector<SRouteStep> m_Path;
    float m_Accumulated = 0.0f;
    std::string m_Target;
    bool m_Found = false;
    bool m_Guard = false;
    std::map<int32_t, float> m_Routes;

    CQuaternion m_Orientation;
    CQuaternion m_Tilt;
    float m_SpinAngle = 0.0f;
    float m_Depth = 10.0f;
    float m_CentreX = 400.0f, m_CentreY = 280.0f;
    int32_t m_RefreshRequest = 0;
    CInterfaceSurface* m_PickSurface = nullptr;
    CGlobalMapClouds* m_Clouds = nullptr;
    // Four colours as (alpha, red, green, blue): the background and the three cloud layers; then
    // the clouds' alpha ramp (threshold, base).
    int32_t m_Tuning[kTuningStages] = {};
    int32_t m_TuningStage = 0;
    bool m_Dragging = false;
    std::string m_LastHovered;
    bool m_BriefRedirect = false;
    int32_t m_CampBarred = 0;
    float m_Highlight[3] = {0.0f, 1.0f, 0.0f};
    bool m_AutosavePending = false;
    int32_t m_WindSound = -1;
    uint32_t m_SavedClearColour = 0xFF000000;
    // The pictures the zone figures switch between.
    CTexture* m_MapTexture = nullptr;
    CTexture* m_GreyTexture = nullptr;
    CTexture* m_SysTexture = nullptr;
    CTexture* m_CloudTexture = nullptr;
};

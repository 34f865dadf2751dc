// The panel in the top-left corner that describes one unit (the selected one, or the one under the
// mouse): its turning figure, name and one of four pages picked by the tabs on its left edge:
// 0 the portrait with its bars and a height ruler, 1 the six body parts, 2 statistics, 3 the
// spells acting on it. The arrow button slides it out to the left and back.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "ui/game/BattlePanels.h"

class CBattleUnitInfoPanel : public CBattlePanel {
public:
    static constexpr int kExtent = 180;
    static constexpr int kPageCount = 4;
    // Where each of the six body parts is shown on page 1, in the unit's body part order.
    static constexpr std::array<std::array<int, 2>, 6> kPartPlaces{{{50, 35}, {50, 105}, {95, 70}, {5, 70}, {95, 140}, {5, 140}}};

    CBattleUnitInfoPanel(CInterface3D* owner, CBattleScreen* screen) : CBattlePanel(owner, screen) {}
    void Create(int page, bool hidden);
    void Layout();
    void UpdateTabs();
    void SetPage(int page);
    void StartSlide() { m_Animating = true, m_Direction = -m_Direction; }
    // The battle screen's selection and hover; the offset and scale place the unit's portrait.
    void SetSelectedUnit(CUnit* unit, float offset, float scale, const std::string& name);
    void SetHoveredUnit(CUnit* unit, float offset, float scale, const std::string& name);
    void Tick() override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    int OnMouseWheel(uint32_t keys, int delta, int x, int y) override { return (void)keys, (void)delta, WheelOverRegion(x, y); }

    static constexpr size_t kEffectRows = 6;
    // The cells of the icon texture that hold the spell pictures of the effects page (texels).
    static constexpr std::array<std::array<int, 2>, kEffectRows> kIconCells{{{0, 128}, {0, 192}, {64, 0}, {64, 64}, {64, 128}, {64, 192}}};

    // One line of the effects page: the spell's title, the seconds left and its picture (-1 none).
    struct SEffectLine {
        std::string title;
        int seconds = 0;
        int picture = -1;
    };
    static std::vector<SEffectLine> EffectLines(CUnit* unit);
    const std::array<int, kEffectRows>& GetIconCells() const { return m_IconCells; }

    // The lines of the statistics page, as drawn (top to bottom).
    std::vector<std::string> BuildStatistics(CUnit* unit) const;
    // The shown label of body part k of the unit, and whether it is drawn red (crippled).
    std::string BodyPartLabel(CUnit* unit, int part) const;

    CUnit* GetSelectedUnit() const { return m_Units[0]; }
    CUnit* GetHoveredUnit() const { return m_Units[1]; }
    CUnit* GetShownUnit() const { return m_Units[1] != nullptr ? m_Units[1] : m_Units[0]; }
    int GetPage() const { return m_Page; }
    int GetOffset() const { return m_Offset; }
    float GetDirection() const { return m_Direction; }
    bool IsAnimating() const { return m_Animating; }
    // The bars the last Draw3D showed (0 hit points, 1 mana, 2 + k body part k): -1 when not shown
    // at all, else the filled share (0 shows the frame alone).
    const std::array<float, 8>& GetShownBars() const { return m_Bars; }
    bool IsRulerShown() const { return m_Ruler; }
    // Whether the effects page shows its mark for more effects than it lists.
    bool IsMoreMarkShown() const;
    // Whether the last Draw3D drew the unit's figure.
    bool IsPortraitDrawn() const { return m_PortraitDrawn; }
    // The unit's height now over its figure's standing height (1 without a figure).
    static float HeightRatio(CUnit* unit);
    // The portrait's height above the unit's feet, in the interface's view units at the portrait's
    // depth; and the offset and scale the battle screen gives for a unit (its figure fills that).
    static constexpr float kPortraitHeight = 1.7f;
    static void PortraitValuesOf(CUnit* unit, float& offset, float& scale);
    // The texts the last Draw3D wrote on the panel's surface, in order.
    const std::vector<std::string>& GetDrawnTexts() const { return m_Drawn; }

private:
    void ShowBar(size_t figure, float left, float top, float width, float height, float fraction, int texelLeft, int texelTop);
    void DrawBars(CUnit* unit);
    void DrawBodyParts(CUnit* unit);
    void DrawEffects(CUnit* unit);
    void DrawPortrait(CD3DVisualizator* visualizator, CUnit* unit, float offset, float scale);
    void Text(const std::string& text, int left, int top, int right, int bottom, int font, uint32_t colour, uint32_t format);
    bool IsParty(CUnit* unit) const;

    // Drops a unit that left the client world since it was given (looked up by its key).
    void ForgetVanishedUnits();

    CUnit* m_Units[2] = {};
    int32_t m_Keys[2] = {-1, -1};
    float m_Offsets[2] = {};
    float m_Scales[2] = {1.0f, 1.0f};
    std::string m_Names[2];
    bool m_Animating = false;
    int m_Offset = 0;
    float m_Position = 0.0f;
    float m_Direction = -1.0f;
    int m_Page = 0;
    std::vector<std::string> m_Labels;
    std::vector<std::string> m_PartNames;
    std::vector<std::string> m_Drawn;
    std::array<float, 8> m_Bars{};
    std::array<int, kEffectRows> m_IconCells{-1, -1, -1, -1, -1, -1};
    bool m_Ruler = false;
    bool m_PortraitDrawn = false;
};

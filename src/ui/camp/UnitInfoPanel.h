// The panel on the left of the camp and personage screens that shows the owner screen's current
// personage: its name with arrows through the party, and one of three contents: body protection
// with the current weapon (0), the point distribution of a personage being made (10), or the main
// values with experience and encumbrance (any other; the screens use 1 and 11).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/camp/inventory/InfoPanel.h"
#include "ui/camp/inventory/InventoryScreen.h"
#include "ui/camp/inventory/InventoryTexts.h"

class CPartyHero;

class CUnitInfoPanel : public CItemPanel {
public:
    static constexpr int kContentProtection = 0;
    static constexpr int kContentPoints = 10;
    static constexpr int kStatLow = 15;
    static constexpr int kStatHigh = 35;
    static constexpr int kPointTotal = 75;

    CUnitInfoPanel(CInterface3D* owner, CInventoryScreen* screen);

    void Build() override;
    // Arrows only when the local party has two or more heroes.
    void SetPersonage(int index, const char* name);
    void SetMode(int content);
    void RebuildText();
    // What the row under a screen point means, for the information panel; false for nothing.
    bool GetHoverInfo(int x, int y, SSkillInfo& out) const;

    void Tick() override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;

    int GetContent() const { return m_Content; }
    int GetPersonage() const { return m_Personage; }
    const std::string& GetPersonageName() const { return m_Name; }
    int GetTall() const { return m_Tall; }
    int GetRepeatButton() const { return m_RepeatButton; }
    // The points still free in content 10: 75 minus the three truncated base values.
    int PointsLeft() const;
    // The texts of the last drawing, in the order they were drawn (a value after its label).
    const std::vector<std::string>& GetDrawnTexts() const { return m_Drawn; }

private:
    // One step of a -/+ button (regions 6 to 13); false when it cannot act.
    bool Step(int region);
    void EndRepeat();
    void DrawLine(CInterfaceSurface& surface, const std::string& text, const RECT& rect, uint32_t format,
                  COLORREF colour = kValueColour, int font = 0);
    void DrawValueLine(CInterfaceSurface& surface, int& y, int left, int right, const std::string& label, int value,
                       int maximum, bool withMaximum);
    void DrawBodyPartLine(CInterfaceSurface& surface, int& y, const std::string& partName, int part);

    int m_Personage = 0;
    std::string m_Name;
    int m_Content = 1;
    std::string m_Texts[8];
    int m_Tall = 0;
    int m_RepeatButton = -1;
    float m_RepeatTimer = 0.0f;
    std::vector<std::string> m_Drawn;
};

// The information panel of the inventory screens: 200 by 300 layout units that describe one thing,
// an item (its turning figure over a column of labelled values), a skill or perk of the current
// personage, or a help text of the camp.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "ui/camp/inventory/InventoryScreen.h"
#include "ui/camp/inventory/InventoryTexts.h"

class CParty;
class CUnitParams;

// What the panel under the mouse asks the information panel to explain about a personage.
struct SSkillInfo {
    enum Kind {
        kNothing = -1,
        kMainStat = 0,
        kSkill = 1,
        kSkillBase = 2,
        kPerkGroup = 3,
        kBodyPart = 4,
        kAttackDefence = 5,
        kSkillList = 6,
        kPlainText = 7,
    };
    int kind = kNothing;
    int index = 0;
    int bodyPart = 0;
    CItem* item = nullptr;
    const CUnitParams* params = nullptr;
    std::string name;
};

// Overall value, strong list and weak list of seven protection values (value 6 is the overall one).
struct SProtectionTexts {
    std::string overall;
    std::string strong;
    std::string weak;
};
SProtectionTexts BuildProtectionTexts(const float values[7], bool wholeNumbers);

class CInfoPanel : public CItemPanel {
public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 300;
    static constexpr int kRowHeight = 15;
    static constexpr uint32_t kValueColour = 0xA7D7E4;

    CInfoPanel(CInterface3D* owner, CInventoryScreen* screen);
    ~CInfoPanel() override;

    void ShowAt(int left, int top);
    void SetItem(CItem* item);
    CItem* GetItem() const;
    void RebuildText();
    void ShowCampHelp(int number);
    void ShowSkillInfo(const SSkillInfo& record);

    bool Draw3D(CD3DVisualizator* visualizator) override;
    CItem* ItemAtPoint(int, int, int& code) override { return code = 0, nullptr; }
    void Cancel() override { RebuildText(); }
    void OnKeyDown(uint32_t key, int repeat, int flags) override;
    void OnKeyUp(uint32_t key, int repeat, int flags) override;

    // The rows of the text last built, one string a row ("" for an empty one); a value drawn
    // right-aligned in a row follows a tab. Wrapped titles and descriptions sit at their first row.
    const std::vector<std::string>& GetRows() const { return m_Rows; }
    const std::string& ItemLabel(int n) const;
    const std::string& SkillLabel(int n) const;
    CParty* GetContainer() const { return m_Container.get(); }
    int GetLeft() const { return m_Left; }
    int GetTop() const { return m_Top; }

private:
    friend class CInfoTextWriter;
    void ClearText();
    // Empty rows at the end are layout only.
    void TrimRows();
    void BuildItemText(CItem& item);
    void BuildGeneralText(CItem& item);
    void BuildQuickSpellText(CItem& item);
    void BuildSpellText(CItem& item);
    void BuildMaterialText(CItem& item);
    void BuildInstructionText(CItem& item);
    void BuildSpellPrototypeText(CItem& item);
    void BuildRuneText(CItem& item);

    std::unique_ptr<CParty> m_Container;
    int m_Left = 0;
    int m_Top = 0;
    std::vector<std::string> m_ItemLabels;
    std::vector<std::string> m_SkillLabels;
    std::vector<std::string> m_Rows;
};


// The personage screen of network games: the personages stored in "mp\" listed by name, the
// selected one as a turning figure, and the way to a new personage (look, voice, points and name,
// then equipment and first skills), renaming, deleting, re-equipping in the camp, and on to the
// multiplayer connection screen with the chosen one.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/camp/PersonageRules.h"
#include "ui/camp/inventory/InventoryScreen.h"

// Only pointers to these types are used below, so naming them is enough; a source file that calls
// into one must include its header. PersonageRules.h comes in full because SPersonageFaces is held
// by value and the inline face getters reach into it.
class CCampSlotsElement;
class CEditBox;
class CEquipmentPanel;
class CI3DFigure;
class CInfoPanel;
class CInterfaceSurface;
class CItem;
class CModelView;
class CNameStrip;
class CParty;
class CPartyHero;
class CScrollBar;
class CSkillsPanel;
class CSpellItemsPanel;
class CUnit;
class CUnitInfoPanel;

// The number the connection screen registers itself under; the personage screen opens it by it.
constexpr int kMultiplayerScreenId = 10;

// CSkillsPanel knows its screen as a plain CInventoryScreen and reaches this class through the
// virtual hooks, so their signatures must stay those of the base. No destructor is declared: the
// raw pointers below are not deleted when the object dies, so a release has to be explicit.
class CPersonageScreen : public CInventoryScreen {
public:
    // Modes and row counts share values: kLookMode equals kVisibleRows and kEquipMode equals
    // kVisibleVoices. All are plain ints, so the compiler does not notice one used in place of the
    // other.
    static constexpr int kListMode = 9;
    static constexpr int kLookMode = 10;
    static constexpr int kEquipMode = 11;
    static constexpr int kVisibleRows = 10;
    static constexpr int kVisibleVoices = 11;

    explicit CPersonageScreen(CInterface3D* owner);

    void Create() override;
    void Destroy() override;
    void OnChildClosed(int result) override;
    void Tick() override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;

    // The inventory hooks the panels call.
    void OnItemClicked(CItem* item, int panelId) override;
    bool CanAcceptItem(CItem* item, int panelId) override;
    // CSkillsPanel::Rebuild calls this right after updating the hero's parameters, while its row
    // lists are still empty and its available experience is still the old figure. An override that
    // led back into the same panel's Rebuild would recurse without end.
    void RefreshPersonageStats() override;
    CPartyHero* GetCurrentPersonage() override;
    void SetPersonageModel(const std::string& unitName) override;
    float GetChosenEquipmentWeight() override;

    void SetScreenMode(int mode);
    void SelectEntry(int index);
    void BuildPreviewUnit(bool withHelmets);
    void DrawPersonageList();
    void MoveListSelection(int step);
    void OpenConnectionScreen();
    void BeginRename();
    void DeleteSelected();
    void AcceptAppearance();
    void FinishPersonage();
    void DrawVoiceList();
    void MoveVoiceSelection(int step);
    void PlayVoiceSample();

    int GetMode() const { return m_Mode; }
    int GetSelected() const { return m_Selected; }
    int GetListOffset() const { return m_ListOffset; }
    CScrollBar* GetListScrollBar() const { return m_ListBar; }
    CScrollBar* GetVoiceScrollBar() const { return m_VoiceBar; }
    CEditBox* GetRenameBox() const { return m_RenameBox; }
    CEditBox* GetNameBox() const { return m_NameBox; }
    bool IsRenaming() const { return m_Renaming; }
    int GetRotation() const { return m_Rotation; }
    float GetPreviewAngle() const { return m_Angle; }
    // The face getters return references to the screen's own lists, not copies: a caller sees
    // later changes and must not keep the reference beyond the screen's life.
    const std::vector<std::string>& GetMaleFaces() const { return m_Faces.maleFaces; }
    const std::vector<std::string>& GetFemaleFaces() const { return m_Faces.femaleFaces; }
    const std::vector<SPersonageVoice>* GetVoices() const { return m_Voices; }
    int GetSelectedVoice() const { return m_SelectedVoice; }
    int GetVoiceOffset() const { return m_VoiceOffset; }
    // The current personage's voice, kept in its hero record.
    std::string GetVoice();
    const std::string& GetModelName() const { return m_ModelName; }
    int GetMaleFaceIndex() const { return m_MaleFace; }
    int GetFemaleFaceIndex() const { return m_FemaleFace; }
    CItem* GetChosenWeapon() const { return m_ChosenWeapon; }
    CItem* GetChosenQuickItem() const { return m_ChosenQuickItem; }
    CItem* GetChosenSpellItem() const { return m_ChosenSpellItem; }
    // Whether the accept button of the look is lit (the points are spent and a name is typed).
    bool CanAcceptAppearance();
    CUnit* GetPreviewUnit() const { return m_Preview; }
    CUnitInfoPanel* GetUnitPanel() const { return m_UnitPanel; }
    CEquipmentPanel* GetEquipmentPanel() const { return m_EquipmentPanel; }
    CSpellItemsPanel* GetSpellItemsPanel() const { return m_SpellItemsPanel; }
    CSkillsPanel* GetSkillsPanel() const { return m_SkillsPanel; }
    CNameStrip* GetMaleStrip() const { return m_MaleStrip; }
    CNameStrip* GetFemaleStrip() const { return m_FemaleStrip; }
    CInfoPanel* GetInfoPanel() const { return m_InfoPanel; }
    CModelView* GetTitle() const { return m_Title; }

private:
    CParty* Party() const;
    void UpdateListScrollBar();
    void UpdateVoiceScrollBar();
    void EndRename(bool keep);
    void PushPersonageCamp();
    void LeaveNetworkGame();
    void EnterLookMode();
    void ResetLook();
    void BackToLook();
    void ResetEquipment();
    void ChooseFirstItems();
    void RemoveHeroUnits();
    void ShowFigures(const std::vector<int>& shown);
    void PlaceRegions(int mode);
    void SetHeroVoice(int index);
    // References to 4 by 4 arrays keep both dimensions in the type, so a table of another size
    // does not compile.
    void SetBackground(const int (&rects)[4][4], const int (&texels)[4][4]);
    // The chosen items, each selected in its panel.
    void SelectChosenItems();
    void ShowPersonageOnPanel(const char* name);
    void FeedInfoPanel();
    void DrawExperienceTexts();
    void PlaceBar(CI3DFigure* figure, float cx, float cy, float w, float h, bool shown);

    int m_Mode = kListMode;
    // Starts at -1, which is no list index. Rule that value out before indexing, since a cast to
    // size_t would turn it into a huge number.
    int m_Selected = -1;
    int m_ListOffset = 0;
    CScrollBar* m_ListBar = nullptr;
    CScrollBar* m_VoiceBar = nullptr;
    CUnit* m_Preview = nullptr;
    CItem* m_ChosenWeapon = nullptr;
    CItem* m_ChosenQuickItem = nullptr;
    CItem* m_ChosenSpellItem = nullptr;
    SPersonageFaces m_Faces;
    int m_MaleFace = -1;
    int m_FemaleFace = -1;
    float m_Angle = 0.0f;
    int m_Rotation = 0;
    CEditBox* m_RenameBox = nullptr;
    CEditBox* m_NameBox = nullptr;
    bool m_Renaming = false;
    std::string m_RenamePrefix;
    std::string m_ModelName;
    // Null at first, and only a pointer to a const vector: the voices can be read but not changed
    // through it, and the vector has to stay alive as long as the pointer is used.
    const std::vector<SPersonageVoice>* m_Voices = nullptr;
    int m_VoiceOffset = 0;
    // Starts at 0, not at -1 like m_Selected. With m_Voices null or empty even 0 is no valid
    // index, so compare it with the list's size first.
    int m_SelectedVoice = 0;
    int m_VoiceSample = -1;
    CInterfaceSurface* m_ListSurface = nullptr;
    CInterfaceSurface* m_MenuSurface = nullptr;
    CInterfaceSurface* m_TextSurface = nullptr;
    CInterfaceSurface* m_RenameLabel = nullptr;
    // Holds bare pointers: clearing the vector forgets the figures but does not destroy them.
    std::vector<CI3DFigure*> m_Layout;
    CInfoPanel* m_InfoPanel = nullptr;
    CUnitInfoPanel* m_UnitPanel = nullptr;
    CEquipmentPanel* m_EquipmentPanel = nullptr;
    CSpellItemsPanel* m_SpellItemsPanel = nullptr;
    CSkillsPanel* m_SkillsPanel = nullptr;
    CNameStrip* m_MaleStrip = nullptr;
    CNameStrip* m_FemaleStrip = nullptr;
    CCampSlotsElement* m_SlotFrame = nullptr;
    CModelView* m_Title = nullptr;
};

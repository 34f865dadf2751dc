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
#include "ui/framework/InterfaceScreen.h"

class CEditBox;
class CI3DFigure;
class CInterfaceSurface;
class CItem;
class CParty;
class CPartyHero;
class CScrollBar;
class CUnit;

// The screen numbers the personage screen hands over to; the connection screen registers itself
// under its number, the camp under the factory's.
constexpr int kMultiplayerScreenId = 10;
// The camp in its personage variant (it closes back instead of returning to the zone).
constexpr int kPersonageCampScreenId = 11;

class CPersonageScreen : public CInterfaceScreen {
public:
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
    virtual void OnItemClicked(CItem* item, int panelId);
    virtual bool CanAcceptItem(CItem* item, int panelId);
    virtual void RefreshPersonageStats();
    virtual CPartyHero* GetCurrentPersonage();
    virtual void SetPersonageModel(const std::string& unitName);
    virtual float GetChosenEquipmentWeight();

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
    const std::vector<std::string>& GetMaleFaces() const { return m_Faces.maleFaces; }
    const std::vector<std::string>& GetFemaleFaces() const { return m_Faces.femaleFaces; }
    const std::vector<SPersonageVoice>* GetVoices() const { return m_Voices; }
    int GetSelectedVoice() const { return m_SelectedVoice; }
    int GetVoiceOffset() const { return m_VoiceOffset; }
    const std::string& GetVoice() const { return m_Voice; }
    const std::string& GetModelName() const { return m_ModelName; }
    int GetMaleFaceIndex() const { return m_MaleFace; }
    int GetFemaleFaceIndex() const { return m_FemaleFace; }
    CItem* GetChosenWeapon() const { return m_ChosenWeapon; }
    CItem* GetChosenQuickItem() const { return m_ChosenQuickItem; }
    CItem* GetChosenSpellItem() const { return m_ChosenSpellItem; }
    // Whether the accept button of the look is lit (the points are spent and a name is typed).
    bool CanAcceptAppearance();
    // The tall value of the new personage (0 to 1).
    float tall = 0.7f;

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
    void SetBackground(const int (&rects)[4][4], const int (&texels)[4][4]);
    void PlaceBar(CI3DFigure* figure, float cx, float cy, float w, float h, bool shown);

    int m_Mode = kListMode;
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
    std::string m_Voice;
    const std::vector<SPersonageVoice>* m_Voices = nullptr;
    int m_VoiceOffset = 0;
    int m_SelectedVoice = 0;
    int m_VoiceSample = -1;
    CInterfaceSurface* m_ListSurface = nullptr;
    CInterfaceSurface* m_MenuSurface = nullptr;
    CInterfaceSurface* m_TextSurface = nullptr;
    CInterfaceSurface* m_RenameLabel = nullptr;
    std::vector<CI3DFigure*> m_Layout;
};

// The panels of the battle screen. The strip panels (messages, game speed, movement mode) share
// their press, move and wheel handling; the icon panels (weapons, spells, skills) and the quick
// items block show the one selected unit's things and choose what the next click on the world does.
#pragma once
#include <array>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Quaternion.h"
#include "ui/framework/InterfaceElement.h"

class CBattleScreen;
class CI3DFigure;
class CItem;
class CUnit;
class CUnitItem;
class CTexture;
struct CUnitPrototype;

// The strip panels' shared input: a press on a hot region takes the mouse capture so that the
// release reaches the panel; moves and the wheel over a region are the panel's.
class CBattlePanel : public CInterfaceElement {
public:
    CBattlePanel(CInterface3D* owner, CBattleScreen* screen) : CInterfaceElement(owner), m_Screen(screen) {}
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnMouseMove(uint32_t keys, int x, int y) override;

protected:
    // Only while the panel holds the capture; releases it. The hot region under the point, or -2
    // when the release was not the panel's.
    int TakeRelease(int x, int y);
    int WheelOverRegion(int x, int y);
    CI3DFigure* Figure(size_t index) const { return index < m_Figures.size() ? m_Figures[index] : nullptr; }
    // An untextured quad in one colour (ARGB) that lets the world show through by its alpha.
    static void FlatColour(CI3DFigure* figure, uint32_t argb);
    // The interface's arrow figure at the scale, showing the panel sheet's wedge through its
    // texture offset. An installation without it gets an empty figure in its place, so that the
    // panel's figures keep their numbers.
    CI3DFigure* AddArrow(float scale);

    CBattleScreen* m_Screen;
};

// The strip at the top that frames the message line: page 0 the zone's message log, page 1 a
// summary of the party's items; it slides up out of the screen and back.
class CBattleMessagesPanel : public CBattlePanel {
public:
    static constexpr int kExtent = 95;
    CBattleMessagesPanel(CInterface3D* owner, CBattleScreen* screen) : CBattlePanel(owner, screen) {}
    void Create(int page, bool hidden);
    void Layout();
    void SetPage(int page);
    void AddLine(const std::string& line);
    void AddItemLine(CItem* item, bool crippled);
    void AddMoneyLine(int amount);
    void RebuildItemSummary();
    void Tick() override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    int OnMouseWheel(uint32_t keys, int delta, int x, int y) override { return (void)keys, (void)delta, WheelOverRegion(x, y); }
    void StartSlide() { m_Animating = true, m_Direction = -m_Direction; }

    int GetPage() const { return m_Page; }
    int GetOffset() const { return m_Offset; }
    float GetDirection() const { return m_Direction; }
    std::string logText;
    std::string itemSummary;

private:
    bool m_Animating = false;
    int m_Offset = 0;
    float m_Position = 0.0f;
    float m_Direction = -1.0f;
    int m_Page = 0;
};

// The quarter dial in the bottom-right corner: pause, normal and fast speed, and the quest log
// button that pulses while a quest event has not been looked at.
class CBattleSpeedPanel : public CBattlePanel {
public:
    CBattleSpeedPanel(CInterface3D* owner, CBattleScreen* screen) : CBattlePanel(owner, screen) {}
    void Create(bool fast);
    void Tick() override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    void OpenQuestLog();
    // The speed keys set it together with the tick length.
    void SetFast(bool fast) { m_Fast = fast; }
    bool IsFast() const { return m_Fast; }
    void SetQuestReminder(bool on) { m_QuestReminder = on; }
    bool HasQuestReminder() const { return m_QuestReminder; }
    float GetBlinkPhase() const { return m_Blink; }
    float GetArrowAngle() const { return m_ArrowAngle; }

private:
    float m_Blink = 0.0f;
    float m_ArrowAngle = 0.0f;
    bool m_Fast = false;
    bool m_QuestReminder = false;
};

// The quarter dial in the bottom-left corner: the movement mode of the selected units and their
// swarm switch.
class CBattleMovementPanel : public CBattlePanel {
public:
    CBattleMovementPanel(CInterface3D* owner, CBattleScreen* screen) : CBattlePanel(owner, screen) {}
    void Build() override;
    void SetMode(int mode);
    void ToggleSwarm();
    void Tick() override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    int GetMode() const { return m_Mode; }
    int GetSwarm() const { return m_Swarm; }

private:
    void SetSwarmPicture(int state);
    int m_Mode = -1;
    int m_Swarm = -1;
};

// The weapons, spells and skills columns: slots of the one selected unit, one of them current or
// chosen.
class CBattleIconPanel : public CInterfaceElement {
public:
    CBattleIconPanel(CInterface3D* owner, CBattleScreen* screen) : CInterfaceElement(owner), m_Screen(screen) {}
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnMouseMove(uint32_t keys, int x, int y) override;
    virtual void SetSlotLook(int slot, bool chosen);
    // Every slot normal, then no chosen slot.
    void ResetLooks();
    int GetSlotCount() const { return m_SlotCount; }
    int GetCurrentSlot() const { return m_Current; }
    CUnit* GetUnit() const { return m_Unit; }

protected:
    // Only while the panel holds the capture; releases it. The filled slot under the point or -1.
    int TakeRelease(int x, int y);
    // Paints the picture (64 x 64) into the canvas cell (u, v) and adds the slot's figure of that
    // name showing it, or a quad of the picture at (left, top) where the figure is missing.
    CI3DFigure* AddIconFigure(const std::string& figureName, const std::string& picture, int u, int v, float left, float top);

    CBattleScreen* m_Screen;
    CUnit* m_Unit = nullptr;
    int m_SlotCount = 0;
    int m_Current = -1;
    std::vector<float> m_SlotX, m_SlotY;
    // Each slot's scale unit: 1 for a figure of its own, which takes the looks' scales as they
    // stand (0 in the weapons panel), else the scale its picture's quad was built with.
    std::vector<float> m_BuiltScales;
};

class CBattleWeaponsPanel : public CBattleIconPanel {
public:
    CBattleWeaponsPanel(CInterface3D* owner, CBattleScreen* screen);
    void SetUnit(CUnit* unit);
    void SetSlotLook(int slot, bool current) override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void Tick() override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    // Makes the slot current and tells the server (a click, or the keys "weapon1" to "weapon4").
    void ChooseWeapon(int slot);
    float GetSlotScale(int slot) const;
    float GetSlotY(int slot) const;
    float GetSlotDepth(int slot) const;
    std::string BuildTooltip(CUnitItem* weapon) const;

private:
    void AddWeapon(const std::string& figureName, const std::string& picture);
    std::vector<std::string> m_Labels;
};

class CBattleSpellsPanel : public CBattleIconPanel {
public:
    CBattleSpellsPanel(CInterface3D* owner, CBattleScreen* screen);
    void SetUnit(CUnit* unit);
    void ChooseSpell(int slot);
    void CastNow(int slot);
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    std::string BuildTooltip(CUnitItem* item) const;

private:
    void AddSpell(const std::string& figureName, const std::string& picture);
    // The "infoitem_%d" texts by their numbers.
    std::map<int, std::string> m_Labels;
};

class CBattleSkillsPanel : public CBattleIconPanel {
public:
    CBattleSkillsPanel(CInterface3D* owner, CBattleScreen* screen);
    void SetUnit(CUnit* unit, bool someSelected);
    void ChooseSkill(int slot);
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    const std::vector<int32_t>& GetSkillValues() const { return m_Values; }

private:
    void AddSkill(const std::string& figureName, const std::string& picture, int32_t value);
    std::vector<int32_t> m_Values;
    std::string m_Label;
};

// Two rows of four slots: the quick items of the one selected unit, and while it leads the party
// the first four quest items the party carries.
class CBattleQuickItemsPanel : public CInterfaceElement {
public:
    struct SSlot {
        bool quick = true;
        int32_t key = -1;
        CItem* item = nullptr;
    };
    CBattleQuickItemsPanel(CInterface3D* owner, CBattleScreen* screen);
    void SetUnit(CUnit* unit);
    void SetSlotLook(int slot, bool chosen);
    void ResetLooks();
    std::string BuildTooltip(int slot) const;
    void ChooseItem(int slot);
    void UseItemNow(int slot);
    void Tick() override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    void OnMouseMove(uint32_t keys, int x, int y) override;
    int GetChosenSlot() const { return m_Chosen; }
    const std::array<int, 8>& GetSlotMap() const { return m_Map; }
    const std::vector<SSlot>& GetSlots() const { return m_Slots; }
    CUnit* GetUnit() const { return m_Unit; }

private:
    int FilledSlotAt(int x, int y) const;
    // Paints the item's picture into the next cell of canvas 0 and adds its figure (at most eight);
    // the caller places it. False when nothing could be added.
    bool AddItem(const std::string& figureName, const std::string& picture);
    CBattleScreen* m_Screen;
    CUnit* m_Unit = nullptr;
    int m_Chosen = -1;
    std::vector<SSlot> m_Slots;
    std::array<int, 8> m_Map{};
    // Each figure's scale as its picture's quad was built, 0 for an item's own figure (which
    // takes the looks' scales as they stand).
    std::vector<float> m_BuiltScales;
    // The "infoitem_%d" texts by their numbers.
    std::map<int, std::string> m_Labels;
};

// What a spell's description opens with: a charged quick item's mana row, or a spell slot's mana
// and school rows.
enum class ESpellHead { Charge, ManaAndSchool };
// The spell a quick item or spell slot casts, described the way the panels' tooltips do, with the
// "infoitem_%d" texts by their numbers.
std::string DescribeSpellValues(CUnitItem* item, const std::map<int, std::string>& labels, ESpellHead head);

// The row of party portraits at the bottom centre: a face, hit-point and mana bars, a frame while
// the unit is selected and a red flash when it is hurt; the head tilts while selected, nods to
// orders, shakes at some remarks and glances around now and then.
class CBattlePortraitsPanel : public CInterfaceElement {
public:
    struct SPortrait {
        int32_t recordedHitPoints = 0;
        float hurtTime = 0.0f;
        CQuaternion base, current, tilt;
        int32_t gesture = 0;
        float gestureTime = 0.0f;
        int32_t faceState = 0;
        int32_t faceOverride = 0;
        float overrideTime = 0.0f;
        CQuaternion look;
        float lookSpeed = 1.0f;
        bool frameShown = false;
        int left = 0, width = 0;
        float hitFraction = -1.0f, manaFraction = -1.0f;
        std::string picture, modelPrefix, modelSuffix;
        float build = 0.0f;
        bool absent = false;
        int32_t playerId = -1;
        bool headModel = false;
    };
    // Whether the installation holds the picture (archive entry or file of the textures folder).
    static bool FacePictureExists(const std::string& picture);
    static constexpr int kNod = 1, kShake = 2, kLook = 3;

    CBattlePortraitsPanel(CInterface3D* owner, CBattleScreen* screen);
    void Rebuild(bool wideFirst);
    void Tick() override;
    // The frame and the tilt of a selected portrait.
    void ShowSelected(int portrait, bool on);
    // Starts a gesture after a delay (a negative gesture time).
    void StartGesture(int portrait, int gesture, float delay);
    void SetFaceOverride(int portrait, int face);
    // Paints the face picture of a state (0 plain, 1 "a", 2 "c", 3 "b"), the plain one when that
    // picture is missing.
    void SetFacePicture(int portrait, int state);
    // The network player a portrait stands for, -1 for none.
    int PlayerIdAt(int portrait) const;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    void OnMouseMove(uint32_t keys, int x, int y) override;
    const std::vector<SPortrait>& GetPortraits() const { return m_Portraits; }
    // The canvas of a portrait and its cell's top-left texel; null for a canvas not made.
    CTexture* CanvasOf(int portrait, int& u, int& v) const;

private:
    void AddPortrait(const std::string& model, const std::string& picture, bool wideFirst, bool absent);
    void AddFace(int portrait, const std::string& model);
    // Paints a picture into the portrait's cell of its canvas; false (a white cell) when missing.
    bool PaintFace(int portrait, const std::string& picture);

    void ReplaceHead(int portrait, const std::string& model);
    void SetBar(int portrait, int bar, float fraction);
    CI3DFigure* Figure(size_t index) const;
    CBattleScreen* m_Screen;
    std::vector<SPortrait> m_Portraits;
};

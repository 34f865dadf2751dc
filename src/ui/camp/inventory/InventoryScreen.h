// The base of the screens that show a party's items as small turning figures in panels (the camp,
// the exchange between players, the personage screen): the thirteen hooks the item panels call,
// the name-keyed caches of item figures and textures with their drawing, the item tests and the
// moves of items between item containers (parties used only for their item lists).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

#include "core/objects/SharedObject.h"
#include "ui/framework/InterfaceScreen.h"

class CCampSlotsElement;
class CD3DVisualizator;
class CI3DFigure;
class CInfoPanel;
class CItem;
class CParty;
class CPartyHero;
class CTexture;
class CUnit;
class CUnitParams;

// What the interface keeps on an item: its figure's turn, the trader's mark and the glow phase.
class CItemInterfaceData : public CCloneable {
public:
    CItemInterfaceData() = default;
    CItemInterfaceData(float angle, float speed, uint8_t markValue, float phase)
        : spinAngle(angle), spinSpeed(speed), mark(markValue), glowPhase(phase)
    {
    }
    void Reset() override {}
    CItemInterfaceData* Clone() const override;

    float spinAngle = 0.0f; // radians, [0, 2pi)
    float spinSpeed = 0.0f; // radians per second, 0 to 5
    // 1: taken from a trader's stock into a working container; it goes back there on cancel.
    uint8_t mark = 0;
    float glowPhase = 0.0f;
};

// The record of an item, or null; never creates one.
CItemInterfaceData* GetItemInterfaceData(const CItem& item);
// The record of an item, made with the given values when it has none.
CItemInterfaceData* EnsureItemInterfaceData(CItem& item, float glowPhase);

// Item tests.
bool IsSpellPrototypeItem(const CItem* item);
bool IsRuneItem(const CItem* item);
bool IsSpellItem(const CItem* item);
bool IsInstructionItem(const CItem* item);
bool IsMaterialItem(const CItem* item);
bool IsConstructedItem(const CItem* item);

// Moves one (or, with Shift and stacking allowed, all) of an item into a container of at most
// capacity entries (below 1: no limit). The item in the destination, or null when nothing moved.
CItem* TransferItem(CItem* item, CParty* destination, CParty* source, int capacity, bool stackAllowed, bool mark);
// The same with the state of the Shift key given (an interface other than the game's own).
CItem* TransferItem(CItem* item, CParty* destination, CParty* source, int capacity, bool stackAllowed, bool mark,
                    bool shiftHeld);
// Every item of the source, whole stacks, merged into the destination; the last item added.
CItem* TransferAllItems(CParty* destination, CParty* source);

// One figure to draw for a panel.
struct SItemFigureRequest {
    CItem* item = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float depth = 0.0f;
    float size = 0.0f;
    int panelId = 0;
};

struct SFaceFigureRequest {
    std::string prototypeName;
    float x = 0.0f;
    float y = 0.0f;
    float depth = 0.0f;
    float size = 0.0f;
};

// The panel id of the information panel: figures only shown, never tinted, no background.
constexpr int kInfoPanelId = 9;

class CInventoryScreen : public CInterfaceScreen {
public:
    template <class T>
    struct SCacheEntry {
        T* object = nullptr; // one reference
        uint32_t lastUse = 0;
    };
    template <class T>
    struct SCache {
        std::map<std::string, SCacheEntry<T>> entries;
        uint32_t limit = 50;
    };

    explicit CInventoryScreen(CInterface3D* owner);
    ~CInventoryScreen() override;

    // The hooks of the item panels.
    virtual void OnItemClicked(CItem*, int) {}
    virtual bool CanAcceptItem(CItem*, int) { return false; }
    virtual void OnPanelCommand(int, int) {}
    virtual void GetPartyBest(int, int& bestSkill, int& bestManaReserve) { bestSkill = 0, bestManaReserve = 0; }
    virtual void RefreshPersonageFigure() {}
    virtual void RefreshPersonageStats() {}
    virtual void NextPersonage() {}
    virtual void PrevPersonage() {}
    virtual CUnit* GetPersonageUnit(int) { return nullptr; }
    virtual CPartyHero* GetCurrentPersonage() { return nullptr; }
    virtual void SetPersonageModel(const std::string&) {}
    virtual float GetChosenEquipmentWeight() { return 0.0f; }
    virtual int GetItemCost(CItem*, int) { return 0; }

    // A panel of the screen: given its picture (in the format), built with the arguments, and made a
    // child of the screen.
    template <class Panel, class... Arguments>
    Panel* AddPanel(Panel* panel, const char* texture, int format, Arguments... arguments)
    {
        panel->LoadTexture(texture, format, nullptr);
        return AddBuiltChild(panel, arguments...);
    }
    // A panel built with the arguments and made a child of the screen.
    template <class Panel, class... Arguments>
    Panel* AddBuiltChild(Panel* panel, Arguments... arguments)
    {
        panel->Build(arguments...);
        AddChild(panel);
        return panel;
    }

    // Figures of items and faces, drawn through the two caches.
    void ShowItemFigure(CD3DVisualizator* visualizator, const SItemFigureRequest& request);
    void ShowFaceFigure(CD3DVisualizator* visualizator, const SFaceFigureRequest& request);
    // The frame element over the screen (a child of it) and the cache limits of the machine.
    CCampSlotsElement* BuildSlotFrame();

    // Cached lookups: null when the figure or the picture cannot be had (nothing is cached then).
    CI3DFigure* GetItemFigure(const std::string& name);
    CTexture* GetItemTexture(const std::string& name);
    void SetCacheLimits(uint32_t limit);
    const SCache<CI3DFigure>& GetFigureCache() const { return m_FigureCache; }
    const SCache<CTexture>& GetTextureCache() const { return m_TextureCache; }

    CInfoPanel* infoPanel = nullptr;  // the panel that shows the item under the mouse; not owned
    CItem* hoveredItem = nullptr;     // the item under the mouse this frame; it spins

protected:
    void ReleaseCaches();
    SCache<CI3DFigure> m_FigureCache;
    SCache<CTexture> m_TextureCache;
};

// Least recently used entries go while the cache holds more than its limit; entries used in the
// current millisecond stay until the clock moves on.
void TrimCache(CInventoryScreen::SCache<CI3DFigure>& cache);
void TrimCache(CInventoryScreen::SCache<CTexture>& cache);

// The figure of an item name: the figure manager's, else a flat quad; null without a figure manager.
CI3DFigure* LoadItemFigure(const std::string& name);
// The item picture "<name>.mmp" as a texture; null when the picture is missing.
CTexture* LoadItemTexture(const std::string& name);

// The current personage as a large figure in the middle of the screen; x 400 with the six windows
// is the camp's. The unit's place, orientation and flags are its own again afterwards.
void DrawPersonageFigure(CD3DVisualizator* visualizator, CUnit* unit, float turnAngle, float x, bool sixWindows);
// The personage's unit holds the hero record's weapons (its four slots emptied first), the current
// one in hand.
void GiveHeroWeapons(CUnit& unit, const CPartyHero& hero);
// The clock of the personages' animations: timeGetTime x 15 / 1024 (ticks of about 67 ms).
float PersonageAnimationTick();
// A personage's unit made for an inventory screen: its idle animation (entry 33) started
// phaseFrames ago, no weapon in hand, its animation at the clock above and its health from the
// record.
void PreparePersonageUnit(CUnit& unit, const CUnitParams& params, int phaseFrames);

// The slot frame laid over an inventory screen: backgrounds, column strips, corners and dividers.
class CCampSlotsElement : public CInterfaceElement {
public:
    explicit CCampSlotsElement(CInterface3D* owner) : CInterfaceElement(owner) {}
    void Build() override;
    // Moves the left column's divider (figures 25 and 26) to y - 20 .. y + 20.
    void SetDividerY(int y);
};

// Every item panel: a panel id given by its screen, the owner screen, and what lies at a point.
class CItemPanel : public CInterfaceElement {
public:
    CItemPanel(CInterface3D* owner, CInventoryScreen* screen, int panelId)
        : CInterfaceElement(owner), m_Screen(screen), m_PanelId(panelId)
    {
    }
    // The item at a screen point, or null; code becomes the kind of slot under the point.
    virtual CItem* ItemAtPoint(int x, int y, int& code) { return (void)x, (void)y, code = 0, nullptr; }
    // The generic click: an item goes to OnItemClicked, else a slot's code to OnPanelCommand.
    void OnLButtonDown(uint32_t keys, int x, int y) override;

    int GetPanelId() const { return m_PanelId; }
    void SetPanelId(int id) { m_PanelId = id; }
    CInventoryScreen* GetScreen() const { return m_Screen; }

protected:
    CInventoryScreen* m_Screen;
    int m_PanelId;
};

// Asks the visible panels in order what lies at a screen point: the first that answers an item or a
// slot code ends the search. The item (or null), and code the slot code (0 for none).
CItem* FindItemAtPoint(std::initializer_list<CItemPanel*> panels, int x, int y, int& code);

// Flushes the pending figures and clears the depth buffer (and the stencil where there is one) to
// z in the layout rectangles (all of the screen for none).
void ClearInterfaceDepth(CD3DVisualizator* visualizator, const RECT* layoutRects, int count, float z);

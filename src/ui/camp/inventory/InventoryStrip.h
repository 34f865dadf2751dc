// The inventory strip: a row of item cells, seven visible at a time, that scrolls smoothly over a
// long list and filters it by six category tabs; and the name strip, the same row showing faces of
// unit prototypes by name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/objects/InstanceRef.h"
#include "ui/camp/inventory/InventoryScreen.h"

class CItem;

using CItemList = std::vector<CInstanceRef<CItem>>;

// The tab an item is listed under in a grid kind (0 general, 1 spell parts, 2 item parts).
int GetItemCategory(const CItem* item, int gridKind);

class CInventoryStrip : public CItemPanel {
public:
    static constexpr int kVisibleCells = 7;
    static constexpr int kNoPrices = 9;

    CInventoryStrip(CInterface3D* owner, CInventoryScreen* screen, int panelId) : CItemPanel(owner, screen, panelId) {}

    void Build(const CItemList* source, bool atTop);
    using CItemPanel::Build;
    void SetGridKind(int kind);
    void SetPriceAction(int action) { m_PriceAction = action; }
    void SetMode(int mode);
    // Both act only while the "SwitchFilters" setting is on.
    void SwitchToMode(int mode);
    void CycleMode(int first, int count);
    // After the owner moved items: the list again, and the item brought into view.
    void RefreshAndShow(CItem* item);
    void Recount();
    CItem* ItemAtPoint(int x, int y, int& code) override;

    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    void OnMouseMove(uint32_t keys, int x, int y) override;
    int OnMouseWheel(uint32_t keys, int delta, int x, int y) override;
    void Cancel() override { EndArrowScroll(); }
    void Tick() override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void DrawSurfaces() override;

    int GetMode() const { return m_Mode; }
    int GetGridKind() const { return m_GridKind; }
    int GetCount() const { return m_Count; }
    float GetPosition() const { return m_Positions[m_Mode]; }
    void SetPosition(float position) { m_Positions[m_Mode] = position; }
    float GetPendingDistance() const { return m_Pending; }
    float GetVelocity() const { return m_Velocity; }
    int GetArrowState() const { return m_ArrowState; }
    const std::vector<CItem*>& GetModeList() const { return m_ModeList; }
    int GetStripTop() const { return m_Top; }
    // The end pieces' texture shift: 50 where more cells lie beyond that end.
    bool IsLeftEndShifted() const;
    bool IsRightEndShifted() const;

protected:
    // The common layout of both strips: texture, figures, hot regions and text surfaces.
    void Layout(const char* texture, bool atTop);
    // Arrow presses, mode buttons; true when the press was on a region.
    bool HandleArrowsAndButtons(int region);
    void EndArrowScroll();
    void LightModeButtons();
    // The cell index under a screen point in region 8, or -1.
    int CellIndexAt(int x, int y) const;
    virtual int EntryCount() const { return static_cast<int>(m_ModeList.size()); }
    void PlaceCells();

    int m_Mode = 5;
    int m_ArrowState = 0;
    float m_RepeatTimer = 0.0f;
    float m_Positions[6] = {};
    float m_Pending = 0.0f;
    float m_Velocity = 0.0f;
    int m_Selected = -1;
    int m_Top = 0;
    float m_Depth = 8.0f;
    int m_Count = 0;
    uint8_t m_ModeButtons = 1;
    int m_GridKind = 0;
    std::vector<CItem*> m_ModeList;
    const CItemList* m_Source = nullptr;
    int m_PriceAction = kNoPrices;
};

class CNameStrip : public CInventoryStrip {
public:
    CNameStrip(CInterface3D* owner, CInventoryScreen* screen, int panelId) : CInventoryStrip(owner, screen, panelId) {}

    void Build(const std::vector<std::string>* names, bool atTop, bool withoutTooltips = false);
    CItem* ItemAtPoint(int, int, int&) override { return nullptr; }
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void DrawSurfaces() override {}
    void SetSelected(int index) { m_Selected = index; }
    int GetSelected() const { return m_Selected; }

protected:
    int EntryCount() const override { return m_Names != nullptr ? static_cast<int>(m_Names->size()) : 0; }

private:
    const std::vector<std::string>* m_Names = nullptr;
};

// What the current personage carries: the equipment panel (four weapons and four quick items in a
// row, and in the camp the seven armour slots around the personage) and the row of eight spell
// items. Both read the personage's hero record through the owner every time they draw or answer.
#pragma once
#include <cstdint>

#include "ui/camp/inventory/InventoryScreen.h"

class CEquipmentPanel : public CItemPanel {
public:
    // Body slot centres in the layout, by the armour's body slot 0 to 6.
    static constexpr int kBodySlotCentres[7][2] = {{250, 150}, {250, 300}, {250, 450}, {550, 150}, {550, 350}, {550, 450}, {550, 250}};

    CEquipmentPanel(CInterface3D* owner, CInventoryScreen* screen) : CItemPanel(owner, screen, 0) {}

    void Build(bool campVariant);
    using CItemPanel::Build;
    void SelectWeapon(CItem* item);
    void SelectQuickItem(CItem* item);
    CItem* ItemAtPoint(int x, int y, int& code) override;
    void OnRButtonDown(uint32_t keys, int x, int y) override;
    bool Draw3D(CD3DVisualizator* visualizator) override;

    bool IsCampVariant() const { return m_CampVariant != 0; }
    int GetSelectedQuickItem() const { return m_SelectedQuickItem; }
    // The two selection frames (weapon, quick item): shown or not after the last draw.
    bool IsWeaponFrameShown() const;
    bool IsQuickItemFrameShown() const;

private:
    // Places the selection frames from the hero record.
    void PlaceFrames();

    uint8_t m_CampVariant = 0;
    int m_SelectedQuickItem = -1;
};

class CSpellItemsPanel : public CItemPanel {
public:
    CSpellItemsPanel(CInterface3D* owner, CInventoryScreen* screen) : CItemPanel(owner, screen, 0) {}

    void Build(bool atTop);
    using CItemPanel::Build;
    void SelectSpellItem(CItem* item);
    CItem* ItemAtPoint(int x, int y, int& code) override;
    bool Draw3D(CD3DVisualizator* visualizator) override;

    int GetRowTop() const { return m_RowTop; }
    int GetSelectedSpellItem() const { return m_SelectedSpellItem; }

private:
    int m_RowTop = 0;
    int m_SelectedSpellItem = -1;
};

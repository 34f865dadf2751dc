// A world object as the appearance registry reads it: its prototype, shape and, for units of kind 50,
// the item type words of its equipment and weapons; for other objects the name list of their server
// half.
#pragma once
#include "world/objects/MapObject.h"
#include "world/objects/UnitAppearanceRegistry.h"

class CMapObjectLookSource : public CLookSource {
public:
    explicit CMapObjectLookSource(CMapObject& object) : m_Object(object) {}

    int32_t GetKey() const override { return m_Object.GetKey(); }
    int32_t GetUserValue() const override { return m_Object.GetUserValue(); }
    int32_t GetObjectKind() const override { return m_Object.GetType(); }
    bool IsUnit() const override;
    float GetMorphParameter(int index) const override { return m_Object.GetMorphParameters()[index]; }
    int32_t GetEquippedItemWord(int position) const override;
    int32_t GetWeaponWord(int slot) const override;
    int32_t GetCurrentWeapon() const override;
    std::vector<std::string> GetNameList() const override;

private:
    CMapObject& m_Object;
};

// A unit whose appearance may come from a whole scene of figures instead of one linked model. In
// every other respect it is a unit: the same class id, channels, save form, items, motion and
// halves, so every test for units finds it. The scene itself is loaded by the models subsystem.
#pragma once
#include <vector>

#include "world/units/SceneHierarchy.h"
#include "world/units/Unit.h"

class CFakeUnit : public CUnit {
public:
    ~CFakeUnit() override;

    // The scene is cleared and owned by the unit, then the unit part starts.
    int Init() override;
    // The scene is cleared and loses its owner, the unit part ends, the figure records go.
    void Done() override;
    const char* GetClassName() const override { return "CFakeUnit"; }

    CSceneHierarchy scene;
    std::vector<CSceneFigureRecord> sceneFigures;
    std::vector<CSceneRecord> sceneArray2;
    std::vector<CSceneRecord> sceneArray3;
    std::vector<CSceneRecord> sceneArray4;
};

// A unit whose appearance may come from a whole scene of figures instead of one linked model. In
// every other respect it is a unit: the same class id, channels, save form, items, motion and
// halves, so every test for units finds it. The client world loads the scene named after the
// unit's model when there is one; the scene's figures that get a half are drawn as the unit's
// parts. A loaded scene stays in its first frame.
#pragma once
#include <memory>
#include <vector>

#include "models/scenes/SceneLoader.h"
#include "world/units/Unit.h"

class CFakeUnit : public CUnit {
public:
    ~CFakeUnit() override;

    // The scene is cleared and owned by the unit, then the unit part starts.
    int Init() override;
    // The scene is cleared and loses its owner, the unit part ends, the figures go.
    void Done() override;
    const char* GetClassName() const override { return "CFakeUnit"; }

    // Loads the ".amf" scene at path (a game path; the mapping file is mappingPath, or the one named
    // after the scene when it is empty or null) and gives every figure a client half from the
    // world's half manager. 0 when the file can't be opened or is broken: the unit keeps what it
    // had. A scene that breaks the format's rules is a fatal error.
    virtual int LoadScene(const char* path, const char* mappingPath);

    CSceneHierarchy scene;
    std::vector<std::unique_ptr<CMorphFigure>> sceneFigures;
    // The parsed mesh objects, the scene's materials and one list of per-frame records per figure.
    std::vector<std::unique_ptr<CSceneObject>> sceneArray2;
    std::vector<std::unique_ptr<CMaterial>> sceneArray3;
    std::vector<std::vector<CSceneFrameRecord>> sceneArray4;
    // The texture and material slots that the scene's client half names.
    std::vector<CSceneTextureSlot> sceneTextureSlots;
    std::vector<CSceneMaterialSlot> sceneMaterialSlots;

private:
    void ReleaseScene();
};

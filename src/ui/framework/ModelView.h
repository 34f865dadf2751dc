// A 3D model shown inside a screen: a unit made through the client world's object manager but never
// placed in the world. The screen puts it in its own layout space, the view animates it by the wall
// clock and draws it with full ambient light over the screen's figures.
#pragma once
#include <cstdint>

class CD3DVisualizator;
class CFigure;
class CUnit;

// The interface's models (model views, the personage figure) are drawn in full white ambient light,
// under the scene's own sun; the ambient colour in force before goes back when the scope ends.
class CFullAmbientLight {
public:
    explicit CFullAmbientLight(CD3DVisualizator& visualizator);
    ~CFullAmbientLight();
    CFullAmbientLight(const CFullAmbientLight&) = delete;
    CFullAmbientLight& operator=(const CFullAmbientLight&) = delete;

private:
    CD3DVisualizator& m_Visualizator;
    uint32_t m_Saved;
};

class CModelView {
public:
    // Animation time units per millisecond (one unit is 67 ms).
    static constexpr double kAnimationRate = 0.014925373;

    CModelView() = default;
    ~CModelView();
    CModelView(const CModelView&) = delete;
    CModelView& operator=(const CModelView&) = delete;

    // Makes the unit of the model with its textures ("none" or null for none). False, leaving the
    // view empty, without a client world or when the model cannot be set.
    bool Load(const char* model, const char* texture, const char* secondTexture);
    // The layout point (x, y) at the scale: the 800 x 600 layout maps onto the interface camera's
    // view at depth scale.
    void SetPosition(float x, float y, float scale);
    // Turns the model by the angle (radians) about the axis, after its present orientation.
    void Rotate(float angle, float x, float y, float z);
    // The animation database's entry of kind 1 with sub id n + 1; nothing when the model has none.
    bool SetAnimation(int n);
    // The model's resting animation (request word 0x80590000).
    bool SetAnimationByMask();
    // Shows or hides the part; the part, or null when the model has none of the name.
    CFigure* ShowNode(const char* part, bool show);
    void ShowAllNodes(bool show);
    // Draws the model; 1, or the drawing's answer.
    int Draw(CD3DVisualizator& visualizator);

    CUnit* GetObject() const { return m_Object; }
    // The layout-to-view mapping of SetPosition.
    static void LayoutToView(float x, float y, float scale, float out[3]);

private:
    void Clear();

    CUnit* m_Object = nullptr;
    uint32_t m_LastDraw = 0;
    bool m_Drawn = false;
};

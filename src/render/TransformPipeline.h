// The holder of the transform pipeline and of sixteen matrix stacks whose tops are the matrices that
// every transform hands to the pipeline, with the matrix builders and the frustum test of the
// renderer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "render/DXRefCounted.h"
#include "render/RenderTypes.h"
#include "render/TLPipeline.h"

class CLight;
class CPlacedObject;

// Roles of the stacks.
enum MatrixStackRole : int {
    STACK_SCREEN_BASE = 0,  // viewport x flip x projection
    STACK_TO_SCREEN = 1,    // ... x view x model: object space to pixels
    STACK_TO_CLIP = 2,      // flip x projection x view x model: object space to clip space
    STACK_MODEL = 3,        // model matrix of the world object being drawn
    STACK_VIEW_CLIP = 5,    // flip x projection x view
    STACK_PROJECTION = 6,
    STACK_FLIP = 7,
    STACK_VIEWPORT = 8,
    STACK_CAMERA_VIEW = 9,
    STACK_SHADOW = 10,
    STACK_PROJECTED_MESH = 14,
};

class CMatrixStack {
public:
    static constexpr int kCapacity = 16;

    CMatrixStack();
    ~CMatrixStack();
    CMatrixStack(const CMatrixStack&) = delete;
    CMatrixStack& operator=(const CMatrixStack&) = delete;

    // Empty: the matrix is copied; else the new top is top x matrix.
    void Push(const float* matrix);
    void Pop()
    {
        if (depth > 0)
            --depth;
    }
    const float* Top() const { return storage + 16 * (depth > 0 ? depth - 1 : 0); }

    float* storage;
    int32_t depth = 0;
};

// No ambient light: the colour a figure takes where there is no pipeline to ask.
inline constexpr float kNoAmbient[3] = {0.0f, 0.0f, 0.0f};

class CTransformPipeline : public CDXRefCounted {
public:
    static constexpr int kStackCount = 16;

    // The pipeline is the program's own, so the folder of the outside library is not read.
    explicit CTransformPipeline(const std::string& folder = std::string());
    ~CTransformPipeline() override;

    CTransformPipeline* PushMatrix(int stack, const float* matrix);
    void PopMatrix(int stack) { stacks[stack].Pop(); }
    void ResetStacks();
    const float* Top(int stack) const { return stacks[stack].Top(); }
    // The directional light of figure lighting, or null; the visualizator holds its count.
    void SetLight(CLight* light) { m_Light = light; }
    CLight* GetLight() const { return m_Light; }
    // The ambient colour of figure lighting (red, green, blue, 0 to 1), as the visualizator gave it.
    const float* GetAmbient() const;

    static void BuildProjection(float* out, float fieldOfView, float aspect, float nearDistance, float farDistance);
    static void BuildViewMatrix(float* out, const CPlacedObject& camera);
    static void BuildViewMatrix(float* out, const CVector& position, const struct CQuaternion& orientation);
    static void BuildFlipMatrix(float* out);
    static void BuildViewportMatrix(float* out, int32_t left, int32_t top, int32_t right, int32_t bottom);
    static void BuildShadowProjection(float* out, const CVector& light);

    // Against the top of stack 2: 0 inside, 1 partly, 2 outside.
    int TestBox(const CBoundingVolume& volume) const;
    // Routes the blocks to the non-clipping transform (stack 1) or the clipping one (stack 2) after
    // the frustum test; a null volume counts as partly inside.
    int TransformMesh(const CPositionBlock* source, CTransformedVertex* destination, uint8_t* codes, int blockCount,
                      const CBoundingVolume* volume);

    ITLPipeline* pipeline = nullptr;
    CMatrixStack stacks[kStackCount];

private:
    std::unique_ptr<ITLPipeline> owned_;
    CLight* m_Light = nullptr;
};

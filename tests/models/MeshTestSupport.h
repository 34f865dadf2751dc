// Shared set-up of the mesh, cache and manager tests: a small software device with a camera at the
// origin looking along +z, and archives written by the project's own writer.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FigTestEntries.h"
#include "render/DXDirect3DDevice.h"
#include "render/Matrix.h"
#include "render/TLPipeline.h"
#include "render/TransformPipeline.h"
#include "writers/ResWriter.h"

// The program's own pipeline with the shadow projection's value noted on the way.
class CValueNotingPipeline : public ITLPipeline {
public:
    // inner is held by reference and not owned, so it must outlive this wrapper. Results, output
    // buffers and return values are the inner pipeline's own.
    explicit CValueNotingPipeline(ITLPipeline& inner) : m_inner(inner) {}
    void SetViewport(float w, float h) override { m_inner.SetViewport(w, h); }
    void SetAmbient(float zero, float r, float g, float b) override { m_inner.SetAmbient(zero, r, g, b); }
    const float* GetAmbient() const override { return m_inner.GetAmbient(); }
    void SetProjection(const float* t) override { m_inner.SetProjection(t); }
    void SetFogRange(float start, float end) override { m_inner.SetFogRange(start, end); }
    void FitBoundingVolume(CBoundingVolume& out, const CPositionBlock* b, int n) override { m_inner.FitBoundingVolume(out, b, n); }
    int TransformPointsClip(const float* m, const CTransformedVertex* p, CTransformedVertex* out, uint8_t* c, int n) override
    {
        return m_inner.TransformPointsClip(m, p, out, c, n);
    }
    int TransformBlocksClip(const float* m, const CPositionBlock* b, CTransformedVertex* out, uint8_t* c, int n) override
    {
        return m_inner.TransformBlocksClip(m, b, out, c, n);
    }
    int TransformPoints(const float* m, const CTransformedVertex* p, CTransformedVertex* out, int n) override
    {
        return m_inner.TransformPoints(m, p, out, n);
    }
    int TransformBlocks(const float* m, const CPositionBlock* b, CTransformedVertex* out, int n) override
    {
        return m_inner.TransformBlocks(m, b, out, n);
    }
    // The value is noted before the call goes on, so there is one entry per call, whatever n is
    // and whatever the inner pipeline returns.
    int ProjectBlocks(const float* m, const CPositionBlock* b, CProjectedPoint* out, int n, int32_t value) override
    {
        values.push_back(value);
        return m_inner.ProjectBlocks(m, b, out, n, value);
    }
    void TransformPlain(const float* t, const CTransformedVertex* p, CTransformedVertex* out, int n) override
    {
        m_inner.TransformPlain(t, p, out, n);
    }
    void ProjectClipped(CTLVertex* v, int n) override { m_inner.ProjectClipped(v, n); }
    void ApplyFog(CTLVertex* v, int n) override { m_inner.ApplyFog(v, n); }
    void ClipTriangles(CTLVertex* v, uint8_t* c, const uint16_t* i, uint16_t* o, int& vc, int& ic) override
    {
        m_inner.ClipTriangles(v, c, i, o, vc, ic);
    }
    int TransformSprites(const float* t, const CSprite* s, CTLVertex* out, uint8_t* c, int n) override
    {
        return m_inner.TransformSprites(t, s, out, c, n);
    }

    // Kept in call order and not emptied here: a caller that counts the entries of one pass must
    // clear it first.
    std::vector<int32_t> values;

private:
    ITLPipeline& m_inner;
};

// Device, projection aspect and both viewport settings take their size from these two, so a change
// here keeps them in step.
constexpr int kMeshTestWidth = 64;
constexpr int kMeshTestHeight = 48;

// A windowed device with a 32-bit target and its own pipeline; the caller releases it.
inline CDXDirect3DDevice* CreateMeshTestDevice()
{
    // Only its address is used, as the window handle. Being static, it stays valid after the
    // function returns.
    static int window = 0;
    auto* device = new CDXDirect3DDevice();
    // This is the reference the caller gives back. If Create fails it is released here instead, so
    // a null result leaves nothing to release.
    device->AddRef();
    if (!device->Create(&window, nullptr, false, kMeshTestWidth, kMeshTestHeight, 32, 0, 1, 16, 0)) {
        device->Release();
        return nullptr;
    }
    auto* pipeline = new CTransformPipeline();
    device->SetTransformPipeline(pipeline);
    float projection[16], flip[16], viewport[16], t[16], screen[16], clip[16];
    // The cast makes the aspect a float division, 64 / 48 = 1.333; dividing the integers would
    // give 1. 1.5707964 is a quarter turn in radians.
    CTransformPipeline::BuildProjection(projection, 1.5707964f, float(kMeshTestWidth) / kMeshTestHeight, 1.0f, 100.0f);
    CTransformPipeline::BuildFlipMatrix(flip);
    CTransformPipeline::BuildViewportMatrix(viewport, 0, 0, kMeshTestWidth, kMeshTestHeight);
    // clip must be complete before the next line, which multiplies it into screen.
    MultiplyMatrix4(clip, flip, projection);
    MultiplyMatrix4(screen, viewport, clip);
    pipeline->ResetStacks();
    pipeline->PushMatrix(STACK_PROJECTION, projection);
    pipeline->PushMatrix(STACK_FLIP, flip);
    pipeline->PushMatrix(STACK_VIEWPORT, viewport);
    pipeline->PushMatrix(STACK_SCREEN_BASE, screen);
    pipeline->PushMatrix(STACK_TO_SCREEN, screen);
    pipeline->PushMatrix(STACK_TO_CLIP, clip);
    // The stacks hold the projection as built, while the inner pipeline is handed its transpose. A
    // changed projection has to reach both.
    TransposeMatrix4(t, projection);
    pipeline->pipeline->SetProjection(t);
    pipeline->pipeline->SetViewport(float(kMeshTestWidth), float(kMeshTestHeight));
    pipeline->pipeline->SetFogRange(10.0f, 100.0f);
    return device;
}

// The quad of the entry writers moved to depth z (all variants), so that it stands in front of the
// test camera.
inline SFigTestMesh MakeQuadAtDepth(int variants, char version, float z)
{
    SFigTestMesh mesh = MakeTestQuad(variants, version);
    // z is added and not assigned, so differences in depth within a variant survive.
    for (auto& variant : mesh.vertices)
        for (CVector& v : variant)
            v.z += z;
    return mesh;
}

inline std::string WriteTestArchive(const std::string& path,
                                    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    // Entries are added in the order given. A failed write marks the test as failed without
    // stopping it, and the path is returned either way.
    CResWriter writer;
    for (const auto& [name, bytes] : entries)
        writer.Add(name, bytes);
    EXPECT_TRUE(writer.Write(path)) << writer.GetError();
    return path;
}

// The bytes of an archive of the entries, as one entry nests in another archive.
inline std::vector<uint8_t> TestArchiveImage(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    // Nothing is written to disk: the returned bytes fit the second half of an entry pair, so the
    // result can be passed on to either archive function.
    CResWriter writer;
    for (const auto& [name, bytes] : entries)
        writer.Add(name, bytes);
    std::vector<uint8_t> image;
    EXPECT_TRUE(writer.Build(image));
    return image;
}

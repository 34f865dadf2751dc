// Shared set-up of the mesh, cache and manager tests: a small software device with a camera at the
// origin looking along +z, and archives written by the project's own writer.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FigTestEntries.h"
#include "render/DXDirect3DDevice.h"
#include "render/Matrix.h"
#include "render/TransformPipeline.h"
#include "writers/ResWriter.h"

constexpr int kMeshTestWidth = 64;
constexpr int kMeshTestHeight = 48;

// A windowed device with a 32-bit target and its own pipeline; the caller releases it.
inline CDXDirect3DDevice* CreateMeshTestDevice()
{
    static int window = 0;
    auto* device = new CDXDirect3DDevice();
    device->AddRef();
    if (!device->Create(&window, nullptr, false, kMeshTestWidth, kMeshTestHeight, 32, 0, 1, 16, 0)) {
        device->Release();
        return nullptr;
    }
    auto* pipeline = new CTransformPipeline();
    device->SetTransformPipeline(pipeline);
    float projection[16], flip[16], viewport[16], t[16], screen[16], clip[16];
    CTransformPipeline::BuildProjection(projection, 1.5707964f, float(kMeshTestWidth) / kMeshTestHeight, 1.0f, 100.0f);
    CTransformPipeline::BuildFlipMatrix(flip);
    CTransformPipeline::BuildViewportMatrix(viewport, 0, 0, kMeshTestWidth, kMeshTestHeight);
    MultiplyMatrix4(clip, flip, projection);
    MultiplyMatrix4(screen, viewport, clip);
    pipeline->ResetStacks();
    pipeline->PushMatrix(STACK_PROJECTION, projection);
    pipeline->PushMatrix(STACK_FLIP, flip);
    pipeline->PushMatrix(STACK_VIEWPORT, viewport);
    pipeline->PushMatrix(STACK_SCREEN_BASE, screen);
    pipeline->PushMatrix(STACK_TO_SCREEN, screen);
    pipeline->PushMatrix(STACK_TO_CLIP, clip);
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
    for (auto& variant : mesh.vertices)
        for (CVector& v : variant)
            v.z += z;
    return mesh;
}

inline std::string WriteTestArchive(const std::string& path,
                                    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    CResWriter writer;
    for (const auto& [name, bytes] : entries)
        writer.Add(name, bytes);
    EXPECT_TRUE(writer.Write(path)) << writer.GetError();
    return path;
}

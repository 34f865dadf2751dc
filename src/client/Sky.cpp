/*
 * Colours the sky dome's vertices and draws it centred on the eye. SetFigure and SetTexture choose
 * what is shown, Relight writes the colours into the figure through LightSkyFigure, and Draw
 * places the dome and renders it. Draw computes no colours, so a change of light shows only after
 * Relight. The holder keeps the per-vertex factors between calls, because they depend on the
 * dome's shape and not on the light.
 */
#include "client/Sky.h"

#include <algorithm>
#include <cmath>

#include "models/figures/Figure.h"
#include "models/figures/FigureClientSpecific.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"

namespace {

// One turn in about 18850 ticks.
constexpr float kTurnPerTick = 0.00033333333f;

// Cuts off the fraction and keeps the low eight bits, so values above 255 wrap instead of stopping
// there: 300 gives 44.
uint32_t ByteOf(float v) { return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFF; }

} // namespace

void LightSkyFigure(CSkyObject& figure, std::vector<float>& factors, const CVector& direction, const float ambient[4],
                    const float sun[4])
{
    // Positions and normals are stored in blocks of four, so vertex 6 is lane 2 of block 1. The
    // shorter list sets the count, which keeps both within range.
    const int blocks = std::min(figure.m_Positions.GetSize(), figure.m_Normals.GetSize());
    const size_t vertices = static_cast<size_t>(blocks) * 4;
    const uint32_t a = ByteOf(ambient[0] * 255.0f) << 16 | ByteOf(ambient[1] * 255.0f) << 8 | ByteOf(ambient[2] * 255.0f);
    const uint32_t diffuse = 0xFF000000u | a;
    // Only the size is compared. Another dome with as many vertices would keep the old factors,
    // which is why SetFigure clears the list.
    if (factors.size() != vertices) {
        factors.assign(vertices, 0.0f);
        for (size_t i = 0; i < vertices; ++i) {
            const CPositionBlock& p = figure.m_Positions[static_cast<int>(i / 4)];
            const CPositionBlock& n = figure.m_Normals[static_cast<int>(i / 4)];
            // Dome normals point inward, so overhead nz is -1 and the factor 1; nz -0.25 gives
            // 0.5. The sign test also keeps the root's argument from going negative.
            const float nz = n.z[i % 4];
            factors[i] = p.z[i % 4] >= 1.0f && nz <= 0.0f ? std::sqrt(-nz) : 0.0f;
        }
    }
    if (figure.m_Diffuse.GetSize() < static_cast<int>(vertices) || figure.m_Specular.GetSize() < static_cast<int>(vertices))
        figure.SizeColourLists(blocks);
    for (size_t i = 0; i < vertices; ++i) {
        const float factor = factors[i];
        uint32_t& d = figure.m_Diffuse[static_cast<int>(i)];
        uint32_t& s = figure.m_Specular[static_cast<int>(i)];
        if (factor == 0.0f) {
            s = 0;
            d = a;
            continue;
        }
        const CPositionBlock& n = figure.m_Normals[static_cast<int>(i / 4)];
        // Clamped before squaring, otherwise the side facing away from the light would be tinted
        // as well. A product of 0.5 with a sun channel of 1 gives 0.25 * 150, stored as 37.
        const float b = std::max(0.0f, n.x[i % 4] * direction.x + n.y[i % 4] * direction.y + n.z[i % 4] * direction.z);
        const float b2 = b * b;
        s = ByteOf(factor * 255.0f) << 24 | ByteOf(b2 * sun[0] * 150.0f) << 16 | ByteOf(b2 * sun[1] * 150.0f) << 8 |
            ByteOf(b2 * sun[2] * 150.0f);
        d = diffuse;
    }
}

// Without a source no handle is made and GetTexture stays null; with one, the default texture name
// is requested at once.
CSkyHolder::CSkyHolder(ITextureSource* textures)
{
    if (textures == nullptr)
        return;
    m_texture.emplace(*textures);
    m_texture->Request(kTextureType, m_textureName);
}

CSkyHolder::~CSkyHolder() { SetFigure(nullptr); }

void CSkyHolder::SetFigure(CSkyObject* figure)
{
    // The new figure is counted before the old one is released, so setting the same figure again
    // cannot drop its last count.
    if (figure != nullptr)
        figure->AddRef();
    if (m_figure != nullptr)
        m_figure->Release();
    m_figure = figure;
    m_factors.clear();
}

void CSkyHolder::SetTexture(const std::string& name, bool rotating)
{
    m_textureName = name;
    m_rotating = rotating;
    if (m_texture)
        m_texture->Request(kTextureType, name);
}

void CSkyHolder::Relight(const CVector& direction, const float ambient[4], const float sun[4], const float sky[4])
{
    (void)sky;
    if (m_figure != nullptr)
        LightSkyFigure(*m_figure, m_factors, direction, ambient, sun);
}

void CSkyHolder::Draw(CD3DVisualizator& renderer, const CVector& eye, float clientTime)
{
    if (m_figure == nullptr || renderer.GetPipeline() == nullptr)
        return;
    // The angle comes from the absolute time, not from steps: tick 4712 is about a quarter turn. A
    // dome that does not rotate keeps the orientation it last had.
    if (m_rotating)
        CQuaternion::SetAngleAxis(m_figure->m_LocalOrientation, clientTime * kTurnPerTick, {0.0f, 0.0f, 1.0f});
    m_figure->m_LocalPosition = {eye.x, eye.y, eye.z - 16.0f};
    float* m = m_figure->m_WorldMatrix;
    std::fill(m, m + 16, 0.0f);
    CQuaternion::ToMatrix(m_figure->m_LocalOrientation, m);
    // The translation sits in the fourth column, elements 3, 7 and 11.
    m[3] = eye.x;
    m[7] = eye.y;
    m[11] = eye.z - 16.0f;
    m[15] = 1.0f;
    CTransformPipeline& pipeline = *renderer.GetPipeline();
    // Both stacks get the dome's matrix and must be popped again below, so no return may come
    // between.
    pipeline.PushMatrix(STACK_TO_CLIP, m);
    pipeline.PushMatrix(STACK_TO_SCREEN, m);
    // The picture loads on first use, so only the zone's own sky is ever read.
    CTexture* texture = GetTexture();
    if (texture != nullptr)
        m_texture->FinalLoad();
    renderer.SetTexture(0, texture);
    // The pushed matrices already place the dome, so the draw call gets no further rotation or
    // offset.
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const float kZero[3] = {0, 0, 0};
    if (CFigureClientSpecific* half = m_figure->GetClientSpecific())
        renderer.DrawFigure(half, kIdentity, kZero, 0, 255, nullptr);
    pipeline.PopMatrix(STACK_TO_CLIP);
    pipeline.PopMatrix(STACK_TO_SCREEN);
}

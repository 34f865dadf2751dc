/*
 * Turns one figure into device or shared-mesh draw calls, settling its vertex colours on the way.
 * Both draws share one path: reject the bounding volume against the view, move an animated texture
 * to its frame, settle the colour lists, draw, then record visibility in the figure's drawn bit.
 * The lit draw computes colours once, sets FIGURE_COLOURS_COMPUTED and reuses the lists while that
 * bit stays set. Frame offsets and lists must be settled before the mesh record is built, because
 * the record takes the offsets by value and borrows the list pointers.
 */
#include "models/figures/FigureClientSpecific.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "models/figures/Figure.h"
#include "models/figures/FigureLighting.h"
#include "models/figures/FigureMeshDraw.h"
#include "render/DXDirect3DDevice.h"
#include "render/Polyline.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "render/materials/Light.h"
#include "render/materials/Material.h"
#include "render/textures/Texture.h"
#include "runtime/Settings.h"

namespace {

// The positions with vertex offsets of the figure being drawn; shared by all figures, drawn one at
// a time, and only grown.
CAlignedArray<CPositionBlock>& DisplacedPositions()
{
    // A pointer into this array holds only until the next figure with vertex offsets is prepared,
    // so it must be used up within the same draw.
    static CAlignedArray<CPositionBlock> scratch;
    return scratch;
}

// The material state bit that turns specular highlights on.
constexpr uint32_t kMaterialSpecularBit = 0x10;

// Nothing is copied but the scalars: the record points into the figure's arrays and must be used
// before any of them is resized. Positions come separately because they may be the displaced copy,
// which must hold as many blocks as the view counts.
CMeshRecord FigureMeshRecord(CFigure& figure, const CPositionBlock* positions, uint8_t alpha, uint32_t mode)
{
    const CFigureMeshView& view = figure.m_View;
    CMeshRecord record;
    record.positions = positions;
    record.positionBlockCount = view.positionBlockCount;
    record.normals = view.normals;
    record.normalBlockCount = view.normalBlockCount;
    record.diffuse = figure.m_Diffuse.GetData();
    record.specular = figure.m_Specular.GetData();
    record.texCoords = view.texCoords;
    record.texCoordCount = view.texCoordCount;
    record.corners = view.corners;
    record.cornerCount = view.cornerCount;
    // Carried for the lighting; the device does not read them.
    record.extra = reinterpret_cast<const float*>(view.extras);
    record.extraCount = view.extraCount;
    record.indices = view.indices;
    record.indexCount = view.indexCount;
    record.uOffset = figure.m_TexOffsetU;
    record.vOffset = figure.m_TexOffsetV;
    record.specularAlpha = alpha;
    record.flags = mode;
    return record;
}

// The colour lists hold one entry per normal before the device or the lighting writes them.
void EnsureColourLists(CFigure& figure)
{
    // A block carries four normals, so 3 blocks need 12 entries in each list. Lists that are
    // already long enough are left alone, which keeps colours computed in an earlier draw.
    const int needed = 4 * figure.m_View.normalBlockCount;
    if (figure.m_Diffuse.GetSize() < needed || figure.m_Specular.GetSize() < needed)
        figure.SizeColourLists(figure.m_View.normalBlockCount);
}

// Type 15 lies in this range although AnimateTexture has no case for it: its half is marked as
// animating while its offsets stay as they are.
bool HasFrameTexture(const CFigure& figure) { return figure.m_TextureType >= 13 && figure.m_TextureType <= 16; }

} // namespace

CBaseObject* MakeFigureClientSpecific() { return new CFigureClientSpecific; }

int CFigureClientSpecific::Init()
{
    SetState(0);
    m_ScreenRect = RECT{};
    return 1;
}

void CFigureClientSpecific::Done()
{
    // The pointer is dropped without a release: the figure counts its half, not the other way
    // round.
    m_Figure = nullptr;
    SetState(0);
}

// A half without a figure answers 0, which reads as no flag set.
uint32_t CFigureClientSpecific::GetFigureState() const { return m_Figure != nullptr ? m_Figure->GetState() : 0; }

void CFigureClientSpecific::AnimateTexture(float t)
{
    if (m_Figure == nullptr)
        return;
    // The fraction of the tick is cut off, so a frame holds for one whole tick.
    const int64_t f = static_cast<int64_t>(t);
    // The remainder in C++ takes the sign of the dividend, hence the second addition: with n = 8,
    // -3 gives -3, then 5, and stays 5. The result lies in 0 to n - 1 for negative times too.
    auto wrap = [](int64_t v, int64_t n) { return static_cast<int>(((v % n) + n) % n); };
    switch (m_Figure->m_TextureType) {
    case 13: {
        // Eight frames, four across and two down: frame 6 is column 2 of the second row, offset
        // (0.5, 0.5).
        const int frame = wrap(f, 8);
        m_Figure->m_TexOffsetU = static_cast<float>(frame % 4) * 0.25f;
        m_Figure->m_TexOffsetV = frame < 4 ? 0.0f : 0.5f;
        break;
    }
    case 14: {
        // Sixteen frames, four by four, with V counted down from 1: frame 6 is column 2, row 1,
        // offset (0.5, 0.75).
        const int frame = wrap(f, 16);
        m_Figure->m_TexOffsetU = static_cast<float>(frame % 4) * 0.25f;
        m_Figure->m_TexOffsetV = 1.0f - static_cast<float>(frame / 4 % 4) * 0.25f;
        break;
    }
    case 16: {
        // Thirty-two frames, eight across and four down, V again counted down: frame 19 is column
        // 3, row 2, offset (0.375, 0.5).
        const int frame = wrap(f, 32);
        m_Figure->m_TexOffsetU = static_cast<float>(frame % 8) * 0.125f;
        m_Figure->m_TexOffsetV = 1.0f - static_cast<float>(frame / 8 % 4) * 0.25f;
        break;
    }
    default:
        break;
    }
}

// A figure without offsets draws straight from its own array and costs no copy. Only the drawn
// positions are displaced; normals, and the positions LightFigure uses for the figure's own mesh,
// stay those of the view.
const CPositionBlock* CFigureClientSpecific::DrawnPositions()
{
    if (m_Figure->GetVertexOffsets().empty())
        return m_Figure->m_View.positions;
    CAlignedArray<CPositionBlock>& scratch = DisplacedPositions();
    m_Figure->ApplyVertexOffsets(scratch);
    return scratch.GetData();
}

// When the caller asks for no rectangle, m_ScreenRect keeps its earlier value: the device is told
// to measure only if one is wanted, so its bounds would not belong to this draw.
void CFigureClientSpecific::TakeRect(int drawResult, RECT* rect, const RECT& drawn)
{
    if (rect == nullptr)
        return;
    m_ScreenRect = drawResult == VISIBLE_OUTSIDE ? RECT{} : drawn;
    *rect = m_ScreenRect;
}

// Answers 1 whether or not anything was drawn; callers learn about visibility from FIGURE_DRAWN.
// An early return leaves rect untouched.
int CFigureClientSpecific::Draw(CD3DVisualizator& visualizator, const float*, const float*, int, uint8_t alpha,
                                RECT* rect)
{
    CFigure* figure = m_Figure;
    if (figure == nullptr || (figure->GetState() & FIGURE_HIDDEN) != 0)
        return 1;
    // Cleared before the view test, so a figure outside the view does not keep the bit from an
    // earlier frame.
    figure->SetState(figure->GetState() & ~FIGURE_DRAWN);
    const int box = visualizator.GetPipeline()->TestBox(figure->m_Volume);
    if (box == VISIBLE_OUTSIDE)
        return 1;
    if (HasFrameTexture(*figure)) {
        SetState(GetState() | kFigureHalfAnimatesBit);
        // Without a world the clock stands at 0, which selects the first frame.
        AnimateTexture(m_World != nullptr ? m_World->GetFigureClock() : 0.0f);
    }
    EnsureColourLists(*figure);
    uint32_t mode;
    // Three colour sources: uniform colours are written here and kept by the device, computed
    // colours are kept as they stand, and otherwise MESH_REPLACE_COLOURS lets the device write the
    // lists.
    if ((figure->GetState() & FIGURE_UNIFORM_COLOUR) != 0) {
        figure->FillColourLists(figure->m_UniformDiffuse, figure->m_UniformSpecular);
        mode = 0;
    } else {
        mode = (figure->GetState() & FIGURE_COLOURS_COMPUTED) != 0 ? 0u : static_cast<uint32_t>(MESH_REPLACE_COLOURS);
    }
    // Clipping is requested only for a volume that crosses the edge of the view; one wholly inside
    // goes without it.
    if (box == VISIBLE_PARTLY)
        mode += MESH_CLIP;
    if (rect != nullptr)
        mode += MESH_DRAWN_BOUNDS;
    CDXDirect3DDevice* device = visualizator.GetDevice();
    const int result = device->DrawMesh(FigureMeshRecord(*figure, DrawnPositions(), alpha, mode));
    TakeRect(result, rect, device->m_DrawnBounds);
    // A volume that passed the box test can still draw nothing, so the bit follows the result of
    // the draw and not the test.
    if (result != VISIBLE_OUTSIDE)
        figure->SetState(figure->GetState() | FIGURE_DRAWN);
    DrawBounds(visualizator);
    return 1;
}

// Brings the lights into the figure's space once, so that no vertex has to be transformed for
// lighting. The results are stored in the light objects themselves and hold for this figure only,
// until the next one is lit. Needs a figure and, without a shared mesh, colour lists already sized
// by EnsureColourLists.
void CFigureClientSpecific::LightFigure(CD3DVisualizator& visualizator, CLight* const* lights, int lightCount,
                                        CMaterial* material, uint8_t alpha, IFigureMeshDraw* shared)
{
    CFigure& figure = *m_Figure;
    float inverse[16];
    CTransformPipeline* pipeline = visualizator.GetPipeline();
    if (!InvertModelMatrix(pipeline->Top(STACK_MODEL), inverse)) {
        // A flat model matrix gives the lights no place in the figure's space: the figure shows
        // its uniform colours until the matrix can be inverted.
        if (shared != nullptr)
            shared->FillPartColours(figure.GetName(), figure.m_UniformDiffuse, figure.m_UniformSpecular,
                                    figure.m_Diffuse, figure.m_Specular);
        else
            figure.FillColourLists(figure.m_UniformDiffuse, figure.m_UniformSpecular);
        // FIGURE_COLOURS_COMPUTED stays unset on this path, which is what makes the next DrawLit
        // try the matrix again.
        return;
    }
    const CMaterialParams params = material != nullptr ? material->params : CMaterialParams::Default();
    const float coefficient = g_settings.objectsLightingCoeff;
    for (int i = 0; i < lightCount; ++i) {
        CLight* light = lights[i];
        if (light == nullptr)
            continue;
        // Despite its name, the field now holds the light's place in the space of this figure,
        // where LightFigureColours measures distances.
        light->m_WorldPosition = TransformModelPoint(inverse, light->lightPosition);
        light->ApplyMaterial(params, coefficient);
    }
    CLight* sun = visualizator.GetLight();
    if (sun != nullptr) {
        // Negated so that the direction points towards the light: its product with a normal is
        // then positive on the lit side.
        sun->figureDirection = TransformModelDirection(inverse, sun->direction.Negated());
        sun->ApplyMaterial(params, coefficient);
        pipeline->SetLight(sun);
    }
    if (shared != nullptr) {
        shared->LightPart(figure.GetName(), lights, lightCount, material, alpha, figure.m_Diffuse, figure.m_Specular);
    } else {
        const float emissive[3] = {params.emissive[0], params.emissive[1], params.emissive[2]};
        const CFigureMeshView& view = figure.m_View;
        LightFigureColours(view.positions, view.positionBlockCount, view.normals, view.normalBlockCount,
                           figure.m_Diffuse.GetData(), view.extras, view.extraCount, lights, lightCount, sun,
                           pipeline->GetAmbient(), emissive, alpha);
    }
    // Runs on freshly lit colours and before they are marked as computed. Repeating it on kept
    // colours would draw them closer to their mean with each frame.
    if (g_settings.floraSpecialLight != 0 && strcasecmp(figure.GetName(), "crown") == 0)
        SmoothCrownColours(figure.m_Diffuse.GetData(), figure.m_Diffuse.GetSize());
    // Without highlights each specular entry is black with alpha in the top byte: alpha 255 gives
    // 0xFF000000.
    if (material == nullptr || (material->GetState() & kMaterialSpecularBit) == 0)
        std::fill_n(figure.m_Specular.GetData(), figure.m_Specular.GetSize(), static_cast<uint32_t>(alpha) << 24);
    // From here on the lists are reused, even if a light or the figure moves, until this bit is
    // cleared.
    figure.SetState(figure.GetState() | FIGURE_COLOURS_COMPUTED);
}

// Like Draw, but colours come from the given lights and the mesh may belong to the owner, in which
// case the figure's name selects the part.
int CFigureClientSpecific::DrawLit(CD3DVisualizator& visualizator, CLight* const* lights, int lightCount,
                                   CMaterial* material, uint8_t alpha, RECT* rect, CTexture* base, CTexture* overlay)
{
    CFigure* figure = m_Figure;
    if (figure == nullptr)
        return 1;
    // Done ahead of the hidden test, so a hidden figure also reads as not drawn.
    figure->SetState(figure->GetState() & ~FIGURE_DRAWN);
    if ((figure->GetState() & FIGURE_HIDDEN) != 0)
        return 1;
    IFigureOwner* owner = figure->GetFigureOwner();
    IFigureMeshDraw* shared = owner != nullptr ? owner->GetSharedFigureMesh() : nullptr;
    const int box = visualizator.GetPipeline()->TestBox(figure->m_Volume);
    if (box == VISIBLE_OUTSIDE)
        return 1;
    if (HasFrameTexture(*figure)) {
        SetState(GetState() | kFigureHalfAnimatesBit);
        AnimateTexture(m_World != nullptr ? m_World->GetFigureClock() : 0.0f);
    }
    // With a shared mesh the lists themselves are passed to its colour calls, so they are not
    // sized from this figure's own view.
    if (shared == nullptr)
        EnsureColourLists(*figure);
    // Uniform colours win over computed ones and are written again at each draw, so a changed
    // uniform colour shows at once.
    if ((figure->GetState() & FIGURE_UNIFORM_COLOUR) != 0) {
        if (shared != nullptr)
            shared->FillPartColours(figure->GetName(), figure->m_UniformDiffuse, figure->m_UniformSpecular,
                                    figure->m_Diffuse, figure->m_Specular);
        else
            figure->FillColourLists(figure->m_UniformDiffuse, figure->m_UniformSpecular);
    } else if ((figure->GetState() & FIGURE_COLOURS_COMPUTED) == 0) {
        LightFigure(visualizator, lights, lightCount, material, alpha, shared);
    }
    uint32_t mode = 0;
    if (box == VISIBLE_PARTLY)
        mode += MESH_CLIP;
    if (rect != nullptr)
        mode += MESH_DRAWN_BOUNDS;
    if (material != nullptr && (material->GetState() & kMaterialSpecularBit) != 0)
        mode += 8;
    CDXDirectDrawSurface* baseSurface = base != nullptr ? base->m_Surface : nullptr;
    CDXDirectDrawSurface* overlaySurface = overlay != nullptr ? overlay->m_Surface : nullptr;
    // Both surfaces are needed for two layers. If either is missing, the one-layer call is made
    // and neither surface is passed on.
    const bool twoLayers = baseSurface != nullptr && overlaySurface != nullptr;
    int result;
    if (shared != nullptr) {
        SFigurePartDraw draw;
        draw.flags = mode;
        draw.diffuse = figure->m_Diffuse.GetData();
        draw.specular = figure->m_Specular.GetData();
        draw.uOffset = figure->m_TexOffsetU;
        draw.vOffset = figure->m_TexOffsetV;
        const std::vector<CVector>& offsets = figure->GetVertexOffsets();
        // Borrowed from the figure for the length of the call; no offsets means null and a count
        // of 0.
        draw.offsets = offsets.empty() ? nullptr : offsets.data();
        draw.offsetCount = static_cast<int>(offsets.size());
        if (twoLayers) {
            draw.base = baseSurface;
            draw.overlay = overlaySurface;
        }
        const char* part = figure->GetName();
        if (!offsets.empty())
            result = twoLayers ? shared->DrawPartTwoLayersDisplaced(part, draw) : shared->DrawPartDisplaced(part, draw);
        else
            result = twoLayers ? shared->DrawPartTwoLayers(part, draw) : shared->DrawPart(part, draw);
        // The shared mesh keeps the rectangle per part, so it is asked by name. The zeroed
        // rectangle stands if it writes nothing.
        if (rect != nullptr) {
            RECT partRect{};
            shared->GetPartRect(part, partRect);
            m_ScreenRect = partRect;
            *rect = partRect;
        }
    } else {
        CDXDirect3DDevice* device = visualizator.GetDevice();
        // The device's mesh drawing does not know the specular bit.
        const CMeshRecord record = FigureMeshRecord(*figure, DrawnPositions(), alpha, mode & ~8u);
        result = twoLayers ? device->DrawMeshTwoLayers(baseSurface, overlaySurface, record) : device->DrawMesh(record);
        TakeRect(result, rect, device->m_DrawnBounds);
    }
    if (result != VISIBLE_OUTSIDE)
        figure->SetState(figure->GetState() | FIGURE_DRAWN);
    DrawBounds(visualizator);
    return 1;
}

void CFigureClientSpecific::DrawBounds(CD3DVisualizator& visualizator)
{
    if (m_Figure == nullptr || m_World == nullptr || !m_World->IsBoundsDisplayOn())
        return;
    const CBoundingVolume& volume = m_Figure->m_Volume;
    // Corners by (x, y, z), 0 for the minimum and 1 for the maximum: a strip over all twelve edges.
    static const uint8_t kStrip[16][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}, {0, 0, 1}, {0, 1, 1},
                                          {1, 1, 1}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0},
                                          {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
    // The 16 points make 15 segments; three edges are run twice so that the strip need not be
    // broken.
    CPolyline strip;
    strip.m_Colour = 0xFFFF0000;
    for (const auto& c : kStrip) {
        // The box limits are relative to the centre: centre x 10 with limits -2 and 3 puts the
        // corners at 8 and 13.
        const CVector& c0 = volume.centre;
        strip.AddPoint({c0.x + (c[0] ? volume.boxMax.x : volume.boxMin.x),
                        c0.y + (c[1] ? volume.boxMax.y : volume.boxMin.y),
                        c0.z + (c[2] ? volume.boxMax.z : volume.boxMin.z)});
    }
    visualizator.DrawLines(strip);
}

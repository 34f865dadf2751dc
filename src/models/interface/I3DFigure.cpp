/*
 * Turns rectangles, circles, rings and caller-made triangle lists into flat meshes, places them
 * before the interface camera and draws them with one texture. A shape builder sizes the arrays
 * through BeginMesh, fills them through the small setters and ends in FinishMesh, which sets place
 * and scale and rebuilds the mesh view. BuildMesh goes the same way without FinishMesh, so place
 * and scale stay as they were. Draw then combines the mesh with the texture, colour, local
 * orientation, position and scale that the figure holds at that moment.
 */
#include "models/interface/I3DFigure.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/ReportError.h"
#include "models/figures/FigureClientSpecific.h"
#include "render/Matrix.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"

namespace {

constexpr float kPi = 3.1415927f;

// Half a texel of a 256-texel texture: the builders sample texel centres.
constexpr float kHalfTexel = 1.0f / 512.0f;

// The channel must lie in 0..1, since the cast keeps only the low eight bits: 0.5 gives 127.5 and
// rounds to 128, but 1.2 gives 306 and ends as 50.
uint8_t ColourByte(float c) { return static_cast<uint8_t>(std::lround(c * 255.0f)); }

} // namespace

// The base class goes first, so that the values set here are the ones that stay. The starting
// place is the middle of the layout, (400, 300) by GetScreenPosition, whose division needs a depth
// other than zero.
int CI3DFigure::Init()
{
    CMorphFigure::Init();
    m_Visible = 1;
    m_Colour[0] = m_Colour[1] = m_Colour[2] = 1.0f;
    SetIdentityMatrix4(m_ScaleMatrix);
    m_Material = nullptr;
    m_Texture = nullptr;
    m_LocalOrientation = CQuaternion{};
    m_LocalPosition = {0.0f, 0.0f, 10.0f};
    m_UniformDiffuse = m_UniformSpecular = 0xFF000000;
    return 1;
}

void CI3DFigure::Done()
{
    m_Material = nullptr;
    m_Texture = nullptr;
    CMorphFigure::Done();
}

// The middle of the layout falls on the view axis, and both axes share the 400-pixel unit so that
// pixels stay square. At depth 10, x = 600 gives 0.5 * 0.48157462 * 10 = 2.408 and y = 0 gives
// -3.612.
void CI3DFigure::SetScreenPosition(float x, float y, float z)
{
    m_LocalPosition = {(x / 400.0f - 1.0f) * kInterfaceViewFactor * z, (y / 400.0f - 0.75f) * kInterfaceViewFactor * z,
                       z};
}

void CI3DFigure::GetScreenPosition(float& x, float& y, float& z) const
{
    z = m_LocalPosition.z;
    x = (m_LocalPosition.x / z / kInterfaceViewFactor + 1.0f) * 400.0f;
    y = m_LocalPosition.y / z / kInterfaceViewFactor * 400.0f + 300.0f;
}

// Writes the y factor as well, which undoes an earlier SetScaleY. A stretch has to follow this
// call and any shape builder, since FinishMesh comes through here too.
void CI3DFigure::SetScale(float s) { m_ScaleMatrix[0] = m_ScaleMatrix[5] = m_ScaleMatrix[10] = s; }

void CI3DFigure::SetScaleY(float s) { m_ScaleMatrix[5] = s; }

void CI3DFigure::SetFlatColour(uint32_t argb)
{
    m_UniformDiffuse = argb;
    SetState(GetState() | FIGURE_UNIFORM_COLOUR);
}

int CI3DFigure::Draw(CD3DVisualizator& visualizator)
{
    if (m_Visible == 0)
        return 1;
    // The texture is set before any push, so this early return leaves the matrix stacks and the
    // ambient colour as they were.
    if (visualizator.SetTexture(0, m_Texture) == 0)
        return ReportError("CI3DFigure::Draw.\n SetTexture failed.\n");
    // The placement for column vectors: the rotation of the local orientation, the local position
    // in the fourth column.
    const CQuaternion& q = m_LocalOrientation;
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    // The formula needs a unit quaternion; another length would distort the figure. A quarter turn
    // about z, w = z = 0.7071, gives the rows 0, -1, 0 and 1, 0, 0, which turns the x axis onto y.
    const float placement[16] = {
        1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),     m_LocalPosition.x,
        2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),     m_LocalPosition.y,
        2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y), m_LocalPosition.z,
        0,                       0,                       0,                       1,
    };
    CTransformPipeline* pipeline = visualizator.GetPipeline();
    // Both stacks get the same pair, placement before scale, so that the scale works on the mesh
    // points and not on the position.
    pipeline->PushMatrix(STACK_TO_CLIP, placement);
    pipeline->PushMatrix(STACK_TO_SCREEN, placement);
    pipeline->PushMatrix(STACK_TO_CLIP, m_ScaleMatrix);
    pipeline->PushMatrix(STACK_TO_SCREEN, m_ScaleMatrix);
    const uint32_t previous = visualizator.GetAmbientColor();
    visualizator.SetAmbientColor(0xFF000000u | static_cast<uint32_t>(ColourByte(m_Colour[0])) << 16 |
                                 static_cast<uint32_t>(ColourByte(m_Colour[1])) << 8 | ColourByte(m_Colour[2]));
    // The result is checked only after the ambient colour is back and each stack has lost its two
    // matrices, so a failed draw leaves no trace in the visualizator's state.
    const int result = visualizator.DrawFigure(GetClientSpecific(), nullptr, nullptr, 0, 255, nullptr);
    visualizator.SetAmbientColor(previous);
    for (int i = 0; i < 2; ++i) {
        pipeline->PopMatrix(STACK_TO_CLIP);
        pipeline->PopMatrix(STACK_TO_SCREEN);
    }
    if (result == 0)
        return ReportError("CI3DFigure::Draw.\n CFigure::Draw failed.\n");
    return 1;
}

// ---- pieces ----

void CI3DFigure::PrepareFlatNormals()
{
    // The mesh is flat, so one block of four equal normals serves all its corners. The colour
    // lists hold one entry per normal, hence four.
    m_Normals.SetSize(1);
    CPositionBlock& normal = m_Normals[0];
    for (int lane = 0; lane < 4; ++lane) {
        normal.x[lane] = normal.y[lane] = 0.0f;
        normal.z[lane] = 1.0f;
        normal.w[lane] = 1.0f;
    }
    m_Diffuse.SetSize(4);
    m_Specular.SetSize(4);
}

void CI3DFigure::SetPositionBlockCount(int n)
{
    // A block holds four points. Only z and w are filled here; the caller must write x and y of
    // every lane, spare ones too, because they count in the bounds.
    m_Positions.SetSize(n);
    for (int i = 0; i < m_Positions.GetSize(); ++i)
        for (int lane = 0; lane < 4; ++lane) {
            m_Positions[i].z[lane] = 0.0f;
            m_Positions[i].w[lane] = 1.0f;
        }
}

void CI3DFigure::SetTexCoordCount(int n) { m_TexCoords.SetSize(n); }

void CI3DFigure::SetIndexCount(int n) { m_Indices.SetSize(n); }

void CI3DFigure::SetCornerCount(int n)
{
    m_Corners.SetSize(n);
    for (int i = 0; i < m_Corners.GetSize(); ++i)
        m_Corners[i].colour = 0;
}

// ---- builders ----

void CI3DFigure::BeginMesh(int positionBlocks, int texCoords, int corners, int indices)
{
    FreeArrays();
    PrepareFlatNormals();
    SetPositionBlockCount(positionBlocks);
    for (int i = 0; i < positionBlocks; ++i)
        for (int lane = 0; lane < 4; ++lane)
            m_Positions[i].x[lane] = m_Positions[i].y[lane] = 0.0f;
    SetTexCoordCount(texCoords);
    for (int i = 0; i < texCoords; ++i)
        m_TexCoords[i] = {0.0f, 0.0f};
    SetCornerCount(corners);
    for (int i = 0; i < corners; ++i)
        m_Corners[i] = {0, 0, 0};
    // The indices get no starting value here, so a builder must write as many triangles as it
    // asked for.
    SetIndexCount(indices);
}

// Point k lies in lane k % 4 of block k / 4: point 6 is lane 2 of block 1. Nothing checks k
// against the block count.
void CI3DFigure::SetVertex(int k, float x, float y)
{
    m_Positions[k / 4].x[k % 4] = x;
    m_Positions[k / 4].y[k % 4] = y;
}

// Texel rows count downwards while t runs upwards, hence the flip: v = 64 gives t = 0.75.
void CI3DFigure::SetTexels(int i, float u, float v) { m_TexCoords[i] = {u / 256.0f, 1.0f - v / 256.0f}; }

// The casts drop whatever exceeds 65535, which is why the builders with a variable count limit it
// beforehand.
void CI3DFigure::SetCorner(int i, int position, int texCoord)
{
    m_Corners[i] = {static_cast<uint16_t>(position), 0, static_cast<uint16_t>(texCoord)};
}

void CI3DFigure::SetTriangle(int t, int a, int b, int c)
{
    m_Indices[3 * t] = static_cast<uint16_t>(a);
    m_Indices[3 * t + 1] = static_cast<uint16_t>(b);
    m_Indices[3 * t + 2] = static_cast<uint16_t>(c);
}

// A layout pixel at depth z spans kInterfaceViewFactor * z / 400, and the builders divide lengths
// by s, so the size on screen depends on neither s nor z. A width of 200 pixels with s = 2 becomes
// 100 mesh units, which the scale turns back into 200 pixels. s must not be zero.
void CI3DFigure::FinishMesh(float z, float s, float placeX, float placeY)
{
    SetScreenPosition(placeX, placeY, z);
    SetScale(s * kInterfaceViewFactor * z / 400.0f);
    // t goes down where s goes up because of the flip: texel (0, 0) ends at (1/512, 511/512). This
    // must run once, after all coordinates are set and before the view is rebuilt.
    for (int i = 0; i < m_TexCoords.GetSize(); ++i) {
        m_TexCoords[i].s += kHalfTexel;
        m_TexCoords[i].t -= kHalfTexel;
    }
    RebuildMeshView();
}

bool CI3DFigure::BuildMesh(const float* points, int pointCount, const float* texCoords, int texCoordCount,
                           const SMeshCorner* corners, int cornerCount, const uint16_t* indices, int indexCount)
{
    // 65536 entries are the most that 16-bit numbers can tell apart. Texture coordinates need no
    // such limit, as a corner cannot name one beyond it.
    bool valid = pointCount >= 0 && texCoordCount >= 0 && cornerCount >= 0 && indexCount >= 0 && pointCount <= 65536 &&
                 cornerCount <= 65536 && indexCount % 3 == 0;
    for (int i = 0; valid && i < cornerCount; ++i)
        valid = corners[i].point < pointCount && corners[i].texCoord < texCoordCount;
    for (int i = 0; valid && i < indexCount; ++i)
        valid = indices[i] < cornerCount;
    if (!valid) {
        // A refused mesh also drops the old one, whereas the grid, circle and ring return before
        // BeginMesh and keep it.
        BeginMesh(0, 0, 0, 0);
        RebuildMeshView();
        return false;
    }
    // Rounds up to whole blocks: 6 points take 2 blocks, leaving lanes 6 and 7 to fill. Without
    // points there are no blocks, so the fill below never reads ahead of the array.
    BeginMesh((pointCount + 3) / 4, texCoordCount, cornerCount, indexCount);
    for (int k = 0; k < pointCount; ++k)
        SetVertex(k, points[2 * k], points[2 * k + 1]);
    // The unused lanes of the last block repeat the last point, so that the bounds stay tight.
    for (int k = pointCount; k < 4 * m_Positions.GetSize(); ++k)
        SetVertex(k, points[2 * (pointCount - 1)], points[2 * (pointCount - 1) + 1]);
    // Flipped as in SetTexels, but no half texel follows, so the caller's coordinates are used as
    // given.
    for (int i = 0; i < texCoordCount; ++i)
        m_TexCoords[i] = {texCoords[2 * i], 1.0f - texCoords[2 * i + 1]};
    for (int i = 0; i < cornerCount; ++i)
        SetCorner(i, corners[i].point, corners[i].texCoord);
    for (int i = 0; i < indexCount; ++i)
        m_Indices[i] = indices[i];
    RebuildMeshView();
    return true;
}

bool CI3DFigure::BuildQuad(float z, float s, float x0, float y0, float x1, float y1, int ua, int va, int ub, int vb)
{
    // A mirrored picture samples from one texel further left, so that it covers the same texels.
    if (ua > ub) {
        // 64..0 becomes 63..-1, and with the half texel 63.5..-0.5. Steps of one texel from the
        // left edge then run from 63.5 down to 0.5, the centres that 0..64 meets in rising order.
        --ua;
        --ub;
    }
    // Half sizes about the centre, so that turning and scaling keep the middle of the picture in
    // place.
    const float w = (x1 - x0) / 2.0f / s, h = (y1 - y0) / 2.0f / s;
    BeginMesh(1, 4, 4, 6);
    SetVertex(0, -w, -h);
    SetVertex(1, -w, h);
    SetVertex(2, w, -h);
    SetVertex(3, w, h);
    SetTexels(0, ua, va);
    SetTexels(1, ua, vb);
    SetTexels(2, ub, va);
    SetTexels(3, ub, vb);
    for (int i = 0; i < 4; ++i)
        SetCorner(i, i, i);
    // Both triangles share the edge from 1 to 2 and run counter-clockwise on screen, a turn that
    // the grid, frames, circle and ring keep too.
    SetTriangle(0, 0, 1, 2);
    SetTriangle(1, 1, 3, 2);
    FinishMesh(z, s, (x0 + x1) / 2.0f, (y0 + y1) / 2.0f);
    return true;
}

// The top left corner is the figure's origin here, not the centre. Every cell shows the whole
// texel rectangle again, so four texture coordinates serve any grid size.
bool CI3DFigure::BuildGrid(float z, float s, float x0, float y0, float x1, float y1, int ua, int va, int ub, int vb,
                           int columns, int rows)
{
    // Corner numbers are 16-bit: four per cell.
    if (columns <= 0 || rows <= 0 || columns * rows > 16383)
        return false;
    const float cw = (x1 - x0) / s / static_cast<float>(columns), ch = (y1 - y0) / s / static_cast<float>(rows);
    const int points = (columns + 1) * (rows + 1);
    const int cells = columns * rows;
    BeginMesh((points + 3) / 4, 4, 4 * cells, 6 * cells);
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i)
            SetVertex(j * (columns + 1) + i, static_cast<float>(i) * cw, static_cast<float>(j) * ch);
    for (int k = points; k < 4 * m_Positions.GetSize(); ++k)
        SetVertex(k, static_cast<float>(columns) * cw, static_cast<float>(rows) * ch);
    SetTexels(0, ua, va);
    SetTexels(1, ua, vb);
    SetTexels(2, ub, va);
    SetTexels(3, ub, vb);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            // With 3 columns, the cell at i = 2, j = 1 has n = 5 and topLeft = 6, so corners 20 to
            // 23 take points 6, 10, 7 and 11.
            const int n = j * columns + i;
            const int topLeft = j * (columns + 1) + i;
            SetCorner(4 * n, topLeft, 0);
            SetCorner(4 * n + 1, topLeft + columns + 1, 1);
            SetCorner(4 * n + 2, topLeft + 1, 2);
            SetCorner(4 * n + 3, topLeft + columns + 2, 3);
            SetTriangle(2 * n, 4 * n, 4 * n + 1, 4 * n + 2);
            SetTriangle(2 * n + 1, 4 * n + 1, 4 * n + 3, 4 * n + 2);
        }
    FinishMesh(z, s, x0, y0);
    return true;
}

bool CI3DFigure::BuildBorderedQuad(float z, float s, float x0, float y0, float x1, float y1, float border, int ua,
                                   int va, int ub, int vb)
{
    const float w = (x1 - x0) / 2.0f / s, h = (y1 - y0) / 2.0f / s;
    // The border is in layout pixels and shrinks each half size: 200 x 100 with border 10 and s =
    // 1 gives 100 x 50 outside and 90 x 40 inside. More than half the shorter side would turn the
    // inner rectangle inside out.
    const float iw = w - border / s, ih = h - border / s;
    BeginMesh(2, 4, 16, 24);
    // Outer and inner corner by turns, clockwise from the top left.
    const float points[8][2] = {{-w, -h}, {-iw, -ih}, {w, -h}, {iw, -ih}, {w, h}, {iw, ih}, {-w, h}, {-iw, ih}};
    for (int k = 0; k < 8; ++k)
        SetVertex(k, points[k][0], points[k][1]);
    SetTexels(0, ua, va);
    SetTexels(1, ua, vb);
    SetTexels(2, ub, va);
    SetTexels(3, ub, vb);
    // Strips top, right, bottom, left: the texture's va edge always lies outside.
    for (int n = 0; n < 4; ++n) {
        // The remainder closes the frame: strip 3 runs from points 6 and 7 to 0 and 1.
        // Neighbouring strips share points but not corners, because a point ends one strip at ub
        // and starts the next at ua.
        const int start = 2 * n, end = (2 * n + 2) % 8;
        SetCorner(4 * n, start, 0);
        SetCorner(4 * n + 1, start + 1, 1);
        SetCorner(4 * n + 2, end, 2);
        SetCorner(4 * n + 3, end + 1, 3);
        SetTriangle(2 * n, 4 * n, 4 * n + 1, 4 * n + 2);
        SetTriangle(2 * n + 1, 4 * n + 1, 4 * n + 3, 4 * n + 2);
    }
    FinishMesh(z, s, (x0 + x1) / 2.0f, (y0 + y1) / 2.0f);
    return true;
}

bool CI3DFigure::BuildRectFrame(float z, float s, float x0, float y0, float x1, float y1, float border, int ua,
                                int va, int ub, int vb)
{
    const float w = (x1 - x0) / 2.0f / s, h = (y1 - y0) / 2.0f / s;
    const float iw = w - border / s, ih = h - border / s;
    BeginMesh(2, 8, 8, 24);
    const float points[8][2] = {{-w, -h}, {-w, h}, {w, -h}, {w, h}, {-iw, -ih}, {-iw, ih}, {iw, -ih}, {iw, ih}};
    for (int k = 0; k < 8; ++k)
        SetVertex(k, points[k][0], points[k][1]);
    // The border in texels, in proportion to the picture: 10 pixels of a 200-pixel width over 100
    // texels give 5. The picture thus runs unbroken across the frame, and each point needs just
    // one corner.
    const float bu = border * static_cast<float>(ub - ua) / (x1 - x0);
    const float bv = border * static_cast<float>(vb - va) / (y1 - y0);
    const float fua = static_cast<float>(ua), fva = static_cast<float>(va), fub = static_cast<float>(ub),
                fvb = static_cast<float>(vb);
    const float texels[8][2] = {{fua, fva},           {fua, fvb},           {fub, fva},           {fub, fvb},
                                {fua + bu, fva + bv}, {fua + bu, fvb - bv}, {fub - bu, fva + bv}, {fub - bu, fvb - bv}};
    for (int i = 0; i < 8; ++i) {
        SetTexels(i, texels[i][0], texels[i][1]);
        SetCorner(i, i, i);
    }
    // Two triangles per side, in the order top, right, bottom, left; the middle stays open.
    static const int kTriangles[8][3] = {{0, 4, 2}, {4, 6, 2}, {2, 6, 3}, {6, 7, 3},
                                         {3, 7, 1}, {7, 5, 1}, {1, 5, 0}, {5, 4, 0}};
    for (int t = 0; t < 8; ++t)
        SetTriangle(t, kTriangles[t][0], kTriangles[t][1], kTriangles[t][2]);
    FinishMesh(z, s, (x0 + x1) / 2.0f, (y0 + y1) / 2.0f);
    return true;
}

bool CI3DFigure::BuildCircle(float z, float s, float cx, float cy, float radius, int count, int cu, int cv,
                             int texelRadius)
{
    // Every corner needs its position: the count fills whole blocks.
    if (count < 4 || count % 4 != 0 || count > 65536)
        return false;
    // A fan over count points needs count - 2 triangles: 8 points give 6 triangles and 18 indices.
    BeginMesh(count / 4, count, count, 3 * (count - 2));
    for (int v = 0; v < count; ++v) {
        const float a = 2.0f * kPi * static_cast<float>(v) / static_cast<float>(count);
        SetVertex(v, radius * std::cos(a) / s, radius * std::sin(a) / s);
        SetTexels(v, static_cast<float>(cu) + static_cast<float>(texelRadius) * std::cos(a),
                  static_cast<float>(cv) + static_cast<float>(texelRadius) * std::sin(a));
        SetCorner(v, v, v);
    }
    // The points run clockwise on screen, as y grows downwards, so v + 1 comes before v to turn
    // the triangles the other way.
    for (int v = 1; v <= count - 2; ++v)
        SetTriangle(v - 1, 0, v + 1, v);
    FinishMesh(z, s, cx, cy);
    return true;
}

bool CI3DFigure::BuildRing(float z, float s, float cx, float cy, float radius, int segments, float width, int ua,
                           int va, int ub, int vb)
{
    // Two points per segment fill whole blocks only for an even count, and 16384 segments make
    // 65536 corners, the 16-bit limit.
    if (segments < 2 || segments % 2 != 0 || segments > 16384)
        return false;
    BeginMesh(segments / 2, 4, 4 * segments, 6 * segments);
    for (int k = 0; k < segments; ++k) {
        const float a = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(segments);
        SetVertex(2 * k, radius * std::cos(a) / s, radius * std::sin(a) / s);
        // The width is taken inwards from the radius, so the outer edge stays on the given circle.
        SetVertex(2 * k + 1, (radius - width) * std::cos(a) / s, (radius - width) * std::sin(a) / s);
    }
    SetTexels(0, ua, va);
    SetTexels(1, ua, vb);
    SetTexels(2, ub, va);
    SetTexels(3, ub, vb);
    for (int k = 0; k < segments; ++k) {
        // The last segment joins the first: with 8 segments, k = 7 takes points 14, 15, 0 and 1.
        const int next = (k + 1) % segments;
        SetCorner(4 * k, 2 * k, 0);
        SetCorner(4 * k + 1, 2 * k + 1, 1);
        SetCorner(4 * k + 2, 2 * next, 2);
        SetCorner(4 * k + 3, 2 * next + 1, 3);
        SetTriangle(2 * k, 4 * k, 4 * k + 1, 4 * k + 2);
        SetTriangle(2 * k + 1, 4 * k + 1, 4 * k + 3, 4 * k + 2);
    }
    FinishMesh(z, s, cx, cy);
    return true;
}

bool CI3DFigure::BuildQuadUV(float z, float s, float x0, float y0, float x1, float y1, float x2, float y2, float ua,
                             float va, float ub, float vb, float uc, float vc)
{
    // Draws a single triangle with its first point as the origin. The fourth lane repeats that
    // point to keep the bounds tight, and no triangle names the fourth corner.
    BeginMesh(1, 4, 4, 3);
    SetVertex(0, 0.0f, 0.0f);
    SetVertex(1, (x1 - x0) / s, (y1 - y0) / s);
    SetVertex(2, (x2 - x0) / s, (y2 - y0) / s);
    SetVertex(3, 0.0f, 0.0f);
    SetTexels(0, ua, va);
    SetTexels(1, ub, vb);
    SetTexels(2, uc, vc);
    m_TexCoords[3] = {0.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
        SetCorner(i, i, i);
    SetTriangle(0, 0, 1, 2);
    FinishMesh(z, s, x0, y0);
    return true;
}

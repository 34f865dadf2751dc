// Interface figures: the pictures, frames, bars, dials and 3D items of the screens, placed in front
// of a fixed interface camera. A screen loads one from a ".fig" entry or builds its mesh from
// rectangles, circles and rings given in the 800 x 600 interface layout and texels of a 256-texel
// texture.
#pragma once
#include <cstdint>

#include "models/figures/Figure.h"

class CD3DVisualizator;
class CMaterial;
class CTexture;

// The half width of the interface camera's view at depth 1: tan(pi / 7), for a horizontal view
// angle of pi / 3.5.
constexpr float kInterfaceViewFactor = 0.48157462f;

class CI3DFigure : public CMorphFigure {
public:
    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CI3DFigure"; }
    ClassId GetClassId() const override { return ClassId::CI3DFigure; }

    // The place of interface point (x, y) at depth z, and back.
    void SetScreenPosition(float x, float y, float z);
    void GetScreenPosition(float& x, float& y, float& z) const;
    void SetScale(float s);
    void SetScaleY(float s);
    float GetScale() const { return m_ScaleMatrix[0]; }

    // The figure draws in one colour (ARGB) in place of lighting: every vertex takes it, its alpha
    // blending the figure over what lies behind (the dark panels, the selection bars).
    void SetFlatColour(uint32_t argb);

    // Draws through the visualizator in the figure's colour; 1, or a fatal report when the texture
    // or the drawing fails.
    int Draw(CD3DVisualizator& visualizator);

    // The builders replace the mesh. Points are in the interface layout, texels in a 256-texel
    // texture. The circle wants a count that is a multiple of 4 and the ring an even one: other
    // counts build nothing and answer false.
    bool BuildQuad(float z, float s, float x0, float y0, float x1, float y1, int ua, int va, int ub, int vb);
    bool BuildGrid(float z, float s, float x0, float y0, float x1, float y1, int ua, int va, int ub, int vb,
                   int columns, int rows);
    bool BuildBorderedQuad(float z, float s, float x0, float y0, float x1, float y1, float border, int ua, int va,
                           int ub, int vb);
    bool BuildRectFrame(float z, float s, float x0, float y0, float x1, float y1, float border, int ua, int va,
                        int ub, int vb);
    bool BuildCircle(float z, float s, float cx, float cy, float radius, int count, int cu, int cv, int texelRadius);
    bool BuildRing(float z, float s, float cx, float cy, float radius, int segments, float width, int ua, int va,
                   int ub, int vb);
    bool BuildQuadUV(float z, float s, float x0, float y0, float x1, float y1, float x2, float y2, float ua,
                     float va, float ub, float vb, float uc, float vc);

    // A mesh the caller computes every frame (a map cut to its window, a set of markers): points in
    // figure units, texture coordinates in 0..1 with v downwards the picture, corners pairing a
    // point with a texture coordinate, and triangles of corners. The figure keeps its place and
    // scale. False, leaving an empty mesh, when a corner or a triangle names what is not there or
    // the counts exceed the 16-bit corner numbers.
    struct SMeshCorner {
        uint16_t point = 0;
        uint16_t texCoord = 0;
    };
    bool BuildMesh(const float* points, int pointCount, const float* texCoords, int texCoordCount,
                   const SMeshCorner* corners, int cornerCount, const uint16_t* indices, int indexCount);

    // Pieces for callers that fill a mesh themselves (then RebuildMeshView).
    void PrepareFlatNormals();
    void SetPositionBlockCount(int n);
    void SetTexCoordCount(int n);
    void SetIndexCount(int n);
    void SetCornerCount(int n);

    int m_Visible = 1;
    float m_Colour[3] = {1.0f, 1.0f, 1.0f};
    float m_ScaleMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CMaterial* m_Material = nullptr;
    CTexture* m_Texture = nullptr;

private:
    // Steps shared by every builder.
    void BeginMesh(int positionBlocks, int texCoords, int corners, int indices);
    void FinishMesh(float z, float s, float placeX, float placeY);
    void SetVertex(int k, float x, float y);
    void SetTexels(int i, float u, float v);
    void SetCorner(int i, int position, int texCoord);
    void SetTriangle(int t, int a, int b, int c);
};

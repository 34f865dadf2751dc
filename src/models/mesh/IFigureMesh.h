// The shared geometry of one model as figures see it: named parts that they draw, light, transform
// and rasterise by name. The figure resource cache builds the one implementation, CFigureMesh.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "render/AlignedArray.h"
#include "render/RenderTypes.h"

class CDXDirectDrawSurface;
class CLight;
class CMaterial;
struct STexturedTriangle;

// Screen rectangle of a part's last draw; empty (as Windows counts it) when nothing was drawn.
struct SMeshRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const SMeshRect&) const = default;
};

class IFigureMesh {
public:
    virtual ~IFigureMesh() = default;

    virtual void UpdateScreenRect() = 0;
    virtual bool HasPart(const std::string& name) const = 0;
    // Appended in ascending name order.
    virtual void GetPartNames(std::vector<std::string>& out) const = 0;
    // Asks the cache that made the mesh to read the part; true when the mesh has it afterwards.
    virtual bool LoadPart(const std::string& name) = 0;
    virtual bool RemovePart(const std::string& name) = 0;
    virtual bool GetPartArrays(const std::string& name, const CPositionBlock** positions, const CCorner** corners,
                               const uint16_t** indices, int* blockCount, int* indexCount) const = 0;
    // Both lists sized to one entry per normal of the part and filled with the two values.
    virtual void FillPartColours(const std::string& name, uint32_t diffuse, uint32_t specular,
                                 CAlignedArray<uint32_t>& diffuseList, CAlignedArray<uint32_t>& specularList) = 0;
    virtual void LightPart(const std::string& name, CLight* const* lights, int lightCount, const CMaterial* material,
                           uint8_t alpha, CAlignedArray<uint32_t>& diffuseList,
                           CAlignedArray<uint32_t>& specularList) = 0;
    // The draws answer the device's result (0 drawn, 1 drawn clipped, 2 nothing); a missing part 2.
    virtual int DrawPartDisplaced(const std::string& name, uint32_t flags, uint32_t* diffuse, uint32_t* specular,
                                  float uOffset, float vOffset, const CVector* offsets, int offsetCount) = 0;
    virtual int DrawPart(const std::string& name, uint32_t flags, uint32_t* diffuse, uint32_t* specular,
                         float uOffset, float vOffset) = 0;
    virtual int DrawPartTwoLayersDisplaced(const std::string& name, uint32_t flags, uint32_t* diffuse,
                                           uint32_t* specular, float uOffset, float vOffset, const CVector* offsets,
                                           int offsetCount, CDXDirectDrawSurface* base,
                                           CDXDirectDrawSurface* overlay) = 0;
    virtual int DrawPartTwoLayers(const std::string& name, uint32_t flags, uint32_t* diffuse, uint32_t* specular,
                                  float uOffset, float vOffset, CDXDirectDrawSurface* base,
                                  CDXDirectDrawSurface* overlay) = 0;
    // Projected points (two 32-bit integers per vertex) of the part; answers 4 x its block count.
    virtual int TransformPart(const std::string& name, const CVector* offsets, int offsetCount, const float* matrix,
                              int32_t* points, int value) = 0;
    // Every triangle of the part into the record's target; answers 4 x its block count.
    virtual int RasterisePart(const std::string& name, const int32_t* points, STexturedTriangle& record) = 0;
};

// The shared geometry of one model as figures see it: named parts that they draw, light, transform
// and rasterise by name. The figure resource cache builds the one implementation, CFigureMesh; the
// lit figure drawing reaches the drawing half through IFigureMeshDraw.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "models/figures/Figure.h"
#include "models/figures/FigureMeshDraw.h"
#include "render/RenderTypes.h"

struct STexturedTriangle;

class IFigureMesh : public IFigureMeshDraw {
public:
    virtual void UpdateScreenRect() = 0;
    virtual bool HasPart(const std::string& name) const = 0;
    // Appended in ascending name order.
    virtual void GetPartNames(std::vector<std::string>& out) const = 0;
    // Asks the cache that made the mesh to read the part; true when the mesh has it afterwards.
    virtual bool LoadPart(const std::string& name) = 0;
    virtual bool RemovePart(const std::string& name) = 0;
    virtual bool GetPartArrays(const std::string& name, const CPositionBlock** positions, const CCorner** corners,
                               const uint16_t** indices, int* blockCount, int* indexCount) const = 0;
    // The part's positions (vertex offsets applied) through the matrix of the shadow projection to
    // integer pixels, one point per vertex; answers 4 x its block count, 0 for a missing part.
    virtual int TransformPart(const std::string& name, const CVector* offsets, int offsetCount, const float* matrix,
                              CProjectedPoint* points, int value) = 0;
    // Every triangle of the part into the record's target; answers 4 x its block count, 0 for a
    // missing part.
    virtual int RasterisePart(const std::string& name, const CProjectedPoint* points, STexturedTriangle& record) = 0;
};

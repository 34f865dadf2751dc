// One model's geometry as the figure resource cache builds it: named parts, all kept in six shared
// aligned arrays so that a model is a few large blocks, blended once for three morph parameters.
// A part is a set of ranges into the arrays; drawing passes pointers into them, never copies.
//
//   CFigureMesh* mesh = resources.GetFigure("hero", 0.5f, 0.5f, 0.5f, false);
//   mesh->AddRef();                                   // the figure's own reference
//   mesh->DrawPart("torso", draw);                    // flags, colour lists, texture offset
//   mesh->Release();                                  // deleted when the cache has let go too
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "models/fig/FigEntry.h"
#include "models/mesh/IFigureMesh.h"

class CDXDirect3DDevice;
class CFigureResources;
class CTransformPipeline;

class CFigureMesh : public IFigureMesh {
public:
    // The record of a part: its type codes from the part's entry, the volume of its positions and
    // the screen rectangle of its last draw.
    struct SPartRecord {
        uint32_t textureType = 0;
        uint32_t materialType = 0;
        CBoundingVolume volume;
        RECT rect;
    };
    // Start and count of a part in each of the six arrays.
    enum PartArray : int { POSITIONS, NORMALS, TEXCOORDS, CORNERS, EXTRAS, INDICES, ARRAY_COUNT };
    struct SPartRanges {
        int start[ARRAY_COUNT] = {};
        int count[ARRAY_COUNT] = {};
    };

    // owner may be null for a mesh that no cache made (it then neither loads parts nor draws).
    CFigureMesh(CFigureResources* owner, const std::string& name, float p1, float p2, float p3);
    ~CFigureMesh() override = default;
    CFigureMesh(const CFigureMesh&) = delete;
    CFigureMesh& operator=(const CFigureMesh&) = delete;

    // The count starts at 0; Release deletes the mesh when it reaches 0 and answers the new count.
    int AddRef() { return ++m_Count; }
    int Release();
    int GetCount() const { return m_Count; }

    const std::string& GetName() const { return m_Name; }
    CMorphParams GetMorph() const { return m_Morph; }
    void SetMorph(const CMorphParams& morph) { m_Morph = morph; }
    CFigureResources* GetOwner() const { return m_Owner; }
    // The cache is going away while others still hold the mesh: it neither loads parts nor draws.
    void ForgetOwner() { m_Owner = nullptr; }

    // False (and nothing changed) when a part of the name exists.
    bool AddPart(const std::string& name, const CPositionBlock* positions, int positionCount,
                 const CPositionBlock* normals, int normalCount, const CTexCoord* texCoords, int texCoordCount,
                 const CCorner* corners, int cornerCount, const CFigExtraValue* extras, int extraCount,
                 const uint16_t* indices, int indexCount);
    // Copies min(part's block count, count) blocks over the part's positions; false for a missing part.
    bool SetPartPositions(const std::string& name, const CPositionBlock* positions, int count);
    // The record of a part, or null; the readers set its type codes and volume.
    SPartRecord* FindPartRecord(const std::string& name);
    const SPartRanges* FindPartRanges(const std::string& name) const;
    int GetPartCount() const { return static_cast<int>(m_Parts.size()); }
    const RECT& GetScreenRect() const { return m_ScreenRect; }
    size_t GetMemorySize() const;

    // The shared arrays, for the cache's readers and the tests.
    const CAlignedArray<CPositionBlock>& GetPositions() const { return m_Positions; }
    const CAlignedArray<CPositionBlock>& GetNormals() const { return m_Normals; }
    const CAlignedArray<CTexCoord>& GetTexCoords() const { return m_TexCoords; }
    const CAlignedArray<CCorner>& GetCorners() const { return m_Corners; }
    const CAlignedArray<CFigExtraValue>& GetExtras() const { return m_Extras; }
    const CAlignedArray<uint16_t>& GetIndices() const { return m_Indices; }

    void UpdateScreenRect() override;
    bool HasPart(const std::string& name) const override;
    void GetPartNames(std::vector<std::string>& out) const override;
    bool LoadPart(const std::string& name) override;
    bool RemovePart(const std::string& name) override;
    bool GetPartArrays(const std::string& name, const CPositionBlock** positions, const CCorner** corners,
                       const uint16_t** indices, int* blockCount, int* indexCount) const override;
    int TransformPart(const std::string& name, const CVector* offsets, int offsetCount, const float* matrix,
                      CProjectedPoint* points, int value) override;
    int RasterisePart(const std::string& name, const CProjectedPoint* points, STexturedTriangle& record) override;

    void FillPartColours(const char* part, uint32_t diffuse, uint32_t specular, CAlignedArray<uint32_t>& diffuseList,
                         CAlignedArray<uint32_t>& specularList) override;
    // The diffuse list from the pipeline's lights and the material's emissive colour; the specular
    // list the alpha alone, or with the material's specular colour when its bit 0x10 is set.
    void LightPart(const char* part, CLight* const* lights, int lightCount, CMaterial* material, uint8_t alpha,
                   CAlignedArray<uint32_t>& diffuseList, CAlignedArray<uint32_t>& specularList) override;
    // Flag 8 turns specular highlights on around the one-layer draws; with flag 1 the part keeps
    // the screen rectangle of a draw that showed something, otherwise its rectangle is cleared.
    int DrawPart(const char* part, const SFigurePartDraw& draw) override;
    int DrawPartDisplaced(const char* part, const SFigurePartDraw& draw) override;
    int DrawPartTwoLayers(const char* part, const SFigurePartDraw& draw) override;
    int DrawPartTwoLayersDisplaced(const char* part, const SFigurePartDraw& draw) override;
    bool GetPartRect(const char* part, RECT& out) const override;

    // Bit of the draw flags that turns specular highlights on around the device's draw.
    static constexpr uint32_t kSpecularFlag = 8;

private:
    struct SPart {
        SPartRecord record;
        SPartRanges ranges;
    };

    SPart* FindPart(const std::string& name);
    const SPart* FindPart(const std::string& name) const;
    // The part's positions, or a scratch copy moved by the offsets when there are any.
    const CPositionBlock* DisplacedPositions(const SPart& part, const CVector* offsets, int offsetCount) const;
    int Draw(const char* name, const SFigurePartDraw& draw, bool displaced, bool twoLayers);
    CDXDirect3DDevice* GetDevice() const;
    CTransformPipeline* GetPipeline() const;

    int m_Count = 0;
    std::string m_Name;
    // Ordered, so that the names come out sorted.
    std::map<std::string, SPart> m_Parts;
    CMorphParams m_Morph;
    CAlignedArray<CPositionBlock> m_Positions;
    CAlignedArray<CPositionBlock> m_Normals;
    CAlignedArray<CTexCoord> m_TexCoords;
    CAlignedArray<CCorner> m_Corners;
    CAlignedArray<CFigExtraValue> m_Extras;
    CAlignedArray<uint16_t> m_Indices;
    CFigureResources* m_Owner = nullptr;
    RECT m_ScreenRect;
};

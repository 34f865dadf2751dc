// Figures: the drawable meshes of the game (parts of world objects, scene parts, the sky dome and
// interface pictures). A figure is a registered instance of the figure manager, holds its mesh in the
// lane-wise arrays that the transform pipeline consumes, and draws through its client half.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/objects/PlacedObject.h"
#include "models/animation/AnimatedPart.h"
#include "models/fig/FigEntry.h"
#include "render/AlignedArray.h"
#include "render/RenderTypes.h"

class CFigureClientSpecific;
class IFigureMeshDraw;
class IGraphicsProcessor;
class ITLPipeline;
struct STexturedTriangle;

// State word bits of figures.
enum FigureStateBits : uint32_t {
    FIGURE_COLOURS_COMPUTED = 0x10, // drawing keeps the colour lists
    FIGURE_MESH_LOADED = 0x20,
    FIGURE_DRAWN = 0x40,  // drawn in the last frame
    FIGURE_HIDDEN = 0x80, // drawing skipped
    FIGURE_UNIFORM_COLOUR = 0x100,
};

// The figure manager's type keys (kept in the instance's type field; GetClassId answers others).
enum FigureTypeKey : int32_t {
    FIGURE_TYPE_SIMPLE = 65,
    FIGURE_TYPE_MORPH = 66,
    FIGURE_TYPE_INTERFACE = 67,
    FIGURE_TYPE_SKY = 68,
};

// What a figure's owner (a world object's half or an interface element) offers its figures: the
// model mesh that its figures share, or null when each figure carries its own mesh.
class IFigureOwner {
public:
    virtual ~IFigureOwner() = default;
    virtual IFigureMeshDraw* GetSharedFigureMesh() = 0;
};

// The twelve words that drawing reads.
struct CFigureMeshView {
    const CPositionBlock* positions = nullptr;
    int positionBlockCount = 0;
    const CPositionBlock* normals = nullptr;
    int normalBlockCount = 0;
    const CTexCoord* texCoords = nullptr;
    int texCoordCount = 0;
    const CCorner* corners = nullptr;
    int cornerCount = 0;
    const CFigExtraValue* extras = nullptr;
    int extraCount = 0;
    const uint16_t* indices = nullptr;
    int indexCount = 0;
};

// The bounds as the entry gives them.
struct CFigureBounds {
    CVector centre;
    CVector boxMin;
    CVector boxMax;
    float radius = 0.0f;
};

class CFigure : public CPlacedObject, public CAnimatedPart {
public:
    CFigure() = default;
    ~CFigure() override;

    int Init() override;
    void Done() override;
    const char* GetName() override { return m_Name.c_str(); }
    const char* GetClassName() const override { return "CFigure"; }
    ClassId GetClassId() const override { return ClassId::CFigure; }
    virtual void SetWorldTransform(const CQuaternion& parentOrientation, const CVector& parentPosition);
    virtual bool WriteData(FILE* file);
    virtual void CopyFrom(const CFigure& other);
    // Loads the mesh from the entry at cursor, which holds size bytes; the cursor moves past what was
    // read. Nothing happens once the mesh is loaded. A rejected entry leaves the figure empty and
    // unloaded and answers false.
    virtual bool LoadMesh(const uint8_t*& cursor, size_t size, const CMorphParams& morph);

    // The client half: the previous one detached and released, the new one counted and pointed back.
    void SetClientSpecific(CFigureClientSpecific* half);
    CFigureClientSpecific* GetClientSpecific() const { return m_ClientSpecific; }
    void SetOwner(IFigureOwner* owner) { m_Owner = owner; }
    IFigureOwner* GetFigureOwner() const { return m_Owner; }

    // Fits the bounding volume to the positions (none: unchanged).
    void UpdateBounds();
    // Points the view at the owned arrays and sizes both colour lists to four per normal block.
    virtual void RebuildMeshView() {}
    void SetVertexOffsets(const std::vector<CVector>& offsets);
    const std::vector<CVector>& GetVertexOffsets() const { return m_VertexOffsets; }
    // As a part on a skeleton node: the animation places it in its object and gives it the morph
    // frame of the node's track.
    CBaseObject& GetPartObject() override { return *this; }
    void SetPartPlacement(const CVector& position, const CQuaternion& orientation) override
    {
        m_LocalPosition = position;
        m_LocalOrientation = orientation;
    }
    void SetPartVertexOffsets(const CAlignedArray<CVector>& offsets) override
    {
        if (offsets.GetSize() == 0)
            SetVertexOffsets({});
        else
            m_VertexOffsets.assign(offsets.GetData(), offsets.GetData() + offsets.GetSize());
    }
    // The positions with the vertex offsets added (offsets past the vertices ignored) into out.
    void ApplyVertexOffsets(CAlignedArray<CPositionBlock>& out) const;
    void AccumulateWorldBox(float& maxX, float& maxY, float& maxZ, float& minX, float& minY, float& minZ) const;
    // The positions (offsets applied) through the matrix to integer pixels, one point per vertex;
    // out holds 4 P points. Answers 4 P.
    int ProjectVertices(ITLPipeline& pipeline, const float* matrix, CProjectedPoint* out, int32_t value);
    // Hands every triangle with its texels to the pixel processor: the textured operation when the
    // record's target selects 0, else the silhouette one. Answers 4 P.
    int RasterizeTriangles(IGraphicsProcessor& processor, const CProjectedPoint* projected, STexturedTriangle& record);

    // The bounds as read and the volume (centre, radius, box; sphere and box flags) from an entry.
    void SetBoundsFromEntry(const CBoundingVolume& entryBounds);
    void SizeColourLists(int normalBlockCount);
    void FillColourLists(uint32_t diffuse, uint32_t specular);
    void SetName(const std::string& name) { m_Name = name; }
    void SetPrefix(const std::string& prefix) { m_Prefix = prefix; }
    const std::string& GetPrefix() const { return m_Prefix; }
    // The entry name of a figure loaded by file: prefix, name and ".fig".
    std::string GetEntryName() const { return m_Prefix + m_Name + ".fig"; }
    bool IsMeshLoaded() const { return (GetState() & FIGURE_MESH_LOADED) != 0; }

    CFigureMeshView m_View;
    float m_TexOffsetU = 0.0f;
    float m_TexOffsetV = 0.0f;
    uint32_t m_UniformDiffuse = 0xFFFFFFFF;
    uint32_t m_UniformSpecular = 0xFFFFFFFF;
    float m_WorldMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CAlignedArray<uint32_t> m_Diffuse;
    CAlignedArray<uint32_t> m_Specular;
    uint32_t m_MaterialType = 0;
    uint32_t m_TextureType = 0;
    CFigureBounds m_EntryBounds;
    CBoundingVolume m_Volume;

    // What a world object keeps on a figure that is one part of its model: the part's own flag word
    // (its link entry's first word and the role flags the object gives it by name), the link entry's
    // two values and its fourteen attachment words, and the two display values. Drawing reads the
    // figure's state word instead (settled, drawn, hidden).
    uint32_t m_PartFlags = 0;
    float m_LinkValues[2] = {};
    uint32_t m_Attachment[14] = {};
    float m_DisplayValues[2] = {};

protected:
    void SetMeshLoaded() { SetState(GetState() | FIGURE_MESH_LOADED); }
    // Init and Done forget the owner and the part block (a figure comes back from the free list clean).
    void ClearPartBlock();
    // The figure's part of Done, after a kind has freed its arrays.
    void DoneFigure();

    CFigureClientSpecific* m_ClientSpecific = nullptr; // counted
    IFigureOwner* m_Owner = nullptr;
    std::string m_Name;
    std::string m_Prefix;
    std::vector<CVector> m_VertexOffsets;

private:
    CAlignedArray<CPositionBlock> m_ProjectScratch;
    CAlignedArray<CTransformedVertex> m_ProjectedScratch;
    CAlignedArray<int32_t> m_TexelScratch;
};

// A figure that owns copies of all its arrays; it can be mirrored.
class CMorphFigure : public CFigure {
public:
    int Init() override;
    void Done() override;
    bool LoadMesh(const uint8_t*& cursor, size_t size, const CMorphParams& morph) override;
    // The figure record of WriteData: fills the owned arrays and the bounds. False for a record that
    // runs past the file or whose references leave their arrays (the figure is then left empty).
    virtual bool ReadData(FILE* file);
    bool ReadPlacement(FILE* file) override { return ReadData(file); }
    // The readers of the two layouts; both do nothing once the mesh is loaded.
    virtual bool ReadFig(const uint8_t*& cursor, size_t size, const CMorphParams& morph);
    virtual bool ReadOtherMesh(const uint8_t*& cursor, size_t size, const CMorphParams& morph);
    virtual void MirrorX();
    virtual void MirrorY();
    void RebuildMeshView() override;

    CAlignedArray<CPositionBlock> m_Positions;
    CAlignedArray<CPositionBlock> m_Normals;
    CAlignedArray<CCorner> m_Corners;
    CAlignedArray<CFigExtraValue> m_Extras;
    CAlignedArray<uint16_t> m_Indices;
    CAlignedArray<CTexCoord> m_TexCoords;

protected:
    void FreeArrays();

private:
    bool ReadEntry(const uint8_t*& cursor, size_t size, const CMorphParams& morph);
};

// A figure that owns only its positions and normals and points into the loaded entry for the rest;
// the entry stays mapped while its archive is open.
class CSimpleFigure : public CFigure {
public:
    int Init() override;
    void Done() override;
    bool LoadMesh(const uint8_t*& cursor, size_t size, const CMorphParams& morph) override;
    virtual bool ReadFig(const uint8_t*& cursor, size_t size, const CMorphParams& morph);
    virtual bool ReadOtherMesh(const uint8_t*& cursor, size_t size, const CMorphParams& morph);

private:
    bool ReadEntry(const uint8_t*& cursor, size_t size, const CMorphParams& morph);
    // The positions, the normals, and copies of the sections whose place in the entry is not
    // aligned for their values.
    CMeshPartData m_Part;
};

// The sky dome; the client world gives it its constructor, name and fields.
class CSkyObject : public CMorphFigure {
public:
    ClassId GetClassId() const override { return ClassId::CSkyObject; }
};

// A placeholder figure record inside loaded scene data; the scene loader fills it.
class CFakeFigure : public CPlacedObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetName() override { return m_Name.c_str(); }
    const char* GetClassName() const override { return "CFakeFigure"; }
    ClassId GetClassId() const override { return ClassId::CFakeFigure; }

    std::string m_Name;
};

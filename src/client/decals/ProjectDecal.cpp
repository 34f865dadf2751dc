// The receivers of a decal: the terrain under its rectangle and the figures of the bridges, clipped
// to the rectangle into the decal's own arrays. Prints and the objects' shadows are laid this way,
// through the one projected-mesh builder of the client.
#include <algorithm>
#include <cmath>
#include <vector>

#include "client/WorldClient.h"
#include "client/terrain/Terrain.h"
#include "models/figures/Figure.h"
#include "render/ProjectedMeshBuilder.h"
#include "world/objects/MapObject.h"

namespace {

// One builder, its outputs and one scratch array for the whole process: decals are laid on the
// main thread only.
struct SDecalScratch {
    CProjectedMeshBuilder builder;
    CAlignedArray<CPositionBlock> positions;
    CAlignedArray<CTexCoord> texCoords;
    CAlignedArray<uint16_t> indices;
    std::vector<CVector> points;
};

SDecalScratch& DecalScratch()
{
    static SDecalScratch scratch;
    return scratch;
}

// The terrain hands its triangles under the rectangle to a collector: here, to the builder.
class CBuilderCollector : public CTriangleCollector {
public:
    explicit CBuilderCollector(CProjectedMeshBuilder& builder) : m_Builder(builder) { direction = builder.direction; }
    void Reserve(size_t entries) override { m_Builder.Reserve(static_cast<int>(std::min<size_t>(entries, 1 << 20))); }
    void AddTriangle(const CVector& a, const CVector& b, const CVector& c) override { m_Builder.AddTriangle(a, b, c); }

private:
    CProjectedMeshBuilder& m_Builder;
};

// A bridge's figure parts, each placed by its own and then its object's placement.
void AddBridgeFigure(CProjectedMeshBuilder& builder, std::vector<CVector>& points, const CMapObject& object)
{
    const CQuaternion& turn = object.m_LocalOrientation;
    const CVector& at = object.m_LocalPosition;
    const CVector offset = object.boundsCentre;
    const float reach = std::sqrt(offset.Dot(offset)) + object.radius;
    if (!builder.TouchesSphere(at, reach))
        return;
    const CVector turned = turn.Rotate(offset);
    if (!builder.TouchesSphere({at.x + turned.x, at.y + turned.y, at.z + turned.z}, object.radius))
        return;
    for (const CFigure* part : object.GetParts()) {
        if (part == nullptr)
            continue;
        const CFigureMeshView& mesh = part->m_View;
        if (mesh.positions == nullptr || mesh.corners == nullptr || mesh.indices == nullptr)
            continue;
        const size_t count = static_cast<size_t>(std::max(mesh.positionBlockCount, 0)) * 4;
        if (points.size() < count)
            points.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const CPositionBlock& block = mesh.positions[i / 4];
            const CVector local{block.x[i % 4], block.y[i % 4], block.z[i % 4]};
            const CVector inPart = part->m_LocalOrientation.Rotate(local);
            const CVector inObject = turn.Rotate({inPart.x + part->m_LocalPosition.x, inPart.y + part->m_LocalPosition.y,
                                                  inPart.z + part->m_LocalPosition.z});
            points[i] = {inObject.x + at.x, inObject.y + at.y, inObject.z + at.z};
        }
        builder.Reserve(6 * std::max(mesh.indexCount, 0));
        for (int i = 0; i + 2 < mesh.indexCount; i += 3) {
            size_t corner[3];
            bool valid = true;
            for (int k = 0; k < 3; ++k) {
                const uint16_t index = mesh.indices[i + k];
                valid = valid && index < mesh.cornerCount;
                corner[k] = valid ? mesh.corners[index].position : 0;
                valid = valid && corner[k] < count;
            }
            if (valid)
                builder.AddTriangle(points[corner[0]], points[corner[1]], points[corner[2]]);
        }
    }
}

} // namespace

void CWorldClient::ProjectDecal(const CVector& direction, const CVector& origin, float value, const float corners[3][4],
                                std::vector<CPositionBlock>& vertices, std::vector<CTexCoord>& texCoords,
                                std::vector<uint16_t>& indices, bool testBridges, bool addBridges)
{
    SDecalScratch& scratch = DecalScratch();
    CProjectedMeshBuilder& builder = scratch.builder;
    builder.Begin(&scratch.positions, &scratch.texCoords, &scratch.indices, &corners[0][0], direction, origin, value);
    // A decal whose centre lies on a deck belongs to the deck, not to the ground under it.
    if (m_terrain && !(testBridges && bridges.IsOnDeck(origin.x, origin.y))) {
        CBuilderCollector collector(builder);
        m_terrain->CollectViewTriangles(collector, corners);
    }
    if (addBridges && !bridges.GetDecks().empty()) {
        // The decks name their objects by key, several decks per object; each figure is laid once.
        std::vector<int32_t> owners;
        for (const CBridgeManager::Deck& deck : bridges.GetDecks())
            if (std::find(owners.begin(), owners.end(), deck.owner) == owners.end())
                owners.push_back(deck.owner);
        for (int32_t owner : owners)
            if (const CMapObject* object = GetObject(owner))
                AddBridgeFigure(builder, scratch.points, *object);
    }
    builder.Finish();
    // The decal keeps its own copy; the drawing's transform reads whole blocks with w = 1.
    const int blocks = scratch.positions.GetSize();
    vertices.assign(scratch.positions.GetData(), scratch.positions.GetData() + blocks);
    for (CPositionBlock& block : vertices)
        std::fill(std::begin(block.w), std::end(block.w), 1.0f);
    texCoords.assign(scratch.texCoords.GetData(), scratch.texCoords.GetData() + builder.GetVertexCount());
    indices.assign(scratch.indices.GetData(), scratch.indices.GetData() + builder.GetIndexCount());
}

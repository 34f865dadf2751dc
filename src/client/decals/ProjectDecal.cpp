// The receivers of a decal: the terrain under its rectangle and the figures of the bridges, clipped
// to the rectangle into the decal's own arrays. Prints and the objects' shadows are laid this way.
#include <algorithm>
#include <cmath>
#include <vector>

#include "client/WorldClient.h"
#include "client/decals/PickClipper.h"
#include "client/terrain/Terrain.h"
#include "models/figures/Figure.h"
#include "world/objects/MapObject.h"

namespace {

// One clipper and one scratch array for the whole process: decals are laid on the main thread only.
CPickClipper& DecalClipper()
{
    static CPickClipper clipper;
    return clipper;
}

std::vector<CVector>& DecalScratch()
{
    static std::vector<CVector> scratch;
    return scratch;
}

// A bridge's figure parts, each placed by its own and then its object's placement.
void AddBridgeFigure(CPickClipper& clipper, const CMapObject& object)
{
    const CQuaternion& turn = object.m_LocalOrientation;
    const CVector& at = object.m_LocalPosition;
    const CVector offset = object.boundsCentre;
    const float reach = std::sqrt(offset.Dot(offset)) + object.radius;
    if (!clipper.TestSphere(at, reach))
        return;
    const CVector turned = turn.Rotate(offset);
    if (!clipper.TestSphere({at.x + turned.x, at.y + turned.y, at.z + turned.z}, object.radius))
        return;
    std::vector<CVector>& points = DecalScratch();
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
        clipper.Reserve(6 * static_cast<size_t>(std::max(mesh.indexCount, 0)));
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
                clipper.AddTriangle(points[corner[0]], points[corner[1]], points[corner[2]]);
        }
    }
}

} // namespace

void CWorldClient::ProjectDecal(const CVector& direction, const CVector& origin, float value, const float corners[3][4],
                                std::vector<CPositionBlock>& vertices, std::vector<CTexCoord>& texCoords,
                                std::vector<uint16_t>& indices, bool testBridges, bool addBridges)
{
    CPickClipper& clipper = DecalClipper();
    clipper.Begin(&vertices, &texCoords, &indices, corners, direction, origin, value);
    // A decal whose centre lies on a deck belongs to the deck, not to the ground under it.
    if (m_terrain && !(testBridges && bridges.IsOnDeck(origin.x, origin.y)))
        m_terrain->CollectViewTriangles(clipper, corners);
    if (addBridges && !bridges.GetDecks().empty()) {
        // The decks name their objects by key, several decks per object; each figure is laid once.
        std::vector<int32_t> owners;
        for (const CBridgeManager::Deck& deck : bridges.GetDecks())
            if (std::find(owners.begin(), owners.end(), deck.owner) == owners.end())
                owners.push_back(deck.owner);
        for (int32_t owner : owners)
            if (const CMapObject* object = GetObject(owner))
                AddBridgeFigure(clipper, *object);
    }
    clipper.Finish();
}

/*
 * Keeps a list of sloped rectangles and answers how high the surface over a point (x, y) is.
 * AddBoxDecks turns a part's box into six faces in world space and offers them to AddDeck, which
 * keeps those facing upward enough; the owner, centre and radius are filled in afterwards. The
 * queries walk the whole list through OnDeck. Adding doesn't look for earlier decks of the same
 * owner, so a part that has moved needs RemoveOwner first, or its old decks go on answering.
 */
#include "client/bridges/BridgeManager.h"

#include <cmath>

namespace {

// Beyond the edge of a deck a point still reads its height within this much; the decal geometry
// asks with the narrower margin.
constexpr float kHeightTolerance = 0.5f;
constexpr float kDeckTolerance = 0.1f;

float Length(const CVector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

CVector Scaled(const CVector& v, float f)
{
    return {v.x * f, v.y * f, v.z * f};
}

CVector Sum(const CVector& a, const CVector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

CVector Apart(const CVector& a, const CVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The rows of the rotation matrix times the vector.
CVector Turn(const float (&m)[16], const CVector& v)
{
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
            m[8] * v.x + m[9] * v.y + m[10] * v.z};
}

// Whether the point lies on the deck within the tolerance; the deck's height there when it does.
bool OnDeck(const CBridgeManager::Deck& deck, float x, float y, float tolerance, float& height)
{
    const float cx = x - deck.centre.x;
    const float cy = y - deck.centre.y;
    // The circle is a cheap first refusal, measured flat around the box's centre. The tolerance
    // doesn't widen it, so a deck whose radius is still 0 covers no more than its centre point.
    if (cx * cx + cy * cy > deck.radius * deck.radius)
        return false;
    const float ox = x - deck.origin.x;
    const float oy = y - deck.origin.y;
    // Solves the deck's plane for the rise over the origin at this (x, y). With normal (0.6, 0,
    // 0.8), axis1 (0.8, 0, -0.6), origin height 10 and ox 4, d is -3, u is 5 along the slope and
    // the height is 7. The division holds because AddDeck admits no normal with z under 0.8.
    const float d = -(ox * deck.normal.x + oy * deck.normal.y) / deck.normal.z;
    const float u = ox * deck.axis1.x + oy * deck.axis1.y + d * deck.axis1.z;
    const float v = ox * deck.axis2.x + oy * deck.axis2.y + d * deck.axis2.z;
    if (u < -tolerance || u > deck.length1 + tolerance || v < -tolerance || v > deck.length2 + tolerance)
        return false;
    // u and v aren't clamped, so within the margin past an edge a sloped deck's height carries on
    // along its plane.
    height = deck.origin.z + deck.axis1.z * u + deck.axis2.z * v;
    return true;
}

} // namespace

int CBridgeManager::AddDeck(const CVector& origin, const CVector& end1, const CVector& end2, const CVector& normal,
                            Deck** out)
{
    *out = nullptr;
    if (normal.z < 0.8f)
        return 0;
    Deck deck;
    deck.normal = normal;
    deck.origin = origin;
    const CVector edge1 = Apart(end1, origin);
    const CVector edge2 = Apart(end2, origin);
    deck.length1 = Length(edge1);
    deck.length2 = Length(edge2);
    // A degenerate edge leaves its axis zero rather than dividing by nothing.
    deck.axis1 = deck.length1 > 0.0f ? Scaled(edge1, 1.0f / deck.length1) : CVector{};
    deck.axis2 = deck.length2 > 0.0f ? Scaled(edge2, 1.0f / deck.length2) : CVector{};
    // List nodes stay put, so the pointer handed out remains good until that deck is removed or
    // the list cleared.
    m_Decks.push_front(deck);
    *out = &m_Decks.front();
    return 1;
}

void CBridgeManager::AddBoxDecks(int32_t owner, const CPartBox& box, const CVector& position,
                                 const CQuaternion& orientation)
{
    float m[16] = {};
    CQuaternion::ToMatrix(orientation, m);
    const CVector& lo = box.low;
    const CVector& hi = box.high;
    CVector corners[8] = {{hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z},
                          {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, {}, {}};
    corners[6] = corners[0];
    corners[7] = corners[1];
    // Corners are moved by both offsets in the part's own space before turning; shifting after the
    // turn would misplace a rotated part.
    const CVector shift = Sum(box.firstOffset, box.secondOffset);
    for (CVector& corner : corners)
        corner = Sum(Turn(m, Sum(corner, shift)), position);
    // Bottom, the low-x side, the high-y side, top, the high-x side, the low-y side.
    static const CVector kNormals[6] = {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}};
    const CVector centre = Sum(Turn(m, shift), position);
    // The corners are ordered so that face k has its origin at corner k + 1 and its ends at k and
    // k + 2; the two repeated corners let k run to 5. For k = 3 that is the top. The normals must
    // keep this same order. As they are perpendicular, a pure rotation lets at most one face reach
    // 0.8.
    for (int k = 0; k < 6; ++k) {
        Deck* deck = nullptr;
        if (AddDeck(corners[k + 1], corners[k], corners[k + 2], Turn(m, kNormals[k]), &deck) == 0)
            continue;
        deck->owner = owner;
        deck->centre = centre;
        deck->radius = box.radius;
    }
}

void CBridgeManager::RemoveOwner(int32_t owner)
{
    m_Decks.remove_if([owner](const Deck& deck) { return deck.owner == owner; });
}

float CBridgeManager::GetHeight(const CVector& point, float height) const
{
    for (const Deck& deck : m_Decks) {
        float there = 0.0f;
        if (OnDeck(deck, point.x, point.y, kHeightTolerance, there) && there > height)
            height = there;
    }
    return height;
}

void CBridgeManager::GetDeckAt(float x, float y, CVector& normal, float& height) const
{
    height = 0.0f;
    normal = {0.0f, 0.0f, 1.0f};
    for (const Deck& deck : m_Decks) {
        float there = 0.0f;
        // Strictly higher, so between equal heights the deck met first, the one added last, keeps
        // its normal.
        if (OnDeck(deck, x, y, kHeightTolerance, there) && there > height) {
            height = there;
            normal = deck.normal;
        }
    }
}

bool CBridgeManager::IsOnDeck(float x, float y) const
{
    float there = 0.0f;
    for (const Deck& deck : m_Decks)
        if (OnDeck(deck, x, y, kDeckTolerance, there))
            return true;
    return false;
}

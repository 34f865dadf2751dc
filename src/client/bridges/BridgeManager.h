// Bridge decks: the walkable upward faces of buildings and levers whose figure parts carry them.
// Prints, particles, effects, markers and the units' client halves ask here for the height of a
// deck under a point, so that what stands on a bridge stands on its planks, not on the ground below.
#pragma once
#include <cstdint>
#include <list>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/objects/BaseObject.h"

// The box of one figure part as the decks read it.
struct CPartBox {
    // Bit of the flag word: the part's box faces are decks.
    static constexpr uint32_t kCarriesDecks = 0x400;

    uint32_t flags = 0;
    CVector firstOffset;
    float radius = 0.0f;
    CVector low;
    CVector high;
    CVector secondOffset;
};

class CBridgeManager : public CBaseObject {
public:
    struct Deck {
        int32_t owner = 0;
        CVector centre;
        float radius = 0.0f;
        CVector origin;
        CVector axis1;
        CVector axis2;
        CVector normal;
        float length1 = 0.0f;
        float length2 = 0.0f;
    };

    int Init() override { return Create(); }
    void Done() override { Destroy(); }
    const char* GetClassName() const override { return "CBridgeManager"; }
    ClassId GetClassId() const override { return ClassId::CBridgeManager; }

    int Create()
    {
        m_Decks.clear();
        return 1;
    }
    void Destroy() { m_Decks.clear(); }

    // A deck over the origin and the two ends, when the normal faces upward enough (z of at least
    // 0.8); 1 with the new deck (at the head of the list), else 0 and null.
    int AddDeck(const CVector& origin, const CVector& end1, const CVector& end2, const CVector& normal, Deck** out);
    // The decks of one part box of the owner placed at the position and orientation.
    void AddBoxDecks(int32_t owner, const CPartBox& box, const CVector& position, const CQuaternion& orientation);
    // Every deck of the owner goes.
    void RemoveOwner(int32_t owner);
    void Clear() { m_Decks.clear(); }

    // The larger of the height given and that of every deck over (x, y); z is not used.
    float GetHeight(const CVector& point, float height) const;
    // The highest deck above 0 over (x, y): its normal and height ((0, 0, 1) and 0 for none).
    void GetDeckAt(float x, float y, CVector& normal, float& height) const;
    bool IsOnDeck(float x, float y) const;

    const std::list<Deck>& GetDecks() const { return m_Decks; }

private:
    std::list<Deck> m_Decks;
};

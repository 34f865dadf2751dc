// Follow an object: the brain's follow action keeps the unit near it.
#pragma once
#include "ai/brain/Motivation.h"
#include "core/objects/InstanceRef.h"
#include "world/objects/MapObject.h"

// Holds just a reference to the followed object. When that object is removed the reference is
// emptied, and Update then gives no more orders.
class CFollowMotivation : public COrderMotivation {
public:
    explicit CFollowMotivation(CMapObject* object) : m_Followed(object) {}

    void Reset() override { m_Followed.Reset(); }
    CMotivation* Clone() const override { return new CFollowMotivation(*this); }
    void Update(CUnitBrain& brain) override;
    MotivationType GetType() const override { return MotivationType::Follow; }
    void OnObjectRemoved(CMapObject* object) override;
    bool Load(CDataStream& stream, CUnitBrain& brain) override;
    void Save(CDataStream& stream) const override;

    CMapObject* GetFollowed() const { return m_Followed.Get(); }

private:
    // Saved as a key and looked up again through the brain on loading, so it may be empty
    // afterwards.
    CInstanceRef<CMapObject> m_Followed;
};

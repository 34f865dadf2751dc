// The server world's map-object half: the authoritative defence record of the object, the
// expiry of the effects lying on it, damage, and two texts and a text list from the object's map
// record, saved with the object.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "world/rules/DefenceRecord.h"
#include "world/objects/MapObjectSpecific.h"

class CMapObjectServer : public CMapObjectSpecific {
public:
    int Init() override;
    void Done() override;
    // The expiry of the object's effects, once per server tick of the object.
    int Segment() override;
    bool ReadSaved(CDataStream& stream) override;
    void CommitSaved() override;
    void DropSaved() override { m_Pending.reset(); }
    void Save(CDataStream& stream) override;
    const char* GetClassName() const override { return "CMapObjectServer"; }
    ClassId GetClassId() const override { return ClassId::CMapObjectServer; }

    bool IsDead() override;
    bool IsDestroyed() override;
    // Applies the blow to the defence record and marks channel 0; answers 1.
    virtual int ApplyDamage(const CDamageRecord& damage);

    // Copies the record and marks channel 0 of the object.
    void SetDefence(const CDefenceRecord& record);

    CDefenceRecord defence;
    std::string firstText;
    std::string secondText;
    std::vector<std::string> texts;

private:
    struct SSaved {
        CDefenceRecord defence;
        std::string firstText;
        std::string secondText;
        std::vector<std::string> texts;
    };
    std::optional<SSaved> m_Pending;
};

// The object records of the objects file: placed world objects (trees, buildings, stones, stuff,
// traps), torches, magic traps and levers. Each adds its own fields in front of those of the object
// record; units add theirs in MobUnitRecord.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "world/objects/records/MobRecord.h"
#include "world/rules/LockRecord.h"

class CMobObjectRecord : public CMobRecord {
public:
    CMobObjectRecord();

    void ReadField() override;
    // The display number, as "%i".
    const char* GetDisplayName() override;
    // Removes the world object from the server world and applies the record anew.
    void Recreate() override;
    void Apply() override;
    void MarkMoved() override;
    void Write(CChunk& parent) override;
    void WriteObjectFields(CChunk& field);

    std::string questName;
    int32_t objectKind = 0;
    std::string modelName = "none";
    std::string defencePrototype = "none";
    int32_t displayNumber = -1;
    float morph[3] = {0.5f, 0.5f, 0.5f};
    bool marked = false;
    bool visible = true;
    uint8_t side = 0;
    std::string firstServerName = "none";
    std::string secondServerName = "none";
    std::vector<std::string> serverNames;

protected:
    // Moves, turns and reshapes an existing world object inside an AI map update.
    void UpdateWorldObject();
    // Places the morph parameters and base shape of the record into the object.
    void ApplyShape(CMapObject& object);
    // Begins the record chunk with the id, lets the class write its own fields, then the object's.
    void WriteRecord(CChunk& parent, uint32_t id);
    virtual void WriteOwnFields(CChunk& field) { (void)field; }

private:
    std::string m_DisplayName;
};

class CMobTorchRecord : public CMobObjectRecord {
public:
    CMobTorchRecord();
    void ReadField() override;
    // A torch is always made anew.
    void Apply() override;
    void Write(CChunk& parent) override { WriteRecord(parent, MobChunk::kTorch); }

    float flameSize = 0.7f;
    CVector flameOffset;
    std::string soundName = "nature\\fire\\small.wav";

protected:
    void WriteOwnFields(CChunk& field) override;
};

// The magic trap's block, handed whole to the new trap.
struct CMagicTrapBlock {
    struct Circle {
        float x = 0.0f;
        float y = 0.0f;
        float radius = 0.0f;
    };
    struct Target {
        float x = 0.0f;
        float y = 0.0f;
    };

    int32_t sideMask = -1;
    std::string spellName;
    // Not stored: the loader copies the record's position here.
    CVector trapPosition;
    std::vector<Circle> circles;
    std::vector<Target> targets;
    int32_t period = 15;
    bool singleTarget = false;
};

class CMobMagicTrapRecord : public CMobObjectRecord {
public:
    CMobMagicTrapRecord();
    void ReadField() override;
    const char* GetDisplayName() override { return "MagicTrap"; }
    void Write(CChunk& parent) override { WriteRecord(parent, MobChunk::kMagicTrap); }

    CMagicTrapBlock trap;

protected:
    void WriteOwnFields(CChunk& field) override;
};

// The lever's block, handed to the new lever.
struct CLeverBlock {
    CLockRecord lock{1, 0, 0};
    int32_t state = 0;
    int32_t count = 2;
    bool useFlag = false;
    bool blockingFlag = false;
    bool cyclic = false;
};

class CMobLeverRecord : public CMobObjectRecord {
public:
    CMobLeverRecord();
    void ReadField() override;
    void Write(CChunk& parent) override { WriteRecord(parent, MobChunk::kLever); }

    CLeverBlock lever;

protected:
    void WriteOwnFields(CChunk& field) override;
};

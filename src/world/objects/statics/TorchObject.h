// A torch: a map object with a torch half (kind 75) that holds its flame and light, and an update
// channel of its own (4) after the map object's. It has no behaviour per tick; the client's half
// shows the flame.
#pragma once
#include "world/objects/MapObject.h"

class CMobTorchRecord;
class CTorchObjectSpecific;

class CTorchObject : public CMapObject {
public:
    static constexpr int kChannelTorch = 4;
    static constexpr int kChannelCount = 5;

    ~CTorchObject() override;

    int Init() override;
    void Done() override;
    int Segment() override { return 1; }
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;
    const char* GetClassName() const override { return "CTorchObject"; }
    ClassId GetClassId() const override { return ClassId::CTorchObject; }
    // A half of kind 75 becomes the torch half; others go to the map object.
    void AttachHalf(CBaseObject* half) override;
    bool IsMarked() override { return true; }
    int ReadChannels(int baseline) override;
    void WriteChannels() override;

    // The server world's flame, light and sound of a torch made from its record: a torch flame of the
    // record's size at its offset, a light of ten times that reach, and the record's sound.
    void SetupFromRecord(const CMobTorchRecord& record);

    CTorchObjectSpecific* GetTorchHalf() const { return m_TorchHalf; }

private:
    void ReleaseTorchHalf();

    CTorchObjectSpecific* m_TorchHalf = nullptr;
};

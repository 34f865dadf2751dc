// The records of a zone's objects file (".mob"): one record chunk per placed thing, every property
// a field chunk of its own identified by a tag. A record is at the same time the chunk cursor
// through which its fields are read: it walks the fields of its record chunk and takes those whose
// tags it knows; unknown tags are skipped. Records live only while a zone loads (or while a tool
// edits a file): read, applied to a world, destroyed.
#pragma once
#include <cstdint>
#include <string>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/streams/ChunkFile.h"

class CMapObject;
class CBaseObject;
class CMobRecordWorld;

// The record type each class sets; the zone loader switches on it.
enum class MobRecordType : int32_t {
    None = 0,
    Object = 1,
    Light = 2,
    Sound = 3,
    ParticleSource = 4,
    Unit = 5,
    Torch = 6,
    MagicTrap = 7,
    Lever = 8,
    ServerObject = 9, // filled by the server itself, never stored
};

// Chunk ids of the record chunks.
namespace MobChunk {
constexpr uint32_t kObject = 0xB001;
constexpr uint32_t kLight = 0xAA01;
constexpr uint32_t kSound = 0xCC01;
constexpr uint32_t kParticleSource = 0xDD01;
constexpr uint32_t kUnit = 0xBBBB0000;
constexpr uint32_t kTorch = 0xBBBF0000;
constexpr uint32_t kMagicTrap = 0xBBAB0000;
constexpr uint32_t kLever = 0xBBAC0000;
} // namespace MobChunk

// The tags under which a record family stores the fields of the base record.
struct CMobBaseTags {
    uint32_t key;
    uint32_t position;
    uint32_t firstLabel;
    uint32_t secondLabel;
};

class CMobRecord : public CChunk {
public:
    explicit CMobRecord(const CMobBaseTags& tags) : m_Tags(tags) {}

    // Reads the record from the chunk whose header was just read.
    void Read(CChunk& recordChunk);
    // The field chunk whose header was just read.
    virtual void ReadField();
    virtual const char* GetDisplayName() { return "error"; }
    virtual CBaseObject* FindClientObject();
    virtual void MoveBy(float dx, float dy, float dz);
    virtual void Recreate() { Apply(); }
    // Creates or updates what the record describes in the record's world.
    virtual void Apply() {}
    virtual void MarkMoved() { Apply(); }
    // Writes the whole record chunk as a child of the parent.
    virtual void Write(CChunk& parent) { (void)parent; }

    void OnChunk() final { ReadField(); }
    MobRecordType GetRecordType() const { return recordType; }
    void SetWorld(CMobRecordWorld* world) { m_World = world; }
    CMobRecordWorld* GetWorld() const { return m_World; }

    int32_t objectKey = -1;
    CMapObject* worldObject = nullptr;
    CVector position;
    CQuaternion orientation;
    std::string firstLabel = "none";
    std::string secondLabel = "none";
    MobRecordType recordType = MobRecordType::None;

protected:
    // Reads a byte field: a flag read "as 1" is true only for the byte 1.
    bool ReadFlagAsOne() { return ReadByte() == 1; }
    bool ReadFlagAsNonzero() { return ReadByte() != 0; }

    CMobRecordWorld* m_World = nullptr;

private:
    CMobBaseTags m_Tags;
};

// The serializer of the game's databases and of several saves and multiplayer records. A record is a
// tree of tagged fields (tag byte, length, payload); a chunk is a field whose payload is again a
// sequence of fields. Readers look fields up by tag and occurrence, so unknown fields are skipped and
// missing ones read as zeros or empty texts. Objects referred to from the record are written once
// each into a separate object block and re-created through the factory registry when the archive is
// opened for reading. The same calls write in write mode and read in read mode.
//
// The stream form is three blocks: tag 1 the record, tag 0 the object directory (class id, object
// id pairs), tag 2 the objects followed by field 2, the archive version.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/streams/MemoryStream.h"
#include "core/objects/SharedObject.h"

class CTagArchive {
public:
    static constexpr uint8_t kRootTag = 255;
    // Blocks above this many payload bytes are refused.
    static constexpr int32_t kMaxBlockSize = 10000000;

    CTagArchive();
    ~CTagArchive();
    CTagArchive(const CTagArchive&) = delete;
    CTagArchive& operator=(const CTagArchive&) = delete;

    // Writing: starts an empty record with the version. Reading: reads the blocks, re-creates the
    // objects and makes the record the current chunk; a version of 1 takes the stored version, any
    // other value overrides it. Reading answers false when the stream holds no readable record block
    // (every field then reads as missing).
    bool Open(CDataStream& stream, bool reading, int32_t version = 1);
    // Writing: writes the three blocks to the stream. Reading: drops every object nobody took a
    // counted reference to (the stream is not used).
    void Close(CDataStream& stream);

    bool IsReading() const { return m_Reading; }
    int32_t GetVersion() const { return m_Version; }

    // Writing pushes a new chunk (1). Reading enters the current occurrence of the tag in the current
    // chunk (1), or an empty chunk when there is none (0). Always paired with EndChunk.
    int BeginChunk(uint8_t tag);
    void EndChunk();
    // Fields with the tag in the current chunk.
    int CountChunks(uint8_t tag);
    // Lookups in the current chunk find this occurrence of their tag (1-based; 1 when entered).
    void SetOccurrence(int32_t occurrence);
    int32_t GetOccurrence() const;

    // Reading copies size bytes of the field; a shorter stored field fills the rest with zeros and a
    // missing one gives all zeros.
    void Field(uint8_t tag, void* buffer, int size);
    // The text with its zero as payload. Reading keeps at most size - 1 characters and always ends
    // the text in the buffer; a missing field reads as the empty text.
    void FieldCString(uint8_t tag, char* text, int size);
    void FieldString(uint8_t tag, std::string& text);
    // A chunk holding field 1 (int32 byte count) and field 2 (the bytes). Reading replaces the
    // stream's content with the stored bytes (never more than field 2 holds); both modes rewind it.
    void FieldStream(uint8_t tag, CDataStream& stream);
    // Writing: queues the object once and writes its object id (0 for none).
    void FieldObject(uint8_t tag, CSharedObject* object);
    // Reading: the object created for the id stored in the field, or null. No count is added: a
    // caller that keeps it takes its own before Close.
    CSharedObject* FindObject(uint8_t tag);

private:
    struct Chunk {
        uint8_t tag = kRootTag;
        int32_t offset = 0;      // of the payload in the data stream
        int32_t length = 0;      // payload bytes
        int32_t occurrence = 1;  // which occurrence of a tag lookups find
        // Where the last lookup found its field, so that reading occurrences 1, 2, 3... walks once.
        int lastTag = -1;
        int32_t lastOccurrence = 0;
        int32_t lastFieldOffset = 0;
    };
    struct FieldPlace {
        int32_t offset = 0;  // of the payload
        int32_t length = 0;
    };

    void Clear();
    void PushRoot();
    Chunk& Top() { return m_Chunks.back(); }
    // Walks the current chunk for the current occurrence of the tag.
    bool FindField(uint8_t tag, FieldPlace& place);
    void AppendField(uint8_t tag, const void* payload, int size);

    void ReadObjects(int32_t version);
    // Reading the object block: enters the chunk of that occurrence (the caller leaves it) and
    // answers the id it carries, 0 when it carries none.
    int32_t EnterObjectChunk(int32_t occurrence);
    void WriteObjects(CDataStream& stream);
    // Reads blocks from the start of the source into the target until one with the tag was read;
    // false (target empty) when a block cannot be read first.
    static bool ReadBlockWithTag(CDataStream& source, CMemoryStream& target, uint8_t tag);
    static bool ReadBlock(CDataStream& source, CMemoryStream& target, uint8_t& tag);
    static void WriteBlock(CDataStream& target, uint8_t tag, const uint8_t* payload, int size);

    CMemoryStream m_Directory;
    CMemoryStream m_Data;
    std::vector<Chunk> m_Chunks;
    int32_t m_Version = 1;
    bool m_Reading = false;
    // Reading: the objects made from the directory, each held by one count until Close.
    std::unordered_map<int32_t, CSharedRef<>> m_Objects;
    // Writing: ids of the objects already queued, and those not yet written.
    std::unordered_map<const CSharedObject*, int32_t> m_ObjectIds;
    std::deque<CSharedObject*> m_Pending;
    int32_t m_NextObjectId = 1;
};

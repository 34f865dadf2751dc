// Chunked files (the zone objects files): every item is a chunk of a 32-bit id and a 32-bit length
// that counts its own 8-byte header, and chunks nest. A CChunk is one open chunk while reading or
// writing; it counts the bytes it consumes and passes every count up to its parent, so that a parent
// knows where it ends without seeking. CChunkFile is the root chunk and owns the stream.
//
// A CChunk object is a cursor over the children of its parent: each ReadHeader moves it to the next
// sibling, first skipping the payload of the previous one when nothing of it was read.
//
// Files come from outside, so every length is checked against the chunk that holds it: a chunk that
// reaches past its parent, a length below the header, or a value read past the end of its chunk
// fails the whole file with a message that names the file and the fault. After a failure every
// read gives zeros and every loop over chunks ends.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

class CChunkFile;
class CDataStream;

class CChunk {
public:
    static constexpr int32_t kHeaderSize = 8;

    explicit CChunk(CChunk* parent = nullptr) : m_Parent(parent) {}
    virtual ~CChunk() = default;
    CChunk(const CChunk&) = delete;
    CChunk& operator=(const CChunk&) = delete;

    // Called once per child chunk while SkipToEnd walks a parent, right after the child's header.
    virtual void OnChunk() {}
    virtual CChunkFile* GetFile();

    void SetParent(CChunk* parent) { m_Parent = parent; }
    CChunk* GetParent() const { return m_Parent; }
    uint32_t GetId() const { return m_Id; }
    int32_t GetConsumed() const { return m_Consumed; }
    int32_t GetLength() const { return m_Length; }
    // Bytes of the chunk not read yet.
    int32_t GetRemaining() const { return m_Length - m_Consumed; }
    // True when the file failed; nothing more is read from it.
    bool Failed();

    // Adds n to the consumed counts of this chunk and of all its ancestors.
    void Consume(int32_t n);

    // Writing.
    void BeginWrite(uint32_t id);
    void EndWrite();
    // Writes a header for a payload of the given size and counts the whole chunk at once; the caller
    // then writes exactly that payload.
    void WriteHeader(uint32_t id, int32_t payloadSize);
    void WriteIntField(uint32_t id, int32_t value);
    // The bits of the float, written as an int field.
    void WriteFloatField(uint32_t id, float value);
    void WriteByteField(uint32_t id, uint8_t value);
    void WriteFloatsField(uint32_t id, std::initializer_list<float> values);
    void WriteVectorField(uint32_t id, const CVector& value);
    void WriteQuaternionField(uint32_t id, const CQuaternion& value);
    void WriteStringField(uint32_t id, const std::string& value);
    void WriteBytesField(uint32_t id, const void* bytes, int32_t n);
    void WriteStringArrayField(uint32_t id, const std::vector<std::string>& values);
    // Payload values (counted).
    void WriteInt(int32_t value);
    void WriteFloat(float value);
    void WriteRaw(const void* bytes, int32_t n);

    // Reading.
    // Skips the previous chunk's payload when nothing of it was read, then reads the next header.
    // False at the end of the parent or on a fault.
    bool ReadHeader();
    // Skips the rest of the current chunk's payload; false when nothing was left to skip. The
    // format skips only untouched payloads; a payload read in part would leave its rest to be taken
    // for the next header, so the rest is skipped as well.
    bool SkipPayload();
    // Reads the parent's children one after the other, calling OnChunk for each, until the parent
    // is used up.
    void SkipToEnd();
    // True when the header was read but nothing of the payload.
    bool IsUntouched() const { return m_Consumed == kHeaderSize && m_Length != kHeaderSize; }

    int32_t ReadInt();
    float ReadFloat();
    uint8_t ReadByte();
    CVector ReadVector();
    // The identity when the chunk holds nothing.
    CQuaternion ReadQuaternion();
    void ReadBytes(void* buffer, int32_t n);
    // The rest of the payload as a text, cut at the first zero byte.
    std::string ReadCString();
    // Empties the array, then reads the count and a nested text chunk per element.
    void ReadStringArray(std::vector<std::string>& values);
    // The rest of the payload passed through DescrambleBlock.
    std::string ReadScrambledString();

protected:
    // Fails the file: "<file>: <fault> (chunk 0x<id> at offset <n>)".
    void Fail(const std::string& fault);

    uint32_t m_Id = 0;
    int32_t m_Consumed = 0;
    int32_t m_Length = 0;
    int32_t m_LengthPosition = 0;
    CChunk* m_Parent = nullptr;
    // Where the chunk's header began (for messages).
    int32_t m_Start = 0;

private:
    CDataStream* Stream();
    // Writes a header and starts counting the chunk afresh; false without a stream.
    bool PutHeader(uint32_t id, int32_t length);
    // False (and the file failed) when fewer than n bytes of the chunk remain.
    bool Take(int32_t n, const char* what);
};

class CChunkFile : public CChunk {
public:
    CChunkFile();
    ~CChunkFile() override;

    CChunkFile* GetFile() override { return this; }

    // Mode "rb" reads the whole file as the root's payload, "wb" writes a new one. False when the
    // file cannot be opened.
    bool Open(const std::string& name, const char* mode);
    // Reads the bytes as a file of that name.
    void OpenBytes(const std::string& name, const std::vector<uint8_t>& bytes);
    // Writes into memory; the bytes are taken with GetBytes.
    void CreateInMemory(const std::string& name);
    std::vector<uint8_t> GetBytes();
    // False when a write failed.
    bool Close();

    const std::string& GetName() const { return m_Name; }
    bool HasFailed() const { return !m_Error.empty(); }
    const std::string& GetError() const { return m_Error; }
    void SetError(const std::string& error);
    CDataStream* GetStream() { return m_Stream.get(); }

private:
    void StartReading();

    std::string m_Name;
    std::string m_Error;
    std::unique_ptr<CDataStream> m_Stream;
};

// The zone script is stored scrambled: a little-endian uint32 seed, then every byte XOR-ed with bits
// 16..23 of a linear congruential generator stepped once before each byte.
std::string DescrambleBlock(const uint8_t* stored, size_t size);
std::vector<uint8_t> ScrambleBlock(const std::string& text, uint32_t seed);

/*
 * Writes and reads nested, length-prefixed chunks over one stream owned by the root. Every
 * operation finds that stream by climbing the parent links, and Consume climbs the same links to
 * keep the byte counts of all open ancestors in step with the stream position. Writers either
 * count a whole chunk up front or patch its length in EndWrite. Readers must take a header first,
 * and each value then passes through Take, which checks it against the current chunk. The first
 * fault is stored in the root as a text, and from then on Failed stops further reading in the
 * whole tree.
 */
#include "core/streams/ChunkFile.h"

#include <bit>
#include <cstdio>

#include "core/math/CrtRand.h"
#include "core/streams/FileStream.h"
#include "core/streams/MemoryStream.h"

namespace {

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

} // namespace

CChunkFile* CChunk::GetFile()
{
    return m_Parent != nullptr ? m_Parent->GetFile() : nullptr;
}

CDataStream* CChunk::Stream()
{
    CChunkFile* file = GetFile();
    return file != nullptr ? file->GetStream() : nullptr;
}

bool CChunk::Failed()
{
    CChunkFile* file = GetFile();
    return file == nullptr || file->HasFailed() || file->GetStream() == nullptr;
}

void CChunk::Fail(const std::string& fault)
{
    CChunkFile* file = GetFile();
    // Without a root there is nowhere to store the fault, and after a first fault later ones would
    // only be consequences of it.
    if (file == nullptr || file->HasFailed())
        return;
    file->SetError(file->GetName() + ": " + fault + " (chunk " + Hex(m_Id) + " at offset " + std::to_string(m_Start) +
                   ")");
}

void CChunk::Consume(int32_t n)
{
    for (CChunk* chunk = this; chunk != nullptr; chunk = chunk->m_Parent)
        chunk->m_Consumed += n;
}

// Writing.

bool CChunk::PutHeader(uint32_t id, int32_t length)
{
    CDataStream* stream = Stream();
    if (stream == nullptr)
        return false;
    m_Id = id;
    m_Start = stream->GetPosition();
    stream->WriteUInt32(id);
    // Remembered between the two header words so that EndWrite can come back and overwrite the
    // length.
    m_LengthPosition = stream->GetPosition();
    stream->WriteInt32(length);
    m_Consumed = 0;
    return true;
}

// Opens a chunk whose size is not known yet: the length is written as 0 and stays so until
// EndWrite. Only the header is counted here, so the payload must go through counting writers such
// as WriteInt, WriteRaw or nested chunks.
void CChunk::BeginWrite(uint32_t id)
{
    if (PutHeader(id, 0))
        Consume(kHeaderSize);
}

void CChunk::EndWrite()
{
    CDataStream* stream = Stream();
    if (stream == nullptr)
        return;
    int32_t end = stream->GetPosition();
    stream->Seek(m_LengthPosition);
    // By now m_Consumed covers the header and everything nested in it, so a chunk holding a single
    // WriteInt gets 8 + 4 = 12.
    stream->WriteInt32(m_Consumed);
    // Back to the end, or the next chunk would overwrite this payload.
    stream->Seek(end);
}

void CChunk::WriteHeader(uint32_t id, int32_t payloadSize)
{
    if (PutHeader(id, payloadSize + kHeaderSize))
        Consume(payloadSize + kHeaderSize);
}

// Field writers: the whole chunk is counted by WriteHeader, so the payload goes straight to the stream.

void CChunk::WriteIntField(uint32_t id, int32_t value)
{
    WriteHeader(id, 4);
    if (CDataStream* stream = Stream())
        stream->WriteInt32(value);
}

void CChunk::WriteFloatField(uint32_t id, float value)
{
    WriteIntField(id, std::bit_cast<int32_t>(value));
}

void CChunk::WriteByteField(uint32_t id, uint8_t value)
{
    WriteHeader(id, 1);
    if (CDataStream* stream = Stream())
        stream->WriteUInt8(value);
}

void CChunk::WriteFloatsField(uint32_t id, std::initializer_list<float> values)
{
    WriteHeader(id, static_cast<int32_t>(4 * values.size()));
    if (CDataStream* stream = Stream())
        for (float value : values)
            stream->WriteFloat(value);
}

void CChunk::WriteVectorField(uint32_t id, const CVector& value)
{
    WriteFloatsField(id, {value.x, value.y, value.z});
}

void CChunk::WriteQuaternionField(uint32_t id, const CQuaternion& value)
{
    // The scalar part goes first; ReadQuaternion relies on the same order.
    WriteFloatsField(id, {value.w, value.x, value.y, value.z});
}

void CChunk::WriteStringField(uint32_t id, const std::string& value)
{
    // No closing zero is stored, because the chunk length already delimits the text.
    WriteBytesField(id, value.data(), static_cast<int32_t>(value.size()));
}

void CChunk::WriteBytesField(uint32_t id, const void* bytes, int32_t n)
{
    WriteHeader(id, n);
    if (CDataStream* stream = Stream())
        stream->Write(bytes, n);
}

void CChunk::WriteStringArrayField(uint32_t id, const std::vector<std::string>& values)
{
    BeginWrite(id);
    WriteInt(static_cast<int32_t>(values.size()));
    // As a child of this chunk, the element passes its counts up, so EndWrite sees them. The texts
    // "ab" and "c" give 8 + 4 + 10 + 9 = 31 bytes.
    CChunk element(this);
    for (const std::string& value : values)
        element.WriteStringField(id, value);
    EndWrite();
}

void CChunk::WriteInt(int32_t value)
{
    if (CDataStream* stream = Stream()) {
        stream->WriteInt32(value);
        Consume(4);
    }
}

void CChunk::WriteFloat(float value)
{
    WriteInt(std::bit_cast<int32_t>(value));
}

void CChunk::WriteRaw(const void* bytes, int32_t n)
{
    if (CDataStream* stream = Stream()) {
        stream->Write(bytes, n);
        Consume(n);
    }
}

// Reading.

bool CChunk::Take(int32_t n, const char* what)
{
    if (Failed())
        return false;
    // A negative size has to be refused explicitly, since it would pass the comparison with the
    // remaining bytes.
    if (n < 0 || n > GetRemaining()) {
        Fail(std::string(what) + " reaches past the end of its chunk");
        return false;
    }
    return true;
}

bool CChunk::SkipPayload()
{
    // A count below the header size means that this cursor has not read a header yet, so there is
    // no payload to pass over.
    if (Failed() || m_Consumed < kHeaderSize || GetRemaining() <= 0)
        return false;
    CDataStream* stream = Stream();
    int32_t n = GetRemaining();
    // The seek is relative, which works because the stream stands exactly where the counted bytes
    // end.
    stream->Seek(stream->GetPosition() + n);
    Consume(n);
    return true;
}

bool CChunk::ReadHeader()
{
    if (m_Parent == nullptr || Failed())
        return false;
    // A sibling's header starts only after the whole previous payload, so any unread rest has to
    // go first.
    SkipPayload();
    CDataStream* stream = Stream();
    m_Start = stream->GetPosition();
    // Exactly 0 bytes left is the normal end of the parent; 1 to 7 bytes cannot hold a header and
    // fail the file.
    if (m_Parent->GetRemaining() < kHeaderSize) {
        if (m_Parent->GetRemaining() != 0)
            Fail("a chunk header reaches past the end of its parent");
        // Clearing both counts leaves the cursor with no remaining bytes, so a later SkipPayload
        // does not move the stream.
        m_Consumed = 0;
        m_Length = 0;
        return false;
    }
    m_Id = stream->ReadUInt32();
    uint32_t length = stream->ReadUInt32();
    m_Consumed = 0;
    // Until the stored length has been checked, the chunk counts as an empty one, so a rejected
    // length leaves nothing to read.
    m_Length = kHeaderSize;
    Consume(kHeaderSize);
    if (!stream->IsOk()) {
        Fail("the file ends inside a chunk header");
        return false;
    }
    // Must come before the subtraction below, which is unsigned and would wrap for lengths under
    // 8.
    if (length < static_cast<uint32_t>(kHeaderSize)) {
        Fail("a chunk length of " + std::to_string(length) + " is shorter than its header");
        return false;
    }
    // The parent has already counted this header.
    if (length - kHeaderSize > static_cast<uint32_t>(m_Parent->GetRemaining())) {
        // With 20 bytes left in the parent before the header, 12 remain after it: a length of 20
        // just fits and 21 ends up here.
        Fail("a chunk of " + std::to_string(length) + " bytes reaches past the end of its parent");
        return false;
    }
    m_Length = static_cast<int32_t>(length);
    return true;
}

void CChunk::SkipToEnd()
{
    if (m_Parent == nullptr)
        return;
    // Every header read consumes at least 8 bytes of the parent, so the walk always ends.
    while (ReadHeader()) {
        OnChunk();
        // A handler may have failed the file, in which case the stream position no longer means
        // anything for the walk.
        if (Failed())
            return;
    }
    SkipPayload();
}

void CChunk::ReadBytes(void* buffer, int32_t n)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    // The buffer is zeroed on refusal, so callers that do not check Failed still get defined
    // values.
    if (!Take(n, "a value")) {
        for (int32_t i = 0; i < n; ++i)
            bytes[i] = 0;
        return;
    }
    CDataStream* stream = Stream();
    int got = stream->Read(bytes, n);
    Consume(n);
    if (got != n) {
        // A negative result from the stream counts as nothing read, and everything after the bytes
        // received is zeroed.
        for (int32_t i = got < 0 ? 0 : got; i < n; ++i)
            bytes[i] = 0;
        Fail("the file ends inside a chunk");
    }
}

int32_t CChunk::ReadInt()
{
    uint8_t b[4];
    ReadBytes(b, 4);
    // The top byte is widened to unsigned first, because shifting it by 24 as an int could run
    // into the sign bit.
    return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

float CChunk::ReadFloat()
{
    return std::bit_cast<float>(ReadInt());
}

uint8_t CChunk::ReadByte()
{
    uint8_t b = 0;
    ReadBytes(&b, 1);
    return b;
}

CVector CChunk::ReadVector()
{
    CVector v;
    v.x = ReadFloat();
    v.y = ReadFloat();
    v.z = ReadFloat();
    return v;
}

CQuaternion CChunk::ReadQuaternion()
{
    CQuaternion q;
    // The 16 bytes are checked as one unit, so a short chunk fails before a component is taken.
    // Take is called here only to report that fault.
    if (GetRemaining() < 16 && !Failed()) {
        Take(16, "a quaternion");
        return q;
    }
    q.w = ReadFloat();
    q.x = ReadFloat();
    q.y = ReadFloat();
    q.z = ReadFloat();
    return q;
}

std::string CChunk::ReadCString()
{
    // After a failure the counts may be stale, so the size is forced to 0 and the text comes back
    // empty.
    int32_t n = Failed() ? 0 : GetRemaining();
    std::string text(static_cast<size_t>(n), '\0');
    ReadBytes(text.data(), n);
    size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    return text;
}

void CChunk::ReadStringArray(std::vector<std::string>& values)
{
    values.clear();
    int32_t count = ReadInt();
    if (Failed())
        return;
    // Each element is a chunk of at least a header.
    if (count < 0 || count > GetRemaining() / kHeaderSize) {
        // Checked before the reserve, so a false count cannot demand a huge allocation: 20
        // remaining bytes allow at most 20 / 8 = 2 texts.
        Fail("a text list of " + std::to_string(count) + " texts does not fit its chunk");
        return;
    }
    values.reserve(static_cast<size_t>(count));
    CChunk element(this);
    for (int32_t i = 0; i < count && element.ReadHeader(); ++i)
        values.push_back(element.ReadCString());
    // The count promised more elements than the chunk held; a fault already recorded by the
    // element is left alone.
    if (static_cast<int32_t>(values.size()) != count && !Failed())
        Fail("a text list ends before its last text");
}

std::string CChunk::ReadScrambledString()
{
    int32_t n = Failed() ? 0 : GetRemaining();
    std::vector<uint8_t> stored(static_cast<size_t>(n));
    ReadBytes(stored.data(), n);
    return DescrambleBlock(stored.data(), stored.size());
}

// The root.

CChunkFile::CChunkFile() = default;
CChunkFile::~CChunkFile() = default;

void CChunkFile::SetError(const std::string& error)
{
    if (m_Error.empty())
        m_Error = error;
}

// Makes the root span the whole stream. It has no header of its own, so its count starts at 0
// rather than 8, and its length is the stream size at the time of the call.
void CChunkFile::StartReading()
{
    m_Id = 0;
    m_Start = 0;
    m_Consumed = 0;
    m_Length = m_Stream->GetSize();
}

bool CChunkFile::Open(const std::string& name, const char* mode)
{
    m_Name = name;
    m_Error.clear();
    auto file = std::make_unique<CFileStream>();
    if (!file->Open(name, mode)) {
        // Dropping the old stream makes Failed and the chunk writers see that there is nothing to
        // work on.
        m_Stream.reset();
        SetError(name + ": the file cannot be opened");
        return false;
    }
    m_Stream = std::move(file);
    StartReading();
    // A file opened for writing has no payload to read, so its root length is 0.
    if (mode != nullptr && mode[0] != 'r')
        m_Length = 0;
    return true;
}

void CChunkFile::OpenBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    m_Name = name;
    m_Error.clear();
    auto memory = std::make_unique<CMemoryStream>();
    if (!bytes.empty())
        memory->Write(bytes.data(), static_cast<int>(bytes.size()));
    // Writing left the position at the end; reading has to begin at the first byte.
    memory->Seek(0);
    m_Stream = std::move(memory);
    StartReading();
}

void CChunkFile::CreateInMemory(const std::string& name)
{
    m_Name = name;
    m_Error.clear();
    m_Stream = std::make_unique<CMemoryStream>();
    StartReading();
}

std::vector<uint8_t> CChunkFile::GetBytes()
{
    auto* memory = dynamic_cast<CMemoryStream*>(m_Stream.get());
    // Only a memory stream can hand out its bytes; a root on a file gives an empty vector.
    if (memory == nullptr)
        return {};
    return std::vector<uint8_t>(memory->GetBuffer(), memory->GetBuffer() + memory->GetSize());
}

bool CChunkFile::Close()
{
    bool ok = m_Stream != nullptr && m_Stream->IsOk();
    if (auto* file = dynamic_cast<CFileStream*>(m_Stream.get()))
        file->Close();
    return ok && m_Error.empty();
}

// The scrambled block.

std::string DescrambleBlock(const uint8_t* stored, size_t size)
{
    // Fewer than 4 bytes cannot hold the seed. Exactly 4 is valid and gives an empty text.
    if (size < 4)
        return {};
    uint32_t state = stored[0] | stored[1] << 8 | stored[2] << 16 | static_cast<uint32_t>(stored[3]) << 24;
    std::string text(size - 4, '\0');
    for (size_t i = 4; i < size; ++i) {
        state = CrtNextState(state);
        text[i - 4] = static_cast<char>(stored[i] ^ static_cast<uint8_t>(state >> 16));
    }
    return text;
}

// The inverse of DescrambleBlock: XOR with the same generator bytes undoes itself, provided both
// sides step the state before each byte. A text of 3 characters gives 7 stored bytes.
std::vector<uint8_t> ScrambleBlock(const std::string& text, uint32_t seed)
{
    std::vector<uint8_t> stored(text.size() + 4);
    for (int b = 0; b < 4; ++b)
        stored[b] = static_cast<uint8_t>(seed >> (8 * b));
    uint32_t state = seed;
    for (size_t i = 0; i < text.size(); ++i) {
        state = CrtNextState(state);
        stored[i + 4] = static_cast<uint8_t>(static_cast<uint8_t>(text[i]) ^ static_cast<uint8_t>(state >> 16));
    }
    return stored;
}

/*
 * Writes and reads nested, tagged fields, together with the shared objects they refer to. The same
 * calls serve both directions, m_Reading choosing between appending to m_Data and searching it,
 * and the top of m_Chunks is the chunk they act on. While writing, FieldObject numbers and queues
 * objects, and Close puts out the records and then serializes the queue. While reading, Open makes
 * and fills the objects before it loads the records, so FindObject can answer from m_Objects. Open
 * sets the direction first, and written data does not reach the stream until Close.
 */
#include "core/streams/TagArchive.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "core/objects/FactoryRegistry.h"

namespace {

// Room kept in front of a new chunk's payload for the longest field header (tag and four length bytes).
constexpr int kLongestHeader = 5;
constexpr int kDirectoryEntrySize = 8;
constexpr uint8_t kRecordBlock = 1;
constexpr uint8_t kDirectoryBlock = 0;
constexpr uint8_t kObjectBlock = 2;
constexpr uint8_t kObjectChunk = 1;
constexpr uint8_t kObjectIdField = 0;
// The id a reference field holds for no object; the writer numbers objects from 1.
constexpr int32_t kNoObjectId = 0;
// Equal to kObjectChunk without a clash, because this chunk lies inside that one and a search
// looks through one level.
constexpr uint8_t kObjectFieldsChunk = 1;
constexpr uint8_t kVersionField = 2;
constexpr uint8_t kStreamCountField = 1;
constexpr uint8_t kStreamBytesField = 2;

// Lengths: one byte 2n when that is below 256, else the four bytes of 2n + 1.
int LengthCodeSize(int32_t n)
{
    // Widened so that doubling a large n cannot overflow; 127 takes one byte, 128 takes four.
    return 2 * int64_t(n) < 256 ? 1 : 4;
}

void PutLength(uint8_t* at, int32_t n)
{
    uint32_t v = 2 * uint32_t(n);
    if (v < 256) {
        at[0] = uint8_t(v);
        return;
    }
    // The low bit of the first byte tells the reader that three more follow: n = 200 gives 401,
    // stored as 145, 1, 0, 0.
    v += 1;
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

// The field whose header starts at pos, if it lies wholly before end.
bool NextField(const uint8_t* bytes, int32_t pos, int32_t end, uint8_t& tag, int32_t& payload, int32_t& length)
{
    if (end - pos < 2)
        return false;
    tag = bytes[pos];
    uint32_t v = bytes[pos + 1];
    int header = 2;
    if ((v & 1) != 0) {
        if (end - pos < kLongestHeader)
            return false;
        v |= uint32_t(bytes[pos + 2]) << 8 | uint32_t(bytes[pos + 3]) << 16 | uint32_t(bytes[pos + 4]) << 24;
        header = kLongestHeader;
    }
    uint32_t n = v >> 1;
    // Compared with what is left rather than added to pos, so a huge length cannot overflow its
    // way past the end.
    if (n > uint32_t(end - pos - header))
        return false;
    payload = pos + header;
    length = int32_t(n);
    return true;
}

void PutInt32(uint8_t* at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(uint32_t(value) >> (8 * i));
}

int32_t GetInt32(const uint8_t* at)
{
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

} // namespace

CTagArchive::CTagArchive()
{
    PushRoot();
}

CTagArchive::~CTagArchive()
{
    Clear();
}

// Leaves the chunk stack empty, so a caller that goes on using the archive must push a root, as
// Top needs one.
void CTagArchive::Clear()
{
    m_Directory.Reset();
    m_Data.Reset();
    m_Chunks.clear();
    m_Objects.clear();
    m_ObjectIds.clear();
    m_Pending.clear();
    m_NextObjectId = 1;
}

// A reading root spans all of m_Data, so the block has to be loaded and m_Reading set before this
// runs.
void CTagArchive::PushRoot()
{
    Chunk root;
    root.length = m_Reading ? m_Data.GetSize() : 0;
    m_Chunks.push_back(root);
}

bool CTagArchive::Open(CDataStream& stream, bool reading, int32_t version)
{
    Clear();
    m_Reading = reading;
    if (!reading) {
        m_Version = version;
        PushRoot();
        return true;
    }
    ReadBlockWithTag(stream, m_Directory, kDirectoryBlock);
    ReadBlockWithTag(stream, m_Data, kObjectBlock);
    // The object block sits in m_Data for now; the record block replaces it below, and the root is
    // then made anew for the new length.
    PushRoot();
    ReadObjects(version);
    bool found = ReadBlockWithTag(stream, m_Data, kRecordBlock);
    m_Chunks.clear();
    PushRoot();
    return found;
}

void CTagArchive::Close(CDataStream& stream)
{
    if (!m_Reading)
        WriteObjects(stream);
    Clear();
    PushRoot();
}

void CTagArchive::ReadObjects(int32_t version)
{
    if (version == 1) {
        uint8_t stored[4] = {};
        Field(kVersionField, stored, 4);
        m_Version = GetInt32(stored);
    } else {
        m_Version = version;
    }

    // An object is made only for a directory entry whose id an object chunk carries, once per id:
    // every object made then stands on its own eight directory bytes and eight chunk bytes of the
    // archive, whatever its counts claim. A directory that names ids without chunks, or chunks
    // without ids, makes nothing.
    const int32_t chunkCount = CountChunks(kObjectChunk);
    std::unordered_set<int32_t> carried;
    for (int32_t i = 1; i <= chunkCount; ++i) {
        size_t depth = m_Chunks.size();
        int32_t id = EnterObjectChunk(i);
        if (id != kNoObjectId)
            carried.insert(id);
        m_Chunks.resize(depth);
    }
    const CFactoryRegistry& registry = GetFactoryRegistry();
    const int32_t entryCount = m_Directory.GetSize() / kDirectoryEntrySize;
    m_Directory.Seek(0);
    for (int32_t i = 0; i < entryCount; ++i) {
        int32_t classId = m_Directory.ReadInt32();
        int32_t id = m_Directory.ReadInt32();
        // The first entry that yields an object wins its id. If the registry can make none for an
        // id, references to it read as null.
        if (carried.count(id) == 0 || m_Objects.count(id) != 0)
            continue;
        if (CSharedObject* object = registry.CreateObject(classId))
            m_Objects.emplace(id, CSharedRef<>(object));
    }

    // Filling starts after all objects exist, so one object's Serialize can look up another that
    // is filled later, even in a cycle.
    for (int32_t i = 1; i <= chunkCount; ++i) {
        size_t depth = m_Chunks.size();
        auto it = m_Objects.find(EnterObjectChunk(i));
        if (it != m_Objects.end()) {
            BeginChunk(kObjectFieldsChunk);
            it->second->Serialize(*this);
        }
        // An object that left chunks open does not shift the walk.
        m_Chunks.resize(depth);
    }
    SetOccurrence(1);
}

// The chunk stays open for the caller to read on and then drop. A missing chunk or id field gives
// 0, which is kNoObjectId.
int32_t CTagArchive::EnterObjectChunk(int32_t occurrence)
{
    SetOccurrence(occurrence);
    BeginChunk(kObjectChunk);
    uint8_t id[4] = {};
    Field(kObjectIdField, id, 4);
    return GetInt32(id);
}

void CTagArchive::WriteObjects(CDataStream& stream)
{
    while (m_Chunks.size() > 1)
        EndChunk();
    // Records go out first because m_Data is then reused for the objects.
    WriteBlock(stream, kRecordBlock, m_Data.GetBuffer(), Top().length);

    m_Data.SetSize(0);
    m_Chunks.clear();
    PushRoot();
    const CFactoryRegistry& registry = GetFactoryRegistry();
    // Serialize may queue further objects through FieldObject, so the loop runs until no new one
    // turns up. If the records refer to A, and A to B and to itself, A gets id 1, B gets 2 and
    // each is written once.
    while (!m_Pending.empty()) {
        CSharedObject* object = m_Pending.front();
        m_Pending.pop_front();
        int32_t id = m_ObjectIds[object];
        m_Directory.WriteInt32(registry.GetClassId(*object));
        m_Directory.WriteInt32(id);
        BeginChunk(kObjectChunk);
        uint8_t idBytes[4];
        PutInt32(idBytes, id);
        Field(kObjectIdField, idBytes, 4);
        BeginChunk(kObjectFieldsChunk);
        object->Serialize(*this);
        while (m_Chunks.size() > 1)
            EndChunk();
    }
    uint8_t version[4];
    PutInt32(version, m_Version);
    Field(kVersionField, version, 4);
    WriteBlock(stream, kDirectoryBlock, m_Directory.GetBuffer(), m_Directory.GetSize());
    WriteBlock(stream, kObjectBlock, m_Data.GetBuffer(), Top().length);
}

bool CTagArchive::ReadBlock(CDataStream& source, CMemoryStream& target, uint8_t& tag)
{
    tag = source.ReadUInt8();
    uint32_t v = source.ReadUInt8();
    if ((v & 1) != 0) {
        for (int i = 1; i < 4; ++i)
            v |= uint32_t(source.ReadUInt8()) << (8 * i);
    }
    if (!source.IsOk() || v > 2 * uint32_t(kMaxBlockSize) + 1)
        return false;
    int32_t n = int32_t(v >> 1);
    // Checked before allocating, so a false length cannot claim memory the stream has no bytes
    // for.
    if (n > source.GetRemaining())
        return false;
    target.Allocate(n);
    return source.Read(target.GetBuffer(), n) == n;
}

bool CTagArchive::ReadBlockWithTag(CDataStream& source, CMemoryStream& target, uint8_t wanted)
{
    // An earlier search that ran off the end may have cleared the flag. Each search starts from
    // the front, so the order of differently tagged blocks is free.
    source.SetOk(true);
    source.Seek(0);
    for (;;) {
        uint8_t tag = 0;
        if (!ReadBlock(source, target, tag)) {
            // Blocks passed over were read into the target too; none of them may remain as the
            // result.
            target.Reset();
            return false;
        }
        if (tag == wanted)
            return true;
    }
}

void CTagArchive::WriteBlock(CDataStream& target, uint8_t tag, const uint8_t* payload, int size)
{
    uint8_t header[kLongestHeader];
    header[0] = tag;
    PutLength(header + 1, size);
    target.Write(header, 1 + LengthCodeSize(size));
    target.Write(payload, size);
}

int CTagArchive::BeginChunk(uint8_t tag)
{
    Chunk child;
    child.tag = tag;
    if (!m_Reading) {
        // The payload starts five bytes behind the parent's content, and the parent's length stays
        // as it is until EndChunk adds the finished child.
        child.offset = Top().offset + Top().length + kLongestHeader;
        m_Data.SetSize(child.offset);
        m_Chunks.push_back(child);
        return 1;
    }
    FieldPlace place;
    if (!FindField(tag, place)) {
        // An absent chunk is pushed as an empty one: EndChunk still pairs up, and fields read
        // inside find nothing.
        child.tag = kRootTag;
        m_Chunks.push_back(child);
        return 0;
    }
    child.offset = place.offset;
    child.length = place.length;
    m_Chunks.push_back(child);
    return 1;
}

void CTagArchive::EndChunk()
{
    if (m_Chunks.size() <= 1)
        return;
    Chunk child = m_Chunks.back();
    m_Chunks.pop_back();
    if (m_Reading)
        return;
    // The child's fields were written in place behind room for the longest header; its header goes
    // in front of them and the payload moves back when the header is shorter.
    Chunk& parent = Top();
    // With the parent at offset 0 and length 10, a 3-byte child was written at 15. Its header
    // takes bytes 10 and 11, the payload moves to 12 and the parent's length becomes 15.
    int32_t at = parent.offset + parent.length;
    int lengthSize = LengthCodeSize(child.length);
    uint8_t* bytes = m_Data.GetBuffer();
    bytes[at] = child.tag;
    PutLength(bytes + at + 1, child.length);
    // Source and target can overlap, which memcpy does not allow.
    std::memmove(bytes + at + 1 + lengthSize, bytes + child.offset, size_t(child.length));
    parent.length += 1 + lengthSize + child.length;
    m_Data.SetSize(parent.offset + parent.length);
}

// Counts direct fields of the open chunk, not those nested deeper, and stops at the first one that
// does not fit.
int CTagArchive::CountChunks(uint8_t tag)
{
    const Chunk& c = Top();
    const uint8_t* bytes = m_Data.GetBuffer();
    int count = 0;
    int32_t pos = c.offset;
    int32_t end = c.offset + c.length;
    uint8_t fieldTag = 0;
    int32_t payload = 0;
    int32_t length = 0;
    while (NextField(bytes, pos, end, fieldTag, payload, length)) {
        if (fieldTag == tag)
            ++count;
        pos = payload + length;
    }
    return count;
}

void CTagArchive::SetOccurrence(int32_t occurrence)
{
    Top().occurrence = occurrence;
}

int32_t CTagArchive::GetOccurrence() const
{
    return m_Chunks.back().occurrence;
}

bool CTagArchive::FindField(uint8_t tag, FieldPlace& place)
{
    Chunk& c = Top();
    if (c.occurrence < 1)
        return false;
    int32_t pos = c.offset;
    int32_t count = 0;
    if (c.lastTag == tag && c.lastOccurrence <= c.occurrence) {
        // Repeated elements are read in order: go on from the occurrence found last.
        pos = c.lastFieldOffset;
        // One less, because the walk meets that field again and counts it: after occurrence 3, a
        // search for 4 starts at the third field with count 2.
        count = c.lastOccurrence - 1;
    }
    const uint8_t* bytes = m_Data.GetBuffer();
    int32_t end = c.offset + c.length;
    uint8_t fieldTag = 0;
    int32_t payload = 0;
    int32_t length = 0;
    while (NextField(bytes, pos, end, fieldTag, payload, length)) {
        if (fieldTag == tag && ++count == c.occurrence) {
            c.lastTag = tag;
            c.lastOccurrence = count;
            c.lastFieldOffset = pos;
            place.offset = payload;
            place.length = length;
            return true;
        }
        pos = payload + length;
    }
    return false;
}

void CTagArchive::AppendField(uint8_t tag, const void* payload, int size)
{
    Chunk& c = Top();
    int32_t at = c.offset + c.length;
    int lengthSize = LengthCodeSize(size);
    m_Data.SetSize(at + 1 + lengthSize + size);
    // Taken after SetSize, which may move the buffer.
    uint8_t* bytes = m_Data.GetBuffer() + at;
    bytes[0] = tag;
    PutLength(bytes + 1, size);
    if (size > 0)
        std::memcpy(bytes + 1 + lengthSize, payload, size_t(size));
    c.length += 1 + lengthSize + size;
}

void CTagArchive::Field(uint8_t tag, void* buffer, int size)
{
    if (size < 0)
        return;
    if (!m_Reading) {
        AppendField(tag, buffer, size);
        return;
    }
    if (size == 0)
        return;
    // A missing field reads as zeros and a short one keeps zeros behind it; a longer one is cut to
    // size.
    std::memset(buffer, 0, size_t(size));
    FieldPlace place;
    if (FindField(tag, place))
        std::memcpy(buffer, m_Data.GetBuffer() + place.offset, size_t(std::min(size, place.length)));
}

void CTagArchive::FieldCString(uint8_t tag, char* text, int size)
{
    if (!m_Reading) {
        AppendField(tag, text, int(std::strlen(text)) + 1);
        return;
    }
    if (size < 1)
        return;
    text[0] = '\0';
    FieldPlace place;
    if (!FindField(tag, place))
        return;
    const char* stored = reinterpret_cast<const char*>(m_Data.GetBuffer() + place.offset);
    // The stored text may lack its zero, so the scan stops at the field's end, and size - 1 leaves
    // room for the terminator: size 8 takes at most 7 characters.
    size_t count = strnlen(stored, size_t(std::min(place.length, size - 1)));
    std::memcpy(text, stored, count);
    text[count] = '\0';
}

void CTagArchive::FieldString(uint8_t tag, std::string& text)
{
    if (!m_Reading) {
        AppendField(tag, text.c_str(), int(text.size()) + 1);
        return;
    }
    text.clear();
    FieldPlace place;
    if (!FindField(tag, place))
        return;
    const char* stored = reinterpret_cast<const char*>(m_Data.GetBuffer() + place.offset);
    text.assign(stored, strnlen(stored, size_t(place.length)));
}

void CTagArchive::FieldStream(uint8_t tag, CDataStream& stream)
{
    BeginChunk(tag);
    if (!m_Reading) {
        int32_t size = stream.GetSize();
        std::vector<uint8_t> bytes(size_t(std::max(size, 0)));
        stream.Seek(0);
        int count = stream.Read(bytes.data(), int(bytes.size()));
        uint8_t countBytes[4];
        PutInt32(countBytes, count);
        Field(kStreamCountField, countBytes, 4);
        Field(kStreamBytesField, bytes.data(), count);
    } else {
        uint8_t countBytes[4];
        Field(kStreamCountField, countBytes, 4);
        int32_t count = GetInt32(countBytes);
        // Emptied before the lookup, so a missing chunk leaves an empty stream rather than old
        // content.
        stream.Reset();
        FieldPlace place;
        // The stored bytes bound the content, whatever the count claims.
        if (count > 0 && FindField(kStreamBytesField, place))
            stream.Write(m_Data.GetBuffer() + place.offset, std::min(count, place.length));
    }
    stream.Seek(0);
    EndChunk();
}

void CTagArchive::FieldObject(uint8_t tag, CSharedObject* object)
{
    if (m_Reading)
        return;
    int32_t id = 0;
    if (object != nullptr) {
        auto [it, added] = m_ObjectIds.try_emplace(object, m_NextObjectId);
        if (added) {
            ++m_NextObjectId;
            m_Pending.push_back(object);
        }
        id = it->second;
    }
    uint8_t idBytes[4];
    PutInt32(idBytes, id);
    AppendField(tag, idBytes, 4);
}

// The pointer is borrowed: m_Objects holds the reference until Clear, so whoever needs the object
// after Close must take its own. A missing field or an unknown id gives null.
CSharedObject* CTagArchive::FindObject(uint8_t tag)
{
    if (!m_Reading)
        return nullptr;
    uint8_t idBytes[4];
    Field(tag, idBytes, 4);
    auto it = m_Objects.find(GetInt32(idBytes));
    return it != m_Objects.end() ? it->second.Get() : nullptr;
}

// The binary stream every Load and Save goes through: instance states, key tables, save blocks,
// packets and update state. All values are little-endian and written raw.
#pragma once
#include <cstdint>

class CDataStream {
public:
    // Newer than any stored version, so that every minimum-version test of a Load passes for data
    // that the running program produced itself.
    static constexpr int32_t kCurrentVersion = 2000000000;

    CDataStream() = default;
    virtual ~CDataStream() = default;

    // Copies up to n bytes from the position and advances; answers the count copied.
    virtual int Read(void* buffer, int n) = 0;
    virtual void Write(const void* buffer, int n) = 0;
    virtual void Seek(int position) = 0;
    virtual int GetSize() = 0;
    virtual int GetPosition() = 0;
    // Sets the ok flag again; memory streams also drop their content, file streams go back to the start.
    virtual void Reset();
    // Appends the other stream's whole content here.
    virtual void CopyFrom(CDataStream& other);

    bool IsOk() const { return m_ok; }
    void SetOk(bool ok) { m_ok = ok; }
    int32_t GetVersion() const { return m_version; }
    void SetVersion(int32_t version) { m_version = version; }
    int GetRemaining() { return GetSize() - GetPosition(); }

    void WriteUInt8(uint8_t value) { Write(&value, 1); }
    void WriteInt8(int8_t value) { WriteUInt8(static_cast<uint8_t>(value)); }
    void WriteBool(bool value) { WriteUInt8(value ? 1 : 0); }
    void WriteUInt16(uint16_t value);
    void WriteInt16(int16_t value) { WriteUInt16(static_cast<uint16_t>(value)); }
    void WriteUInt32(uint32_t value);
    void WriteInt32(int32_t value) { WriteUInt32(static_cast<uint32_t>(value)); }
    void WriteFloat(float value);
    // The text and its terminating zero.
    void WriteString(const char* text);

    // Past the end these deliver 0 and clear the ok flag.
    uint8_t ReadUInt8();
    int8_t ReadInt8() { return static_cast<int8_t>(ReadUInt8()); }
    bool ReadBool() { return ReadUInt8() != 0; }
    uint16_t ReadUInt16();
    int16_t ReadInt16() { return static_cast<int16_t>(ReadUInt16()); }
    uint32_t ReadUInt32();
    int32_t ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }
    float ReadFloat();

    // Reads a zero-terminated text into the buffer; the text always ends inside the buffer. A longer
    // stored text is cut, and the rest of it up to its zero is passed over.
    void ReadStringBuf(char* buffer, int size);

    // Keyed records: int32 key, int32 length of the whole record (these 8 bytes included), payload.
    bool ReadRecord(int32_t& key, CDataStream& target);
    bool FindRecordByKey(int32_t key, CDataStream& target);

    // Length-prefixed blocks: uint16 2n for n up to 30000, else uint32 2n + 1, then the n bytes.
    // The reader empties the target and leaves it positioned after the payload; false (and the ok
    // flag cleared) when the prefix announces more bytes than remain.
    bool ReadBlock(CDataStream& target);
    void WriteBlock(CDataStream& source);

    // int32 magic and int32 version; the version word takes the version read or written.
    bool ReadHeader(int32_t magic, int32_t highestVersion, int32_t lowestVersion);
    void WriteHeader(int32_t magic, int32_t version);

    // Byte-run delta between two states of equal size (nothing is written when the sizes differ).
    void WriteDelta(CDataStream& oldState, CDataStream& newState);
    // Appends the new state rebuilt from the old state and a delta, taking the delta up to its closing
    // 0 byte; false when the delta ends before the whole state was produced.
    bool ApplyDelta(CDataStream& oldState, CDataStream& delta);

protected:
    // Copies n bytes of the other stream, from its position, to this one in pieces; answers the count.
    int CopyBytes(CDataStream& other, int n);

private:
    bool m_ok = true;
    int32_t m_version = kCurrentVersion;
};

// A requirement and what an opener brings against it: a lever keeps one as its lock, the opener
// offers one built from its science skill and keys.
#pragma once
#include <cstdint>

class CDataStream;

struct CLockRecord {
    int32_t kindMask = 0; // bits 0..2 skill kinds, bit 3 a key
    int32_t keyId = 0;
    int32_t level = 0;

    // Called on the opener's record with the lock's.
    bool Opens(const CLockRecord& lock) const;
    void Read(CDataStream& stream);
    void Write(CDataStream& stream) const;
};

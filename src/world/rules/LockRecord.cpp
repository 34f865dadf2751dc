/*
 * Decides whether an opener's record meets a lock's, and streams the record's three integers in
 * one fixed order.
 */
#include "world/rules/LockRecord.h"

#include "core/streams/DataStream.h"

bool CLockRecord::Opens(const CLockRecord& lock) const
{
    const int32_t kSkillBits = 7;
    const int32_t kKeyBit = 8;
    int32_t common = kindMask & lock.kindMask;
    if (common == 0)
        return false;
    // A key that does not match is not final: a shared skill bit can still open the lock by level.
    if ((common & kKeyBit) != 0 && keyId == lock.keyId)
        return true;
    // Equal levels open; the comparison is unsigned, so -1 outranks every non-negative level.
    if ((common & kSkillBits) != 0)
        return static_cast<uint32_t>(level) >= static_cast<uint32_t>(lock.level);
    return false;
}

void CLockRecord::Read(CDataStream& stream)
{
    kindMask = stream.ReadInt32();
    keyId = stream.ReadInt32();
    level = stream.ReadInt32();
}

void CLockRecord::Write(CDataStream& stream) const
{
    stream.WriteInt32(kindMask);
    stream.WriteInt32(keyId);
    stream.WriteInt32(level);
}

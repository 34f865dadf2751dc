#include "core/objects/NameObjectId.h"

namespace {

constexpr uint32_t kFirstNameId = 1000000000;
constexpr int32_t kLastNameId = 1999999999;

// The C runtime's toupper in the "C" locale: only a to z change.
uint32_t ToUpper(uint8_t c)
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

} // namespace

int32_t NameToObjectId(const char* name)
{
    uint32_t h = 0;
    for (const char* p = name; *p != 0; ++p)
        h = h * 5 + ToUpper(static_cast<uint8_t>(*p));
    return static_cast<int32_t>(h % kFirstNameId + kFirstNameId);
}

bool IsNameObjectId(int32_t id)
{
    return id >= static_cast<int32_t>(kFirstNameId) && id <= kLastNameId;
}

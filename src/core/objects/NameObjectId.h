// Object identifiers made from names, so that objects can be named wherever an integer id is
// expected. They lie in 1000000000..1999999999, apart from the keys that managers give.
#pragma once
#include <cstdint>

// Upper-cased bytes, h = 5h + c in unsigned 32-bit arithmetic, then (h mod 1000000000) + 1000000000.
int32_t NameToObjectId(const char* name);
bool IsNameObjectId(int32_t id);

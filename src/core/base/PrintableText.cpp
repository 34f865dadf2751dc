/*
 * Checks a name in a buffer of limited size, stopping at the first zero or unprintable byte.
 */
#include "core/base/PrintableText.h"

bool IsPrintableText(const char* text, int capacity, int minimumLength)
{
    for (int i = 0; i < capacity; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0)
            return i >= minimumLength;
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

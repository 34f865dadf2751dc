/*
 * Turns database names into text key parts and formats short figure and texture names.
 */
#include "world/items/ItemNames.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

std::string TextNamePart(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string FormatText(const char* format, ...)
{
    // Longer results are cut to 255 characters plus the terminating zero.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Helpers shared by the item classes: the name part a database name gives in text entry names,
// and printf-style formatting into a string.
#pragma once
#include <string>

// Blanks become '_' and letters lower case, as the text entries of items are named.
std::string TextNamePart(const std::string& name);
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

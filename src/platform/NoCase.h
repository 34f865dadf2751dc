// Letter case folding of ASCII letters, as names in files, folders, settings and INI files compare.
#pragma once
#include <string>
#include <string_view>

namespace platform {

inline char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Negative, 0 or positive as a sorts before, equal to or after b, ignoring letter case.
inline int CompareNoCase(std::string_view a, std::string_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = static_cast<unsigned char>(FoldCase(a[i]));
        const unsigned char cb = static_cast<unsigned char>(FoldCase(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

inline bool EqualNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareNoCase(a, b) == 0; }

// The text with A-Z made lower case; every other byte (those above 127 too) stays as it is, whatever
// the locale.
inline std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = FoldCase(c);
    return text;
}

} // namespace platform

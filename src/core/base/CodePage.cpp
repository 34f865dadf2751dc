/*
 * Turns a character set's name into a code page and keeps one current page, which decides what
 * IsLeadByte and, through it, CharLengthAt answer.
 */
#include "core/base/CodePage.h"

#include "platform/NoCase.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace {
// Atomic, so that one thread may set it while others read.
std::atomic<int> g_textCodePage{0};
}

int CodePageOfCharSet(const std::string& charSet)
{
    const std::string name = platform::LowerCase(charSet);
    auto startsWith = [&name](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (startsWith("japan") || name == "jpn")
        return 932;
    if (startsWith("korea") || name == "kor")
        return 949;
    // Must come before the "chinese" prefix below, which would also catch this name and give 936.
    if (name == "chinese-traditional" || name == "cht")
        return 950;
    if (startsWith("chinese") || name == "chs")
        return 936;
    return 0;
}

void SetTextCodePage(int codePage)
{
    g_textCodePage = codePage;
}

int GetTextCodePage()
{
    return g_textCodePage;
}

bool IsLeadByte(uint8_t byte)
{
    switch (g_textCodePage.load()) {
    case 932:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
        return byte >= 0x81 && byte <= 0xFE;
    default:
        return false;
    }
}

size_t CharLengthAt(const std::string& text, size_t pos)
{
    // A lead byte that ends the text counts as one, so stepping by this length never passes the
    // end.
    return IsLeadByte(static_cast<uint8_t>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

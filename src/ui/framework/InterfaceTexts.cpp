/*
 * Fetches strings from the client world's text manager, by key or as one line of an entry, and
 * checks texts that serve as formats. Both lookup paths cope with a null manager. Reading an entry
 * is stateful: open, skip lines, read, close, in that order.
 */
#include "ui/framework/InterfaceTexts.h"

#include <cctype>
#include <cstring>

#include "client/WorldClient.h"
#include "core/resources/TextManager.h"

std::string InterfaceText(const std::string& key)
{
    return TextOr(key, key);
}

std::string TextOr(const std::string& key, const std::string& fallback)
{
    std::string out;
    CTextManager* texts = g_worldClient.GetTextManager();
    if (texts != nullptr && texts->GetText(key, out) != 0)
        return out;
    return fallback;
}

std::string TipText(const std::string& entry)
{
    const std::string line = TextEntryLine(entry);
    return line.empty() ? entry : line;
}

std::string TextEntryLine(const std::string& entry, int n)
{
    CTextManager* texts = g_worldClient.GetTextManager();
    if (texts == nullptr || !texts->OpenEntry(entry))
        return {};
    std::string line;
    bool found = true;
    for (int i = 0; i < n && found; ++i)
        found = texts->NextLine() != 0;
    if (found)
        texts->ReadLine(line, false);
    // Reached whether or not the line was found, so an opened entry is closed on both paths.
    texts->CloseEntry();
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return found ? line : std::string();
}

// For "dd", "%-5d of %d" passes: '-' and '5' are skipped and both letters match. "%ld" fails,
// because length modifiers are not skipped.
bool HasConversions(const std::string& format, const std::string& conversions)
{
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        ++i;
        if (i < format.size() && format[i] == '%')
            continue;
        while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr)
            ++i;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
            ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
                ++i;
        }
        if (i >= format.size() || next >= conversions.size() || format[i] != conversions[next])
            return false;
        ++next;
    }
    // Too few conversions fail as well.
    return next == conversions.size();
}

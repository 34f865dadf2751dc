#include "ui/framework/InterfaceTexts.h"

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
    texts->CloseEntry();
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return found ? line : std::string();
}

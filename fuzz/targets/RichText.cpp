// A rich-text page of the credits, read and laid out as the credits window would show it.
#include "FuzzTarget.h"
#include "ui/framework/RichText.h"

namespace {

// Parses the input as rich text, then counts its characters and lays it out, so that a document
// from damaged text is also walked after parsing. The length is passed along with the pointer, so
// the bytes need no closing zero, and the layout is built from the document, which stays alive
// beside it.
void Run(const uint8_t* data, size_t size)
{
    const CRichDocument document = ParseRichText(reinterpret_cast<const char*>(data), size);
    (void)document.CharacterCount();
    const CRichLayout layout(document, 200);
    (void)layout.GetHeight();
}

void Seeds(CFuzzSeeds& seeds)
{
    auto add = [&seeds](const char* name, const std::string& text) { seeds.Add(name, FuzzBytes(text.begin(), text.end())); };
    add("empty", "");
    add("plain", "{\\rtf1 Hello world}");
    add("styled", "{\\rtf1\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}"
                  "{\\colortbl;\\red255\\green0\\blue0;}\\qc\\f1\\fs40\\b Title\\b0\\par"
                  "\\pard\\qj\\cf1\\i words in red\\i0\\line next \\'e9\\u233?\\par}");
    // A hundred nested groups around one letter exercise the parser's handling of depth.
    add("deep", std::string(100, '{') + "x" + std::string(100, '}'));
}

const CFuzzTarget target("RichText", Run, Seeds);

} // namespace

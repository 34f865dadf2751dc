// Texts: an entry of a text archive read as a key's text and walked with the cursor, once in a
// single-byte and once in a double-byte code page.
#include "FuzzTarget.h"
#include "core/resources/TextManager.h"
#include "writers/ResWriter.h"

namespace {

// Makes three passes over one entry: every kind of read line by line, then searches with no given
// name, then searches for fixed names. Run wraps the input as that entry in a well-formed archive,
// so only the text varies, and gives each character set a manager of its own. The entry is opened
// again for each pass because the one before has moved the cursor.
void Walk(CTextManager& texts)
{
    std::string text;
    CStringArray words;
    texts.GetText("entry", text);
    if (texts.OpenEntry("string entry")) {
        // The pass ends when NextLine finds no more lines, or after 200 rounds on a long text.
        for (int steps = 0; steps < 200; ++steps) {
            texts.ReadWord(text);
            texts.ReadWords(words, false);
            texts.ReadLine(text, false);
            texts.ReadText(text, false);
            if (!texts.NextLine())
                break;
        }
    }
    if (texts.OpenEntry("string entry")) {
        for (int steps = 0; steps < 50 && texts.FindLine(nullptr); ++steps) {
            texts.ReadWords(words, true);
            texts.ReadText(text, true);
        }
    }
    if (texts.OpenEntry("string entry")) {
        // The result is not looked at, so the read below also runs when the name is not found.
        texts.FindLine("helm iron cap");
        texts.ReadLine(text, true);
        texts.FindLine("helm");
    }
    texts.CloseEntry();
}

void Run(const uint8_t* data, size_t size)
{
    static const std::string path = FuzzScratchFile("texts.res");
    CResWriter writer;
    writer.Add("string entry", data, size);
    writer.Write(path);
    for (const char* charSet : {"english", "japanese"}) {
        CTextManager texts(charSet);
        texts.Init();
        texts.AddArchive(path);
        Walk(texts);
        texts.Done();
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("key", seeds.GameArchiveEntry("res/texts.res", "string item_weapon"));
    seeds.Add("empty", FuzzBytes());
    seeds.Add("one-line", "#only\nthe one text\n");
    // Mixes both line endings, tabs, leading blanks and a marker inside a line. In the last part
    // 0x23 is also '#' and 0x0a is also a newline, so the meaning of each depends on whether the
    // code page takes the byte before it as a lead byte.
    seeds.Add("sections", "## a comment\r\n#helm\r\nhelm iron cap\t12 3\r\n  words after blanks # and a text\n"
                          "#boots\nleather boots 4\n\x82\x23 double-byte \x81\x0a trail bytes\n##\n");
}

const CFuzzTarget target("TextManager", Run, Seeds);

} // namespace

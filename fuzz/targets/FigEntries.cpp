// The figure tools' readers: a model's text description (made into its entries, which are read
// back), and bytes taken as a FIG entry and as a part list, as the dumper reads them.
#include "FuzzTarget.h"
#include "writers/FigText.h"
#include "writers/FigWriter.h"

namespace {

// Uses the input twice: as raw bytes for the two entry readers, and as a model's text that is
// parsed, built into entries and read back. Raw bytes and text may be refused at any step, but an
// entry that was built must be readable, and the run traps if it is not. This model seeds the text
// side, and the entries built from it seed the raw side.
const char kFigSeedModel[] = "[model]\n"
                             "float[] Morph 1 = 1, 1, 0.9,  1, 1, 1.1\n"
                             "[body]\n"
                             "string box = \"at 0 0 1  size 1 1 2  turn 0 0 30  tile 0.5\"\n"
                             "string capsule arm = \"at 0 0.6 1.2  size 0.2 0.2 0.8  sides 6  rings 2\"\n"
                             "[head]\n"
                             "string Parent = \"body\"\n"
                             "string Material Type = \"sk\"\n"
                             "float[] Pivot = 0, 0, 2.2\n"
                             "float[] Morph 1 = 1, 1, 1,  1, 1, 1\n"
                             "string sphere = \"at 0 0 2.2  size 0.4 0.4 0.4  sides 6  rings 4\"\n"
                             "string lathe hat = \"at 0 0 2.4  sides 5  profile 0.3 0  0.1 0.3  0 0.4\"\n"
                             "string extrude fin = \"size 1 0.1 1  profile 0 0  1 0  0 1\"\n";

void Run(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    std::string text, error;
    // The results are ignored here, since arbitrary bytes may well be neither kind of entry.
    DumpFig(bytes, 0.5f, 0.25f, 2.0f, text, error);
    std::vector<std::pair<std::string, std::string>> parts;
    ReadLnk(bytes, parts, error);

    CRegDocument document;
    SFigModel model;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    // Each step needs the output of the one before, so the first refusal ends the run as an
    // ordinary outcome.
    if (!ParseRegSource(std::string(bytes.begin(), bytes.end()), "model.txt", document, error) ||
        !ParseFigModel(document, "model", "model.txt", model, error) || !BuildFigModel(model, entries, error))
        return;
    // The name's ending chooses the reader: ".lnk" goes to ReadLnk, all else to DumpFig. The
    // length is tested first so that size() - 4 cannot wrap; for "body.lnk" the comparison starts
    // at 4.
    for (const auto& [name, entry] : entries)
        if (!(name.size() > 4 && name.compare(name.size() - 4, 4, ".lnk") == 0 ? ReadLnk(entry, parts, error)
                                                                                : DumpFig(entry, 1, 0, 1, text, error)))
            __builtin_trap();
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("model", std::string(kFigSeedModel));
    CRegDocument document;
    SFigModel model;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    std::string error;
    // If a step fails, the text above stays the only seed.
    if (ParseRegSource(kFigSeedModel, "model.txt", document, error) &&
        ParseFigModel(document, "model", "model.txt", model, error) && BuildFigModel(model, entries, error))
        for (const auto& [name, entry] : entries)
            seeds.Add(name, FuzzBytes(entry.begin(), entry.end()));
}

const CFuzzTarget target("FigEntries", Run, Seeds);

} // namespace

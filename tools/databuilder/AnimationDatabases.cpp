// The data builder's animation databases: "<model>.adb" in the game database archive for every model
// of data/anims/databases.txt, each entry's length and loop taken from the model's animations
// (data/figures/<model>.txt with data/anims/<model>.txt, or those of the model it is made like).
#include <string>
#include <utility>
#include <vector>

#include "RegSources.h"
#include "platform/FileSystem.h"
#include "writers/AdbWriter.h"
#include "writers/AnimText.h"
#include "writers/FigText.h"
#include "writers/ResWriter.h"

namespace {

// Builds the databases in two stages. It first walks the sections of the source text and collects
// the animation information of each named model, reading the figure and then the animation text
// that the figure leads to. Only then is the same document parsed into database models, which are
// written out one by one. ReadDocument serves all three kinds of text, and any failure stops the
// build with the error filled in.
bool ReadDocument(const std::string& path, CRegDocument& document, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, 16u << 20)) {
        error = path + ": cannot be read";
        return false;
    }
    return ParseRegSource(std::string(bytes.begin(), bytes.end()), path, document, error);
}

} // namespace

bool AddAnimationDatabases(const std::string& dataFolder, CResWriter& archive, std::string& error)
{
    const std::string source = dataFolder + "/anims/databases.txt";
    CRegDocument document;
    if (!ReadDocument(source, document, error))
        return false;
    std::vector<std::pair<std::string, std::vector<SAnimTextInfo>>> animations;
    for (const CRegSection& section : document.sections) {
        // A heading with a blank names no figure file, so it is passed over here; ParseAdbText
        // still receives the whole document.
        if (section.name.find(' ') != std::string::npos)
            continue;
        const std::string figures = dataFolder + "/figures";
        const std::string figure = figures + "/" + section.name + ".txt";
        std::string anims;
        CRegDocument figureDocument;
        CRegDocument animDocument;
        SFigModel model;
        // BuildAnimText fills both tracks and info, but only info is kept.
        std::vector<std::pair<std::string, std::vector<uint8_t>>> tracks;
        std::vector<SAnimTextInfo> info;
        // The figure must be read first: ReadSampleFigure supplies the model and the path of the
        // animation text, both needed below.
        if (!ReadDocument(figure, figureDocument, error) ||
            !ReadSampleFigure(figures, section.name, figureDocument, model, anims, error))
            return false;
        if (anims.empty()) {
            error = figure + ": the model has no animations";
            return false;
        }
        if (!ReadDocument(anims, animDocument, error) ||
            !BuildAnimText(animDocument, model, anims, tracks, info, error))
            return false;
        // The move is harmless, as info is created anew for each section.
        animations.emplace_back(section.name, std::move(info));
    }
    std::vector<SAdbModel> models;
    if (!ParseAdbText(document, source, animations, models, error))
        return false;
    // Entries are added as they are written, so a failure returns with the earlier models already
    // in the archive.
    for (const SAdbModel& model : models) {
        std::vector<uint8_t> bytes;
        if (!WriteAdb(model, bytes, error))
            return false;
        archive.Add(model.name + ".adb", bytes);
    }
    return true;
}

// The sample figures: every model description of data/figures/ (in name order) into one archive,
// each model as its part list and its parts' entries, or, for an animated model, as its model set
// with the animations of data/anims/<model>.txt.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "writers/AnimText.h"
#include "writers/FigText.h"
#include "writers/ResWriter.h"

bool BuildSampleFigures(const std::string& folder, CResWriter& archive, std::string& error)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> sources;
    std::error_code failed;
    for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed))
        if (it->path().extension() == ".txt")
            sources.push_back(it->path());
    if (failed) {
        error = folder + ": cannot be listed";
        return false;
    }
    std::sort(sources.begin(), sources.end());
    for (const fs::path& source : sources) {
        std::vector<uint8_t> bytes;
        if (!platform::ReadWholeFile(source.string(), bytes, 16u << 20)) {
            error = source.string() + ": cannot be read";
            return false;
        }
        CRegDocument document;
        SFigModel model;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> entries, animations;
        if (!ParseRegSource(std::string(bytes.begin(), bytes.end()), source.string(), document, error) ||
            !ParseFigModel(document, source.stem().string(), source.string(), model, error))
            return false;
        const fs::path anims = fs::path(folder).parent_path() / "anims" / (model.name + ".txt");
        if (model.animated && fs::exists(anims)) {
            std::vector<uint8_t> text;
            CRegDocument animDocument;
            std::vector<SAnimTextInfo> info;
            if (!platform::ReadWholeFile(anims.string(), text, 16u << 20)) {
                error = anims.string() + ": cannot be read";
                return false;
            }
            if (!ParseRegSource(std::string(text.begin(), text.end()), anims.string(), animDocument, error) ||
                !BuildAnimText(animDocument, model, anims.string(), animations, info, error))
                return false;
        }
        if (!BuildFigModel(model, entries, error, animations))
            return false;
        for (const auto& [name, data] : entries)
            archive.Add(name, data);
    }
    return true;
}

// The sample figures: every model description of data/figures/ (in name order) into one archive,
// each model as its part list and its parts' entries.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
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
        std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
        if (!ParseRegSource(std::string(bytes.begin(), bytes.end()), source.string(), document, error) ||
            !ParseFigModel(document, source.stem().string(), source.string(), model, error) ||
            !BuildFigModel(model, entries, error))
            return false;
        for (const auto& [name, data] : entries)
            archive.Add(name, data);
    }
    return true;
}

// The sample figures: every model description of data/figures/ (in name order) into one archive,
// each model as its part list and its parts' entries, or, for an animated model, as its model set
// with the animations of data/anims/<model>.txt (or of the model it is made like).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "RegSources.h"
#include "platform/FileSystem.h"
#include "writers/AnimText.h"
#include "writers/FigText.h"
#include "writers/ResWriter.h"

bool BuildSampleFigures(const std::string& folder, CResWriter& archive, std::string& error)
{
    namespace fs = std::filesystem;
    return ForEachRegSource(folder, [&](const fs::path& source, const CRegDocument& document) {
        SFigModel model;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> entries, animations;
        std::string anims;
        if (!ReadSampleFigure(folder, source.stem().string(), document, model, anims, error))
            return false;
        if (model.animated && !anims.empty()) {
            std::vector<uint8_t> text;
            CRegDocument animDocument;
            std::vector<SAnimTextInfo> info;
            if (!platform::ReadWholeFile(anims, text, 16u << 20)) {
                error = anims + ": cannot be read";
                return false;
            }
            if (!ParseRegSource(std::string(text.begin(), text.end()), anims, animDocument, error) ||
                !BuildAnimText(animDocument, model, anims, animations, info, error))
                return false;
        }
        if (!BuildFigModel(model, entries, error, animations))
            return false;
        for (const auto& [name, data] : entries)
            archive.Add(name, data);
        return true;
    }, error);
}

/*
 * Reads the section-format text files of a data folder and hands the parsed results to the
 * builders. One function walks a whole folder and passes each parsed document to a callback; the
 * other completes a single figure description with the one it is like and looks up its animation
 * text. Both stop at the first failure.
 */
#include "RegSources.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/FileSystem.h"

bool ForEachRegSource(const std::string& folder,
                      const std::function<bool(const std::filesystem::path&, const CRegDocument&)>& each,
                      std::string& error)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> sources;
    std::error_code failed;
    // A listing error ends the loop through failed, which is tested only afterwards, so a partial
    // list is never used. The extension is compared exactly: "a.TXT" is passed over.
    for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed))
        if (it->path().extension() == ".txt")
            sources.push_back(it->path());
    if (failed) {
        error = folder + ": cannot be listed";
        return false;
    }
    // Directory order is unspecified; sorting keeps the order of the calls the same on every run.
    std::sort(sources.begin(), sources.end());
    for (const fs::path& source : sources) {
        std::vector<uint8_t> bytes;
        if (!platform::ReadWholeFile(source.string(), bytes, 16u << 20)) {
            error = source.string() + ": cannot be read";
            return false;
        }
        CRegDocument document;
        if (!ParseRegSource(std::string(bytes.begin(), bytes.end()), source.string(), document, error) ||
            !each(source, document))
            return false;
    }
    return true;
}

namespace {

bool ReadRegFile(const std::filesystem::path& path, CRegDocument& document, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path.string(), bytes, 16u << 20)) {
        error = path.string() + ": cannot be read";
        return false;
    }
    return ParseRegSource(std::string(bytes.begin(), bytes.end()), path.string(), document, error);
}

} // namespace

bool ReadSampleFigure(const std::filesystem::path& figuresFolder, const std::string& name, const CRegDocument& document,
                      SFigModel& model, std::string& animsPath, std::string& error)
{
    namespace fs = std::filesystem;
    const fs::path source = figuresFolder / (name + ".txt");
    const fs::path animsFolder = figuresFolder.parent_path() / "anims";
    const std::string likeName = FigLikeName(document);
    CRegDocument merged = document;
    if (!likeName.empty()) {
        CRegDocument like;
        if (!ReadRegFile(figuresFolder / (likeName + ".txt"), like, error)) {
            error = source.string() + ": the model it is like: " + error;
            return false;
        }
        // Only one step of likeness is followed; this also stops a model whose file names itself.
        if (!FigLikeName(like).empty()) {
            error = source.string() + ": \"" + likeName + "\" is itself like another model";
            return false;
        }
        merged = MergeFigLike(like, document);
    }
    if (!ParseFigModel(merged, name, source.string(), model, error))
        return false;
    // The model's own text comes first in the list below, so it wins over the one of likeName.
    animsPath.clear();
    for (const std::string& owner : {name, likeName})
        if (!owner.empty() && animsPath.empty() && fs::exists(animsFolder / (owner + ".txt")))
            animsPath = (animsFolder / (owner + ".txt")).string();
    return true;
}

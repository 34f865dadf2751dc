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
        if (!ParseRegSource(std::string(bytes.begin(), bytes.end()), source.string(), document, error) ||
            !each(source, document))
            return false;
    }
    return true;
}

// The data builder's zone steps: a zone's objects file from its text (data/zones/*-objects.txt) with
// the zone's coarse path graph, computed from the zone's map archive built just before.
#include <cmath>
#include <cstdio>
#include <strings.h>
#include <string>
#include <vector>

#include "GroundTiles.h"

#include "ai/navigation/map/AIMap.h"
#include "runtime/Settings.h"
#include "core/streams/MemoryStream.h"
#include "script/Script.h"
#include "writers/MobText.h"
#include "writers/RegCompiler.h"

// The coarse path graph of the whole map, in the stream form the zone loader reads.
bool BuildCoarseGraph(const std::string& mapPath, const std::string& resourcesPath, std::vector<uint8_t>& out,
                      std::string& error)
{
    // The map reads the AI's tile table from the installation being built.
    const std::string kept = g_settings.resourcesPath;
    g_settings.resourcesPath = resourcesPath;
    CAIMap map;
    const int loaded = map.Load(mapPath.c_str());
    g_settings.resourcesPath = kept;
    if (loaded != 1) {
        error = mapPath + ": the zone map cannot be loaded for its path graph";
        return false;
    }
    CAIGraph& graph = map.GetGraph();
    graph.Build(&map, 0, graph.GetWidth(), 0, graph.GetHeight());
    CMemoryStream stream;
    graph.Save(stream);
    out.assign(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
    return true;
}

namespace {

// A small generator of our own, so that a scatter places the same objects on every machine.
struct SScatterRandom {
    uint32_t state;
    float Next()
    {
        state = state * 214013u + 2531011u;
        return static_cast<float>((state >> 16) & 0x7FFF) / 32768.0f;
    }
    float Between(float low, float high) { return low + (high - low) * Next(); }
};

const CRegKey* ScatterKey(const CRegSection& section, const char* name, ERegType type, size_t count)
{
    const CRegKey* key = section.Find(name);
    if (key == nullptr || key->value.type != type)
        return nullptr;
    const size_t size = type == ERegType::FloatArray ? key->value.floats.size()
                        : type == ERegType::StringArray ? key->value.strings.size()
                                                         : 1;
    return count == 0 ? (size > 0 ? key : nullptr) : (size == count ? key : nullptr);
}

CRegKey MakeKey(const char* name, ERegType type, std::vector<float> floats, int line)
{
    CRegKey key;
    key.name = name;
    key.value.type = type;
    key.value.floats = std::move(floats);
    key.line = line;
    return key;
}

// A scatter section ("[scatter <name>]") stands for many objects of its kinds spread over an area:
// its scatter keys say where and how many, every other key is the objects' own (as in an
// "[object]" section). Each object lands on a dry tile of the allowed grounds whose neighbours are
// dry and allowed too (so that nothing stands in a path or the water), at least the spacing away
// from every object before it in the file and outside the rectangles it keeps clear. The places
// come from the seed alone.
bool ExpandScatter(const CRegSection& scatter, const groundtiles::SZoneGrounds& grounds,
                   std::vector<std::pair<float, float>>& taken, std::vector<CRegSection>& out,
                   const std::string& source, std::string& error)
{
    const auto fail = [&](const std::string& what) {
        error = source + ":" + std::to_string(scatter.line) + ": [" + scatter.name + "] " + what;
        return false;
    };
    const CRegKey* area = ScatterKey(scatter, "area", ERegType::FloatArray, 4);
    const CRegKey* count = ScatterKey(scatter, "count", ERegType::Int, 1);
    const CRegKey* seed = ScatterKey(scatter, "seed", ERegType::Int, 1);
    const CRegKey* spacing = ScatterKey(scatter, "spacing", ERegType::Float, 1);
    if (area == nullptr || count == nullptr || seed == nullptr || spacing == nullptr)
        return fail("needs area (x1, y1, x2, y2), count, seed and spacing");
    if (grounds.tilesX == 0)
        return fail("has no zone map to scatter over");
    const int wanted = count->value.ints.front();
    if (wanted < 1 || wanted > 4096)
        return fail("count must lie in 1..4096");
    const float gap = spacing->value.floats.front();
    std::vector<std::string> models;
    if (const CRegKey* list = ScatterKey(scatter, "models", ERegType::StringArray, 0))
        models = list->value.strings;
    else if (const CRegKey* model = ScatterKey(scatter, "model", ERegType::String, 1))
        models = model->value.strings;
    else
        return fail("needs a model or a list of models");
    std::vector<int> allowed;
    if (const CRegKey* list = ScatterKey(scatter, "grounds", ERegType::StringArray, 0)) {
        for (const std::string& name : list->value.strings) {
            const int g = groundtiles::GroundByName(name);
            if (g < 0)
                return fail("names no ground \"" + name + "\" (grass, mud, rock, sand, path)");
            allowed.push_back(g);
        }
    } else {
        allowed.push_back(groundtiles::kGrass);
    }
    // Rectangles kept clear (x1, y1, x2, y2 each): a village, a landing place.
    std::vector<float> clear;
    if (const CRegKey* list = scatter.Find("clear")) {
        if (list->value.type != ERegType::FloatArray || list->value.floats.size() % 4 != 0)
            return fail("needs clear as rectangles of four floats (x1, y1, x2, y2)");
        clear = list->value.floats;
    }
    const bool ownMorph = scatter.Find("morph") != nullptr;
    // The objects' own keys, as the scatter gives them.
    std::vector<CRegKey> own;
    for (const CRegKey& key : scatter.keys) {
        static const char* const scatterKeys[] = {"area", "count", "seed", "spacing", "models", "grounds", "model", "clear"};
        bool skip = false;
        for (const char* k : scatterKeys)
            skip = skip || strcasecmp(key.name.c_str(), k) == 0;
        if (!skip)
            own.push_back(key);
    }
    const float* box = area->value.floats.data();
    const auto allowedAt = [&](float x, float y) {
        const int g = grounds.DryGroundAt(x, y);
        for (int a : allowed)
            if (g == a)
                return true;
        return false;
    };
    SScatterRandom random{static_cast<uint32_t>(seed->value.ints.front())};
    int placed = 0;
    for (int attempt = 0; attempt < wanted * 40 && placed < wanted; ++attempt) {
        const float x = std::round(random.Between(box[0], box[2]) * 10.0f) / 10.0f;
        const float y = std::round(random.Between(box[1], box[3]) * 10.0f) / 10.0f;
        const float turn = random.Between(0.0f, 6.2831853f);
        const size_t which = static_cast<size_t>(random.Next() * static_cast<float>(models.size()));
        const float morph[3] = {random.Between(0.2f, 0.8f), random.Between(0.2f, 0.8f), random.Between(0.2f, 0.8f)};
        bool free = true;
        for (int j = -1; j <= 1 && free; ++j)
            for (int i = -1; i <= 1 && free; ++i)
                free = allowedAt(x + 2.0f * static_cast<float>(i), y + 2.0f * static_cast<float>(j));
        for (size_t k = 0; k + 3 < clear.size() && free; k += 4)
            free = !(x >= clear[k] && x <= clear[k + 2] && y >= clear[k + 1] && y <= clear[k + 3]);
        for (size_t k = 0; k < taken.size() && free; ++k)
            free = std::hypot(taken[k].first - x, taken[k].second - y) >= gap;
        if (!free)
            continue;
        taken.emplace_back(x, y);
        CRegSection object;
        object.name = "object " + scatter.name.substr(scatter.name.find(' ') + 1) + " " + std::to_string(++placed);
        object.line = scatter.line;
        object.keys = own;
        const std::string& model = models[std::min(which, models.size() - 1)];
        CRegKey name;
        name.name = "model";
        name.value.type = ERegType::String;
        name.value.strings = {model};
        name.line = scatter.line;
        object.keys.push_back(name);
        if (scatter.Find("serverName1") == nullptr) {
            name.name = "serverName1";
            object.keys.push_back(name);
        }
        object.keys.push_back(MakeKey("position", ERegType::FloatArray, {x, y, 0.0f}, scatter.line));
        object.keys.push_back(MakeKey("orientation", ERegType::FloatArray,
                                      {std::cos(turn / 2.0f), 0.0f, 0.0f, std::sin(turn / 2.0f)}, scatter.line));
        if (!ownMorph)
            object.keys.push_back(MakeKey("morph", ERegType::FloatArray, {morph[0], morph[1], morph[2]}, scatter.line));
        out.push_back(std::move(object));
    }
    if (placed == 0)
        return fail("finds no free place in its area");
    return true;
}

// The document with every scatter section replaced by the objects it stands for.
bool ExpandScatters(const CRegDocument& document, const groundtiles::SZoneGrounds& grounds, CRegDocument& out,
                    const std::string& source, std::string& error)
{
    std::vector<std::pair<float, float>> taken;
    for (const CRegSection& section : document.sections) {
        if (section.name.rfind("scatter ", 0) == 0 || section.name == "scatter") {
            if (!ExpandScatter(section, grounds, taken, out.sections, source, error))
                return false;
            continue;
        }
        const CRegKey* position = section.Find("position");
        if (position != nullptr && position->value.type == ERegType::FloatArray && position->value.floats.size() >= 2)
            taken.emplace_back(position->value.floats[0], position->value.floats[1]);
        out.sections.push_back(section);
    }
    return true;
}

} // namespace

bool BuildZoneObjects(const std::string& text, const std::string& source, const std::string& mapPath,
                      const std::string& resourcesPath, const groundtiles::SZoneGrounds& grounds,
                      std::vector<uint8_t>& out, std::string& error)
{
    CRegDocument document;
    if (!ParseRegSource(text, source, document, error))
        return false;
    CRegDocument expanded;
    if (!ExpandScatters(document, grounds, expanded, source, error))
        return false;
    CMobFile file;
    if (!ParseMobDocument(expanded, source, file, error))
        return false;
    // A zone whose script does not compile would play without it: the build stops instead.
    CScript script;
    if ((file.plainScript || file.scrambledScript) && script.Load(file.LastScript(), 0) == 0) {
        error = source + ": the zone script, line " + std::to_string(script.GetErrorLine()) + ": " +
                script.GetErrorText();
        return false;
    }
    std::vector<uint8_t> graph;
    if (!BuildCoarseGraph(mapPath, resourcesPath, graph, error))
        return false;
    file.graph = std::move(graph);
    out = file.WriteBytes();
    return true;
}

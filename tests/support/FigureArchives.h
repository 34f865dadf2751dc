// Figure archives for tests of world objects: models given as text in the data folder's figure
// format, built by the project's figure writer into "<folder>/res/figures.res", beside a "menus.res"
// with the menu rectangles that a figure manager reads when it starts. A test points the resources
// path at the folder (ScopedResourcesPath) and creates a real figure manager on it.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runtime/Settings.h"
#include "writers/FigText.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

// (model name, model text) pairs into "<folder>/res/figures.res" and "<folder>/res/menus.res".
// False with the reason (for fixtures that also serve the benchmarks, outside any test).
inline bool BuildFigureArchives(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& models,
                                std::string& error)
{
    std::filesystem::create_directories(folder + "/res");
    CResWriter figures;
    for (const auto& [name, text] : models) {
        CRegDocument document;
        SFigModel model;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
        if (!ParseRegSource(text, name + ".txt", document, error) || !ParseFigModel(document, name, name + ".txt", model, error) ||
            !BuildFigModel(model, entries, error))
            return false;
        for (const auto& [entry, bytes] : entries)
            figures.Add(entry, bytes);
    }
    if (!figures.Write(folder + "/res/figures.res")) {
        error = figures.GetError();
        return false;
    }
    std::string menus = "[MainMenu]\n";
    for (const char* key : {"NewGame", "LoadGame", "ExitGame", "Options", "Credits", "Multiplayer"})
        menus += std::string("int[] ") + key + " = 0, 0, 10, 10\n";
    menus += "[EscMenu]\n";
    for (const char* key : {"SaveGame", "LoadGame", "Options", "ResumeGame", "ExitMM"})
        menus += std::string("int[] ") + key + " = 0, 0, 10, 10\n";
    std::vector<uint8_t> reg;
    if (!CompileRegSource(menus, "menus.txt", reg, error))
        return false;
    CResWriter menuArchive;
    menuArchive.Add("menus.reg", reg);
    if (!menuArchive.Write(folder + "/res/menus.res")) {
        error = menuArchive.GetError();
        return false;
    }
    return true;
}

// The same in a test: a failure ends the test with the reason.
inline void WriteFigureArchives(const std::string& folder,
                                const std::vector<std::pair<std::string, std::string>>& models)
{
    std::string error;
    ASSERT_TRUE(BuildFigureArchives(folder, models, error)) << error;
}

// The resources path of the settings points at "<folder>/res/" while it lives.
class ScopedResourcesPath {
public:
    explicit ScopedResourcesPath(const std::string& folder) : m_old(g_settings.resourcesPath)
    {
        g_settings.resourcesPath = folder + "/res/";
    }
    ~ScopedResourcesPath() { g_settings.resourcesPath = m_old; }
    ScopedResourcesPath(const ScopedResourcesPath&) = delete;
    ScopedResourcesPath& operator=(const ScopedResourcesPath&) = delete;

private:
    std::string m_old;
};

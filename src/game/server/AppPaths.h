// The application paths that both worlds copy out of the settings when they are created.
#pragma once
#include <string>

class CSettings;

struct CAppPaths {
    std::string workPath = "";
    std::string resourcesPath = "";
    std::string cdromPath = "";
};

extern CAppPaths g_appPaths;
void CopyAppPaths(const CSettings& settings);


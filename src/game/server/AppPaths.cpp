/*
 * Copies the three folder paths from the settings into the global that path-building code reads.
 */
#include "game/server/AppPaths.h"

#include "runtime/Settings.h"

CAppPaths g_appPaths;

void CopyAppPaths(const CSettings& settings)
{
    g_appPaths.workPath = settings.workPath;
    g_appPaths.resourcesPath = settings.resourcesPath;
    g_appPaths.cdromPath = settings.cdromPath;
}

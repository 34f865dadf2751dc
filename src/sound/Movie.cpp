#include "sound/Movie.h"

std::string g_loadingMovieName;

void PlayMovie(const std::string&, int, int, int, int, bool, bool) {}
void ShowLoadingProgress(int) {}
void CloseLoadingMovie() {}

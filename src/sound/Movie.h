// Movie playback. For now a movie plays as an empty one; the decoder joins it with the movie work.
#pragma once
#include <string>

// Plays one full-screen movie to its end or a key.
void PlayMovie(const std::string& path, int a, int b, int c, int d, bool e, bool f);
// The loading movie ("Progres.bik"): show one progress step, close it.
extern std::string g_loadingMovieName;
void ShowLoadingProgress(int step);
void CloseLoadingMovie();

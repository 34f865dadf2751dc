#include "sound/SoundManager.h"

CSoundManager g_soundManager;

bool CSoundManager::InitOutput(int, int, int outputRate, int outputBits)
{
    rate = outputRate;
    bits = outputBits;
    open = true;
    return true;
}

void CSoundManager::Close() { open = false; }

void CSoundManager::SetStreamSource(const std::string& folder, const std::string& list)
{
    streamFolder = folder;
    trackList = list;
}

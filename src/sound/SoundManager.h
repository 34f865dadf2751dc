// The sound manager. For now it remembers what it is told; the mixer, samples and music join it
// with the sound subsystem.
#pragma once
#include <string>
#include <vector>

class CSoundManager {
public:
    bool InitOutput(int channels, int device, int rate, int bits);
    void Close();
    void SetStreamSource(const std::string& folder, const std::string& trackList);
    void ClearSampleArchives() { sampleArchives.clear(); }
    void AddSampleArchive(const std::string& path) { sampleArchives.push_back(path); }
    void SetSoundVolume(int volume) { soundVolume = volume; }
    void SetVoiceVolume(int volume) { voiceVolume = volume; }
    void SetMusicVolume(int volume) { musicVolume = volume; }
    void PauseAll() { paused = true; }
    void ResumeAll() { paused = false; }

    bool open = false;
    bool paused = false;
    int rate = 0, bits = 0;
    std::string streamFolder, trackList;
    std::vector<std::string> sampleArchives;
    int soundVolume = 100, voiceVolume = 100, musicVolume = 100;
};

extern CSoundManager g_soundManager;

// Which music plays: per region, calm tracks for open zones and for dungeons and combat tracks, read
// from "music.reg", plus the briefing, constructor, credits and main-menu tracks. In a zone it follows
// the zone mode that the server sets (2: combat): combat music comes in at the next switch marker of
// the current track, calm music plays one track at a time after a pause of two to three minutes.
// Everything plays through the sound manager's music stream.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/StringHelpers.h"
#include "core/objects/BaseObject.h"

class CFileRegistry;
class CSoundManager;

// What the music system asks of the client world.
class IMusicZone {
public:
    virtual ~IMusicZone() = default;
    // The zone mode the server set; 2 while the local party fights.
    virtual int32_t GetZoneMode() const = 0;
};

class CMusicTheme {
public:
    std::string region;
    int32_t dungeon = 0;
    std::string briefing; // without ".mp3"
    std::string constructor;
    CStringArray calm;
    CStringArray combat;
};

enum class EMusicMode : int32_t { Stopped = 0, Zone = 1, Briefing = 2, Constructor = 3, MainMenu = 4 };

class CMusicSystem : public CBaseObject {
public:
    CMusicSystem(CSoundManager& sound, const IMusicZone& zone);
    ~CMusicSystem() override;

    // Reads the resources path's "music.reg"; without it a fatal report.
    int Init() override { return Create(); }
    void Done() override { Clear(); }
    int Segment() override { return Update(); }
    const char* GetClassName() const override { return "CMusicSystem"; }
    ClassId GetClassId() const override { return ClassId::CMusicSystem; }

    int Create();
    // The same with the themes of another installation's resources folder.
    int Create(const std::string& resourcesPath);
    // The themes of a registry already open (Create, and the fuzz target).
    void LoadThemes(const CFileRegistry& registry);
    void Clear();
    void SetZoneMode(const std::string& region, int32_t dungeon);
    int Update();
    void Stop();
    void PlayBriefing(const std::string& region);
    void PlayConstructor(const std::string& region);
    void PlayMainMenu();
    void PlayTrack(const std::string& name);
    void FadeOut();
    void FadeIn();
    // The client segment lets the theme logic start after a zone load.
    void ReleaseHold() { m_hold = 0; }

    const std::vector<CMusicTheme>& GetThemes() const { return m_themes; }
    const std::string& GetCreditsTrack() const { return m_creditsTrack; }
    const std::string& GetMainMenuTrack() const { return m_mainMenuTrack; }
    EMusicMode GetMode() const { return m_mode; }
    int32_t GetCurrentTheme() const { return m_currentTheme; }
    int32_t IsHeld() const { return m_hold; }
    const std::string& GetLastCombatTrack() const { return m_lastCombatTrack; }
    uint32_t GetNextCalmTime() const { return m_nextCalmTime; }

private:
    void ScheduleCalm();
    // Waits until the stream has made the switch it was asked for.
    void WaitForSwitch();
    const CMusicTheme* FindRegion(const std::string& region) const;

    CSoundManager& m_sound;
    const IMusicZone& m_zone;
    std::vector<CMusicTheme> m_themes;
    std::string m_creditsTrack = "none";
    std::string m_mainMenuTrack = "none";
    EMusicMode m_mode = EMusicMode::Stopped;
    int32_t m_currentTheme = -1;
    int32_t m_combat = 0;
    int32_t m_hold = 0;
    std::string m_lastCombatTrack = "none";
    std::string m_singleTrack;
    int32_t m_singleTrackFlag = 0;
    uint32_t m_nextCalmTime = 0;
};

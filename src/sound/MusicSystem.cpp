/*
 * Decides which track the sound manager's music stream should play and when. Loading turns each
 * registry section other than "Common" into a pair of themes, one for the open zone and one for
 * its dungeon; SetZoneMode picks one of them and holds the logic until ReleaseHold. From then on
 * each Update compares the zone's combat state with the one remembered from the pass before and
 * starts, stops or schedules music on the difference. The briefing, constructor and main-menu
 * calls leave zone mode, which makes Update idle until SetZoneMode succeeds again.
 */
#include "sound/MusicSystem.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "core/base/ReportError.h"
#include "core/base/StringHelpers.h"
#include "core/math/IsaacRandom.h"
#include "core/resources/FileRegistry.h"
#include "platform/DebugOutput.h"
#include "platform/Time.h"
#include "runtime/Settings.h"
#include "sound/SoundManager.h"
#include "platform/NoCase.h"

namespace {

constexpr uint32_t kCalmPauseMs = 120000;
// One more than the 60000 ms spread, because it is a modulus: the remainder runs from 0 to 60000,
// so a pause lasts 120000 to 180000 ms.
constexpr uint32_t kCalmPauseSpreadMs = 60001;
constexpr uint32_t kSwitchWaitMs = 2000;

// Accepts 1 to 64 characters out of letters, digits, '_', '-', '.' and space, without "..". Path
// separators and the drive colon are not in the set, so "boss_01" passes while "a/b" and "..x" do
// not.
bool IsSafeTrackName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name.find("..") != std::string::npos)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        // isalnum is undefined for negative values, which a plain char above 127 can be, hence the
        // cast.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ' ';
    });
}

} // namespace

CMusicSystem::CMusicSystem(CSoundManager& sound, const IMusicZone& zone) : m_sound(sound), m_zone(zone) {}

CMusicSystem::~CMusicSystem() = default;

int CMusicSystem::Create()
{
    return Create(g_settings.resourcesPath);
}

// Answers 1 even when the registry cannot be opened; the failure shows only in the report and in
// the theme list staying as it was.
int CMusicSystem::Create(const std::string& resourcesPath)
{
    CFileRegistry registry;
    if (!registry.Open(resourcesPath + "music.reg")) {
        ReportError("CMusicSystem::Create()\nUnable to open file \"music.reg\"");
        return 1;
    }
    LoadThemes(registry);
    return 1;
}

// Appends to m_themes without emptying it. As lookups take the first match, Clear has to run
// before another registry is to take effect.
void CMusicSystem::LoadThemes(const CFileRegistry& registry)
{
    m_creditsTrack = registry.GetString("Common", "Credits", "");
    m_mainMenuTrack = registry.GetString("Common", "MainMenu", "");
    CStringArray sections;
    registry.GetSectionNames(sections);
    for (const std::string& section : sections) {
        if (platform::EqualNoCase(section, "common"))
            continue;
        CMusicTheme open;
        open.region = section;
        open.briefing = registry.GetString(section, "Briefing", "");
        open.constructor = registry.GetString(section, "Constructor", "");
        registry.GetStringList(section, "CalmOpen", open.calm);
        registry.GetStringList(section, "Combat", open.combat);
        CMusicTheme dungeon = open;
        dungeon.dungeon = 1;
        // The copy shares region, briefing, constructor and combat tracks with the open zone, but
        // brought its calm tracks along too; they go before the dungeon's own are read.
        dungeon.calm.clear();
        registry.GetStringList(section, "CalmDungeon", dungeon.calm);
        m_themes.push_back(std::move(open));
        m_themes.push_back(std::move(dungeon));
    }
}

void CMusicSystem::Clear()
{
    m_themes.clear();
    m_creditsTrack = m_mainMenuTrack = m_lastCombatTrack = m_singleTrack = "none";
    m_mode = EMusicMode::Stopped;
    m_currentTheme = -1;
    m_combat = m_hold = m_singleTrackFlag = 0;
    m_nextCalmTime = 0;
}

// Stops the music and sets the hold before searching, so an unknown region leaves silence, with
// the old mode and theme index still in place. Both region and dungeon value must match.
void CMusicSystem::SetZoneMode(const std::string& region, int32_t dungeon)
{
    m_sound.StopMusic(4);
    m_hold = 1;
    int32_t found = -1;
    for (size_t i = 0; i < m_themes.size() && found < 0; ++i)
        if (platform::EqualNoCase(m_themes[i].region, region) && m_themes[i].dungeon == dungeon)
            found = static_cast<int32_t>(i);
    if (found < 0) {
        ReportError("CMusicSystem::SetZoneMode()\nUnable to find sound theme for tolvi \"%s\"", region.c_str());
        return;
    }
    m_currentTheme = found;
    m_mode = EMusicMode::Zone;
    m_nextCalmTime = 1; // the first calm track is due at once
    m_sound.StopMusic(4);
    // With the remembered state at peace, a zone that is already fighting counts as a change on
    // the first Update after the hold and gets its combat track.
    m_combat = 0;
    m_lastCombatTrack.clear();
}

void CMusicSystem::ScheduleCalm()
{
    m_nextCalmTime = platform::TimeGetTime() + kCalmPauseMs + GetIsaacRandom().Next() % kCalmPauseSpreadMs;
}

void CMusicSystem::WaitForSwitch()
{
    // The feeder makes the switch within one pass. Without a feeder (no device pulls the mix) nobody
    // would, and a paused output takes no buffers: the wait is bounded so that the game goes on.
    const uint32_t start = platform::TimeGetTime();
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x00000100 it
    // gives 512 ms.
    while (m_sound.GetMusicState() == EStreamState::SwitchPending && m_sound.IsMusicFed() &&
           platform::TimeGetTime() - start < kSwitchWaitMs)
        std::this_thread::yield();
}

// Acts on changes: leaving combat stops the track, entering it asks for a combat track, and
// lasting peace with nothing playing runs the calm timer. Lasting combat needs no action.
int CMusicSystem::Update()
{
    if (m_mode != EMusicMode::Zone || m_hold == 1 || m_currentTheme < 0)
        return 1;
    const CMusicTheme& theme = m_themes[static_cast<size_t>(m_currentTheme)];
    const std::string current = m_sound.GetCurrentTrack();
    // A track from PlayTrack suspends the theme logic while it is the current one. Once it is not,
    // m_combat returns to 0, so a fight still going on starts its music afresh.
    if (m_singleTrackFlag) {
        if (current == m_singleTrack)
            return 1;
        m_singleTrackFlag = 0;
        m_combat = 0;
        ScheduleCalm();
    }
    const int32_t combat = m_zone.GetZoneMode() == 2 ? 1 : 0;
    if (m_combat && !combat) {
        m_sound.StopMusic(2);
        ScheduleCalm();
    } else if (!m_combat && combat) {
        // A region without combat tracks keeps what plays.
        if ((current != m_lastCombatTrack || m_lastCombatTrack.empty()) && !theme.combat.empty())
            m_lastCombatTrack = theme.combat[GetIsaacRandom().Next() % theme.combat.size()] + ".mp3";
        // If the last fight's track is still the current one, it is asked for again instead of
        // drawing another.
        if (!m_lastCombatTrack.empty())
            m_sound.PlayMusic(m_lastCombatTrack, EMusicSwitch::AtMarker);
    } else if (!m_combat && !combat && current.empty()) {
        m_lastCombatTrack.clear();
        // Zero means that no start time is set. Starting a track resets it to zero, so the pause
        // counts from the first pass that finds silence, not from the track's start.
        if (m_nextCalmTime == 0)
            ScheduleCalm();
        // The signed difference tells past from future across a clock wrap: due at 5000, time 4990
        // gives -10 and waits, 5003 gives 3 and plays.
        if (static_cast<int32_t>(platform::TimeGetTime() - m_nextCalmTime) >= 0) {
            m_nextCalmTime = 0;
            if (!theme.calm.empty()) {
                const std::string track = theme.calm[GetIsaacRandom().Next() % theme.calm.size()] + ".mp3";
                m_sound.PlayMusic(track, EMusicSwitch::AtOnce);
                // The stop that follows is meant for the new track, so the switch must have been
                // made before it.
                WaitForSwitch();
                m_sound.StopMusic(1); // silence follows the track
            }
        }
    }
    m_combat = combat;
    return 1;
}

void CMusicSystem::Stop()
{
    m_mode = EMusicMode::Stopped;
    m_sound.StopMusic(4);
}

void CMusicSystem::PlayTrack(const std::string& name)
{
    if (m_mode != EMusicMode::Zone)
        return;
    // The name comes from the server and becomes a file name in the stream folder: it must stay there.
    if (!IsSafeTrackName(name)) {
        platform::OutputDebugText("CMusicSystem::PlayTrack: unusable track name \"" + name + "\"");
        return;
    }
    m_singleTrack = name + ".mp3";
    m_sound.PlayMusic(m_singleTrack, EMusicSwitch::AtOnce);
    WaitForSwitch();
    m_sound.StopMusic(1);
    m_singleTrackFlag = 1;
}

// Ignores the dungeon flag: both themes of a region carry the same briefing and constructor
// tracks. The pointer holds only until m_themes changes.
const CMusicTheme* CMusicSystem::FindRegion(const std::string& region) const
{
    for (const CMusicTheme& theme : m_themes)
        if (platform::EqualNoCase(theme.region, region))
            return &theme;
    return nullptr;
}

// An unknown region still changes the mode and stops the music, leaving silence.
void CMusicSystem::PlayBriefing(const std::string& region)
{
    m_mode = EMusicMode::Briefing;
    m_sound.StopMusic(4);
    if (const CMusicTheme* theme = FindRegion(region))
        m_sound.PlayMusic(theme->briefing + ".mp3", EMusicSwitch::AtOnce);
}

void CMusicSystem::PlayConstructor(const std::string& region)
{
    m_mode = EMusicMode::Constructor;
    m_sound.StopMusic(4);
    if (const CMusicTheme* theme = FindRegion(region))
        m_sound.PlayMusic(theme->constructor + ".mp3", EMusicSwitch::AtOnce);
}

void CMusicSystem::PlayMainMenu()
{
    m_mode = EMusicMode::MainMenu;
    m_sound.StopMusic(4);
    m_sound.PlayMusic(m_mainMenuTrack + ".mp3", EMusicSwitch::AtOnce);
}

void CMusicSystem::FadeOut() { m_sound.FadeMusic(CStreamFader::FadingOut); }

void CMusicSystem::FadeIn() { m_sound.FadeMusic(CStreamFader::FadingIn); }

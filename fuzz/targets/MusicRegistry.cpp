// "music.reg": the music themes read from the bytes, then every theme taken as the zone's and its
// logic run through calm and combat on a closed sound output.
#include "FuzzTarget.h"
#include "core/resources/FileRegistry.h"
#include "sound/MusicSystem.h"
#include "sound/SoundManager.h"
#include "writers/RegCompiler.h"

namespace {

// Opens the input as a registry, loads its themes and drives one music system through each of
// them. The loop sets the mode in the zone object, which the music system was given at
// construction and can query through the interface. The briefing and constructor music follow for
// each theme, and the main menu music comes once at the end.
class CFuzzZone : public IMusicZone {
public:
    int32_t GetZoneMode() const override { return mode; }
    int32_t mode = 0;
};

void Run(const uint8_t* data, size_t size)
{
    CFileRegistry registry;
    if (!registry.OpenFromMemory(data, size))
        return;
    // The sound manager is kept for the whole process, while the zone and the music system are new
    // for each input.
    static CSoundManager sound;
    CFuzzZone zone;
    CMusicSystem music(sound, zone);
    music.LoadThemes(registry);
    // The loop walks a copy of the themes, so it does not depend on the system's own list staying
    // unchanged during the calls.
    for (const CMusicTheme& theme : std::vector<CMusicTheme>(music.GetThemes())) {
        music.SetZoneMode(theme.region, theme.dungeon);
        music.ReleaseHold();
        // The sequence enters mode 2, stays there for a second update, returns to 0 and enters 2
        // again.
        for (int32_t mode : {0, 2, 2, 0, 2}) {
            zone.mode = mode;
            music.Update();
        }
        music.PlayBriefing(theme.region);
        music.PlayConstructor(theme.region);
    }
    music.PlayMainMenu();
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("game", seeds.GameFile("res/music.reg"));
    std::vector<uint8_t> bytes;
    std::string error;
    // The last section gives Briefing as an int, where the one before it has a string.
    CompileRegSource("[Common]\nstring Credits = \"c\"\nstring MainMenu = \"m\"\n"
                     "[North]\nstring Briefing = \"b\"\nstring[] CalmOpen = \"a\", \"b\"\n"
                     "string[] CalmDungeon = \"d\"\nstring[] Combat = \"f\"\n"
                     "[Bare]\nint Briefing = 3\n",
                     "seed", bytes, error);
    seeds.Add("themes", bytes);
}

const CFuzzTarget target("MusicRegistry", Run, Seeds);

} // namespace

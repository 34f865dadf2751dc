// Draws particle systems and lightning bolts into picture files, for people who make or review
// effects: one particle type at a given tick, every type into a folder, or a bolt.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "particlegallery/ParticleGallery.h"
#include "runtime/Settings.h"

namespace {

// Returns the exit status, so that main can end with it directly: 0 when help was asked for, 2 for
// a wrong call.
int Usage(FILE* out)
{
    std::fprintf(out,
                 "usage: particlegallery [options] <game folder> type <id> <picture.bmp>\n"
                 "       particlegallery [options] <game folder> all <folder>\n"
                 "       particlegallery [options] <game folder> bolt <strength> <picture.bmp>\n"
                 "Draws a particle system of the type (8192 to 8274) carried by a standing figure after a\n"
                 "number of ticks, every type into <folder>/particle-<id>.bmp, or a lightning bolt from high\n"
                 "on the left down to the figure's feet (a negative strength is the steady style), with the\n"
                 "textures of <game folder>/res. Options:\n"
                 "  --ticks N    ticks before the picture (30)\n"
                 "  --seed N     the random generator's seed (1)\n"
                 "  --size WxH   the picture's size (320x240)\n"
                 "  --distance D how far the camera stands from the figure (7; 13 takes in a tornado)\n"
                 "  --demon      the demon style of bolt\n");
    return out == stdout ? 0 : 2;
}

bool Write(const std::string& path, const rendertest::SceneImage& image)
{
    if (!rendertest::WriteBmp(path, image)) {
        std::fprintf(stderr, "particlegallery: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s: %d x %d pixels, checksum %08x\n", path.c_str(), image.width, image.height, image.checksum);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int ticks = 30, width = 320, height = 240;
    float distance = 7.0f;
    uint32_t seed = 1;
    bool demon = false;
    int i = 1;
    // Options are read only ahead of the game folder; the first word without "--" ends the loop
    // and i stays on it. A negative bolt strength such as "-1" comes later, so it is not mistaken
    // for an option.
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string option = argv[i];
        if (option == "--help")
            return Usage(stdout);
        if (option == "--demon") {
            demon = true;
            continue;
        }
        // The options from here on take a value, so --help and --demon have to be handled above.
        // The value is consumed by the ++i below.
        if (i + 1 >= argc)
            return Usage(stderr);
        const char* value = argv[++i];
        if (option == "--ticks")
            ticks = std::atoi(value);
        else if (option == "--distance")
            distance = static_cast<float>(std::atof(value));
        else if (option == "--seed")
            seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        else if (option == "--size") {
            // Both numbers are needed: "640x480" converts two, while "640" converts one and ends
            // in the usage text.
            if (std::sscanf(value, "%dx%d", &width, &height) != 2)
                return Usage(stderr);
        } else
            return Usage(stderr);
    }
    // The distance test is written as a negated range so that a NaN, which fails every comparison,
    // is refused as well. At least three words must remain: the game folder, the command and one
    // argument.
    if (argc - i < 3 || !(distance >= 1.0f && distance <= 100.0f) || ticks < 0 || ticks > 10000 || width < 16 || height < 16 || width > 4096 || height > 4096)
        return Usage(stderr);
    const std::string game = std::string(argv[i]) + "/";
    const std::string what = argv[i + 1];
    // The paths must be in g_settings before the gallery is built, because its constructor sets up
    // the texture manager.
    g_settings.workPath = game;
    g_settings.resourcesPath = game + "res/";
    g_settings.textureQuality = 0;
    CParticleGallery gallery(width, height, seed);
    if (!gallery.Ready()) {
        std::fprintf(stderr, "particlegallery: the renderer could not start\n");
        return 1;
    }
    gallery.SetCameraDistance(distance);
    rendertest::SceneImage image;
    if (what == "type" && argc - i == 4) {
        // A word that is no number becomes 0, which lies below the first type and is refused by
        // DrawParticleType.
        const int type = std::atoi(argv[i + 2]);
        if (gallery.DrawParticleType(type, ticks, image) != 1) {
            std::fprintf(stderr, "particlegallery: type %d is not a particle type or did not draw\n", type);
            return 1;
        }
        return Write(argv[i + 3], image) ? 0 : 1;
    }
    if (what == "all" && argc - i == 3) {
        // A type whose picture is missing is named and the rest are still drawn.
        int failed = 0;
        // Both ends are included, 83 types in all. One gallery serves the whole run:
        // DrawParticleType clears and reseeds each time, so a picture does not depend on the types
        // drawn before it.
        for (int type = CParticleGallery::kFirstType; type <= CParticleGallery::kLastType; ++type) {
            if (gallery.DrawParticleType(type, ticks, image) != 1) {
                std::fprintf(stderr, "particlegallery: type %d did not draw (its texture is missing?)\n", type);
                ++failed;
                continue;
            }
            // Unlike a failed draw, which is counted and passed over, a failed write ends the run
            // at once.
            if (!Write(std::string(argv[i + 2]) + "/particle-" + std::to_string(type) + ".bmp", image))
                return 1;
        }
        return failed == 0 ? 0 : 1;
    }
    if (what == "bolt" && argc - i == 4) {
        // Here --ticks is the moment at which the bolt is seen, not a number of steps. The --demon
        // flag has an effect in this command alone.
        if (gallery.DrawBolt(static_cast<float>(std::atof(argv[i + 2])), demon, ticks, image) != 1) {
            std::fprintf(stderr, "particlegallery: the bolt did not draw\n");
            return 1;
        }
        return Write(argv[i + 3], image) ? 0 : 1;
    }
    // Reached by an unknown command, or by a known one with the wrong number of words.
    return Usage(stderr);
}

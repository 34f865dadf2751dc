// soundgen <sounds source> <folder> [section]: synthesises the sounds of a source (the format of
// data/sounds/sounds.txt) into wave files, to listen to them while shaping them.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/FileSystem.h"
#include "writers/SoundSynth.h"

namespace {

// The caller chooses the stream: stdout when help was asked for, stderr after wrong arguments.
void Usage(FILE* out)
{
    std::fprintf(out,
                 "usage: soundgen <sounds source> <folder> [section]\n"
                 "Synthesises every sound of the source (or only the named section) into a wave file in\n"
                 "the folder, named after its entry name with the folders' backslashes as '_'. The\n"
                 "source format is described in data/README.md.\n");
}

} // namespace

// The first sound that fails ends the run with 1; files written before it stay in the folder.
int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc != 3 && argc != 4) {
        Usage(stderr);
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(argv[1], bytes, 16u << 20)) {
        std::fprintf(stderr, "soundgen: %s cannot be read\n", argv[1]);
        return 1;
    }
    CRegDocument document;
    std::string error;
    // The whole source is parsed before any sound is made, so a syntax error leaves no files
    // behind.
    if (!ParseRegSource(std::string(bytes.begin(), bytes.end()), argv[1], document, error)) {
        std::fprintf(stderr, "soundgen: %s\n", error.c_str());
        return 1;
    }
    int written = 0;
    for (const CRegSection& section : document.sections) {
        // The name must match exactly, including case. Other sections are skipped before
        // synthesis, so a fault in one of them does not hinder the sound being shaped.
        if (argc == 4 && section.name != argv[3])
            continue;
        SSynthSound sound;
        std::vector<uint8_t> image;
        // The wave is built only if the synthesis succeeded; both steps report through the same
        // error text.
        if (!SynthesizeSound(section, argv[1], sound, error) || !BuildSynthWave(sound, image, error)) {
            std::fprintf(stderr, "soundgen: %s\n", error.c_str());
            return 1;
        }
        std::string file = sound.name;
        // Flattens the entry name, so "units\step.wav" becomes "units_step.wav" and no subfolders
        // are needed.
        for (char& c : file)
            if (c == '\\' || c == '/')
                c = '_';
        const std::string path = (std::filesystem::path(argv[2]) / file).string();
        if (!platform::WriteFileAtomic(path, image.data(), image.size())) {
            std::fprintf(stderr, "soundgen: %s cannot be written\n", path.c_str());
            return 1;
        }
        // Samples divided by rate, as a double to keep the fraction: 11025 samples at 22050 print
        // as 0.50 s.
        std::printf("%s  %.2f s\n", path.c_str(), static_cast<double>(sound.samples.size()) / sound.rate);
        ++written;
    }
    // Also reached without a section argument when the source has no sections; the quotes are then
    // empty.
    if (written == 0) {
        std::fprintf(stderr, "soundgen: no section \"%s\"\n", argc == 4 ? argv[3] : "");
        return 1;
    }
    return 0;
}

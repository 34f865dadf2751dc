// Synthesises the sample sounds from their description (data/sounds/sounds.txt, format in
// data/README.md): layers of filtered noise, tones with pitch sweeps and crackle, each with its own
// envelope, summed, normalised to a peak and, for loops, cross-faded so that the end runs into the
// start without a click. The same description always gives the same samples.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "writers/RegCompiler.h"
#include "writers/WavWriter.h"

struct SSynthSound {
    std::string name; // the entry name in the sound archive
    // Every name the sound is filed under (the name first): grounds that sound alike share one.
    std::vector<std::string> names;
    uint32_t rate = 22050;
    EWaveEncoding encoding = EWaveEncoding::Pcm16;
    std::vector<int16_t> samples; // mono
};

// One sound from its section; false with "<source>:<line>: <what is wrong>".
bool SynthesizeSound(const CRegSection& section, const std::string& sourceName, SSynthSound& out, std::string& error);

// The sound as a wave file.
bool BuildSynthWave(const SSynthSound& sound, std::vector<uint8_t>& image, std::string& error);

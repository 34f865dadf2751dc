// Synthesises the sample music tracks from their note lists (data/music/tracks.txt, format in
// data/README.md): voices of simple instruments (additive pads, FM bells and plucks, a bass and a
// drum from noise), each playing its notes over and over until the track's length, panned, summed
// and normalised. The switch markers fall on every bar. The same description always gives the
// same samples.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "writers/RegCompiler.h"

struct SMusicTrack {
    std::string name; // the file name in the stream folder, with ".mp3"
    uint32_t rate = 44100;
    std::vector<int16_t> samples; // stereo, interleaved
    std::vector<int32_t> switchMarkers; // frames
    std::vector<int32_t> loopMarkers; // frames
};

// One track from its section; false with "<source>:<line>: <what is wrong>".
bool SynthesizeMusicTrack(const CRegSection& section, const std::string& sourceName, SMusicTrack& out,
                          std::string& error);

// Writes wave files ("RIFF"/"WAVE" with a "fmt " and a "data" chunk) from 16-bit samples: plain PCM,
// or IMA ADPCM (encoded by libsndfile), the two kinds the game plays.
//
//   std::vector<uint8_t> image;
//   std::string error;
//   if (!BuildWave(samples, 1, 22050, EWaveEncoding::Pcm16, image, error)) ...
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class EWaveEncoding { Pcm16, ImaAdpcm };

// Samples are interleaved by channel (1 or 2). False with the reason.
bool BuildWave(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate, EWaveEncoding encoding,
               std::vector<uint8_t>& image, std::string& error);

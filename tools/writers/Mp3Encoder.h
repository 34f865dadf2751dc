// Encodes 16-bit samples to MP3 with the `lame` command (constant bit rate, with the encoder's
// delay and padding noted in the file so that decoders give back exactly the samples encoded).
//
//   std::vector<uint8_t> mp3;
//   std::string error;
//   if (!EncodeMp3(samples, 2, 44100, 128, mp3, error)) ...
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Samples are interleaved by channel (1 or 2). False with the reason (no `lame` installed, say).
bool EncodeMp3(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate, int kbps,
               std::vector<uint8_t>& mp3, std::string& error);

// Writes MMP pictures of every format tag from an uncompressed 32-bit ARGB picture: the header with
// the tag's channel table, the extra data, then the mip levels, largest first, each made by averaging
// 2 x 2 pixels of the level above.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A format tag by its name: "DXT1", "DXT2", "DXT3", "8888", "4444", "5551", "5550", "5650", "PNT2",
// "PNT3"; 0 for any other name.
uint32_t MMPTagByName(const std::string& name);

// levels 0 means every level down to 1 x 1. False with a reason when the sizes or levels don't fit
// (DXT pictures need sides that are multiples of 4).
bool BuildMMP(uint32_t tag, uint32_t width, uint32_t height, uint32_t levels, const std::vector<uint32_t>& argb,
    const std::vector<uint8_t>& extra, std::vector<uint8_t>& out, std::string& error);

// The header, the extra data's size and the offset and size of every level, one line each; false
// with a reason when the bytes are no MMP picture or its levels run past the end.
bool DumpMMP(const std::vector<uint8_t>& bytes, std::string& text, std::string& error);

// The pixels of a 24-bit ".bmp" (with an optional 8-bit alpha picture of the same size; 255 without
// one) as ARGB, rows in the order the file stores them, as the game's loose textures take them.
bool ReadBmpAsArgb(const std::string& path, const std::string& alphaPath, uint32_t& width, uint32_t& height,
    std::vector<uint32_t>& argb, std::string& error);

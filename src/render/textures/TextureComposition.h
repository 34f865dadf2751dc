// Composed textures: unit skins, armour and wounds are pictures laid over each other. A composition is
// made once, written as an MMP picture into "textures\" under the work path with its composition key as
// extra data, and loaded later like any other picture; an unchanged key reuses the written file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/MMPHeader.h"

// What the callers fill in for one composition.
struct STextureComposition {
    std::string result;          // out: the name the composed texture was written (or found) under
    std::vector<uint8_t> key;    // the composition key, kept as the file's extra data
    std::string name;            // s
    std::string altName;         // s2, tried when no file for s exists
    uint32_t levels = 3;
    uint32_t fillColour = 0;     // ARGB under the first layer
    uint32_t format = kMMPFormat5551; // 0x5551, 0x4444 or 0x5650
    std::vector<std::string> layers;  // archive entries laid over each other in this order
    uint32_t size = 0;           // n: every layer and the result are n x n
};

// Where compositions read and write. The texture manager gives its work path and its archives: the
// lookup answers the bytes of the archive entry of a name (false when there is none).
struct STextureCompositionStore {
    std::string workPath;
    std::function<bool(const std::string& entry, std::vector<uint8_t>& bytes)> readArchiveEntry;
};

// <work path>textures\<name>.mmp
std::string ComposedTexturePath(const std::string& workPath, const std::string& name);

// 1 when a composed file is in place (reused or written), 0 when there was nothing to compose. A layer
// of another size than n and a file that cannot be written are fatal reports.
int ComposeTexture(const STextureCompositionStore& store, STextureComposition& composition);

// The extra data of the composed file of the name, else of the archive entry <name>.mmp; false with
// the array emptied when neither exists.
bool ReadTextureExtraData(const STextureCompositionStore& store, const std::string& name, std::vector<uint8_t>& extra);

// Deletes every composed file under the work path; a failed deletion is not reported.
void DeleteCachedTextures(const std::string& workPath);

class CTexture;

// A rectangle of a texture's largest level, in texels from its top left corner.
struct STextureRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Copies the source's rectangle into the target's (stretched by nearest texels when the sizes
// differ, converted to the target's pixel format), on every level of the target's mip chain with
// the rectangle scaled to the level. False when either texture has no surface or a rectangle does
// not lie inside its texture.
bool CopyTextureRect(CTexture& source, const STextureRect& from, CTexture& target, const STextureRect& to);

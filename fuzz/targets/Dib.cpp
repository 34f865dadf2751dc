// Bitmaps (".bmp"): a picture that loads is saved again.
#include "FuzzTarget.h"
#include "core/resources/Dib.h"
#include "core/streams/MemoryStream.h"

namespace {

// Loads the input as a bitmap and saves it to a second stream only when Load returns 1, so that
// the writer works on whatever the loader accepts. The seeds are small pictures of three pixel
// depths.
void Run(const uint8_t* data, size_t size)
{
    CMemoryStream stream;
    FuzzFillStream(stream, data, size);
    CDib dib;
    if (dib.Load(stream) == 1) {
        CMemoryStream saved;
        dib.Save(saved);
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    struct {
        const char* name;
        int bitCount;
        uint32_t masks[3];
    } pictures[] = {
        {"24bit", 24, {0, 0, 0}},
        {"32bit", 32, {0xFF0000, 0xFF00, 0xFF}},
        {"16bit", 16, {0xF800, 0x7E0, 0x1F}},
    };
    for (const auto& picture : pictures) {
        CDib dib;
        // A width of 5 makes a 24-bit row 15 bytes long, which the format pads to 16.
        dib.Create(5, 3, picture.bitCount, picture.masks[0], picture.masks[1], picture.masks[2]);
        dib.AllocatePixels();
        // The pattern wraps at a byte: i = 37 gives 259, stored as 3.
        for (uint32_t i = 0; i < dib.GetImageSize(); ++i)
            dib.GetPixels()[i] = static_cast<uint8_t>(i * 7);
        CMemoryStream stream;
        dib.Save(stream);
        seeds.Add(picture.name, FuzzStreamBytes(stream));
    }
}

const CFuzzTarget target("Dib", Run, Seeds);

} // namespace

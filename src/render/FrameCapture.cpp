/*
 * Turns the primary surface into a plain top-down ARGB picture that can be hashed or saved.
 * ReadPresentedFrame fills a CFramePicture, whose pixels then feed Checksum or WriteFramePicture.
 */
#include "render/FrameCapture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/resources/Dib.h"
#include "core/streams/FileStream.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/Visualizator.h"

// Bytes are taken by shifting, low byte first, so the hash does not depend on the host's byte
// order. Width and height are not hashed: a 2x1 and a 1x2 picture with equal pixels give the same
// value.
uint32_t CFramePicture::Checksum() const
{
    uint32_t hash = 2166136261u;
    for (uint32_t pixel : argb)
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (pixel >> shift) & 0xFF;
            hash *= 16777619u;
        }
    return hash;
}

bool ReadPresentedFrame(const CD3DVisualizator& renderer, CFramePicture& out)
{
    CDXDirect3DDevice* device = renderer.GetDevice();
    if (device == nullptr || device->m_Primary == nullptr || device->m_Primary->m_Surface == nullptr)
        return false;
    IDirectDrawSurface7* primary = device->m_Primary->m_Surface;
    const PixelLayout layout(primary->Format());
    // A window's frame is the top left of a primary surface as large as the screen.
    out.width = std::min(renderer.width > 0 ? renderer.width : primary->Width(), primary->Width());
    // With a primary 768 high, a renderer height of 600 gives 600, while 0 or 900 gives 768.
    out.height = std::min(renderer.height > 0 ? renderer.height : primary->Height(), primary->Height());
    out.argb.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
    for (int row = 0; row < out.height; ++row)
        for (int column = 0; column < out.width; ++column) {
            // Cleared first because a 16-bit pixel fills only two of the four bytes.
            uint32_t p = 0;
            std::memcpy(&p, primary->Bits() + row * primary->Pitch() + column * layout.bytes, layout.bytes);
            out.argb[static_cast<size_t>(row * out.width + column)] = layout.ToArgb(p) | 0xFF000000u;
        }
    return true;
}

bool WriteFramePicture(const std::string& path, const CFramePicture& picture)
{
    CDib dib;
    dib.Create(picture.width, picture.height, 32, 0xFF0000, 0xFF00, 0xFF);
    dib.AllocatePixels();
    uint8_t* rows = dib.GetPixels();
    const int64_t rowSize = CDib::GetRowSize(picture.width, 32);
    // The picture runs top down and the bitmap bottom up: with height 3, row 0 goes to bitmap row
    // 2.
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(rows + (picture.height - 1 - y) * rowSize, picture.argb.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width),
                    static_cast<size_t>(picture.width) * 4);
    const std::string temporary = path + ".tmp";
    {
        // The stream's scope ends before the rename. A failed open or save returns earlier,
        // leaving the file at the final path untouched.
        CFileStream file;
        if (!file.Open(temporary, "wb") || !dib.Save(file))
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The pixel processor: conversions, layer blends, halving, DXT decoding, the textured-triangle raster
// and the passes over the shadow picture, all on pictures in memory. The game once loaded this from a
// separate module; here it is our own code, and GetGraphicsProcessor answers the one processor.
#pragma once
#include <cstdint>

// Modes of 16-bit targets for the row conversion (and the first three DXT decode modes).
enum EPixelMode : int {
    PIXEL_MODE_MASKS = -1, // the masks handed to PrepareRowConversion
    PIXEL_MODE_565 = 0,
    PIXEL_MODE_555 = 1,
    PIXEL_MODE_1555 = 2,
    PIXEL_MODE_4444 = 3,
};

// Decode modes of DecodeDXT: DXT1 into the first three 16-bit modes, DXT2 and DXT3 into 4-4-4-4.
enum EDXTDecodeMode : int {
    DXT_DECODE_DXT1_565 = 0,
    DXT_DECODE_DXT1_555 = 1,
    DXT_DECODE_DXT1_1555 = 2,
    DXT_DECODE_DXT2_4444 = 3,
    DXT_DECODE_DXT3_4444 = 4,
};

// Where the textured-triangle operations draw. The first word selects the operation: 0 for
// DrawTexturedTriangle, any other value for DrawSilhouetteTriangle.
struct SPixelTarget {
    uint32_t operation = 0;
    uint16_t* pixels = nullptr;        // 16-bit target pixels
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;                 // in pixels
    const uint16_t* texture = nullptr; // 256 x 256 16-bit texels, rows of 256
    uint16_t colour = 0;               // what the silhouette writes
};

struct SPixelCorner {
    int32_t x = 0;
    int32_t y = 0;
    int32_t u = 0; // texel column, 0 to 255
    int32_t v = 0; // texel row, 0 to 255
};

struct STexturedTriangle {
    SPixelCorner corners[3];
    SPixelTarget target;
};

class IGraphicsProcessor {
public:
    virtual ~IGraphicsProcessor() = default;

    // Slot 1: prepares the row conversion; for mode -1 the target is described by its masks.
    virtual void PrepareRowConversion(int mode, uint32_t alphaMask, uint32_t redMask, uint32_t greenMask,
        uint32_t blueMask) = 0;
    // Slot 2: count 32-bit ARGB pixels converted into 16-bit pixels of the mode (0 to 3, or -1).
    virtual void ConvertRow(uint16_t* destination, const uint32_t* source, int mode, int count) = 0;
    // Slot 5: count pixels of a layer picture blended over the 32-bit destination; pnt3 is true for a
    // "PNT3" layer.
    virtual void BlendLayer(uint32_t* destination, const uint32_t* layer, int count, bool pnt3) = 0;
    // Slot 7: the 32-bit picture of side 2n halved into the n x n destination.
    virtual void HalvePicture(uint32_t* destination, const uint32_t* source, int n) = 0;
    // Slots 8 and 9: one triangle of the record drawn into the record's target.
    virtual void DrawTexturedTriangle(const STexturedTriangle& triangle) = 0;
    virtual void DrawSilhouetteTriangle(const STexturedTriangle& triangle) = 0;
    // Slot 10: one DXT level decoded into width x height 16-bit pixels (rows of width).
    virtual void DecodeDXT(uint16_t* destination, const uint8_t* source, int mode, int width, int height) = 0;
    // Slots 11 and 12: the two passes over the shadow picture, made in this order.
    virtual void BlurShadow(uint16_t* pixels, int width, int height) = 0;
    virtual void DarkenShadow(uint16_t* pixels, int width, int height) = 0;
};

IGraphicsProcessor* GetGraphicsProcessor();

// One DXT level of the decode mode's kind (DXT1 for the first three, DXT2, DXT3) decoded into
// width x height straight-alpha 32-bit ARGB pixels (rows of width), for work that needs every bit
// of the colours, such as laying the level over other pictures.
void DecodeDXTToARGB(uint32_t* destination, const uint8_t* source, int mode, int width, int height);

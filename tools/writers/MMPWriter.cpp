/*
 * Turns a 32-bit ARGB picture into the bytes of an MMP file, lists what such a file holds, and
 * reads .bmp files as input for the builder. BuildMMP checks its arguments, writes the header and
 * extra data, then loops over the mip levels: it encodes the current one through the DXT or the
 * packing path and averages it down into the next. Each level is averaged from unpacked 8-bit
 * channels, so rounding to a narrow format does not build up from level to level. DumpMMP sizes
 * levels with the same width x height x bits / 8 formula, and its offsets depend on that
 * agreement.
 */
#include "writers/MMPWriter.h"

#include <algorithm>
#include <cstdio>

#include "core/resources/Dib.h"
#include "core/streams/FileStream.h"
#include "render/MMPHeader.h"
#include "render/textures/Texture.h"

namespace {

// Appends four bytes, lowest first, whatever the byte order of the machine. Header fields, DXT
// alpha words and DXT indices go through here.
void PutWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}


// Channels are numbered from the top byte down: 0 alpha, 1 red, 2 green, 3 blue. Red is therefore
// a shift by 24 - 8 = 16. Code that puts a channel back uses the same 24 - 8 * c.
uint32_t Channel(uint32_t argb, int c) { return (argb >> (24 - 8 * c)) & 0xFF; }

// Builds one pixel of a format narrower than 32 bits. For channel c, table[3c + 1] is the shift
// and table[3c + 2] the bit width, which may be at most 8. Low bits are dropped, not rounded: 0x80
// in a 5-bit channel at shift 11 becomes 16 << 11 = 0x8000.
uint32_t Pack(const SMMPTagInfo& info, uint32_t argb)
{
    uint32_t v = 0;
    for (int c = 0; c < 4; ++c)
        if (info.table[3 * c + 2] != 0)
            v |= (Channel(argb, c) >> (8 - info.table[3 * c + 2])) << info.table[3 * c + 1];
    return v;
}

// Keeps the top 5, 6 and 5 bits of red, green and blue and ignores alpha. 0xFF8040 gives 31, 32
// and 8, packed as 0xFC08.
uint16_t To565(uint32_t argb)
{
    return static_cast<uint16_t>(((Channel(argb, 1) >> 3) << 11) | ((Channel(argb, 2) >> 2) << 5) | (Channel(argb, 3) >> 3));
}

// Widens each channel by repeating its top bits at the bottom, so full intensity stays full: 31
// gives 248 | 7 = 255, where a plain shift would stop at 248. The alpha byte of the result is 0.
uint32_t From565(uint16_t c)
{
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

// Squared distance over red, green and blue; alpha is left out, so palette entries with alpha 0
// compare fairly with opaque texels. The largest value, 3 x 255 x 255 = 195075, fits an int.
int Distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int c = 1; c < 4; ++c) {
        const int x = int(Channel(a, c)) - int(Channel(b, c));
        d += x * x;
    }
    return d;
}

// One colour block: the two end colours are the darkest and the brightest texel; each texel takes the
// nearest of the block's palette. With transparent texels (DXT1 only) the three-colour form is used
// and index 3 marks them.
void EncodeColourBlock(const uint32_t (&texels)[16], bool allowTransparent, std::vector<uint8_t>& out)
{
    // Integer brightness with weights 2, 5 and 1 for red, green and blue. It is used for ordering
    // alone, so the sum is not divided by 8.
    auto luma = [](uint32_t p) { return 2 * Channel(p, 1) + 5 * Channel(p, 2) + Channel(p, 3); };
    bool transparent = false;
    uint32_t lo = 0, hi = 0, loL = ~0u, hiL = 0;
    for (uint32_t t : texels) {
        // Transparent texels take no part in the choice of end colours, since their colour is not
        // shown. If the whole block is transparent, both ends stay 0.
        if (allowTransparent && Channel(t, 0) < 128) {
            transparent = true;
            continue;
        }
        const uint32_t l = luma(t);
        if (l < loL) { loL = l; lo = t; }
        if (l >= hiL) { hiL = l; hi = t; }
    }
    uint16_t c0 = To565(hi), c1 = To565(lo);
    // A DXT1 decoder tells the two block forms apart by the order of the end colours: c0 > c1
    // means four colours, anything else three colours plus transparent. The swap puts the pair
    // into the order that the block needs, and it must come before the palette is built because
    // indices refer to the final order.
    if (transparent ? c0 > c1 : c0 < c1)
        std::swap(c0, c1);
    uint32_t palette[4];
    palette[0] = From565(c0);
    palette[1] = From565(c1);
    int choices = 4;
    if (c0 > c1) {
        // Blends the ends in thirds, channel by channel. With red 255 and 0 the two middle entries
        // get 170 and 85.
        auto mix = [&](int wa, int wb) {
            uint32_t p = 0;
            for (int c = 1; c < 4; ++c)
                p |= ((wa * Channel(palette[0], c) + wb * Channel(palette[1], c)) / 3) << (24 - 8 * c);
            return p;
        };
        palette[2] = mix(2, 1);
        palette[3] = mix(1, 2);
    } else {
        // Reached for a transparent block and also for an opaque one whose ends are equal after
        // rounding to 565. The third entry is the midpoint; index 3 would mean transparent, so
        // choices = 3 keeps opaque texels away from it.
        uint32_t p = 0;
        for (int c = 1; c < 4; ++c)
            p |= ((Channel(palette[0], c) + Channel(palette[1], c)) / 2) << (24 - 8 * c);
        palette[2] = p;
        choices = 3;
    }
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t best = 0;
        if (transparent && Channel(texels[i], 0) < 128) {
            best = 3;
        } else {
            int bestD = Distance(texels[i], palette[0]);
            for (int k = 1; k < choices; ++k) {
                const int d = Distance(texels[i], palette[k]);
                // The strict comparison leaves ties with the lower index, so a block of one colour
                // gets index 0 throughout.
                if (d < bestD) { bestD = d; best = uint32_t(k); }
            }
        }
        // Two bits per texel, with texel 0 in the lowest bits and the block read row by row.
        indices |= best << (2 * i);
    }
    out.push_back(uint8_t(c0));
    out.push_back(uint8_t(c0 >> 8));
    out.push_back(uint8_t(c1));
    out.push_back(uint8_t(c1 >> 8));
    PutWord(out, indices);
}

// Walks the level in 4 x 4 blocks, left to right and top to bottom. A block takes 8 bytes for DXT1
// and 16 for the other two, whose alpha half comes first. Width and height must be at least 1,
// because the edge clamp uses w - 1 and h - 1.
void EncodeDXT(uint32_t tag, uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels, std::vector<uint8_t>& out)
{
    for (uint32_t by = 0; by < std::max(h, 1u); by += 4)
        for (uint32_t bx = 0; bx < std::max(w, 1u); bx += 4) {
            uint32_t texels[16];
            for (uint32_t i = 0; i < 16; ++i) {
                // Levels under 4 pixels repeat their edge texels across the block.
                const uint32_t x = std::min(bx + i % 4, w - 1), y = std::min(by + i / 4, h - 1);
                texels[i] = pixels[size_t{y} * w + x];
            }
            if (tag != kMMPFormatDXT1) {
                uint64_t alphas = 0;
                for (int i = 0; i < 16; ++i) {
                    const uint32_t a = Channel(texels[i], 0);
                    // Scales alpha to 4 bits with rounding: 128 gives (1920 + 127) / 255 = 8, and
                    // 255 gives 15. Sixteen of these fill the 64-bit word, texel 0 lowest.
                    alphas |= uint64_t((a * 15 + 127) / 255) << (4 * i);
                    if (tag == kMMPFormatDXT2) {
                        // DXT2 stores colours already multiplied by their alpha.
                        uint32_t p = texels[i] & 0xFF000000;
                        for (int c = 1; c < 4; ++c)
                            p |= ((Channel(texels[i], c) * a + 127) / 255) << (24 - 8 * c);
                        texels[i] = p;
                    }
                }
                PutWord(out, uint32_t(alphas));
                PutWord(out, uint32_t(alphas >> 32));
            }
            EncodeColourBlock(texels, tag == kMMPFormatDXT1, out);
        }
}

} // namespace

// The match is exact, letter case included.
uint32_t MMPTagByName(const std::string& name)
{
    for (const SMMPTagInfo& info : MMPTags())
        if (name == info.name)
            return info.tag;
    return 0;
}

// All checks come before the first write, so a refused picture leaves out as it was. On success
// the old contents of out are replaced.
bool BuildMMP(uint32_t tag, uint32_t width, uint32_t height, uint32_t levels, const std::vector<uint32_t>& argb,
    const std::vector<uint8_t>& extra, std::vector<uint8_t>& out, std::string& error)
{
    const SMMPTagInfo* info = FindMMPTag(tag);
    if (info == nullptr) {
        error = "unknown format tag";
        return false;
    }
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || argb.size() != size_t{width} * height) {
        error = "the picture's size does not match its pixels";
        return false;
    }
    const bool dxt = tag == kMMPFormatDXT1 || tag == kMMPFormatDXT2 || tag == kMMPFormatDXT3;
    if (dxt && (width % 4 != 0 || height % 4 != 0)) {
        error = "DXT pictures need sides that are multiples of 4";
        return false;
    }
    // Counts levels until the shorter side would reach zero: 8 x 4 gives 3 levels, 8 x 4, 4 x 2
    // and 2 x 1. This bound also keeps zero-sized levels away from EncodeDXT.
    uint32_t most = 1;
    while ((width >> most) > 0 && (height >> most) > 0)
        ++most;
    if (levels == 0)
        levels = most;
    if (levels > most) {
        error = "more levels than the picture can be halved into";
        return false;
    }
    out.assign({'M', 'M', 'P', 0});
    for (uint32_t v : {width, height, levels, tag, info->bits})
        PutWord(out, v);
    for (uint32_t v : info->table)
        PutWord(out, v);
    PutWord(out, static_cast<uint32_t>(extra.size()));
    out.insert(out.end(), extra.begin(), extra.end());

    std::vector<uint32_t> level = argb;
    uint32_t w = width, h = height;
    for (uint32_t k = 0; k < levels; ++k) {
        if (dxt) {
            // The format's offsets count a level's bytes as w x h x bpp / 8, so small levels keep
            // only that many bytes of their block.
            std::vector<uint8_t> blocks;
            EncodeDXT(tag, w, h, level, blocks);
            // At 4 bits per pixel, a 2 x 2 level keeps 2 of its block's 8 bytes.
            blocks.resize(size_t{w} * h * info->bits / 8);
            out.insert(out.end(), blocks.begin(), blocks.end());
        } else {
            for (uint32_t p : level) {
                // A 32-bit format takes the pixel unchanged, which puts the bytes down as blue,
                // green, red, alpha. Narrower ones go through the channel table.
                const uint32_t v = info->bits == 32 ? p : Pack(*info, p);
                for (uint32_t i = 0; i < info->bits / 8; ++i)
                    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
            }
        }
        // Halving rounds down, so an odd last row or column does not reach the next level: width 5
        // gives 2, made from columns 0 to 3.
        const uint32_t nw = w / 2, nh = h / 2;
        std::vector<uint32_t> next(size_t{nw} * nh);
        for (uint32_t y = 0; y < nh; ++y)
            for (uint32_t x = 0; x < nw; ++x) {
                uint32_t p = 0;
                for (int c = 0; c < 4; ++c) {
                    // Each channel, alpha included, is averaged by itself, and adding 2 rounds to
                    // nearest: 255, 255, 0, 0 gives 512 / 4 = 128.
                    const uint32_t sum = Channel(level[size_t{2 * y} * w + 2 * x], c) + Channel(level[size_t{2 * y} * w + 2 * x + 1], c) +
                        Channel(level[size_t{2 * y + 1} * w + 2 * x], c) + Channel(level[size_t{2 * y + 1} * w + 2 * x + 1], c);
                    p |= ((sum + 2) / 4) << (24 - 8 * c);
                }
                next[size_t{y} * nw + x] = p;
            }
        level.swap(next);
        w = nw;
        h = nh;
    }
    return true;
}

namespace {

// Gives an unknown tag in hexadecimal, so that a dump still shows which value the header held.
std::string TagName(uint32_t tag)
{
    if (const SMMPTagInfo* info = FindMMPTag(tag))
        return info->name;
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "0x%X", tag);
    return buffer;
}

bool LoadDibFile(const std::string& path, CDib& dib)
{
    CFileStream file;
    return file.Open(path, "rb") && dib.Load(file) == 1;
}

} // namespace

// The header is checked before text is cleared. When a level runs past the end, text keeps the
// lines written up to that point.
bool DumpMMP(const std::vector<uint8_t>& bytes, std::string& text, std::string& error)
{
    CMMPHeader h;
    if (!h.Read(bytes.data(), bytes.size())) {
        error = "not an MMP picture, or its header does not fit the file";
        return false;
    }
    char line[160];
    text.clear();
    std::snprintf(line, sizeof(line), "size %u x %u, %u levels, format %s, %u bits per pixel\n", h.width, h.height,
        h.mipLevels, TagName(h.formatTag).c_str(), h.bitsPerPixel);
    text += line;
    const char* names[4] = {"alpha", "red", "green", "blue"};
    const CMMPChannel* channels[4] = {&h.alpha, &h.red, &h.green, &h.blue};
    for (int c = 0; c < 4; ++c) {
        std::snprintf(line, sizeof(line), "%s mask 0x%X shift %u bits %u\n", names[c], channels[c]->mask,
            channels[c]->shift, channels[c]->bits);
        text += line;
    }
    std::snprintf(line, sizeof(line), "extra data %u bytes\n", h.extraSize);
    text += line;
    uint64_t offset = h.PixelOffset();
    // The limit of 32 keeps the shifts valid: shifting a 32-bit value by 32 or more is undefined,
    // and mipLevels comes from the file.
    for (uint32_t k = 0; k < h.mipLevels && k < 32; ++k) {
        const uint32_t w = h.width >> k, hh = h.height >> k;
        const uint64_t size = uint64_t{w} * hh * h.bitsPerPixel / 8;
        if (offset + size > bytes.size()) {
            error = "level " + std::to_string(k) + " runs past the end of the file";
            return false;
        }
        std::snprintf(line, sizeof(line), "level %u: %u x %u at %llu, %llu bytes\n", k, w, hh,
            static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size));
        text += line;
        offset += size;
    }
    return true;
}

bool ReadBmpAsArgb(const std::string& path, const std::string& alphaPath, uint32_t& width, uint32_t& height,
    std::vector<uint32_t>& argb, std::string& error)
{
    CDib colour;
    if (!LoadDibFile(path, colour) || colour.GetBitCount() != 24) {
        error = path + ": not a 24-bit .bmp picture";
        return false;
    }
    int32_t w = 0, h = 0;
    colour.GetSize(w, h);
    // A .bmp with a negative height stores its top row first. Just the row count matters here, as
    // rows are copied in stored order without a flip.
    h = h < 0 ? -h : h;
    if (w <= 0 || h <= 0) {
        error = path + ": empty picture";
        return false;
    }
    // Declared outside the branch because alphaPixels points into it until the copying loop is
    // done.
    CDib alpha;
    const uint8_t* alphaPixels = nullptr;
    if (!alphaPath.empty()) {
        int32_t aw = 0, ah = 0;
        if (!LoadDibFile(alphaPath, alpha) || alpha.GetBitCount() != 8) {
            error = alphaPath + ": not an 8-bit .bmp picture";
            return false;
        }
        alpha.GetSize(aw, ah);
        if (aw != w || (ah != h && ah != -h)) {
            error = alphaPath + ": not the size of the colour picture";
            return false;
        }
        alphaPixels = alpha.GetPixels();
    }
    width = uint32_t(w);
    height = uint32_t(h);
    argb.assign(size_t{width} * height, 0);
    // Rows in a .bmp are padded to multiples of four bytes, so steps between rows can't be
    // computed as width x 3: a row of 3 pixels has 9 bytes but takes 12.
    const int64_t rowBytes = CDib::GetRowSize(w, 24), alphaRow = CDib::GetRowSize(w, 8);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = colour.GetPixels() + y * rowBytes + 3 * x;
            const uint32_t a = alphaPixels != nullptr ? alphaPixels[y * alphaRow + x] : 255;
            // The file stores blue, green, red, hence p[2] for red and p[0] for blue.
            argb[size_t(y) * width + x] = (a << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
    return true;
}

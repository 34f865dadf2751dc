// The worn gear's skin layers. A unit's upper skin (256 texels) holds the body's pieces, its lower
// skin (128 texels) the helmet and the weapon in hand; the source names the window of each piece in
// texture coordinates, as the kind's figure lays its parts out (data/figures/Human.txt). Rows are
// stored as the figures address them: the first row is v = 0. Texels outside the item's windows are
// see-through, so the layers below show there.
#include "SkinLayers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "Painter.h"
#include "TilingNoise.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "writers/MMPWriter.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace skin_layers {

constexpr int kUpperSize = 256;
constexpr int kLowerSize = 128;

// Weapon types and armour slots as the item databases number them.
constexpr int kSword = 0, kDagger = 2, kBow = 5, kCrossbow = 6;
constexpr int kHelmetSlot = 0, kBodySlot = 1, kLegSlot = 2, kArmSlot = 3, kShinSlot = 4, kFootSlot = 5;

struct SWindow {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

struct SRect {
    int x0, y0, x1, y1;
    float Width() const { return static_cast<float>(x1 - x0); }
    float Height() const { return static_cast<float>(y1 - y0); }
};

uint32_t Rgb(float r, float g, float b, float shade)
{
    return Argb(SColour{r, g, b}, shade);
}

uint32_t Scaled(uint32_t colour, float shade)
{
    auto channel = [&](int shift) { return static_cast<float>((colour >> shift) & 0xFF) / 255.0f; };
    return Rgb(channel(16), channel(8), channel(0), shade);
}

// Fine noise for the grain of a surface; seeds keep each look its own.
float Grain(int x, int y, float cell, int seed)
{
    return TilingValueNoise(static_cast<float>(x) / cell, static_cast<float>(y) / cell, 64, seed);
}

// Riveted rings, each row half a ring along from the one above: bright rims lit from the upper left
// over the dark gaps between them.
void PaintMail(CPainterCanvas& p, const SRect& r, uint32_t metal, float ring)
{
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const float fy = static_cast<float>(y - r.y0) + 0.5f, fx = static_cast<float>(x - r.x0) + 0.5f;
            const int row = static_cast<int>(fy / ring);
            float best = 1e9f, dx = 0, dy = 0;
            for (int k = -1; k <= 1; ++k) {
                const float cy = (static_cast<float>(row + k) + 0.5f) * ring;
                const float s = ((row + k) % 2 != 0 ? ring * 0.5f : 0.0f);
                const float cx = std::round((fx - s) / ring) * ring + s;
                const float d = std::hypot(fx - cx, fy - cy);
                if (d < best)
                    best = d, dx = fx - cx, dy = fy - cy;
            }
            const float across = std::fabs(best - ring * 0.42f) / (ring * 0.2f);
            if (across < 1.0f) {
                const float lit = 1.0f - 0.35f * (dx + dy) / std::max(best, 0.01f) * 0.7f;
                p.Set(x, y, Scaled(metal, (0.75f + 0.35f * (1.0f - across * across)) * lit));
            } else {
                p.Set(x, y, Scaled(metal, 0.22f + 0.1f * Grain(x, y, 3.0f, 31)));
            }
        }
}

// Tanned hide: mottled, with creases, and a stitched seam running round inside its edge.
void PaintLeather(CPainterCanvas& p, const SRect& r, uint32_t hide, int seed)
{
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const float mottle = Grain(x, y, 9.0f, seed), fine = Grain(x, y, 2.0f, seed + 1);
            const float crease = std::fabs(Grain(x, y, 14.0f, seed + 2) - 0.5f) < 0.02f ? 0.78f : 1.0f;
            p.Set(x, y, Scaled(hide, (0.78f + 0.3f * mottle + 0.08f * fine) * crease));
        }
    const int inset = std::max(2, static_cast<int>(std::min(r.Width(), r.Height()) / 16));
    for (int y = r.y0 + inset; y < r.y1 - inset; ++y)
        for (int x = r.x0 + inset; x < r.x1 - inset; ++x) {
            const bool edge = x == r.x0 + inset || x == r.x1 - inset - 1 || y == r.y0 + inset || y == r.y1 - inset - 1;
            if (edge && ((x + y) / 2) % 2 == 0)
                p.Set(x, y, Rgb(0.93f, 0.86f, 0.68f, 0.95f));
        }
}

// Hammered plate: brushed along its length, a lit band across the middle and rivets at the ends.
void PaintPlate(CPainterCanvas& p, const SRect& r, uint32_t metal, int seed)
{
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const float t = (static_cast<float>(y - r.y0) + 0.5f) / r.Height();
            const float brushed = TilingValueNoise(static_cast<float>(x) / 12.0f, static_cast<float>(y) / 1.5f, 64, seed);
            const float band = 0.8f + 0.45f * std::exp(-std::pow((t - 0.4f) * 4.0f, 2.0f));
            p.Set(x, y, Scaled(metal, band * (0.85f + 0.2f * brushed)));
        }
    const float radius = std::max(1.5f, std::min(r.Width(), r.Height()) / 18.0f);
    for (float fy : {0.12f, 0.88f})
        for (float fx = 0.1f; fx < 0.95f; fx += 0.2f) {
            const float cx = static_cast<float>(r.x0) + fx * r.Width(), cy = static_cast<float>(r.y0) + fy * r.Height();
            for (int y = static_cast<int>(cy - radius) - 1; y <= static_cast<int>(cy + radius) + 1; ++y)
                for (int x = static_cast<int>(cx - radius) - 1; x <= static_cast<int>(cx + radius) + 1; ++x) {
                    const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
                    if (y >= r.y0 && y < r.y1 && x >= r.x0 && x < r.x1 && std::hypot(dx, dy) <= radius)
                        p.Set(x, y, Scaled(metal, 1.3f - 0.4f * (dx + dy) / radius));
                }
        }
}

// Padded cloth: a plain weave, stitched through in diamonds, each pad swelling between its seams.
void PaintQuilted(CPainterCanvas& p, const SRect& r, uint32_t cloth, float diamond)
{
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const float a = static_cast<float>(x + y) / diamond, b = static_cast<float>(x - y + 4096) / diamond;
            const float fa = a - std::floor(a), fb = b - std::floor(b);
            const float seam = std::min({fa, 1.0f - fa, fb, 1.0f - fb});
            const float weave = ((x / 2 + y / 2) % 2 == 0) ? 1.0f : 0.9f;
            const float swell = seam < 0.06f ? 0.55f : 0.82f + 0.5f * std::min(seam, 0.5f) - 0.25f * (fa + fb - 1.0f);
            p.Set(x, y, Scaled(cloth, swell * weave * (0.95f + 0.1f * Grain(x, y, 4.0f, 57))));
        }
}

// Wood with its grain along the length of the window (along u) and a few knots.
void PaintWood(CPainterCanvas& p, const SRect& r, uint32_t wood, int seed)
{
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const float warp = 6.0f * Grain(x, y, 20.0f, seed);
            const float rings = std::sin((static_cast<float>(y) + warp) * 1.3f) * 0.5f + 0.5f;
            p.Set(x, y, Scaled(wood, 0.78f + 0.22f * rings + 0.08f * Grain(x, y, 2.0f, seed + 3)));
        }
}

// A grip wound with leather strips, each turn a lit ridge.
void PaintWrap(CPainterCanvas& p, const SRect& r, uint32_t hide)
{
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const float turn = std::fmod(static_cast<float>(x + 2 * y), 8.0f) / 8.0f;
            p.Set(x, y, Scaled(hide, 0.6f + 0.6f * std::sin(turn * 3.14159265f) + 0.05f * Grain(x, y, 3.0f, 71)));
        }
}

// A row of iron studs along the middle of a leather window (a belt).
void PaintStuds(CPainterCanvas& p, const SRect& r)
{
    const float radius = std::max(1.5f, r.Height() / 10.0f);
    const float cy = static_cast<float>(r.y0) + r.Height() * 0.5f;
    for (float cx = static_cast<float>(r.x0) + 2 * radius; cx < static_cast<float>(r.x1) - radius; cx += 4 * radius)
        for (int y = static_cast<int>(cy - radius) - 1; y <= static_cast<int>(cy + radius) + 1; ++y)
            for (int x = static_cast<int>(cx - radius) - 1; x <= static_cast<int>(cx + radius) + 1; ++x) {
                const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
                if (std::hypot(dx, dy) <= radius)
                    p.Set(x, y, Rgb(0.75f, 0.76f, 0.8f, 1.1f - 0.35f * (dx + dy) / radius));
            }
}

class CLayerPainter {
public:
    CLayerPainter(const CRegSection& section, int size) : m_Section(section), m_Canvas(size, size), m_Size(size) {}

    // The window's texels, or false with a reason when the source lacks it.
    bool Rect(const char* window, SRect& out, std::string& error) const
    {
        const CRegKey* key = m_Section.Find(window);
        if (key == nullptr || key->value.floats.size() != 4) {
            error = std::string("the skin window \"") + window + "\" is float[] u0, v0, u1, v1";
            return false;
        }
        const auto& w = key->value.floats;
        const float n = static_cast<float>(m_Size);
        out = {static_cast<int>(std::lround(w[0] * n)), static_cast<int>(std::lround(w[1] * n)),
               static_cast<int>(std::lround(w[2] * n)), static_cast<int>(std::lround(w[3] * n))};
        if (out.x0 < 0 || out.y0 < 0 || out.x1 > m_Size || out.y1 > m_Size || out.x1 <= out.x0 || out.y1 <= out.y0) {
            error = std::string("the skin window \"") + window + "\" lies outside the picture";
            return false;
        }
        return true;
    }
    CPainterCanvas& Canvas() { return m_Canvas; }

private:
    const CRegSection& m_Section;
    CPainterCanvas m_Canvas;
    int m_Size;
};

// What one item paints, window by window.
enum class ELook { Mail, Leather, Plate, Quilted, Wood, Wrap, Belt };

struct SPiece {
    const char* window;
    ELook look;
};

void Paint(CPainterCanvas& p, const SRect& r, ELook look, uint32_t colour, int seed)
{
    const uint32_t hide = Rgb(0.86f, 0.66f, 0.48f, 1.0f);
    switch (look) {
    case ELook::Mail: PaintMail(p, r, colour, 5.0f); break;
    case ELook::Leather: PaintLeather(p, r, colour, seed); break;
    case ELook::Plate: PaintPlate(p, r, colour, seed); break;
    case ELook::Quilted: PaintQuilted(p, r, Rgb(0.9f, 0.84f, 0.7f, 1.0f), 12.0f); break;
    case ELook::Wood: PaintWood(p, r, colour, seed); break;
    case ELook::Wrap: PaintWrap(p, r, hide); break;
    case ELook::Belt:
        PaintLeather(p, r, hide, seed);
        PaintStuds(p, r);
        break;
    }
}

// The pieces an armour item covers: metal as plate (the body's as mail), hide as leather.
std::vector<SPiece> ArmourPieces(int slot, bool metal)
{
    const ELook surface = metal ? ELook::Plate : ELook::Leather;
    switch (slot) {
    case kHelmetSlot: return {{"Helmet", surface}};
    case kBodySlot:
        if (metal)
            return {{"Torso", ELook::Mail}, {"UpperArms", ELook::Mail}, {"Forearms", ELook::Mail}};
        return {{"Torso", ELook::Leather}};
    case kLegSlot: return {{"Hips", ELook::Belt}, {"Thighs", ELook::Quilted}, {"Shins", surface}};
    case kArmSlot: return {{"Forearms", surface}};
    case kShinSlot: return {{"Shins", surface}};
    case kFootSlot: return {{"Feet", surface}};
    default: return {{"Hands", surface}};
    }
}

// A weapon's head (blade, axe head, spear point, limbs, prod) and haft (grip, shaft, stock).
std::vector<SPiece> WeaponPieces(int type, bool metal)
{
    if (!metal)
        return {{"WeaponHead", type == kCrossbow ? ELook::Plate : ELook::Wood},
                {"WeaponHaft", type == kBow ? ELook::Wrap : ELook::Wood}};
    const bool hilted = type == kSword || type == kDagger;
    return {{"WeaponHead", ELook::Plate}, {"WeaponHaft", hilted ? ELook::Wrap : ELook::Wood}};
}

} // namespace skin_layers

bool AddSkinLayers(const CRegSection& section, const std::vector<CItem*>& items, SkinLayerColour colourOf,
                   CResWriter& archive, std::string& error)
{
    using namespace skin_layers;
    const CRegKey* folders = section.Find("SkinFolders");
    if (folders == nullptr || folders->value.strings.empty()) {
        error = "\"SkinFolders\" names the unit kinds whose skins the gear is painted for";
        return false;
    }
    std::set<std::string> made;
    for (CItem* item : items) {
        const bool weapon = item->GetItemType() == ItemType::Weapon;
        if (!weapon && item->GetItemType() != ItemType::Armor)
            continue;
        const std::string figure = item->GetFigureName();
        if (figure.empty() || !made.insert(figure).second)
            continue;
        const CItemMaterial* material = g_itemDatabase.materials.Get(item->GetMaterialIndex());
        const bool metal = material != nullptr && material->materialClass == "metal";
        const uint32_t colour = colourOf(material);
        const int shape = weapon ? static_cast<CItemWeapon*>(item)->GetPrototypeType() : item->GetSlot();
        // The helmet and the weapon in hand go into the lower skin, the rest into the upper one.
        const int size = weapon || shape == kHelmetSlot ? kLowerSize : kUpperSize;
        CLayerPainter painter(section, size);
        int seed = 400 + 10 * shape;
        for (const SPiece& piece : weapon ? WeaponPieces(shape, metal) : ArmourPieces(shape, metal)) {
            SRect rect{};
            if (!painter.Rect(piece.window, rect, error))
                return false;
            // A wooden haft of a metal weapon is oak, whatever the head is made of.
            const bool oakHaft = metal && piece.look == ELook::Wood;
            Paint(painter.Canvas(), rect, piece.look, oakHaft ? Rgb(0.62f, 0.45f, 0.28f, 1.0f) : colour, ++seed);
        }
        std::vector<uint8_t> bytes;
        if (!BuildMMP(MMPTagByName("PNT3"), static_cast<uint32_t>(size), static_cast<uint32_t>(size), 1,
                      painter.Canvas().argb, {}, bytes, error))
            return false;
        for (const std::string& folder : folders->value.strings)
            archive.Add(folder + figure + ".mmp", bytes);
    }
    return true;
}

// The pictures the battle screen's icon columns paint into their canvases, which the item cards of
// the inventory screens show as well: a weapon drawn upright in its picture's 42 leftmost columns
// (the weapons strip paints those, and the weapon's figure takes its parts from them), and the 64 x 64
// pictures of the quick items, the spells and the two skills, each showing what it stands for.
#include "IconPictures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"

namespace icon_pictures {

constexpr float kIconPi = 3.14159265f;

// The icons' colours are written red, green, blue first.
uint32_t Rgb(int r, int g, int b, int a = 255) { return Argb(a, r, g, b); }

// A rectangle of whole pixels lit across its width from the left, with a little grain.
void Bar(CPainterCanvas& p, int x0, int y0, int x1, int y1, uint32_t colour, int seed)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float t = (static_cast<float>(x - x0) + 0.5f) / static_cast<float>(std::max(1, x1 - x0));
            const float n = TilingValueNoise(static_cast<float>(x) / 3.0f, static_cast<float>(y) / 3.0f, 32, seed);
            p.Set(x, y, Shade(colour, (1.3f - 0.6f * t) * (0.9f + 0.2f * n)));
        }
}

// A disc lit from the upper left.
void Ball(CPainterCanvas& p, float cx, float cy, float r, uint32_t colour)
{
    for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
        for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
            const float d = std::hypot(dx, dy);
            if (d > r)
                continue;
            const float light = 1.25f - 0.5f * d / r - 0.25f * (dx + dy) / r;
            p.Set(x, y, Shade(colour, light));
        }
}

// A glow: the colour over what lies beneath, strongest in the middle.
void Glow(CPainterCanvas& p, float cx, float cy, float r, uint32_t colour)
{
    for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
        for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
            const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
            if (d < r)
                p.Blend(x, y, colour, 1.0f - d / r);
        }
}

uint32_t MetalOf(const CItemMaterial* m)
{
    if (m == nullptr)
        return Rgb(165, 165, 172);
    if (m->figureCode == "st")
        return Rgb(210, 216, 228);
    if (m->figureCode == "mi")
        return Rgb(170, 200, 245);
    if (m->materialClass == "wood")
        return m->name == "yew" ? Rgb(150, 100, 55) : Rgb(125, 85, 45);
    return Rgb(160, 160, 168);
}

const uint32_t kWood = Rgb(120, 80, 42);
const uint32_t kLeather = Rgb(92, 56, 34);
const uint32_t kBrass = Rgb(196, 150, 64);

// The weapon upright in the 42 x 128 strip at the picture's left, the pieces where its figure
// (figures/initwe.txt) takes them; the rest of the strip is clear.
void WeaponStrip(CPainterCanvas& p, int shape, int figure, uint32_t metal)
{
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 42; ++x)
            p.Set(x, y, 0);
    switch (shape) {
    case 0: // short sword
        Bar(p, 16, 14, 26, 84, metal, 11);
        p.Triangle(16, 14, 26, 14, 21, 3, Shade(metal, 1.1f));
        Bar(p, 20, 16, 22, 80, Shade(metal, 0.7f), 12); // the fuller
        Bar(p, 4, 84, 38, 92, kBrass, 13);
        Bar(p, 17, 92, 25, 114, kLeather, 14);
        for (int y = 94; y < 114; y += 4)
            Bar(p, 17, y, 25, y + 1, Shade(kLeather, 0.6f), 15);
        Ball(p, 21, 120, 6, kBrass);
        break;
    case 1: // axe
        Bar(p, 18, 8, 24, 124, kWood, 21);
        Bar(p, 24, 12, 38, 44, metal, 22);
        Bar(p, 34, 6, 40, 50, Shade(metal, 1.2f), 23);
        Bar(p, 12, 18, 18, 38, Shade(metal, 0.8f), 24);
        break;
    case 2: // dagger
        Bar(p, 16, 34, 26, 88, metal, 31);
        p.Triangle(16, 34, 26, 34, 21, 25, Shade(metal, 1.1f));
        Bar(p, 8, 88, 34, 95, kBrass, 32);
        Bar(p, 17, 95, 25, 114, kLeather, 33);
        Ball(p, 21, 119, 6, kBrass);
        break;
    case 3:
        if (figure == 2) { // staff
            Bar(p, 17, 26, 25, 126, kWood, 41);
            Ball(p, 21, 22, 8, Shade(kWood, 1.2f));
            Glow(p, 21, 9, 12, Rgb(150, 220, 255, 200));
            Ball(p, 21, 9, 7, Rgb(120, 200, 255));
        } else { // spear
            Bar(p, 18, 36, 24, 126, kWood, 42);
            Bar(p, 16, 30, 26, 36, Shade(metal, 0.8f), 43);
            p.Triangle(14, 30, 28, 30, 21, 2, metal);
            Bar(p, 20, 6, 22, 28, Shade(metal, 0.7f), 44);
        }
        break;
    case 4: // hammer
        Bar(p, 18, 30, 24, 126, kWood, 51);
        Bar(p, 4, 8, 30, 30, metal, 52);
        p.Triangle(30, 12, 30, 26, 40, 19, Shade(metal, 0.9f));
        break;
    case 5: // bow: the stave bent towards the left, the string straight
        for (int y = 4; y < 124; ++y) {
            const float t = (static_cast<float>(y) - 64.0f) / 60.0f;
            const float x = 10.0f + 6.0f * t * t;
            Bar(p, static_cast<int>(x), y, static_cast<int>(x) + 7, y + 1, kWood, 61);
        }
        Bar(p, 10, 56, 18, 72, kLeather, 62);
        Bar(p, 30, 4, 32, 124, Rgb(230, 225, 200), 63);
        break;
    default: // crossbow
        Bar(p, 16, 34, 26, 126, kWood, 71);
        Bar(p, 2, 20, 40, 28, Rgb(175, 180, 190), 72);
        Bar(p, 4, 30, 38, 32, Rgb(230, 225, 200), 73);
        Bar(p, 26, 70, 30, 82, Rgb(60, 60, 66), 74);
        break;
    }
}

// Quick items, 64 x 64, 40 texels a unit of their figures about the middle (figures/initqi.txt).
void QuickPicture(CPainterCanvas& p, const CItem& item)
{
    const CItemPrototype* prototype = item.GetPrototype();
    const int figure = prototype != nullptr ? prototype->figureNumber : 0;
    const uint32_t metal = MetalOf(g_itemDatabase.materials.Get(item.GetMaterialIndex()));
    switch (figure) {
    case 2: { // healing potion: red draught in a round flask, a cork
        Ball(p, 32, 42, 19, Rgb(200, 30, 40));
        Glow(p, 26, 36, 8, Rgb(255, 200, 200, 180));
        Bar(p, 26, 10, 38, 26, Rgb(190, 210, 225, 230), 81);
        Bar(p, 25, 4, 39, 11, Rgb(150, 105, 60), 82);
        break;
    }
    case 3: // wand: a rod of its wood, a crystal at its tip
        Bar(p, 29, 20, 35, 62, metal, 83);
        Glow(p, 32, 10, 12, Rgb(170, 220, 255, 220));
        Ball(p, 32, 10, 7, Rgb(120, 190, 255));
        break;
    case 4: // scroll of fire: parchment between rolls, a flame drawn on it and a red seal
        Bar(p, 11, 8, 53, 56, Rgb(226, 206, 160), 84);
        Bar(p, 7, 3, 57, 10, Rgb(170, 130, 80), 85);
        Bar(p, 7, 54, 57, 61, Rgb(170, 130, 80), 86);
        p.Triangle(24, 42, 40, 42, 32, 16, Rgb(235, 120, 30));
        p.Triangle(28, 42, 36, 42, 32, 26, Rgb(255, 215, 80));
        Ball(p, 44, 48, 5, Rgb(170, 20, 25));
        break;
    case 5: // lockpicks: three picks with their bits, on a ring
        for (const int x : {22, 32, 42}) {
            const int top = x == 32 ? 4 : 10;
            Bar(p, x - 1, top, x + 2, 56, metal, 87 + x);
        }
        Bar(p, 18, 12, 26, 15, metal, 90);
        Bar(p, 32, 6, 39, 9, metal, 91);
        Bar(p, 40, 12, 48, 15, metal, 92);
        p.Ring(32, 58, 8, 2.5f, Shade(metal, 0.8f));
        break;
    case 6: // bear trap: a toothed ring of iron round the plate, the spring across
        p.Disc(32, 32, 29, Shade(metal, 0.55f));
        p.Ring(32, 32, 24, 5, metal);
        for (int k = 0; k < 12; ++k) {
            const float a = static_cast<float>(k) * kIconPi / 6.0f;
            const float c = std::cos(a), s = std::sin(a);
            p.Triangle(32 + 22 * c - 3 * s, 32 + 22 * s + 3 * c, 32 + 22 * c + 3 * s, 32 + 22 * s - 3 * c, 32 + 14 * c,
                       32 + 14 * s, Shade(metal, 1.2f));
        }
        Bar(p, 18, 32, 46, 38, Shade(metal, 0.85f), 93);
        break;
    default: // the spell container: a blank sheet waiting for its spell
        Bar(p, 11, 8, 53, 56, Rgb(226, 206, 160), 94);
        Bar(p, 7, 3, 57, 10, Rgb(150, 110, 70), 95);
        Bar(p, 7, 54, 57, 61, Rgb(150, 110, 70), 96);
        break;
    }
}

uint32_t SchoolTint(int school)
{
    static const uint32_t colours[] = {Rgb(245, 100, 30), Rgb(150, 205, 255), Rgb(120, 190, 70), Rgb(255, 225, 120),
                                       Rgb(230, 240, 255), Rgb(150, 60, 170), Rgb(120, 110, 240)};
    return colours[std::clamp(school, 0, 6)];
}

bool Names(const std::string& name, const char* word) { return name.find(word) != std::string::npos; }

// A spell: a dark round plate in its school's colour with the sign of what it does.
void SpellPicture(CPainterCanvas& p, const CSpellPrototype* sp)
{
    const std::string name = sp != nullptr ? sp->name : std::string();
    const uint32_t tint = SchoolTint(sp != nullptr ? sp->school : 0);
    p.Disc(32, 32, 30, Shade(tint, 0.25f));
    p.Ring(32, 32, 29, 3, Shade(tint, 0.8f));
    const uint32_t bright = Mix(tint, Rgb(255, 255, 255), 0.35f);
    if (Names(name, "Heal") || Names(name, "Regeneration")) {
        // A glowing cross of healing.
        Glow(p, 32, 32, 26, Rgb(255, 255, 220, 200));
        Bar(p, 27, 12, 37, 52, Rgb(60, 210, 90), 101);
        Bar(p, 12, 27, 52, 37, Rgb(60, 210, 90), 102);
    } else if (Names(name, "Arrow") || Names(name, "Spark")) {
        // A missile flying up to the right, its trail behind it.
        p.Line(14, 50, 42, 22, 5, bright);
        p.Triangle(38, 16, 50, 14, 48, 26, Rgb(255, 255, 255));
        Glow(p, 20, 44, 10, Shade(tint, 1.2f) | 0xC0000000u);
    } else if (Names(name, "Lightning") || Names(name, "Storm")) {
        p.Line(38, 8, 26, 30, 5, bright);
        p.Line(26, 30, 40, 32, 5, bright);
        p.Line(40, 32, 24, 56, 5, bright);
    } else if (Names(name, "Shield") || Names(name, "Protection") || Names(name, "Ward")) {
        // A shield with a boss.
        p.Triangle(14, 14, 50, 14, 32, 56, bright);
        Bar(p, 14, 12, 50, 22, bright, 103);
        Ball(p, 32, 26, 6, Rgb(255, 255, 255));
    } else if (Names(name, "Sight") || Names(name, "vision") || Names(name, "Detect")) {
        // An open eye.
        p.Disc(32, 32, 17, Rgb(240, 240, 230));
        p.Disc(32, 32, 9, bright);
        p.Disc(32, 32, 4, Rgb(10, 10, 10));
    } else if (Names(name, "Light")) {
        p.Disc(32, 32, 10, Rgb(255, 245, 180));
        for (int k = 0; k < 8; ++k) {
            const float a = static_cast<float>(k) * kIconPi / 4.0f;
            p.Line(32 + 13 * std::cos(a), 32 + 13 * std::sin(a), 32 + 24 * std::cos(a), 32 + 24 * std::sin(a), 3,
                   Rgb(255, 230, 120));
        }
    } else if (Names(name, "Ball") || Names(name, "Cloud") || Names(name, "Rain") || Names(name, "Wall") ||
               Names(name, "Stench")) {
        // A blast filling the circle.
        Glow(p, 32, 32, 27, bright | 0xFF000000u);
        Ball(p, 32, 32, 12, Mix(bright, Rgb(255, 255, 255), 0.5f));
    } else if (Names(name, "Invisibility") || Names(name, "Blink") || Names(name, "Teleport")) {
        // A swirl.
        for (float t = 0; t < 3.5f * kIconPi; t += 0.05f) {
            const float r = 3 + 6 * t / kIconPi;
            p.Disc(32 + r * std::cos(t), 32 + r * std::sin(t), 2, bright);
        }
    } else if (Names(name, "Strengthen")) {
        // A raised fist: an arm bent up.
        p.Line(16, 48, 30, 44, 9, bright);
        p.Line(30, 44, 36, 24, 9, bright);
        Ball(p, 38, 18, 8, bright);
    } else {
        // A hex: a skull-like rune of the dark arts and the rest, a star of the school.
        for (int k = 0; k < 5; ++k) {
            const float a = -kIconPi / 2 + static_cast<float>(k) * 4.0f * kIconPi / 5.0f;
            const float b = a + 4.0f * kIconPi / 5.0f;
            p.Line(32 + 22 * std::cos(a), 32 + 22 * std::sin(a), 32 + 22 * std::cos(b), 32 + 22 * std::sin(b), 3, bright);
        }
    }
}

} // namespace icon_pictures

int IconPictureSide(const CItem& item)
{
    switch (item.GetItemType()) {
    case ItemType::Weapon:
        return 128;
    case ItemType::Quick:
    case ItemType::Spell:
        return 64;
    case ItemType::Loot: {
        // Spell prototypes and runes lie on the spell items' card.
        const auto& loot = static_cast<const CItemLoot&>(item);
        return loot.lootKind == CLootPrototype::kInstructionLoot && (loot.instructionKind == 3 || loot.instructionKind == 4)
                   ? 64
                   : 0;
    }
    default:
        return 0;
    }
}

bool PaintIconPicture(const CItem& item, CPainterCanvas& picture)
{
    using namespace icon_pictures;
    switch (item.GetItemType()) {
    case ItemType::Weapon: {
        const auto& weapon = static_cast<const CItemWeapon&>(item);
        const CItemPrototype* prototype = item.GetPrototype();
        WeaponStrip(picture, weapon.GetPrototypeType(), prototype != nullptr ? prototype->figureNumber : 1,
                    MetalOf(g_itemDatabase.materials.Get(item.GetMaterialIndex())));
        return true;
    }
    case ItemType::Quick:
        QuickPicture(picture, item);
        return true;
    case ItemType::Spell: {
        const CSpell* spell = item.GetSpell();
        SpellPicture(picture, spell != nullptr ? GetSpellPrototype(*spell) : nullptr);
        return true;
    }
    default:
        return false;
    }
}

void PaintSkillPicture(int skill, CPainterCanvas& p)
{
    using namespace icon_pictures;
    p.Disc(32, 32, 30, Rgb(40, 34, 26));
    p.Ring(32, 32, 29, 3, kBrass);
    if (skill == 11) {
        // Follow: footprints leading up to the right behind a pointing arrow.
        for (int k = 0; k < 3; ++k) {
            const float x = 16.0f + 9.0f * static_cast<float>(k), y = 48.0f - 9.0f * static_cast<float>(k);
            p.Disc(x + (k % 2 == 0 ? -3.0f : 3.0f), y, 3.5f, Rgb(220, 200, 150));
        }
        p.Line(36, 30, 46, 20, 4, Rgb(240, 220, 120));
        p.Triangle(40, 14, 52, 12, 50, 24, Rgb(240, 220, 120));
    } else {
        // Science: an open book with a flask above it.
        p.Triangle(10, 40, 32, 46, 32, 30, Rgb(235, 225, 200));
        p.Triangle(10, 40, 10, 26, 32, 30, Rgb(235, 225, 200));
        p.Triangle(54, 40, 32, 46, 32, 30, Rgb(215, 205, 180));
        p.Triangle(54, 40, 54, 26, 32, 30, Rgb(215, 205, 180));
        p.Line(32, 30, 32, 46, 1.5f, Rgb(120, 90, 60));
        Ball(p, 32, 18, 8, Rgb(90, 200, 160));
        Bar(p, 30, 6, 34, 12, Rgb(200, 220, 230), 110);
    }
}

void ShrinkPicture(const CPainterCanvas& from, int fromSide, CPainterCanvas& to)
{
    // Each target texel averages the square of source texels it covers (colours by their alpha).
    const int side = to.width, step = std::max(1, fromSide / side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int j = 0; j < step; ++j)
                for (int i = 0; i < step; ++i) {
                    const uint32_t c = from.Get(x * step + i, y * step + j);
                    const float alpha = static_cast<float>(c >> 24) / 255.0f;
                    a += alpha;
                    r += alpha * static_cast<float>((c >> 16) & 0xFF);
                    g += alpha * static_cast<float>((c >> 8) & 0xFF);
                    b += alpha * static_cast<float>(c & 0xFF);
                }
            const float n = static_cast<float>(step * step);
            const auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
            to.Set(x, y,
                   a > 0 ? byte(a / n * 255.0f) << 24 | byte(r / a) << 16 | byte(g / a) << 8 | byte(b / a) : 0u);
        }
}

// The numbers that float up from units when they lose or gain hit points or gain experience: each
// starts at the unit's head, drifts up and to the right for three seconds and fades out. Digits and
// the small word labels come from one texture ("numbers"), which the client world hands over.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <vector>

#include "render/RenderTypes.h"

class CD3DVisualizator;
class CMapObject;
class CTexture;
class CUnit;

class CFlyingHitPoints {
public:
    // Entry flags: word labels under the number, the experience label (cyan, starting late), and
    // the one-frame marker quad.
    static constexpr int32_t kLabel1 = 1;
    static constexpr int32_t kLabel2 = 2;
    static constexpr int32_t kLabel3 = 8;
    static constexpr int32_t kMarker = static_cast<int32_t>(0x80000000u);
    static constexpr uint32_t kLifeMs = 3000;
    static constexpr uint32_t kLateStartMs = 500;

    struct SEntry {
        int32_t unit;
        int32_t amount;
        int32_t flags;
        uint32_t start;
    };

    CFlyingHitPoints() = default;
    ~CFlyingHitPoints();
    CFlyingHitPoints(const CFlyingHitPoints&) = delete;
    CFlyingHitPoints& operator=(const CFlyingHitPoints&) = delete;

    // Keeps one reference; the previous texture is released.
    void SetTexture(CTexture* texture);
    CTexture* GetTexture() const { return m_Texture; }
    // Nothing for unit 0 or a negative amount.
    void Add(int32_t unit, int32_t amount, int32_t flags);
    // 0 without a texture, else 1.
    int Draw(CD3DVisualizator& visualizator);
    const std::list<SEntry>& GetEntries() const { return m_Entries; }
    // The quads of one entry at life t (0..1) over the anchor point, in screen pixels; false when
    // its box would not lie wholly on a screen of the size.
    static bool BuildQuads(const SEntry& entry, float t, int cx, int cy, bool owned, float width, float height,
                           std::vector<CTLVertex>& vertices, std::vector<uint16_t>& indices);

    // Where a unit's number starts, in screen pixels: the centre of its head's ("hd", else "bd",
    // else "hp") rectangle of the last frame when that part was drawn, else of the unit's own;
    // false when the unit has none of the three parts.
    static bool Anchor(CUnit& unit, int& cx, int& cy);

    // How the drawing finds a unit by key (the client world's objects); null: none.
    std::function<CMapObject*(int32_t)> findUnit;
    // Milliseconds; the platform clock unless a test sets its own.
    std::function<uint32_t()> clock;

private:
    uint32_t Now() const;
    std::list<SEntry> m_Entries;
    CTexture* m_Texture = nullptr;
};

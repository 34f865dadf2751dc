/*
 * Shows short-lived numbers, text labels and a marker over units, drawn as textured quads in
 * screen space. Add queues an entry with a unit key and a start time, and Draw walks that queue
 * once per call: it drops entries past their life, looks each unit up by key, takes a screen point
 * from Anchor and has BuildQuads lay out the vertices. An entry's age alone drives its motion and
 * fading, so nothing in it is updated between draws. A texture has to be set first, as Draw
 * returns 0 without one.
 */
#include "client/FlyingHitPoints.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/base/ReportError.h"
#include "platform/Time.h"
#include "render/RenderTypes.h"
#include "render/Visualizator.h"
#include "render/textures/Texture.h"
#include "runtime/Settings.h"
#include "models/figures/Figure.h"
#include "models/figures/FigureClientSpecific.h"
#include "world/units/Unit.h"

namespace {

// The unit state a number needs: in view, not hidden from drawing, showing its hit points.
constexpr uint32_t kInView = 0x20;
constexpr uint32_t kNotDrawn = 0x40;
constexpr uint32_t kShowsHitPoints = 0x400000;

// The size of one digit's cell in texture coordinates, with four cells to a row; the sizes below
// are in screen pixels.
constexpr float kCellWidth = 0.125f, kCellHeight = 0.15625f;
constexpr int kDigitWidth = 8, kDigitHeight = 12, kLabelWidth = 64, kLabelHeight = 10;

// Gathers the quads of one entry, four vertices and six indices each, so that they go out in a
// single draw call.
struct SQuads {
    std::vector<CTLVertex> vertices;
    std::vector<uint16_t> indices;

    void Add(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, uint32_t colour)
    {
        // Indices count from the vertices already present: the second quad starts at k = 4 and
        // gives 4, 6, 5 and 5, 6, 7. Both triangles wind the same way, which must hold if the
        // corner order changes. The 16-bit index limits one list to 65536 vertices.
        const auto k = static_cast<uint16_t>(vertices.size());
        // Corners: top left, top right, bottom left, bottom right; v runs down from the top row.
        vertices.push_back({x0, y0, 1.0f, 1.0f, colour, 0xFF000000u, u0, 1.0f - v0});
        vertices.push_back({x1, y0, 1.0f, 1.0f, colour, 0xFF000000u, u1, 1.0f - v0});
        vertices.push_back({x0, y1, 1.0f, 1.0f, colour, 0xFF000000u, u0, 1.0f - v1});
        vertices.push_back({x1, y1, 1.0f, 1.0f, colour, 0xFF000000u, u1, 1.0f - v1});
        for (uint16_t i : {k, uint16_t(k + 2), uint16_t(k + 1), uint16_t(k + 1), uint16_t(k + 2), uint16_t(k + 3)})
            indices.push_back(i);
    }
};

// Texture rows are given as v from the top (1 - v of the layout), so the quad builder flips them back.
void LabelRows(int flag, float& top, float& bottom)
{
    // The three bands lie directly under each other, each 0.1484375 high.
    if (flag == CFlyingHitPoints::kLabel1)
        top = 0.5390625f, bottom = 0.390625f;
    else if (flag == CFlyingHitPoints::kLabel2)
        top = 0.390625f, bottom = 0.2421875f;
    else
        top = 0.2421875f, bottom = 0.09375f;
}

} // namespace

CFlyingHitPoints::~CFlyingHitPoints()
{
    SetTexture(nullptr);
}

void CFlyingHitPoints::SetTexture(CTexture* texture)
{
    // The new reference is taken before the old one is dropped, so setting the texture already
    // held cannot free it in between.
    if (texture != nullptr)
        texture->AddRef();
    if (m_Texture != nullptr)
        m_Texture->Release();
    m_Texture = texture;
}

uint32_t CFlyingHitPoints::Now() const
{
    // A clock set from outside replaces the platform's time; starts and ages must both come from
    // here to be comparable.
    return clock ? clock() : platform::TimeGetTime();
}

void CFlyingHitPoints::Add(int32_t unit, int32_t amount, int32_t flags)
{
    // Zero is a valid amount, but a negative one is refused because BuildQuads maps each character
    // of the text to a digit cell.
    if (unit == 0 || amount < 0)
        return;
    const uint32_t now = Now();
    m_Entries.push_back({unit, amount, flags, (flags & kLabel3) != 0 ? now + kLateStartMs : now});
}

// Lays out one entry around the point cx, cy. It returns false, leaving the output lists
// untouched, when the box would cross a screen edge: an entry is dropped whole for that frame, not
// clipped. The caller keeps t within 0 to 1.
bool CFlyingHitPoints::BuildQuads(const SEntry& e, float t, int cx, int cy, bool owned, float width, float height,
                                  std::vector<CTLVertex>& vertices, std::vector<uint16_t>& indices)
{
    SQuads quads;
    if ((e.flags & kMarker) != 0) {
        const float x0 = float(cx - 16), y0 = float(cy - 25), x1 = float(cx + 16), y1 = float(cy - 15);
        if (x0 < 0 || y0 < 0 || x1 > width || y1 > height)
            return false;
        constexpr float in = 1.0f / 256.0f;
        // Marker texels: u 0.5 .. 1, v 1 down to 0.84375 (as rows from the top: 0 .. 0.15625).
        quads.Add(x0, y0, x1, y1, 0.5f + in, 0.0f + in, 1.0f + in, 0.15625f + in, 0xFFFFFF00u);
    } else {
        // The number drifts right and up as it ages: at t = 0.5 it stands 60 pixels right of the
        // anchor and 50 above it.
        const int x = cx + static_cast<int>(t * 120.0f), y = cy + static_cast<int>(t * -100.0f);
        char text[16];
        const int n = std::snprintf(text, sizeof text, "%d", e.amount);
        // The box grows by one row per label and is at least a label wide: 125 with one label
        // gives 64 by 22 pixels, and its 24 pixels of digits start 20 in from the left.
        int boxWidth = kDigitWidth * n, boxHeight = kDigitHeight;
        for (int32_t flag : {kLabel1, kLabel2, kLabel3, kMarker})
            if ((e.flags & flag) != 0) {
                boxHeight += kLabelHeight;
                boxWidth = std::max(boxWidth, kLabelWidth);
            }
        const float left = static_cast<float>(x) - static_cast<float>(boxWidth) / 2.0f;
        const float top = static_cast<float>(y) - static_cast<float>(boxHeight) / 2.0f;
        if (left < 0 || top < 0 || left + float(boxWidth) > width || top + float(boxHeight) > height)
            return false;
        // Opaque at t = 0 and gone at t = 1; a t outside that range would not fit the eight alpha
        // bits.
        const auto alpha = static_cast<uint32_t>((1.0f - t) * 255.0f);
        const uint32_t rgb = (e.flags & kLabel3) != 0 ? 0x40FFFFu : owned ? 0xFF4040u : 0x40FF40u;
        const uint32_t colour = (alpha << 24) | rgb;
        constexpr float in = 1.0f / 512.0f;
        float dx = left + static_cast<float>(boxWidth - kDigitWidth * n) / 2.0f;
        for (int i = 0; i < n; ++i, dx += kDigitWidth) {
            // A minus sign cannot occur (negative amounts are refused); anything else is a digit.
            const int d = text[i] - '0';
            // Digits run four to a row: 7 sits in column 3 of row 1, so u = 0.375 and v = 0.15625.
            const float u = static_cast<float>(d % 4) * kCellWidth, v = static_cast<float>(d / 4) * kCellHeight;
            quads.Add(dx, top, dx + kDigitWidth, top + kDigitHeight, u + in, v + in, u + kCellWidth + in,
                      v + kCellHeight + in, colour);
        }
        float ly = top + kDigitHeight;
        const float lx = left + static_cast<float>(boxWidth - kLabelWidth) / 2.0f;
        for (int32_t flag : {kLabel1, kLabel2, kLabel3}) {
            if ((e.flags & flag) == 0)
                continue;
            float vt = 0, vb = 0;
            LabelRows(flag, vt, vb);
            quads.Add(lx, ly, lx + kLabelWidth, ly + kLabelHeight, 0.0f + in, 1.0f - vt + in, 1.0f + in,
                      1.0f - vb + in, colour);
            ly += kLabelHeight;
        }
    }
    vertices = std::move(quads.vertices);
    indices = std::move(quads.indices);
    return true;
}

bool CFlyingHitPoints::Anchor(CUnit& unit, int& cx, int& cy)
{
    // The first part found wins, in this order; a unit with none of them gets no number this
    // frame.
    CFigure* part = unit.FindPartByPrefix("hd");
    if (part == nullptr)
        part = unit.FindPartByPrefix("bd");
    if (part == nullptr)
        part = unit.FindPartByPrefix("hp");
    if (part == nullptr)
        return false;
    // The part's rectangle of its last drawing when it was drawn, else the unit's.
    int32_t r[4] = {unit.screenRect[0], unit.screenRect[1], unit.screenRect[2], unit.screenRect[3]};
    const CFigureClientSpecific* drawn = part->GetClientSpecific();
    if ((part->GetState() & FIGURE_DRAWN) != 0 && drawn != nullptr) {
        const RECT& partRect = drawn->m_ScreenRect;
        r[0] = partRect.left, r[1] = partRect.top, r[2] = partRect.right, r[3] = partRect.bottom;
    }
    cx = (r[0] + r[2]) / 2;
    cy = (r[1] + r[3]) / 2;
    return true;
}

int CFlyingHitPoints::Draw(CD3DVisualizator& visualizator)
{
    if (m_Texture == nullptr)
        return 0;
    if (visualizator.SetTexture(0, m_Texture) == 0)
        ReportError("CFlyingHitPoints::Draw.\n SetTexture failed.\n");
    const uint32_t now = Now();
    // A late entry's start lies ahead of now: the unsigned difference is then huge, but it is not
    // old, so compare as signed.
    m_Entries.remove_if([now](const SEntry& e) { return static_cast<int32_t>(now - e.start) > int32_t(kLifeMs); });
    const float width = static_cast<float>(visualizator.width), height = static_cast<float>(visualizator.height);
    if (g_settings.drawFlyingHP != 0) {
        for (const SEntry& e : m_Entries) {
            // Age as a fraction of 3000 ms. An entry with a late start has a negative t and waits
            // in the list until its time comes.
            const float t = static_cast<float>(static_cast<int32_t>(now - e.start)) * 0.00033333333f;
            if (t < 0.0f || t > 1.0f)
                continue;
            // Entries hold a key and not a pointer, so a unit that disappears meanwhile is just
            // skipped until its entry expires.
            auto* unit = dynamic_cast<CUnit*>(findUnit ? findUnit(e.unit) : nullptr);
            if (unit == nullptr)
                continue;
            const uint32_t state = unit->GetState();
            if ((state & kInView) == 0 || (state & kNotDrawn) != 0 || (state & kShowsHitPoints) == 0)
                continue;
            int cx = 0, cy = 0;
            if (!Anchor(*unit, cx, cy))
                continue;
            std::vector<CTLVertex> vertices;
            std::vector<uint16_t> indices;
            if (!BuildQuads(e, t, cx, cy, unit->HasOwner(), width, height, vertices, indices))
                continue;
            visualizator.DrawTLTriangles(vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                                         static_cast<int>(indices.size()));
        }
    }
    // A marker lasts for one pass, drawn or not, so whoever wants it to stay must add it again
    // before each Draw.
    m_Entries.remove_if([](const SEntry& e) { return (e.flags & kMarker) != 0; });
    return 1;
}

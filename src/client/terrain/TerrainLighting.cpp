// Lighting of the terrain on the processor: the sun and ambient light per vertex (with
// self-shadowing and attenuation under water) once per lighting change, and the point lights linked
// to the ground vertices they reach.
#include <algorithm>
#include <cmath>

#include "client/terrain/LightLinkPool.h"
#include "client/terrain/Terrain.h"
#include "render/materials/Light.h"

using namespace terrain;

namespace {

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. The value has to be finite and fit
// an int.
int Round(float v)
{
    return static_cast<int>(std::lround(v));
}

// Zero counts as positive, so the result is never 0. SetLighting relies on that to push a
// component of exactly 0 to 0.01.
float Sign(float v)
{
    return v < 0 ? -1.0f : 1.0f;
}

// A light's reach; a light without a range set reaches no further than any map could be.
float LightRange(const CLight& light)
{
    // A negative square counts as 0. An infinite one falls back to the same 1.0e6 cap, so that the
    // corners worked out from the range stay finite for a light at a finite place.
    const float r = std::sqrt(std::max(0.0f, light.squaredRange));
    return std::isfinite(r) ? std::min(r, 1.0e6f) : 1.0e6f;
}

int Truncate(float v)
{
    // Converting a float outside the int range is undefined, so the clamp has to come before the
    // cast. The fraction is cut towards zero: 3.9 gives 3 and -0.5 gives 0.
    return static_cast<int>(std::clamp(v, -1.0e7f, 1.0e7f));
}

// Turns a colour part into a byte by rounding, so 0.5 becomes 127.5 and then 128. Parts below 0 or
// above 1 are held at 0 and 255.
uint32_t Channel(float v)
{
    return static_cast<uint32_t>(std::clamp(Round(v * 255.0f), 0, 255));
}

} // namespace

// Stores the new light and only marks sectors for relighting; the work is done when Require next
// asks for a lit sector. With a period of 1 or more the relighting is spread over several ticks,
// and a waiting sector keeps its old light until its countdown ends. A null sun leaves the slopes
// and steps as they were, and IsSunlit then does not read them.
void CTerrain::SetLighting(CLight* sun, const float ambient[4])
{
    std::copy(ambient, ambient + 4, m_Ambient);
    if (sun != nullptr) {
        // The light's direction is reversed so that it points from the ground to the sun, the way
        // IsSunlit walks.
        CVector d{-sun->direction.x, -sun->direction.y, -sun->direction.z};
        // The slopes below divide by each component, so each is kept at least 0.01 away from zero:
        // 0 becomes 0.01 and -0.004 becomes -0.01.
        for (float* c : {&d.x, &d.y, &d.z})
            if (std::fabs(*c) < 0.01f)
                *c = 0.01f * Sign(*c);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = CVector{d.x / length, d.y / length, d.z / length};
        m_SunSlopes[0] = d.z / d.x;
        m_SunSlopes[1] = d.x / d.z;
        m_SunSlopes[2] = d.z / d.y;
        m_SunSlopes[3] = d.y / d.z;
        // The horizontal part of the direction in whole grid steps, which also bounds the length
        // of the shadow walk: a component of 0.6 gives 57 steps.
        m_SunStepX = Round(95.0f * d.x);
        m_SunStepY = Round(95.0f * d.y);
    }
    m_Sun = sun;
    // Without a period to spread over, every cached sector loses its lit state at once and is lit
    // in full at its next use.
    if (m_LightingPeriod < 1) {
        for (CTerrainSector* sector : m_Cache)
            sector->ClearState(CTerrainSector::kLit);
        return;
    }
    std::vector<CTerrainSector*> lit;
    for (CTerrainSector* sector : m_Cache)
        if (sector->GetState() & CTerrainSector::kLit)
            lit.push_back(sector);
    // Sorting by row and then column gives the countdowns out in map order instead of cache order.
    std::sort(lit.begin(), lit.end(), [](const CTerrainSector* a, const CTerrainSector* b) {
        return a->GetRow() != b->GetRow() ? a->GetRow() < b->GetRow() : a->GetColumn() < b->GetColumn();
    });
    // Spaces the countdowns evenly over the period. With a period of 9 and 4 lit sectors the step
    // is 2 and the countdowns are 0, 2, 4 and 6. The maximum with 1 avoids a division by zero when
    // nothing is lit.
    const float step = static_cast<float>(m_LightingPeriod - 1) / static_cast<float>(std::max<size_t>(lit.size(), 1));
    float at = 0.0f;
    for (CTerrainSector* sector : lit) {
        const int c = Round(at);
        sector->SetRelightCountdown(c);
        // A countdown of 0 does not wait for a tick: the sector is due at its next use.
        if (c == 0)
            sector->ClearState(CTerrainSector::kLit);
        at += step;
    }
}

void CTerrain::SetLightingPeriod(int ticks)
{
    m_LightingPeriod = ticks;
    // This is the terrain's own countdown, not a sector's. A negative period switches it off;
    // otherwise it is raised to the period but not lowered, so 5 becomes 10 for a period of 10 and
    // stays 5 for a period of 3.
    if (ticks < 0)
        m_RelightCountdown = -1;
    else if (m_RelightCountdown < ticks)
        m_RelightCountdown = ticks;
}

void CTerrainSector::SetRelightCountdown(int value)
{
    // A negative countdown means none is pending. A pending one can be shortened but not
    // lengthened, so repeated lighting changes cannot keep putting off a sector: 3 stays 3 when 7
    // is asked for.
    if (m_RelightCountdown < 0 || m_RelightCountdown > value)
        m_RelightCountdown = value;
}

void CTerrainSector::TickRelight()
{
    if (m_RelightCountdown < 0)
        return;
    // A countdown of 3 ends on the third tick. Ending it just drops the lit state; Require does
    // the relighting when the sector is next needed.
    if (--m_RelightCountdown < 1) {
        m_RelightCountdown = -1;
        m_State &= ~kLit;
    }
}

// Lights the vertices from c0, r0 to c1, r1, both ends included, first on the surface layer and
// then on the ground. With dynamicOnly the stored static light is reused and just the point lights
// are combined again, which is enough when a light has moved. The vertex records exist only after
// BuildMesh, hence the test for the built state.
void CTerrainSector::LightRect(CLight* sun, CTerrain& terrain, bool dynamicOnly, int c0, int r0, int c1, int r1)
{
    if (!(m_State & kBuilt))
        return;
    m_Highlight = 0;
    // The last local index is 32, not 31, because a sector holds 33 vertices a side and shares its
    // edges with its neighbours. A range that ends below 0 leaves the loops without a turn.
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, 32);
    r1 = std::min(r1, 32);
    terrain.SetLitVertex(this, 0, 0);
    if (m_TwoLayers)
        for (int j = r0; j <= r1; ++j)
            for (int i = c0; i <= c1; ++i) {
                STerrainVertex& record = Record(1, i, j);
                // No surface material touches this vertex, so there is nothing to light here.
                if (record.material == -1)
                    continue;
                // The static pass has to come first, since the dynamic pass starts from the
                // staticLight it stores.
                if (!dynamicOnly)
                    LightVertexStatic(sun, Position(1, i, j), record, terrain, 1, i, j);
                LightVertexDynamic(Position(1, i, j), record, terrain, 1, i, j);
            }
    for (int j = r0; j <= r1; ++j)
        for (int i = c0; i <= c1; ++i) {
            // IsSunlit ignores its argument and starts from the terrain's lit vertex, so that
            // vertex has to be set before the static light is computed.
            terrain.SetLitVertex(this, i, j);
            STerrainVertex& record = Record(0, i, j);
            if (!dynamicOnly)
                LightVertexStatic(sun, Position(0, i, j), record, terrain, 0, i, j);
            LightVertexDynamic(Position(0, i, j), record, terrain, 0, i, j);
        }
    m_State |= kLit;
    // A full pass has taken in the current sun, which makes a pending countdown pointless. A
    // dynamic pass keeps the countdown, because its static light may still be the old one.
    if (!dynamicOnly)
        m_RelightCountdown = -1;
}

namespace {

// The fading under the surface of a ground vertex: f, or a negative value above water.
float UnderWater(CTerrainSector& sector, CTerrain& terrain, int layer, int i, int j, const STerrainVertex& record)
{
    // Negative stands for "no water above", as 0 is a valid fading at the water line. Callers test
    // for f >= 0.
    if (layer != 0 || !sector.HasTwoLayers())
        return -1.0f;
    const STerrainVertex& surface = sector.Record(1, i, j);
    if (surface.material < 0 || record.waterDepth < 0)
        return -1.0f;
    // The index needs no range check here: BuildMesh stores only materials that the descriptor
    // has, or -1.
    const STerrainMaterial& m = terrain.GetMaterials()[static_cast<size_t>(surface.material)];
    // The fading grows with the square of the depth. An absorption of 2 (opacity 0.5) at depth 1.5
    // gives 2 x 2.25 / 15 = 0.3; at depth 3 it gives 1.2, which callers cut off as complete
    // darkness.
    return (1.0f / 15.0f) * m.absorption * record.waterDepth * record.waterDepth;
}

} // namespace

// Works out the part of the light that depends on the sun, the ambient light and the water, and
// leaves it in staticLight. The packed colours are not touched; LightVertexDynamic makes those
// from the result.
void CTerrainSector::LightVertexStatic(CLight* sun, const CVector&, STerrainVertex& record, CTerrain& terrain, int layer,
                                       int column, int row)
{
    const bool selfShadowing = layer == 0 && (terrain.GetFlags() & CTerrain::kSelfShadowing) != 0;
    float ambient[3] = {terrain.GetAmbient()[0], terrain.GetAmbient()[1], terrain.GetAmbient()[2]};
    float intensity = 1.0f;
    float colour[4] = {record.materialColour[0], record.materialColour[1], record.materialColour[2], 1.0f};
    const float f = UnderWater(*this, terrain, layer, column, row, record);
    if (f >= 0) {
        // A fading of 0.3 leaves 70 percent of the ambient light, and 1 or more leaves none.
        for (float& a : ambient)
            a *= std::max(0.0f, 1.0f - f);
        const float sunZ = sun != nullptr ? sun->lightPosition.z : 0.0f;
        intensity = std::max(0.0f, 1.0f - sunZ * sunZ * f);
        const STerrainVertex& surface = Record(1, column, row);
        // Each channel takes the darker of the surface and the ground: 0.8 over 0.5 gives 0.5.
        for (int k = 0; k < 3; ++k)
            colour[k] = std::min(surface.materialColour[k], colour[k]);
    }
    if (selfShadowing && !terrain.IsSunlit(Position(0, column, row))) {
        for (int k = 0; k < 3; ++k)
            record.staticLight[k] = std::min(1.0f, ambient[k] + colour[k]);
        return;
    }
    // Starts as the plain material colour, which is also the result when there is no sun.
    float lit[4] = {colour[0], colour[1], colour[2], colour[3]};
    if (sun != nullptr)
        sun->LightDirectional(lit, intensity, colour, record.normal);
    // Ambient light is a floor and is not added: lit 0.2 with ambient 0.3 gives 0.3.
    for (int k = 0; k < 3; ++k)
        record.staticLight[k] = std::max(lit[k], ambient[k]);
}

// Combines the static light with the point lights linked to the vertex and packs the result. Each
// channel keeps the brightest value instead of a sum, so the order of the links does not matter.
// The static light is only read, which lets this run again after each change of a point light.
void CTerrainSector::LightVertexDynamic(const CVector& position, STerrainVertex& record, CTerrain& terrain, int layer,
                                        int column, int row)
{
    float main[3] = {record.staticLight[0], record.staticLight[1], record.staticLight[2]};
    float highlight[3] = {0, 0, 0};
    const float f = UnderWater(*this, terrain, layer, column, row, record);
    const float base[4] = {record.materialColour[0], record.materialColour[1], record.materialColour[2], 1.0f};
    for (SLightLink* link = record.lights; link != nullptr; link = link->next) {
        const CLight& light = *link->light;
        CVector v{light.lightPosition.x - position.x, light.lightPosition.y - position.y, light.lightPosition.z - position.z};
        const float distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A light exactly on the vertex has no direction, so straight up is used instead of
        // dividing by zero.
        const CVector direction = distance > 0 ? CVector{v.x / distance, v.y / distance, v.z / distance} : CVector{0, 0, 1};
        // Under water the loss follows the square of the direction's vertical part: with f = 0.5 a
        // light straight above keeps half its strength, while one level with the vertex keeps all
        // of it.
        const float a = f >= 0 ? std::max(0.0f, 1.0f - f * direction.z * direction.z) : 1.0f;
        float out[4];
        light.LightPoint(out, a, base, record.normal, direction, distance);
        // Lights with state bit 0x40 are gathered apart, since their colour also goes into the
        // specular value below.
        float* target = (light.GetState() & 0x40u) ? highlight : main;
        if (light.GetState() & 0x40u)
            m_Highlight = 1;
        for (int k = 0; k < 3; ++k)
            target[k] = std::max(target[k], out[k]);
    }
    float final[3];
    for (int k = 0; k < 3; ++k)
        final[k] = std::min(1.0f, std::max(main[k], highlight[k]));
    // Packed as alpha, red, green, blue from the top byte down: alpha 255 with colour 1, 0.5, 0
    // gives 0xFFFF8000.
    record.diffuse = static_cast<uint32_t>(record.alpha) << 24 | Channel(final[0]) << 16 | Channel(final[1]) << 8 |
                     Channel(final[2]);
    // The top byte of the specular value carries the border fog, where 255 means no fog, so it has
    // to be written even without a highlight.
    const uint32_t fog = static_cast<uint32_t>(terrain.GetBorderFog(position)) << 24;
    if (m_Highlight) {
        // These channels are cut off, not rounded: 0.5 gives 127 here but 128 in Channel.
        const auto truncated = [](float v) { return static_cast<uint32_t>(std::clamp(v * 255.0f, 0.0f, 255.0f)); };
        record.specular = fog | truncated(highlight[0]) << 16 | truncated(highlight[1]) << 8 | truncated(highlight[2]);
    } else {
        record.specular = fog;
    }
}

// Walks over the ground from the lit vertex towards the sun, raising a ray at each step, and
// answers false as soon as a vertex stands above the ray. With no sun or no lit vertex it answers
// true. A sun whose steps are both 0 is overhead, so the loop has no turn and the vertex is lit.
bool CTerrain::IsSunlit(const CVector&)
{
    if (m_Sun == nullptr || m_LitSector == nullptr)
        return true;
    const int sx = m_SunStepX;
    const int sy = m_SunStepY;
    // The sign of the step turns height per unit of x into height per step walked. For a direction
    // of -0.6 in x and 0.8 in z the slope is -1.33 and the step is negative, so the ray rises by
    // 1.33.
    const float ax = sx != 0 ? m_SunSlopes[0] * Sign(static_cast<float>(sx)) : std::fabs(m_SunSlopes[0]);
    const float ay = sy != 0 ? m_SunSlopes[2] * Sign(static_cast<float>(sy)) : std::fabs(m_SunSlopes[2]);
    // A negative rise means that the sun is below the horizon. No walk can answer that, so the
    // light's own vertical direction decides.
    if (ax < 0 || ay < 0)
        return m_Sun->direction.z < 0;
    CTerrainSector* sector = m_LitSector;
    int column = m_LitColumn;
    int row = m_LitRow;
    float ray = sector->Position(0, column, row).z;
    const int n = std::max(std::abs(sx), std::abs(sy));
    const int dxAbs = std::abs(sx);
    const int dyAbs = std::abs(sy);
    const int stepX = sx < 0 ? -1 : 1;
    const int stepY = sy < 0 ? -1 : 1;
    // A whole-number line walk: the error decides whether a turn moves the column, the row or
    // both. Steps of 3 and 1 take three turns, which move the column three times and the row once.
    int error = dxAbs - dyAbs;
    for (int k = 0; k < n; ++k) {
        // The comparison is strict, so the starting vertex, whose height the ray begins with, does
        // not shade itself.
        if (sector->Position(0, column, row).z > ray)
            return false;
        const int twice = 2 * error;
        if (twice > -dyAbs) {
            error -= dyAbs;
            column += stepX;
            ray += ax;
        }
        if (twice < dxAbs) {
            error += dxAbs;
            row += stepY;
            ray += ay;
        }
        int sectorColumn = sector->GetColumn();
        int sectorRow = sector->GetRow();
        // Column 32 is the same place as column 0 of the next sector, so the walk changes sector
        // only past it: 33 becomes 1 in the next sector and -1 becomes 31 in the one before.
        if (column < 0) {
            column += 32;
            --sectorColumn;
        } else if (column > 32) {
            column -= 32;
            ++sectorColumn;
        }
        if (row < 0) {
            row += 32;
            --sectorRow;
        } else if (row > 32) {
            row -= 32;
            ++sectorRow;
        }
        if (sectorColumn != sector->GetColumn() || sectorRow != sector->GetRow()) {
            // Positions are filled by Load, so the loaded state is enough and no mesh is asked
            // for.
            sector = GetSector(sectorColumn, sectorRow, CTerrainSector::kLoaded, true);
            // Past the available sectors nothing can cast a shadow.
            if (sector == nullptr)
                return true;
        }
    }
    return true;
}

// Gives the vertex rectangle that a light can reach. With an offset the box is stretched on the
// side of the move and covers the old and new places: x = 100 with range 10 and offset 5 gives 90
// to 115.
SSectorRect CTerrain::GetLightRect(const CLight& light, const CVector* offset) const
{
    const float r = LightRange(light);
    const CVector& p = light.lightPosition;
    float x0 = p.x - r;
    float x1 = p.x + r;
    float y0 = p.y - r;
    float y1 = p.y + r;
    if (offset != nullptr) {
        (offset->x < 0 ? x0 : x1) += offset->x;
        (offset->y < 0 ? y0 : y1) += offset->y;
    }
    return MakeSectorRect(m_Columns, m_Rows, Truncate(x0), Truncate(y0), Truncate(x1 + 0.5f), Truncate(y1 + 0.5f));
}

// Splits corners in map units into a sector and a local vertex. The far corner is not limited to
// the map, so callers must cut the sector loops to the map's size. A far side of -5 becomes sector
// 0 with local -5, which leaves the vertex loops empty.
SSectorRect CTerrain::MakeSectorRect(int columns, int rows, int a, int b, int c, int d)
{
    SSectorRect rect;
    a = std::min(std::max(a, 0), 32 * columns);
    b = std::min(std::max(b, 0), 32 * rows);
    rect.firstColumn = a / 32;
    rect.firstLocalColumn = a % 32;
    // A vertex on a shared edge is stored in both sectors, so the rectangle starts at the last
    // vertex of the earlier one. A near side of 64 becomes column 1, local 32, instead of column
    // 2, local 0, and both copies get the same light.
    if (rect.firstLocalColumn == 0 && rect.firstColumn > 0) {
        --rect.firstColumn;
        rect.firstLocalColumn = 32;
    }
    rect.firstRow = b / 32;
    rect.firstLocalRow = b % 32;
    if (rect.firstLocalRow == 0 && rect.firstRow > 0) {
        --rect.firstRow;
        rect.firstLocalRow = 32;
    }
    rect.lastColumn = c / 32;
    rect.lastLocalColumn = c % 32;
    rect.lastRow = d / 32;
    rect.lastLocalRow = d % 32;
    return rect;
}

namespace {

// The sector's local vertex range inside the rectangle.
void LocalRange(const SSectorRect& rect, int column, int row, int& c0, int& r0, int& c1, int& r1)
{
    // Only the rectangle's outer sectors are cut; those between use 0 to 32. From column 1, local
    // 32, to column 2, local 5, sector 1 covers just 32 and sector 2 covers 0 to 5.
    c0 = column == rect.firstColumn ? rect.firstLocalColumn : 0;
    r0 = row == rect.firstRow ? rect.firstLocalRow : 0;
    c1 = column == rect.lastColumn ? rect.lastLocalColumn : 32;
    r1 = row == rect.lastRow ? rect.lastLocalRow : 32;
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, 32);
    r1 = std::min(r1, 32);
}

} // namespace

// Brings the links between one light and the sector's ground vertices in line with the given
// position, which may differ from the light's own while MoveLight works. Vertices in reach gain a
// link and the others lose theirs; remove drops all in the rectangle. Running it twice changes
// nothing more.
void CTerrain::LinkLight(CTerrainSector& sector, CLight* light, const CVector& position, const SSectorRect& rect, bool remove)
{
    int c0, r0, c1, r1;
    LocalRange(rect, sector.GetColumn(), sector.GetRow(), c0, r0, c1, r1);
    CLightLinkPool& pool = CLightLinkPool::Get();
    for (int j = r0; j <= r1; ++j)
        for (int i = c0; i <= c1; ++i) {
            STerrainVertex& record = sector.Record(0, i, j);
            SLightLink* link = record.lights;
            // Looking for an existing link first keeps a light from being listed twice at one
            // vertex.
            while (link != nullptr && link->light != light)
                link = link->next;
            const CVector& v = sector.Position(0, i, j);
            const float d2 = (v.x - position.x) * (v.x - position.x) + (v.y - position.y) * (v.y - position.y) +
                             (v.z - position.z) * (v.z - position.z);
            // A vertex exactly at the range is out of reach. Squared distances are compared, which
            // saves a root per vertex.
            if (remove || !(d2 < light->squaredRange)) {
                if (link != nullptr) {
                    // A link without a predecessor is the head of the list, so the record itself
                    // has to be moved on to the next link.
                    if (link->previous != nullptr)
                        link->previous->next = link->next;
                    else
                        record.lights = link->next;
                    if (link->next != nullptr)
                        link->next->previous = link->previous;
                    // The link goes back to the pool only after both neighbours have stopped
                    // pointing at it.
                    pool.Give(link);
                }
            } else if (link == nullptr) {
                link = pool.Take(light);
                link->next = record.lights;
                if (record.lights != nullptr)
                    record.lights->previous = link;
                record.lights = link;
            }
        }
}

void CTerrain::RelightRect(const SSectorRect& rect)
{
    for (int row = std::max(rect.firstRow, 0); row <= std::min(rect.lastRow, m_Rows - 1); ++row)
        for (int column = std::max(rect.firstColumn, 0); column <= std::min(rect.lastColumn, m_Columns - 1); ++column) {
            // Sectors that are not lit can be passed over: they combine their links in the full
            // pass when they are next required.
            CTerrainSector* sector = GetSector(column, row, CTerrainSector::kLit, false);
            if (sector == nullptr)
                continue;
            int c0, r0, c1, r1;
            LocalRange(rect, column, row, c0, r0, c1, r1);
            sector->LightRect(m_Sun, *this, true, c0, r0, c1, r1);
        }
}

// Registers the light under its key, links it to the built sectors in reach and relights them.
// Sectors built later get their links from ApplyLightsToSector. Each entry holds one reference to
// its light.
void CTerrain::AddLight(CLight* light)
{
    if (light == nullptr || !m_Loaded)
        return;
    light->AddRef();
    const SSectorRect rect = GetLightRect(*light, nullptr);
    SRegisteredLight& entry = m_Lights[light->GetKey()];
    // The reference was taken before this test. A different light under the same key gives up the
    // entry's old reference; adding the same light again returns the extra one, so the count per
    // entry stays at one.
    if (entry.light != nullptr && entry.light != light)
        entry.light->Release();
    else if (entry.light == light)
        light->Release();
    entry = SRegisteredLight{light, rect};
    for (int row = std::max(rect.firstRow, 0); row <= std::min(rect.lastRow, m_Rows - 1); ++row)
        for (int column = std::max(rect.firstColumn, 0); column <= std::min(rect.lastColumn, m_Columns - 1); ++column)
            if (CTerrainSector* sector = GetSector(column, row, CTerrainSector::kBuilt, false))
                LinkLight(*sector, light, light->lightPosition, rect, false);
    RelightRect(rect);
}

// Undoes AddLight using the stored rectangle, not one worked out anew, because the owner may have
// moved the light since. The reference is released last, as the light is still read while it is
// unlinked.
void CTerrain::RemoveLight(CLight* light)
{
    if (light == nullptr || !m_Loaded)
        return;
    auto it = m_Lights.find(light->GetKey());
    if (it != m_Lights.end()) {
        // The rectangle and the pointer are copied out because erasing the entry makes the
        // iterator invalid.
        const SSectorRect rect = it->second.rect;
        CLight* registered = it->second.light;
        m_Lights.erase(it);
        for (int row = std::max(rect.firstRow, 0); row <= std::min(rect.lastRow, m_Rows - 1); ++row)
            for (int column = std::max(rect.firstColumn, 0); column <= std::min(rect.lastColumn, m_Columns - 1); ++column)
                if (CTerrainSector* sector = GetSector(column, row, CTerrainSector::kBuilt, false))
                    LinkLight(*sector, registered, registered->lightPosition, rect, true);
        RelightRect(rect);
        // The registration's reference.
        registered->Release();
    }
}

// Relinks and relights for a move that the owner has yet to carry out: the light takes its new
// position only while the vertices are relit, then gets the old one back. An unregistered light is
// ignored.
void CTerrain::MoveLight(CLight* light, const CVector& offset)
{
    if (light == nullptr || !m_Loaded)
        return;
    auto it = m_Lights.find(light->GetKey());
    if (it == m_Lights.end())
        return;
    // The rectangle covers both places, so one pass unlinks the vertices left behind, links the
    // new ones and relights both.
    const SSectorRect rect = GetLightRect(*light, &offset);
    const CVector old = light->lightPosition;
    const CVector moved{old.x + offset.x, old.y + offset.y, old.z + offset.z};
    for (int row = std::max(rect.firstRow, 0); row <= std::min(rect.lastRow, m_Rows - 1); ++row)
        for (int column = std::max(rect.firstColumn, 0); column <= std::min(rect.lastColumn, m_Columns - 1); ++column)
            if (CTerrainSector* sector = GetSector(column, row, CTerrainSector::kBuilt, false))
                LinkLight(*sector, light, moved, rect, false);
    // LightVertexDynamic reads the position from the light itself, so the new one has to be in
    // place before relighting.
    light->lightPosition = moved;
    RelightRect(rect);
    // From here on the links surround the new place alone, and that is the rectangle RemoveLight
    // will need.
    it->second.rect = GetLightRect(*light, nullptr);
    // Its owner moves it.
    light->lightPosition = old;
}

// Links the registered lights to a sector whose records have just been made. It changes no
// colours; the full light pass that follows reads the links.
void CTerrain::ApplyLightsToSector(CTerrainSector& sector)
{
    for (auto& [key, entry] : m_Lights) {
        const SSectorRect& r = entry.rect;
        if (sector.GetColumn() >= r.firstColumn && sector.GetColumn() <= r.lastColumn && sector.GetRow() >= r.firstRow &&
            sector.GetRow() <= r.lastRow)
            LinkLight(sector, entry.light, entry.light->lightPosition, r, false);
    }
}

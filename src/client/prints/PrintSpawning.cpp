// The client world's prints: blood that falls on the ground, feet that step on it and fire that
// burns leave prints whose strength and life the prints database gives by the ground's tile class,
// dry or wet. A foot that stepped into a pool leaves bloody prints for a few steps more.
#include <algorithm>
#include <cmath>
#include <list>

#include "client/WorldClient.h"
#include "client/prints/PrintsDatabase.h"
#include "client/terrain/Terrain.h"
#include "core/objects/BaseManager.h"
#include "render/Visualizator.h"
#include "render/materials/Light.h"
#include "runtime/Settings.h"
#include "runtime/TickLength.h"

namespace {

// Outside any map the ground counts as this tile class.
constexpr int kPrintOutsideTileClass = 8;
// A light switched off carries this state bit.
constexpr uint32_t kPrintLightOff = 0x80;

// Ages each print once and erases while walking: erase hands back the following element, so the
// walk goes on without touching the dead one. Only an answer of exactly 0 removes a print.
template <class Print>
void UpdatePrintList(std::list<Print>& prints)
{
    for (auto it = prints.begin(); it != prints.end();)
        it = it->Update() == 0 ? prints.erase(it) : std::next(it);
}

} // namespace

uint32_t CWorldClient::GetBloodColour() const
{
    uint32_t argb = 0x01000000u;
    const int shifts[3] = {16, 8, 0};
    for (int i = 0; i < 3; ++i) {
        // Rounds, then clamps, so an overbright channel stops at 255 instead of spilling into its
        // neighbour: (1.0, 0.5, 0.0) gives 0x01FF8000.
        const long value = std::lround(sunColour[static_cast<size_t>(i)] * 255.0f);
        argb |= static_cast<uint32_t>(std::clamp<long>(value, 0, 255)) << shifts[i];
    }
    return argb;
}

void CWorldClient::SpawnBloodPrint(float x, float y, float size, float endSize, int32_t variant, uint8_t marker)
{
    if (g_settings.enableBloodprints == 0)
        return;
    const int tileClass = m_terrain ? m_terrain->GetTileClass(x, y) : kPrintOutsideTileClass;
    const CPrintRecord* record = g_printsDatabase.FindBlood(tileClass);
    if (record == nullptr)
        return;
    const SPrintParameters& use = record->ForWeather(m_weather.currentMode);
    if (!use.IsValid())
        return;
    bloodPrints.emplace_back(CBloodPrint(this, x, y, size, endSize, use.opacity, static_cast<int16_t>(use.life),
                                         use.fadeTicks, variant, GetBloodColour(), marker));
}

// Answers the blood kind of the pool the foot stands in, or -1 when it stands in none. The kind
// passed in is what the foot already carries; a pool found here replaces it for this print.
int32_t CWorldClient::SpawnFootPrint(float x, float y, float halfSizeX, float halfSizeY, float angle, int32_t variant,
                                     float noticeDistance, uint8_t revealed, int32_t bloodKind)
{
    if (g_settings.enableFootprints == 0)
        return -1;
    // The foot counts as a circle of its mean half size: 0.2 and 0.1 give 0.15, so a pool of
    // radius 1 is stepped into up to 1.15 from its centre.
    const float r = (halfSizeX + halfSizeY) / 2.0f;
    int32_t found = -1;
    // New pools are appended, so where several overlap the oldest one decides. Pools with a marker
    // other than 0 never stain a foot.
    for (const CBloodPrint& pool : bloodPrints) {
        // The pool is round: the foot is in it when its centre is near enough the pool's.
        if (std::hypot(pool.x - x, pool.y - y) <= pool.halfSizeX + r && pool.marker == 0) {
            found = pool.bloodKind;
            bloodKind = found;
            break;
        }
    }
    const int tileClass = m_terrain ? m_terrain->GetTileClass(x, y) : kPrintOutsideTileClass;
    // A bloody foot takes the blood's parameters.
    const CPrintRecord* record = bloodKind == -1 ? static_cast<const CPrintRecord*>(g_printsDatabase.FindFoot(tileClass))
                                                 : g_printsDatabase.FindBlood(tileClass);
    // The pool's kind goes back even when this ground takes no print, so the caller still learns
    // that the foot was wetted.
    if (record == nullptr)
        return found;
    const SPrintParameters& use = record->ForWeather(m_weather.currentMode);
    if (!use.IsValid())
        return found;
    // The temporary is copied into the list: the copy adds its own texture reference before the
    // temporary drops its one.
    footPrints.emplace_back(CFootPrint(this, x, y, halfSizeX, halfSizeY, angle, use.opacity,
                                       static_cast<int16_t>(use.life), use.fadeTicks, variant, noticeDistance,
                                       revealed != 0, bloodKind));
    return found;
}

void CWorldClient::SpawnFirePrint(float x, float y, float halfSizeX, float halfSizeY, float angle, float opacity)
{
    if (g_settings.enableFireprints == 0)
        return;
    const int tileClass = m_terrain ? m_terrain->GetTileClass(x, y) : kPrintOutsideTileClass;
    const CPrintRecord* record = g_printsDatabase.FindFire(tileClass);
    if (record == nullptr)
        return;
    const SPrintParameters& use = record->ForWeather(m_weather.currentMode);
    // The strength comes from the caller, not the record, so IsValid would test the wrong opacity.
    // The negated comparison also turns away a NaN.
    if (!(opacity > 0.0f) || use.life < 1 || use.fadeTicks < 1)
        return;
    firePrints.emplace_back(
        CFirePrint(this, x, y, halfSizeX, halfSizeY, angle, opacity, static_cast<int16_t>(use.life), use.fadeTicks));
}

// Reveals for good: nothing here hides a print again when the point moves away. A notice distance
// of 4 with a range factor of 1.5 shows the print within 6, measured flat, without height.
void CWorldClient::RevealFootPrints(const CVector& point, float rangeFactor)
{
    for (CFootPrint& print : footPrints)
        if (std::hypot(print.x - point.x, print.y - point.y) <= print.noticeDistance * rangeFactor)
            print.visible = true;
}

// Ageing comes before relighting, so no light is worked out for a pool that has just expired.
void CWorldClient::UpdatePrints()
{
    UpdatePrintList(bloodPrints);
    UpdatePrintList(footPrints);
    UpdatePrintList(firePrints);
    if (g_settings.enableBloodprintsRelight != 0)
        RelightBloodPrints();
}

void CWorldClient::RelightBloodPrints()
{
    // One countdown serves all pools. With a frequency of 100 and a tick length of 50 the light is
    // worked out on every second call; time run past zero is not carried over.
    bloodRelightCountdown -= static_cast<int32_t>(g_tickLength);
    if (bloodRelightCountdown > 0)
        return;
    bloodRelightCountdown = g_settings.shadowLightingFreq;
    // Blood takes the light that reaches it: the sun's, or the brightest lamp near it, as grey.
    const CLight* sun = m_visualizator != nullptr ? m_visualizator->GetLight() : nullptr;
    for (CBloodPrint& pool : bloodPrints) {
        // The sun is asked with an empty position, not the pool's, so every pool starts from the
        // same level.
        float level = sun != nullptr ? sun->GetIntensityAt({}) : 0.0f;
        if (m_lightManager) {
            CBaseManagerIterator walk;
            for (CBaseObject* instance = walk.First(m_lightManager.get()); instance != nullptr; instance = walk.Next()) {
                const auto* light = dynamic_cast<const CLight*>(instance);
                // The sun is already in the level, and a lamp that is switched off must not
                // brighten the pool.
                if (light == nullptr || light == sun || (light->GetState() & kPrintLightOff) != 0)
                    continue;
                // Flat distance, compared squared to spare a root; lamps out of range are dropped
                // before the terrain height is looked up.
                const float dx = light->m_WorldPosition.x - pool.x, dy = light->m_WorldPosition.y - pool.y;
                if (dx * dx + dy * dy > light->squaredRange)
                    continue;
                const float ground = m_terrain ? m_terrain->GetHeight(pool.x, pool.y, 0) : 0.0f;
                // The strongest light wins and nothing is summed: sun 0.3 with lamps of 0.5 and
                // 0.6 gives 0.6.
                level = std::max(level, light->GetIntensityAt({pool.x, pool.y, ground}));
            }
        }
        const uint32_t grey = static_cast<uint32_t>(std::lround(std::clamp(level, 0.0f, 1.0f) * 255.0f));
        // The same grey goes into all three channels: level 0.6 becomes 153, or 0x99, and the
        // colour 0xFF999999.
        pool.colour = 0xFF000000u + grey * 0x10000u + grey * 0x100u + grey;
    }
}

void CWorldClient::ClearPrints()
{
    bloodPrints.clear();
    footPrints.clear();
    firePrints.clear();
}

// A switch turned off hides the prints already lying there, but UpdatePrints goes on ageing them,
// so turning it back on shows only those still alive.
void CWorldClient::DrawPrints()
{
    if (g_settings.enableBloodprints != 0)
        for (CBloodPrint& print : bloodPrints)
            print.Draw();
    if (g_settings.enableFootprints != 0)
        for (CFootPrint& print : footPrints)
            print.Draw();
    if (g_settings.enableFireprints != 0)
        for (CFirePrint& print : firePrints)
            print.Draw();
}

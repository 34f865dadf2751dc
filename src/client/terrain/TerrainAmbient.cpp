// The ambient sounds of the ground: each tick the 3 x 3 sectors around the listener vote for their
// dominant ground kind; the three loudest kinds keep a looped sound each, and now and then one plays
// a short sound at a random place near a sector of its kind.
#include "client/terrain/TerrainAmbient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/terrain/Terrain.h"
#include "client/terrain/TerrainSector.h"
#include "core/math/IsaacRandom.h"
#include "sound/SoundManager.h"

namespace {

constexpr double kAmbientPi = 3.14159265358979323846;
constexpr float kSectorSize = 32.0f;
// Loudness falls from 100 at a sector's centre to 0 at 48 units (48 squared).
constexpr float kHearingRange2 = 2304.0f;
constexpr int32_t kLoopPriority = 1000;
constexpr int32_t kOneShotPriority = 1;

// Totals for one ground kind over the nine sectors. The kind is stored because sorting by weight
// breaks the match between index and kind.
struct SAmbientRecord {
    int kind = 0;
    float direction[3] = {0, 0, 0};
    float weight = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    int count = 0;
    int32_t soundId = -1;
};

// One of the nine sectors, with its centre relative to the listener. Kind -1 marks a sector that
// could not be had and matches no record.
struct SAmbientCell {
    int kind = -1;
    float loudness = 0;
    float offset[3] = {0, 0, 0};
};

// The format's placeholders must match the arguments: zone and kind, then the time if it is not
// empty, then the number if there is a time or it is above 0. "ambient\\%s\\%s\\day\\%i.wav" with
// Oltra, Grass, no time and 1 gives "ambient\Oltra\Grass\day\1.wav".
std::string AmbientName(const char* format, const std::string& zone, const std::string& kind, const char* time = "",
                        int number = 0)
{
    char buffer[512];
    if (time[0] != '\0')
        std::snprintf(buffer, sizeof buffer, format, zone.c_str(), kind.c_str(), time, number);
    else if (number > 0)
        std::snprintf(buffer, sizeof buffer, format, zone.c_str(), kind.c_str(), number);
    else
        std::snprintf(buffer, sizeof buffer, format, zone.c_str(), kind.c_str());
    return buffer;
}

} // namespace

std::string TimeOfDayName(double hour)
{
    if (hour >= 6.0 && hour <= 18.0)
        return "day";
    if (hour >= 22.0 || hour <= 2.0)
        return "night";
    if (hour > 18.0)
        return "evening";
    return "morning";
}

// A position in this table is the ground class that indexes a sector's class counts, so the order
// must not change. The table is shared by the whole process and is writable because
// CountAmbientDaySounds stores its counts in it.
std::array<SAmbientKind, kAmbientKindCount>& AmbientKinds()
{
    static std::array<SAmbientKind, kAmbientKindCount> kinds = {{
        {"Grass", -1, 1.0f, -1, 30, 6},
        {"Ground", -1, 1.0f, -1, 30, 6},
        {"Stone", -1, 1.0f, -1, 30, 6},
        {"sand", -1, 1.0f, -1, 30, 6},
        {"rock", -1, 1.5f, -1, 100, 4},
        {"field", -1, 1.0f, -1, 30, 6},
        {"water", -1, 3.0f, -1, 100, 6},
        {"road", -1, 3.0f, -1, 30, 6},
        {"", -1, 0.0f, -1, 100, 0},
        {"snow", -1, 1.0f, -1, 30, 6},
        {"Ice", -1, 3.0f, -1, 30, 6},
        {"DryGrass", -1, 1.0f, -1, 30, 6},
        {"SnowBall", -1, 1.0f, -1, 30, 6},
        {"lava", -1, 3.0f, -1, 100, 0},
        {"swamp", -1, 3.0f, -1, 100, 7},
        {"rock", -1, 1.5f, -1, 100, 4},
    }};
    return kinds;
}

// Probes 1.wav, 2.wav and so on until one is missing, so a gap in the numbers hides the files
// after it. The count from the day folder is used at every time of day, so the other folders need
// at least as many files. Without a sound manager the counts become 0, and SetSoundHost does not
// count again.
void CTerrain::CountAmbientDaySounds()
{
    CSoundManager* sound = m_SoundHost != nullptr ? m_SoundHost->GetSoundManager() : nullptr;
    for (SAmbientKind& kind : AmbientKinds()) {
        if (kind.target >= 0)
            continue;
        kind.dayCount = 0;
        if (sound == nullptr)
            continue;
        while (sound->SampleExists(AmbientName("ambient\\%s\\%s\\day\\%i.wav", m_ZoneKind, kind.name, "", kind.dayCount + 1).c_str(),
                                   nullptr, nullptr) != nullptr)
            ++kind.dayCount;
    }
}

// Clearing the flag keeps the next Segment from starting the loops again.
void CTerrain::StopAmbientSounds()
{
    m_Flags &= ~kAmbientSounds;
    StopAmbientLoops();
}

// Leaves the flag alone, and empties the slots even when there is no sound manager to stop the
// sounds.
void CTerrain::StopAmbientLoops()
{
    CSoundManager* sound = m_SoundHost != nullptr ? m_SoundHost->GetSoundManager() : nullptr;
    for (SAmbientLoop& loop : m_AmbientLoops) {
        if (sound != nullptr && loop.soundId != -1)
            sound->StopSound(loop.soundId);
        loop = SAmbientLoop();
    }
}

// Runs in three stages: each nearby sector gets a dominant kind and a loudness, the loudest kinds
// get a volume, a pan and perhaps a short sound, and the playing loops are then matched to the new
// ranking.
void CTerrain::UpdateAmbientSounds()
{
    CSoundManager* sound = m_SoundHost != nullptr ? m_SoundHost->GetSoundManager() : nullptr;
    if (sound == nullptr || !m_Loaded)
        return;
    const std::array<SAmbientKind, kAmbientKindCount>& kinds = AmbientKinds();
    const SSoundPosition listener = sound->GetListener();
    const SSoundPosition facing = sound->GetFacing();
    // A listener at x = 70.4 is in column 70 / 32 = 2, so columns 1 to 3 are examined.
    const int listenerColumn = static_cast<int>(std::lround(listener.x)) / static_cast<int>(kSectorSize);
    const int listenerRow = static_cast<int>(std::lround(listener.y)) / static_cast<int>(kSectorSize);

    SAmbientRecord records[kAmbientKindCount];
    for (int i = 0; i < kAmbientKindCount; ++i)
        records[i].kind = i;
    SAmbientCell cells[9];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            SAmbientCell& cell = cells[r * 3 + c];
            const int column = listenerColumn - 1 + c;
            const int row = listenerRow - 1 + r;
            // Loads the sector if need be and marks it as used, which keeps the listener's
            // surroundings in the cache.
            CTerrainSector* sector = GetSector(column, row, CTerrainSector::kBuilt, true);
            if (sector == nullptr)
                continue;
            const float cx = (column + 0.5f) * kSectorSize;
            const float cy = (row + 0.5f) * kSectorSize;
            const float cz = std::max(GetHeight(cx, cy, 0), GetHeight(cx, cy, 1));
            cell.offset[0] = cx - listener.x;
            cell.offset[1] = cy - listener.y;
            cell.offset[2] = cz - listener.z;
            float weights[kAmbientKindCount] = {};
            const std::array<int, 16>& counts = sector->GetClassCounts();
            for (int j = 0; j < kAmbientKindCount; ++j) {
                const int kind = kinds[j].target < 0 ? j : kinds[j].target;
                weights[kind] += static_cast<float>(counts[j]) * kinds[j].weight;
            }
            // On a tie the lower class wins, so a sector whose weights are all 0 counts as kind 0.
            cell.kind = static_cast<int>(std::max_element(std::begin(weights), std::end(weights)) - std::begin(weights));
            const float d2 = std::min(cell.offset[0] * cell.offset[0] + cell.offset[1] * cell.offset[1], kHearingRange2);
            // The fall follows the squared distance: at 24 units it is (2304 - 576) / 2304 * 100 =
            // 75, not 50. Height plays no part.
            cell.loudness = (kHearingRange2 - d2) / kHearingRange2 * 100.0f;
            SAmbientRecord& record = records[cell.kind];
            std::copy(std::begin(cell.offset), std::end(cell.offset), record.direction);
            record.weight += cell.loudness * cell.loudness;
            ++record.count;
        }
    }
    // A stable sort keeps equal kinds in table order, so the choice among them does not vary from
    // tick to tick.
    std::stable_sort(std::begin(records), std::end(records),
                     [](const SAmbientRecord& a, const SAmbientRecord& b) { return a.weight > b.weight; });

    CIsaacRandom& random = GetIsaacRandom();
    int handled = 0;
    for (; handled < kAmbientLoopSlots && records[handled].weight > 0.001f; ++handled) {
        SAmbientRecord& record = records[handled];
        const SAmbientKind& kind = kinds[record.kind];
        for (const SAmbientCell& cell : cells)
            if (cell.kind == record.kind)
                for (int k = 0; k < 3; ++k)
                    record.direction[k] += cell.loudness * cell.offset[k];
        // Loudness adds up as the root of the sum of squares: two sectors at 60 give sqrt(7200),
        // about 85.
        record.volume = std::min<int32_t>(100, static_cast<int32_t>(std::lround(std::sqrt(record.weight))));

        const double dx = record.direction[0], dy = record.direction[1];
        const double ahead = facing.x * dx + facing.y * dy;
        const double length = std::sqrt(dx * dx + dy * dy);
        double pan = 0.0;
        // A kind all around the listener (no direction at all) sits in the middle.
        if (ahead <= length && length > 0.0) {
            // The angle from the facing direction, which must have unit length for this cosine to
            // hold. Angles behind the listener fold to the front: 90 degrees gives 100, and both
            // 45 and 135 give 50, before the kind's own limit.
            const double a = std::acos(std::clamp(ahead / length, -1.0, 1.0));
            pan = 100.0 / (kAmbientPi / 2) * (a > kAmbientPi / 2 ? kAmbientPi - a : a);
            // Facing along +x, a source towards +y gets a negative pan.
            if (facing.x * dy > facing.y * dx)
                pan = -pan;
            pan = std::clamp(pan, -static_cast<double>(kind.panLimit), static_cast<double>(kind.panLimit));
        }
        record.pan = static_cast<int32_t>(std::lround(pan));

        // The draw is 1 to 100, so chance is a percentage per tick: 0 never plays and 100 always
        // does.
        if (static_cast<int32_t>(random.Next() % 100) + 1 <= kind.chance) {
            const SAmbientCell* cell = nullptr;
            // Draws until a sector of this kind comes up, which gives each such sector the same
            // odds. It ends because a weight above 0 means at least one of the nine has this kind.
            while (cell == nullptr) {
                const uint32_t row = random.Next() % 3;
                const uint32_t column = random.Next() % 3;
                if (cells[row * 3 + column].kind == record.kind)
                    cell = &cells[row * 3 + column];
            }
            if (kind.dayCount > 0) {
                const uint32_t n = random.Next();
                const std::string time = m_SoundHost->GetTimeOfDayName();
                const std::string name = AmbientName("ambient\\%s\\%s\\%s\\%i.wav", m_ZoneKind, kind.name, time.c_str(),
                                                     static_cast<int>(n % static_cast<uint32_t>(kind.dayCount)) + 1);
                // Scales a 32-bit draw to between -16 and 16, half a sector either way, so the
                // sound lands within the chosen sector's square.
                const float u1 = static_cast<float>(random.Next() * 32.0 / 4294967296.0 - 16.0);
                const float u2 = static_cast<float>(random.Next() * 32.0 / 4294967296.0 - 16.0);
                const SSoundPosition where{listener.x + cell->offset[0] + u1, listener.y + cell->offset[1] + u2,
                                           listener.z + cell->offset[2]};
                sound->PlaySound3D(name.c_str(), kOneShotPriority, where, 32.0f, 48.0f, 0, 0);
            }
        }
    }

    // A kind that stays among the loudest keeps its loop, whichever slot it held.
    for (int i = 0; i < handled; ++i) {
        SAmbientRecord& record = records[i];
        SAmbientLoop* kept = nullptr;
        for (SAmbientLoop& loop : m_AmbientLoops)
            if (loop.kind == record.kind && kept == nullptr)
                kept = &loop;
        // The sound moves from the old slot to the record, and the slot is blanked so that the
        // cleanup below does not stop it.
        if (kept != nullptr) {
            record.soundId = kept->soundId;
            kept->kind = -1;
            kept->soundId = -1;
            sound->SetVolumeAndPan(record.soundId, record.volume, record.pan);
        } else {
            const std::string name = AmbientName("ambient\\%s\\%s\\circle.wav", m_ZoneKind, kinds[record.kind].name);
            record.soundId = sound->PlaySound(name.c_str(), kLoopPriority, record.volume, record.pan, 1, 1, 0, 0);
        }
    }
    // What still holds a sound here belongs to a kind that dropped out of the ranking. All slots
    // are emptied before they are refilled in the new order.
    for (SAmbientLoop& loop : m_AmbientLoops) {
        if (loop.kind != -1 && loop.soundId != -1)
            sound->StopSound(loop.soundId);
        loop = SAmbientLoop();
    }
    for (int i = 0; i < handled; ++i)
        m_AmbientLoops[static_cast<size_t>(i)] = SAmbientLoop{records[i].soundId, records[i].kind};
}

// The answers of the path finder, pinned: thousands of requests (path finding with its stretches,
// detours round obstacles, dominant regions, nearest free points) on the sample hill zone and on a
// generated map of rock walls with doors, lakes and slopes, with units standing and walking about,
// hashed together with the coarse graph they were planned on. The searches are tuned for speed
// again and again; whatever is made faster must keep every answer, so one hash per map holds them.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>

#include "ai/AIMapFixtures.h"
#include "ai/navigation/path/UnitPath.h"
#include "core/streams/MemoryStream.h"

using namespace ai_fixtures;

namespace {

class CAnswerHash {
public:
    void Add(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            m_Hash ^= bytes[i];
            m_Hash *= 0x100000001B3ull;
        }
    }
    template <class T>
    void Add(T value)
    {
        Add(&value, sizeof(value));
    }
    void AddStream(CMemoryStream& stream) { Add(stream.GetBuffer(), static_cast<size_t>(stream.GetSize())); }
    uint64_t Get() const { return m_Hash; }

private:
    uint64_t m_Hash = 0xCBF29CE484222325ull;
};

constexpr int kClasses[4] = {3, 0, 5, 7};
constexpr float kRadii[4] = {0.4f, 0.4f, 0.7f, 1.5f};

// Seeded draws that are the same with every standard library.
class CDraws {
public:
    explicit CDraws(uint32_t seed) : m_Random(seed) {}
    int Below(int n) { return static_cast<int>(m_Random() % static_cast<uint32_t>(n)); }
    float Between(float low, float high) { return low + (high - low) * static_cast<float>(Below(10000)) / 10000.0f; }

private:
    std::mt19937 m_Random;
};

class CRequests {
public:
    CRequests(CAIMap& map, CAITestWorld& world, uint32_t seed) : m_Map(map), m_World(world), m_Draws(seed) {}

    uint64_t Run(int bystanders, int requests)
    {
        AddBystanders(bystanders);
        return Requests(requests);
    }

    void AddBystanders(int bystanders)
    {
        // A third of the bystanders are big and stand in door cells, where they block the way that
        // the coarse graph knows (so that legs of long searches fail, give partial paths and retry).
        const CAIGraph& blocks = m_Map.GetGraph();
        for (int i = 0; i < bystanders; ++i) {
            const int c = i % 3 == 0 ? 3 : m_Draws.Below(4);
            CVector at{RandomCoordinate(), RandomCoordinate(), 0.0f};
            if (i % 3 == 0) {
                int x = 0;
                int y = 0;
                blocks.GetDoorCell(3, m_Draws.Below(blocks.GetWidth()), m_Draws.Below(blocks.GetHeight()), x, y);
                at = {aimap::CellCentre(x), aimap::CellCentre(y), 0.0f};
            }
            CUnit* unit = m_World.AddUnit(at.x, at.y, kRadii[c], kClasses[c]);
            unit->atRest = m_Draws.Below(2);
            m_Hash.Add(m_Map.GetObjectGrid().Insert(unit));
        }
        m_Walker = m_World.AddUnit(10.0f, 10.0f);
    }

    uint64_t Requests(int requests)
    {
        CMemoryStream graph;
        m_Map.GetGraph().Save(graph);
        m_Hash.AddStream(graph);
        for (int i = 0; i < requests; ++i)
            Request(i);
        return m_Hash.Get();
    }

    // Places and goals come from spots from now on (this many more, between x0 and x1), so that
    // requests start and end in the same cells again and again, before and after the map changes.
    void UseSpots(int count, float x0, float x1)
    {
        for (int i = 0; i < count; ++i)
            m_Spots.push_back({m_Draws.Between(x0, x1), RandomCoordinate(), 0.0f});
    }

private:
    float RandomCoordinate() { return m_Draws.Between(1.0f, static_cast<float>(m_Map.GetWidth()) * 0.5f - 1.0f); }
    CVector RandomPoint()
    {
        if (!m_Spots.empty())
            return m_Spots[static_cast<size_t>(m_Draws.Below(static_cast<int>(m_Spots.size())))];
        return {RandomCoordinate(), RandomCoordinate(), 0.0f};
    }

    void AddPath(const CUnitPath& path)
    {
        CMemoryStream stream;
        path.Save(stream);
        m_Hash.AddStream(stream);
    }

    // The walker takes a new class, size, place and facing, and stands or walks.
    void Place()
    {
        CAIObjectGrid& grid = m_Map.GetObjectGrid();
        if (m_Walker->inAIGrid)
            grid.Remove(m_Walker);
        const int c = m_Draws.Below(4);
        m_Walker->movementClass = kClasses[c];
        m_Walker->collisionRadius = kRadii[c];
        m_Walker->atRest = m_Draws.Below(2);
        m_Walker->m_LocalPosition = RandomPoint();
        const float angle = m_Draws.Between(-3.2f, 3.2f);
        m_Walker->m_LocalOrientation = CQuaternion{std::cos(0.5f * angle), 0.0f, 0.0f, std::sin(0.5f * angle)};
        if (m_Draws.Below(4) != 0)
            m_Hash.Add(grid.Insert(m_Walker));
    }

    CVector Target()
    {
        const CVector& at = m_Walker->m_LocalPosition;
        switch (m_Draws.Below(10)) {
        case 0:
            return {at.x + 0.1f, at.y, 0.0f};
        case 1:
        case 2:
        case 3:
        case 4:
            return {at.x + m_Draws.Between(-12.0f, 12.0f), at.y + m_Draws.Between(-12.0f, 12.0f), 0.0f};
        case 5:
            return {m_Draws.Between(-20.0f, 9000.0f), at.y, 0.0f};
        default:
            return RandomPoint();
        }
    }

    void Request(int i)
    {
        Place();
        const CVector target = Target();
        const float d = std::sqrt((target.x - m_Walker->m_LocalPosition.x) * (target.x - m_Walker->m_LocalPosition.x) +
                                  (target.y - m_Walker->m_LocalPosition.y) * (target.y - m_Walker->m_LocalPosition.y));
        const float lengths[3] = {1.0e6f, 3.0f * d + 10.0f, 10.0f};
        const float maxLength = lengths[m_Draws.Below(3)];
        const float radius = m_Draws.Below(3) == 0 ? 3.0f : 0.0f;
        CUnitPath path;
        path.retry1 = static_cast<uint8_t>(m_Draws.Below(2));
        path.retry2 = static_cast<uint8_t>(m_Draws.Below(2));
        const bool found = m_Map.FindPath(m_Walker, target, path, maxLength, radius);
        m_Hash.Add(found);
        AddPath(path);
        for (int s = 0; s < 3 && !path.final; ++s) {
            m_Hash.Add(m_Map.NextPathSegment(m_Walker, path));
            AddPath(path);
        }
        if (found && i % 4 == 0 && !path.goal.cells.empty()) {
            const CRouteCell& cell = path.goal.cells[path.goal.cells.size() / 2];
            m_Hash.Add(m_Map.FindDetour(m_Walker, {aimap::CellCentre(cell.x), aimap::CellCentre(cell.y), 0.0f}, path));
            AddPath(path);
        }
        if (i % 3 == 0) {
            const int x = m_Draws.Below(m_Map.GetWidth());
            const int y = m_Draws.Below(m_Map.GetHeight());
            m_Hash.Add(m_Map.GetDominantRegion(kClasses[m_Draws.Below(4)], x, y));
            CVector free = target;
            m_Hash.Add(m_Map.FindNearestFreePoint(m_Walker, m_Walker->m_LocalPosition, free));
            m_Hash.Add(free.x);
            m_Hash.Add(free.y);
        }
    }

    CAIMap& m_Map;
    CAITestWorld& m_World;
    CDraws m_Draws;
    CAnswerHash m_Hash;
    CUnit* m_Walker = nullptr;
    std::vector<CVector> m_Spots;
};

// Rolling ground with lakes, and rock walls every 32 cells with a door every 16.
CZoneMap WallsLakesAndHills()
{
    CZoneMap zone = FlatMap(2, 2);
    std::mt19937 random(7);
    std::vector<std::pair<int, int>> lakes;
    for (int i = 0; i < 4; ++i)
        lakes.push_back({static_cast<int>(random() % 65u), static_cast<int>(random() % 65u)});
    for (int y = 0; y < zone.GetVerticesY(); ++y)
        for (int x = 0; x < zone.GetVerticesX(); ++x) {
            float h = 5.0f + 2.5f * std::sin(0.21f * static_cast<float>(x)) * std::cos(0.17f * static_cast<float>(y));
            bool wet = false;
            for (auto [lx, ly] : lakes)
                if ((x - lx) * (x - lx) + (y - ly) * (y - ly) < 25) {
                    h -= 1.5f;
                    wet = true;
                }
            zone.SetGround(x, y, h);
            if (wet)
                zone.SetWater(x, y, 5.0f);
        }
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool wall = (x % 8 == 4 && y % 4 != 2) || (y % 8 == 4 && x % 4 != 2);
            zone.SetTile(x, y, wall ? 2 : ((x * 7 + y * 3) % 13 == 0 ? 1 : 0));
        }
    return zone;
}

// A request of its own, walked to its end (the first segment and every next one), beside the hash:
// when the answers change, these say which kind of request changed and how.
struct SNamedRequest {
    const char* name;
    CVector from, to;
    int movementClass;
    float radius;
    // What the whole path must be: found, its cells (half a unit wide), where it starts and ends.
    bool found;
    size_t cells;
    int firstX, firstY, lastX, lastY;
};

void ExpectNamedRequests(CAIMap& map, CAITestWorld& world, std::initializer_list<SNamedRequest> requests)
{
    for (const SNamedRequest& r : requests) {
        CUnit* walker = world.AddUnit(r.from.x, r.from.y, r.radius, r.movementClass);
        CUnitPath path;
        const bool found = map.FindPath(walker, r.to, path, 1.0e6f, 0.0f);
        CRouteList cells = path.goal.cells;
        for (int i = 0; found && i < 1000 && !path.final; ++i) {
            map.NextPathSegment(walker, path);
            cells.insert(cells.end(), path.goal.cells.begin(), path.goal.cells.end());
        }
        EXPECT_EQ(found, r.found) << r.name;
        EXPECT_EQ(cells.size(), r.cells) << r.name;
        if (!cells.empty()) {
            EXPECT_EQ(cells.front().x, r.firstX) << r.name;
            EXPECT_EQ(cells.front().y, r.firstY) << r.name;
            EXPECT_EQ(cells.back().x, r.lastX) << r.name;
            EXPECT_EQ(cells.back().y, r.lastY) << r.name;
        }
    }
}

} // namespace

TEST(PathAnswers, SampleHillZone)
{
    CAIMap map;
    ASSERT_EQ(LoadInstalledMap(map, "hills.mpr"), 1);
    map.GetGraph().Build(&map, 0, map.GetWidth() / 8, 0, map.GetHeight() / 8);
    CAITestWorld world;
    ExpectNamedRequests(map, world, {
        {"a short walk", {20.5f, 20.5f, 0.0f}, {26.5f, 23.5f, 0.0f}, 3, 0.4f, true, 13, 40, 40, 52, 46},
        {"across the zone", {6.5f, 6.5f, 0.0f}, {56.5f, 50.5f, 0.0f}, 3, 0.4f, true, 104, 12, 12, 112, 100},
        {"a large unit across the zone", {6.5f, 6.5f, 0.0f}, {56.5f, 50.5f, 0.0f}, 7, 1.5f, true, 104, 12, 12, 112, 100},
    });
    EXPECT_EQ(CRequests(map, world, 20).Run(80, 2000), 17790210223360899617u);
}

namespace {

class PathAnswersWalls : public testing::Test {
protected:
    PathAnswersWalls() : m(WallsLakesAndHills())
    {
        EXPECT_EQ(m.loaded, 1);
        m.map.GetGraph().Build(&m.map, 0, m.map.GetWidth() / 8, 0, m.map.GetHeight() / 8);
    }
    CStaticObject* AddWall(const CVector& place, const CVector& half)
    {
        CStaticObject* wall =
            world.AddStatic({{"wall", {-half.x, -half.y, 0.0f}, {half.x, half.y, half.z}, PartFlags(0, 0)}}, place);
        EXPECT_TRUE(m.map.GetObjectGrid().Insert(wall));
        return wall;
    }
    CLoadedMap m;
    CAITestWorld world;
};

} // namespace

TEST_F(PathAnswersWalls, WallsUnknownToTheGraph)
{
    // Walls laid while the map is not live: the graph still shows ways through them.
    AddWall({40.25f, 16.0f, 0.0f}, {0.1f, 15.0f, 3.0f});
    AddWall({36.0f, 44.25f, 0.0f}, {16.0f, 0.1f, 3.0f});
    ExpectNamedRequests(m.map, world, {
        {"through a door of the rock walls", {2.5f, 2.5f, 0.0f}, {6.5f, 2.5f, 0.0f}, 3, 0.4f, true, 9, 4, 4, 12, 4},
        {"round a wall the graph does not know", {38.5f, 16.5f, 0.0f}, {42.5f, 16.5f, 0.0f}, 3, 0.4f, true, 79, 76, 32, 85, 33},
    });
    EXPECT_EQ(CRequests(m.map, world, 21).Run(40, 2000), 16805069417671147121u);
}

TEST_F(PathAnswersWalls, WallsRaisedAndTakenDownInPlay)
{
    // On a live map every wall raised or taken down changes the cells and rebuilds the graph there,
    // between requests.
    m.map.EndUpdate();
    m.map.SetLive(true);
    CRequests requests(m.map, world, 22);
    requests.AddBystanders(30);
    requests.UseSpots(12, 36.0f, 44.0f);
    requests.UseSpots(12, 14.0f, 26.0f);
    std::vector<uint64_t> hashes;
    hashes.push_back(requests.Requests(300));
    CStaticObject* wall = AddWall({40.25f, 20.0f, 0.0f}, {0.1f, 19.0f, 12.0f});
    hashes.push_back(requests.Requests(300));
    CStaticObject* floor = world.AddStatic(
        {{"deck", {-6.0f, -6.0f, 5.5f}, {6.0f, 6.0f, 6.5f}, PartFlags(0, 3, true)}}, {20.0f, 20.0f, 0.0f});
    EXPECT_TRUE(m.map.GetObjectGrid().Insert(floor));
    hashes.push_back(requests.Requests(300));
    EXPECT_TRUE(m.map.GetObjectGrid().Remove(wall));
    hashes.push_back(requests.Requests(300));
    EXPECT_TRUE(m.map.GetObjectGrid().Remove(floor));
    hashes.push_back(requests.Requests(300));
    EXPECT_EQ(hashes, (std::vector<uint64_t>{699512655060714464u, 10390206605006834734u, 17627318571397522292u,
                                            15803126818925468729u, 11841725982829534923u}));
}

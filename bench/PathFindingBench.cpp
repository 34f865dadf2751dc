// The path finder against Boost Graph's A* on the same 8-connected grid with the same step costs:
// generated maps of 512 x 512 and 1024 x 1024 cells with walls (with gaps), lakes and hills; 1,000
// random requests each, half short (within 24 cells) and half long, for the movement classes 0, 3
// and 5. Reported per request kind: the median and 95th percentile time of both, and the mean ratio
// of our path's cost to the optimal one. Goals: long requests at least 10 times faster than A* at
// the median, short ones under 50 us at the median, paths within 10% of optimal on average.
// A* runs as a program that answers many requests on one graph would run it: its per-vertex maps
// are allocated and initialised once, and each request sets back only what it touched. The time
// column is the requests of both finders, without the path checks. The medians are given in wall
// time and in the thread's processor time (the _cpu_ counters), which a busy machine moves less.
// Our answers are pinned: every request's whole path (with its stretches' speed weights and flags)
// is hashed, and a hash that differs from the one pinned for the map skips the case with an error,
// so that making the finder faster can never change a path unnoticed (the smoke run checks its own
// few requests on a small map; the measured run is the one that covers the ties of long searches).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include <time.h>
#include <unistd.h>

#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>

#include "ai/navigation/map/AIMap.h"
#include "ai/navigation/path/UnitPath.h"
#include "runtime/Settings.h"
#include "world/units/Unit.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"
#include "writers/ZoneMapWriter.h"
#include "BenchSmoke.h"

namespace {

constexpr int kClasses[3] = {0, 3, 5};
constexpr float kClassRadius[3] = {0.4f, 0.4f, 0.7f};
const int kRequests = BenchSize(1000, 6);

using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, boost::property<boost::edge_weight_t, int64_t>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

struct SFoundGoal {};

// The processor time of this thread so far.
double ThreadMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1.0e6 + static_cast<double>(now.tv_nsec) * 1.0e-3;
}

// FNV-1a over the answers of all requests.
class CAnswerHash {
public:
    template <class T>
    void Add(T value)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        for (size_t i = 0; i < sizeof(value); ++i) {
            m_Hash ^= bytes[i];
            m_Hash *= 0x100000001B3ull;
        }
    }
    uint64_t Get() const { return m_Hash; }

private:
    uint64_t m_Hash = 0xCBF29CE484222325ull;
};

// Walls with doors, lakes and hills over a map of the given sectors, loaded into an AI map with
// its coarse graph built.
class CBenchWorld {
public:
    explicit CBenchWorld(int sectors)
    {
        folder = std::filesystem::temp_directory_path() /
                 ("pathbench-" + std::to_string(::getpid()) + "-" + std::to_string(sectors));
        std::filesystem::create_directories(folder / "res");
        CZoneMap zone("bench", sectors, sectors, 51.1f);
        zone.tileTypes = {0, 1, 2};
        zone.materialKinds = {2};
        const int vertices = zone.GetVerticesX();
        std::mt19937 random(static_cast<unsigned>(sectors));
        std::vector<std::pair<float, float>> lakes;
        for (int i = 0; i < sectors; ++i)
            lakes.push_back({static_cast<float>(random() % static_cast<unsigned>(vertices)),
                             static_cast<float>(random() % static_cast<unsigned>(vertices))});
        for (int y = 0; y < vertices; ++y)
            for (int x = 0; x < vertices; ++x) {
                float h = 5.0f + 2.0f * std::sin(0.09f * x) * std::cos(0.13f * y);
                bool wet = false;
                for (auto [lx, ly] : lakes)
                    if (std::hypot(x - lx, y - ly) < 7.0f) {
                        h -= 1.5f;
                        wet = true;
                    }
                zone.SetGround(x, y, h);
                if (wet)
                    zone.SetWater(x, y, 6.0f);
            }
        const int tiles = 16 * sectors;
        for (int y = 0; y < tiles; ++y)
            for (int x = 0; x < tiles; ++x) {
                // Rock walls every 32 tiles (128 cells) with a door every 16 tiles.
                const bool wall = (x % 32 == 16 && y % 16 != 8) || (y % 32 == 16 && x % 16 != 8);
                zone.SetTile(x, y, wall ? 2 : ((x * 7 + y * 3) % 13 == 0 ? 1 : 0));
                zone.SetWaterMaterial(x, y, 0);
            }
        CResWriter archive;
        zone.AddTo(archive);
        const std::string path = (folder / "bench.mpr").string();
        archive.Write(path);
        std::string error;
        WriteAiInfo((folder / "res" / "aiinfo.res").string(),
                    "[0]\nint CostMul = 1\n[1]\nint CostMul = 5\n[2]\nint CostMul = 71\n", error);
        g_settings.resourcesPath = (folder / "res").string() + "/";
        map.Load(path.c_str());
        map.GetGraph().Build(&map, 0, map.GetWidth() / 8, 0, map.GetHeight() / 8);
    }
    ~CBenchWorld() { std::filesystem::remove_all(folder); }

    // The cost of one step as the searches charge it; -1 when it is not allowed.
    int64_t StepCost(int k, int ax, int ay, int bx, int by) const
    {
        if (!map.InMap(bx, by))
            return -1;
        const int32_t m = CAIMap::kNormalCost[map.GetPassability(k, bx, by)];
        const int32_t s = map.GetSlope(k, static_cast<int>(map.Cell(bx, by).height) - static_cast<int>(map.Cell(ax, ay).height));
        if (m < 0 || s < 0)
            return -1;
        const int base = (ax != bx && ay != by) ? 1448 : 1024;
        return (((int64_t{s} * m) >> 10) * base) >> 10;
    }

    Graph BuildGraph(int k) const
    {
        std::vector<std::pair<Vertex, Vertex>> edges;
        std::vector<int64_t> weights;
        const int w = map.GetWidth();
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < w; ++x)
                for (int d = 1; d <= 8; ++d) {
                    const int64_t cost = StepCost(k, x, y, x + aipath::kDx[d], y + aipath::kDy[d]);
                    if (cost < 0)
                        continue;
                    edges.push_back({static_cast<Vertex>(y * w + x), static_cast<Vertex>((y + aipath::kDy[d]) * w + x + aipath::kDx[d])});
                    weights.push_back(cost);
                }
        return Graph(boost::edges_are_sorted, edges.begin(), edges.end(), weights.begin(),
                     static_cast<size_t>(w) * static_cast<size_t>(map.GetHeight()));
    }

    std::filesystem::path folder;
    CAIMap map;
};

struct SStats {
    std::vector<double> ours, astar, ratio;
    // The same requests in the thread's own processor time, which a busy shared machine moves less.
    std::vector<double> oursCpu, astarCpu;
    double Percentile(std::vector<double>& v, double p)
    {
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
    }
};

struct SRequest {
    int sx, sy, gx, gy;
    bool isLong;
};

// The per-vertex maps of Boost's A*, allocated once and initialised once, as a program that answers
// many requests on one graph keeps them: after each search only the vertices it discovered are set
// back, so a request pays for what it searched and not for the size of the map.
class CAStarMaps {
public:
    static constexpr int64_t kInfinity = std::numeric_limits<int64_t>::max();

    explicit CAStarMaps(size_t vertices)
        : distance(vertices, kInfinity), cost(vertices, kInfinity), predecessor(vertices),
          colour(vertices, boost::white_color)
    {
        for (size_t v = 0; v < vertices; ++v)
            predecessor[v] = static_cast<Vertex>(v);
        touched.reserve(vertices);
    }

    void Reset()
    {
        for (Vertex v : touched) {
            distance[v] = kInfinity;
            cost[v] = kInfinity;
            predecessor[v] = v;
            colour[v] = boost::white_color;
        }
        touched.clear();
    }

    std::vector<int64_t> distance, cost;
    std::vector<Vertex> predecessor;
    std::vector<boost::default_color_type> colour;
    std::vector<Vertex> touched;
};

// Stops the search when the goal is taken from the queue and notes every vertex the search reaches.
class CGoalVisitor : public boost::default_astar_visitor {
public:
    CGoalVisitor(Vertex goal, std::vector<Vertex>& touched) : m_Goal(goal), m_Touched(&touched) {}
    template <class G>
    void discover_vertex(Vertex v, const G&)
    {
        m_Touched->push_back(v);
    }
    template <class G>
    void examine_vertex(Vertex v, const G&)
    {
        if (v == m_Goal)
            throw SFoundGoal();
    }

private:
    Vertex m_Goal;
    std::vector<Vertex>* m_Touched;
};

// One search of Boost's A* on maps that are ready; true when it reached the goal. The maps hold
// the search until the next Reset.
bool SearchAStar(const Graph& graph, CAStarMaps& maps, Vertex start, Vertex goal, int gx, int gy, int w)
{
    auto heuristic = [gx, gy, w](Vertex v) {
        const int x = static_cast<int>(v) % w;
        const int y = static_cast<int>(v) / w;
        // Below every step's cost: the cheapest multiplier with the steepest downhill factor.
        return static_cast<int64_t>(0.7 * aipath::OctileDistance(x, y, gx, gy) * 1024.0);
    };
    maps.distance[start] = 0;
    maps.cost[start] = heuristic(start);
    try {
        boost::astar_search_no_init(graph, start, heuristic, CGoalVisitor(goal, maps.touched), maps.predecessor.data(),
                                    maps.cost.data(), maps.distance.data(), boost::get(boost::edge_weight, graph),
                                    maps.colour.data(), boost::get(boost::vertex_index, graph), std::less<int64_t>(),
                                    boost::closed_plus<int64_t>(CAStarMaps::kInfinity), CAStarMaps::kInfinity,
                                    int64_t{0});
    } catch (const SFoundGoal&) {
        return true;
    }
    return false;
}

// Starts and goals that the class can stand on, in one region of the coarse graph; half short
// (within 24 cells), half long.
std::vector<SRequest> PickRequests(CAIMap& map, int k, int count, std::mt19937& random)
{
    const int w = map.GetWidth();
    std::vector<SRequest> requests;
    for (int r = 0; r < count; ++r) {
        SRequest q{};
        q.isLong = r % 2 == 1;
        for (;;) {
            q.sx = 8 + static_cast<int>(random() % static_cast<unsigned>(w - 16));
            q.sy = 8 + static_cast<int>(random() % static_cast<unsigned>(w - 16));
            const int reach = q.isLong ? 60 + static_cast<int>(random() % 300u) : 4 + static_cast<int>(random() % 8u);
            const float angle = static_cast<float>(random() % 6283u) / 1000.0f;
            q.gx = q.sx + static_cast<int>(static_cast<float>(reach) * std::cos(angle));
            q.gy = q.sy + static_cast<int>(static_cast<float>(reach) * std::sin(angle));
            if (q.gx < 8 || q.gy < 8 || q.gx >= w - 8 || q.gy >= w - 8 || map.GetPassability(k, q.sx, q.sy) == 0 ||
                map.GetPassability(k, q.gx, q.gy) == 0)
                continue;
            if (q.isLong != (aipath::OctileDistance(q.sx, q.sy, q.gx, q.gy) > 24))
                continue;
            if (map.GetGraph().GetRegion(k, q.sx / 8, q.sy / 8) != map.GetGraph().GetRegion(k, q.gx / 8, q.gy / 8))
                continue;
            break;
        }
        requests.push_back(q);
    }
    return requests;
}

void RunRequests(benchmark::State& state, int sectors, uint64_t pinned)
{
    // Everything that is not a request is made before the timed loop: the map, one graph per class
    // for Boost, the maps of its searches and the requests.
    CBenchWorld world(sectors);
    CAIMap& map = world.map;
    const int w = map.GetWidth();
    std::mt19937 random(42);
    std::vector<Graph> graphs;
    std::vector<std::vector<SRequest>> requests;
    for (int c = 0; c < 3; ++c) {
        graphs.push_back(world.BuildGraph(kClasses[c]));
        requests.push_back(PickRequests(map, kClasses[c], kRequests / 3 + (c == 0 ? kRequests % 3 : 0), random));
    }
    CAStarMaps maps(boost::num_vertices(graphs[0]));
    SStats stats[2]; // short, long
    CAnswerHash answers;
    for (auto _ : state) {
        answers = CAnswerHash();
        double timed = 0.0;
        for (SStats& s : stats)
            s = SStats();
        for (int c = 0; c < 3; ++c) {
            const int k = kClasses[c];
            CUnit unit;
            unit.movementClass = k;
            unit.collisionRadius = kClassRadius[c];
            for (const SRequest& q : requests[c]) {
                unit.m_LocalPosition = {aimap::CellCentre(q.sx), aimap::CellCentre(q.sy), 0.0f};
                CUnitPath path;
                const double c0 = ThreadMicroseconds();
                const auto t0 = std::chrono::steady_clock::now();
                const bool found =
                    map.FindPath(&unit, {aimap::CellCentre(q.gx), aimap::CellCentre(q.gy), 0.0f}, path, 1.0e6f, 0.0f);
                CRouteList cells = path.goal.cells;
                for (int i = 0; found && i < 1000 && !path.final; ++i) {
                    map.NextPathSegment(&unit, path);
                    cells.insert(cells.end(), path.goal.cells.begin(), path.goal.cells.end());
                }
                const auto t1 = std::chrono::steady_clock::now();
                const double c1 = ThreadMicroseconds();
                answers.Add(found);
                answers.Add(path.incomplete);
                answers.Add(path.smoothingCost);
                answers.Add(cells.size());
                for (const CRouteCell& cell : cells) {
                    answers.Add(cell.x);
                    answers.Add(cell.y);
                    answers.Add(cell.speed);
                    answers.Add(cell.flags);
                }
                const Vertex goal = static_cast<Vertex>(q.gy * w + q.gx);
                const bool reached =
                    SearchAStar(graphs[c], maps, static_cast<Vertex>(q.sy * w + q.sx), goal, q.gx, q.gy, w);
                const int64_t optimal = maps.distance[goal];
                maps.Reset();
                const auto t2 = std::chrono::steady_clock::now();
                const double c2 = ThreadMicroseconds();
                SStats& s = stats[q.isLong ? 1 : 0];
                s.ours.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                s.astar.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
                s.oursCpu.push_back(c1 - c0);
                s.astarCpu.push_back(c2 - c1);
                timed += std::chrono::duration<double>(t2 - t0).count();
                RemoveRepeatedCells(cells);
                if (found && reached && !path.incomplete && !cells.empty() && cells.back().x == q.gx &&
                    cells.back().y == q.gy && optimal > 0) {
                    int64_t cost = 0;
                    for (size_t i = 1; i < cells.size(); ++i)
                        cost += std::max<int64_t>(
                            world.StepCost(k, cells[i - 1].x, cells[i - 1].y, cells[i].x, cells[i].y), 0);
                    s.ratio.push_back(static_cast<double>(cost) / static_cast<double>(optimal));
                }
            }
        }
        // The time column: both finders' requests, without the checks of the paths.
        state.SetIterationTime(timed);
    }
    state.counters["answers_hash_high"] = static_cast<double>(answers.Get() >> 32);
    state.counters["answers_hash_low"] = static_cast<double>(answers.Get() & 0xFFFFFFFFu);
    if (answers.Get() != pinned)
        state.SkipWithError(("the paths differ from the pinned ones: hash " + std::to_string(answers.Get())).c_str());
    const char* names[2] = {"short", "long"};
    for (int i = 0; i < 2; ++i) {
        SStats& s = stats[i];
        const double ourMedian = s.Percentile(s.ours, 0.5);
        const double astarMedian = s.Percentile(s.astar, 0.5);
        state.counters[std::string(names[i]) + "_ours_median_us"] = ourMedian;
        state.counters[std::string(names[i]) + "_ours_p95_us"] = s.Percentile(s.ours, 0.95);
        state.counters[std::string(names[i]) + "_astar_median_us"] = astarMedian;
        state.counters[std::string(names[i]) + "_astar_p95_us"] = s.Percentile(s.astar, 0.95);
        const double ourCpu = s.Percentile(s.oursCpu, 0.5);
        const double astarCpu = s.Percentile(s.astarCpu, 0.5);
        state.counters[std::string(names[i]) + "_ours_cpu_median_us"] = ourCpu;
        state.counters[std::string(names[i]) + "_astar_cpu_median_us"] = astarCpu;
        state.counters[std::string(names[i]) + "_speedup_cpu_median"] = ourCpu > 0 ? astarCpu / ourCpu : 0;
        state.counters[std::string(names[i]) + "_speedup_median"] = ourMedian > 0 ? astarMedian / ourMedian : 0;
        double mean = 0;
        for (double r : s.ratio)
            mean += r;
        state.counters[std::string(names[i]) + "_length_ratio"] = s.ratio.empty() ? 0 : mean / static_cast<double>(s.ratio.size());
        state.counters[std::string(names[i]) + "_compared"] = static_cast<double>(s.ratio.size());
    }
}

void BM_PathRequests512(benchmark::State& state)
{
    RunRequests(state, BenchSize(8, 2), BenchSmoke() ? 18313208401318926136u : 13497947298637156044u);
}
void BM_PathRequests1024(benchmark::State& state)
{
    RunRequests(state, BenchSize(16, 2), BenchSmoke() ? 18313208401318926136u : 6926736548709682557u);
}
BENCHMARK(BM_PathRequests512)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathRequests1024)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

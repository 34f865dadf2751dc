// Drawing in threads changes nothing: the same draws give the same colour and depth bytes with one
// thread as with several, whatever the target's format and however the bands fall.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "platform/SoftwareRasterizer.h"
#include "platform/raster/RasterThreads.h"
#include "RasterTestFrame.h"

namespace {

// A checkerboard with alpha, 16 x 16.
std::vector<uint32_t> ThreadedTestTexels()
{
    std::vector<uint32_t> texels(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            texels[y * 16 + x] = ((x ^ y) & 4) ? 0xC0E04010u + static_cast<uint32_t>(x * 9) : 0x4010A0F0u + static_cast<uint32_t>(y << 8);
    return texels;
}

RasterState ThreadedTestState(const std::vector<uint32_t>& texels, int variant)
{
    RasterState s;
    s.zEnable = true;
    s.zWrite = true;
    s.fog = true;
    s.fogColour = 0x00406080;
    s.stageCount = 1;
    RasterStage& stage = s.stages[0];
    stage.colourOp = D3DTOP_MODULATE;
    stage.colourArg1 = D3DTA_TEXTURE;
    stage.colourArg2 = D3DTA_DIFFUSE;
    stage.alphaOp = D3DTOP_MODULATE;
    stage.alphaArg1 = D3DTA_TEXTURE;
    stage.alphaArg2 = D3DTA_DIFFUSE;
    stage.texture.texels = texels.data();
    stage.texture.SetSize(16, 16);
    stage.texture.levels[0] = {texels.data(), 16, 16};
    stage.texture.levelCount = 1;
    switch (variant) {
    case 0: break; // the common case: point-sampled, wrapped, depth "less or equal"
    case 1:        // blended over what is there, so the order of the triangles shows
        s.blend = true;
        s.srcBlend = D3DBLEND_SRCALPHA;
        s.destBlend = D3DBLEND_INVSRCALPHA;
        s.zWrite = false;
        break;
    case 2: // filtered, clamped, alpha-tested, with specular
        stage.texture.linear = stage.texture.linearMin = true;
        stage.texture.addressU = stage.texture.addressV = RasterAddress::CLAMP;
        s.alphaTest = true;
        s.alphaFunc = D3DCMP_GREATER;
        s.alphaRef = 60;
        s.specular = true;
        s.zFunc = D3DCMP_LESS;
        break;
    default: // flat, additive, without a texture
        s.stageCount = 0;
        s.gouraud = false;
        s.blend = true;
        s.srcBlend = D3DBLEND_ONE;
        s.destBlend = D3DBLEND_ONE;
        break;
    }
    return s;
}

// Overlapping triangles of every size: slivers, ones inside a band, ones across a band's edge, ones
// over the whole target and past its sides.
std::vector<RasterVertex> ThreadedTestTriangles(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<RasterVertex> vertices;
    for (int t = 0; t < 300; ++t) {
        const float size = t % 50 == 0 ? 1.6f : (t % 7 == 0 ? 0.4f : 0.08f);
        const float cx = unit(random) * width, cy = unit(random) * height;
        for (int k = 0; k < 3; ++k)
            vertices.push_back(RandomTestCorner(random, cx, cy, size * width,
                                                size * height * (t % 11 == 0 ? 0.02f : 1.0f), 0.2f, -1.0f, 3.0f));
    }
    return vertices;
}

void DrawThreadedTestScene(RasterTestFrame& frame, RasterThreads* threads)
{
    const std::vector<uint32_t> texels = ThreadedTestTexels();
    ClearTarget(frame.target, true, 0xFF102030, true, 1.0f, 0x5A, threads);
    for (int variant = 0; variant < 4; ++variant) {
        const RasterState state = ThreadedTestState(texels, variant);
        const std::vector<RasterVertex> vertices =
            ThreadedTestTriangles(frame.width, frame.height, 7u + static_cast<unsigned>(variant));
        if (variant % 2 == 0) {
            RasterizeTriangleList(frame.target, state, vertices.data(), static_cast<int>(vertices.size()), threads);
        } else {
            std::vector<uint16_t> indices(vertices.size());
            for (size_t i = 0; i < indices.size(); ++i)
                indices[i] = static_cast<uint16_t>(indices.size() - 1 - i); // reversed: the other winding, other order
            RasterizeTriangles(frame.target, state, vertices.data(), indices.data(), static_cast<int>(indices.size()),
                               threads);
        }
    }
}

TEST(RasterThreadsTest, SeveralThreadsDrawTheSameBytesAsOne)
{
    struct Case {
        int width, height;
        RasterColourFormat format;
        int zBytes;
        int threads;
    };
    const Case cases[] = {
        {320, 240, RasterColourFormat::X8R8G8B8, 4, 4},
        {320, 240, RasterColourFormat::R5G6B5, 2, 3}, // bands not shared out evenly
        {300, 203, RasterColourFormat::A8R8G8B8, 4, 8}, // the last band cut short
    };
    for (const Case& c : cases) {
        RasterTestFrame alone(c.width, c.height, c.format, c.zBytes), shared(c.width, c.height, c.format, c.zBytes);
        DrawThreadedTestScene(alone, nullptr);
        RasterThreads threads(c.threads);
        threads.FixWidth(c.threads);
        DrawThreadedTestScene(shared, &threads);
        // Twice through the same pool: it is kept between draws.
        DrawThreadedTestScene(shared, &threads);
        EXPECT_TRUE(alone.colour == shared.colour) << c.width << "x" << c.height << ", " << c.threads << " threads";
        EXPECT_TRUE(alone.z == shared.z) << c.width << "x" << c.height << ", " << c.threads << " threads";
        // Most pixels were drawn over.
        RasterTestFrame blank(c.width, c.height, c.format, c.zBytes);
        ClearTarget(blank.target, true, 0xFF102030, true, 1.0f, 0x5A);
        size_t untouched = 0;
        for (size_t i = 0; i < alone.colour.size(); i += static_cast<size_t>(alone.bytesPerPixel))
            untouched += alone.colour[i] == blank.colour[i] && alone.colour[i + 1] == blank.colour[i + 1] ? 1 : 0;
        EXPECT_LT(untouched, alone.colour.size() / static_cast<size_t>(alone.bytesPerPixel) / 10);
    }
}

// One queue made in small pieces (triangle lists, reversed indexed lists, line strips, partial
// clears), handed to the threads in batches while more is added: the same bytes as the queue drawn
// by one thread at the end, frame after frame through the same queue and pool.
TEST(RasterThreadsTest, BatchesDrawnWhileMoreAreMadeGiveTheSameBytes)
{
    constexpr int kWidth = 256, kHeight = 200;
    const std::vector<uint32_t> texels = ThreadedTestTexels();
    auto frame = [&](RasterTestFrame& f, RasterQueue& queue, RasterThreads* threads) {
        queue.AddClear(f.target, true, 0xFF102030, true, 1.0f, 0x5A);
        queue.Share(threads);
        for (int variant = 0; variant < 4; ++variant) {
            const RasterState state = ThreadedTestState(texels, variant);
            const std::vector<RasterVertex> vertices = ThreadedTestTriangles(kWidth, kHeight, 21u + static_cast<unsigned>(variant));
            for (size_t first = 0; first < vertices.size(); first += 30) {
                const int count = static_cast<int>(std::min<size_t>(30, vertices.size() - first));
                std::copy_n(vertices.begin() + static_cast<std::ptrdiff_t>(first), count, queue.AddVertices(count));
                if (first % 60 == 0) {
                    queue.AddTriangles(f.target, state, nullptr, count);
                } else {
                    std::vector<uint16_t> corners(static_cast<size_t>(count));
                    for (int i = 0; i < count; ++i)
                        corners[static_cast<size_t>(i)] = static_cast<uint16_t>(count - 1 - i);
                    queue.AddTriangles(f.target, state, corners.data(), count);
                }
                if (first % 90 == 0)
                    queue.AddLines(f.target, state, count, true);
                if (first % 150 == 120) {
                    RasterTarget part = f.target;
                    part.clip = {static_cast<int32_t>(first % 97), static_cast<int32_t>(first % 61), 200, 170};
                    queue.AddClear(part, variant == 2, 0xFF405060, true, 0.6f, 0x11);
                }
                queue.Share(threads);
            }
        }
        queue.Draw(threads);
    };
    RasterTestFrame alone(kWidth, kHeight, RasterColourFormat::X8R8G8B8, 4);
    RasterQueue one;
    frame(alone, one, nullptr);
    EXPECT_EQ(one.SharedBatches(), 0);
    for (int count : {2, 5}) {
        RasterThreads threads(count);
        threads.FixWidth(count);
        RasterQueue queue;
        queue.SetBanded(true);
        queue.SetShareSize(40);
        for (int round = 0; round < 3; ++round) {
            RasterTestFrame shared(kWidth, kHeight, RasterColourFormat::X8R8G8B8, 4);
            frame(shared, queue, &threads);
            EXPECT_GT(queue.SharedBatches(), 10) << count << " threads";
            EXPECT_TRUE(queue.Empty());
            EXPECT_TRUE(alone.colour == shared.colour) << count << " threads, round " << round;
            EXPECT_TRUE(alone.z == shared.z) << count << " threads, round " << round;
        }
    }
}

TEST(RasterThreadsTest, EveryPartIsDoneOnceBeforeTheRunReturns)
{
    struct Case {
        int count, width;
    };
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{5, 5}, Case{5, 2}}) {
        RasterThreads threads(c.count);
        threads.FixWidth(c.width);
        for (int round = 0; round < 50; ++round) {
            std::vector<std::atomic<int>> done(64);
            std::atomic<int> next{0};
            std::mutex mutex;
            std::set<std::thread::id> ran;
            auto job = [&] {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    ran.insert(std::this_thread::get_id());
                }
                for (int part = next++; part < 64; part = next++)
                    ++done[static_cast<size_t>(part)];
            };
            threads.Run(job);
            for (const std::atomic<int>& d : done)
                EXPECT_EQ(d.load(), 1);
            // A narrower width leaves the other workers out of the job.
            EXPECT_LE(static_cast<int>(ran.size()), c.width) << c.count << " threads";
        }
    } // each pool joins its threads here
}

// On a busy machine fewer threads may draw a frame sooner than all of them: the pool settles on the
// width whose frames took the least time per unit of work, tries its neighbours now and then, and
// goes back to all threads once they are the quickest again.
TEST(RasterThreadsTest, ThePoolDrawsWithTheQuickestWidth)
{
    RasterThreads threads(8);
    EXPECT_EQ(threads.Width(), 8);
    // Frames of a machine where each width takes the given seconds per unit of work; how many of
    // the last half of them each width drew.
    const auto frames = [&threads](double (*secondsPerWork)(int), int count) {
        std::map<int, int> drawn;
        for (int f = 0; f < count; ++f) {
            const int width = threads.Width();
            if (f >= count / 2)
                ++drawn[width];
            threads.Measured(width, secondsPerWork(width) * 5000.0, 5000.0);
        }
        return drawn;
    };
    // Busy: every thread waits for a processor, and the frame for the slowest of them.
    std::map<int, int> drawn = frames([](int width) { return 1.0 + 0.2 * width; }, 200);
    EXPECT_GE(drawn[1], 80);
    EXPECT_GT(drawn[2], 0); // tried again now and then
    // Quiet: every thread takes a share.
    drawn = frames([](int width) { return 1.0 / width; }, 200);
    EXPECT_GE(drawn[8], 80);
    EXPECT_GT(drawn[4], 0);
    // A width that is fixed stays.
    threads.FixWidth(3);
    drawn = frames([](int width) { return 1.0 + width; }, 20);
    EXPECT_EQ(drawn[3], 10);
}

} // namespace

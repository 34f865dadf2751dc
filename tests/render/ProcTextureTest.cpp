// Procedural textures: the palette rule, the blend of the two key frames over time, the step
// schedule, the noise and the four-octave key frames, on small known grids and a fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/math/IsaacRandom.h"
#include "render/textures/ProcTexture.h"

namespace {

// Key frames of one flat value each, so that the blend of A and B is known; it records the steps.
class CFlatProcTexture : public CProcTexture {
public:
    explicit CFlatProcTexture(int side) : CProcTexture(side) {}

    void GenerateNoise(uint8_t*) override {}
    void GenerateStep(uint8_t* frame, int step) override
    {
        steps.push_back(step);
        if (step == kStepsPerFrame - 1) {
            std::fill(frame, frame + m_Side * m_Side, values.at(nextValue));
            ++nextValue;
        }
    }
    // Makes every pixel show the blended index itself.
    void UseIndexPalette()
    {
        for (int i = 0; i < 256; ++i)
            m_Palette[i] = static_cast<uint16_t>(i);
    }
    const uint16_t* Palette() const { return m_Palette; }
    int Step() const { return m_Step; }

    std::vector<uint8_t> values;
    size_t nextValue = 0;
    std::vector<int> steps;
};

class CProbedNoiseTexture : public CNoiseTexture {
public:
    using CNoiseTexture::CNoiseTexture;
    uint8_t* OctaveGrid(int index) { return Octave(index); }
    const std::vector<uint8_t>& FrameA() const { return m_FrameA; }
    const std::vector<uint8_t>& FrameB() const { return m_FrameB; }
};

uint32_t ProcFnv(const void* data, size_t size)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        hash ^= static_cast<const uint8_t*>(data)[i];
        hash *= 16777619u;
    }
    return hash;
}

CIsaacRandom SeededProcRandom()
{
    CIsaacRandom random;
    CIsaacRandom::Words seed{};
    seed[0] = 1234;
    random.InitSeeded(seed);
    return random;
}

TEST(ProcTextureTest, PaletteEntriesFollowThePowerRule)
{
    CFlatProcTexture texture(8);
    struct Case {
        int threshold, base, index;
        uint16_t entry;
    };
    for (const Case& c : {
             Case{10, 200, 0, 0x0FFF}, Case{10, 200, 10, 0x0FFF},   // at or below the threshold
             Case{10, 200, 12, 0x6FFF},                             // 255 - 255 x 0.6151 = 98
             Case{10, 200, 13, 0x8FFF},                             // 255 - 255 x 0.4825 = 131
             Case{10, 200, 255, 0xFFFF},
             Case{10, 0, 11, 0xFFFF}, Case{10, 0, 10, 0x0FFF},
             Case{-5, 200, 0, 0xBFFF},                              // 255 - 255 x 0.7843^5 = 179
             Case{10, 255, 200, 0x0FFF}, Case{10, 255, 255, 0x0FFF}, // base 255: all transparent
             Case{10, 900, 255, 0x0FFF}, Case{10, -40, 255, 0xFFFF}, // bases out of range are clamped
         }) {
        texture.SetPalette(c.threshold, c.base, 2.0f);
        EXPECT_EQ(texture.Palette()[c.index], c.entry) << c.threshold << " " << c.base << " " << c.index;
    }
}

TEST(ProcTextureTest, UpdateBlendsTheLastTwoKeyFramesAndRunsWholeSteps)
{
    CFlatProcTexture texture(8);
    texture.values = {0, 255, 100, 40};
    texture.Start();
    ASSERT_EQ(texture.steps.size(), 32u); // both key frames in full
    texture.SetPalette(0, 0, 1.0f);
    texture.UseIndexPalette();
    std::vector<uint16_t> pixels(64, 0xBEEF);

    struct Stage {
        float elapsed;
        size_t stepsRun;
        int stepAfter;
        uint16_t pixel;
    };
    // c = int((step + phase) x 15.875 + 1); pixel = (c x B + (256 - c) x A) >> 8 with A = 0, B = 255.
    for (const Stage& s : {
             Stage{0.0f, 0, 0, 0},     // c = 1: re-blend only
             Stage{0.5f, 0, 0, 7},     // c = 8
             Stage{7.0f, 7, 7, 119},   // phase 7.5: steps 0 to 6, c = 120
             Stage{0.0f, 0, 7, 119},
             Stage{8.5f, 9, 0, 254},   // steps 7 to 15, then A = 255, B = 100, c = 1
             Stage{15.5f, 15, 15, 105}, // step 15, phase 0.5: c = 247, (247 x 100 + 9 x 255) >> 8
         }) {
        const size_t before = texture.steps.size();
        texture.Update(pixels.data(), s.elapsed);
        EXPECT_EQ(texture.steps.size() - before, s.stepsRun) << s.elapsed;
        EXPECT_EQ(texture.Step(), s.stepAfter) << s.elapsed;
        for (uint16_t pixel : pixels)
            ASSERT_EQ(pixel, s.pixel) << s.elapsed;
    }
}

TEST(ProcTextureTest, StepsRunInOrderAndTheFrameBuffersRotate)
{
    CFlatProcTexture texture(8);
    texture.values = {10, 20, 30, 40};
    texture.Start();
    texture.SetPalette(0, 0, 2.0f); // speed 2: two steps per unit
    texture.UseIndexPalette();
    texture.steps.clear();
    std::vector<uint16_t> pixels(64);
    texture.Update(pixels.data(), 16.0f); // 32 steps: two new key frames
    std::vector<int> expected;
    for (int round = 0; round < 2; ++round)
        for (int step = 0; step < 16; ++step)
            expected.push_back(step);
    EXPECT_EQ(texture.steps, expected);
    EXPECT_EQ(pixels[0], (1 * 40 + 255 * 30) >> 8); // A = 30, B = 40
}

TEST(ProcTextureTest, BadTimesNeitherHangNorLeaveThePalette)
{
    CFlatProcTexture texture(8);
    texture.values = {0, 255, 1, 2, 3, 4, 5};
    texture.Start();
    texture.SetPalette(0, 0, 1.0f);
    texture.UseIndexPalette();
    std::vector<uint16_t> pixels(64);

    // A long stall: the phase is far past where a float counts down by ones.
    texture.steps.clear();
    texture.Update(pixels.data(), 1.0e9f); // a multiple of 16 steps
    EXPECT_LE(texture.steps.size(), 48u);
    EXPECT_EQ(texture.Step(), 0);
    EXPECT_EQ(pixels[0], (1 * 2 + 255 * 1) >> 8); // two fresh key frames: A = 1, B = 2

    texture.steps.clear();
    for (float elapsed : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        texture.Update(pixels.data(), elapsed);
        EXPECT_TRUE(texture.steps.empty());
        EXPECT_EQ(pixels[0], 1);
    }
    texture.Update(pixels.data(), -40.0f); // weights stay 1 and 255
    EXPECT_EQ(pixels[0], 1);
    texture.Update(nullptr, 0.0f);
}

TEST(ProcTextureTest, SidesThatTheGridsCannotCoverAreRefused)
{
    for (int side : {0, -8, 12, 1 << 20})
        EXPECT_THROW(CFlatProcTexture{side}, std::invalid_argument) << side;
    CIsaacRandom random = SeededProcRandom();
    EXPECT_THROW(CNoiseTexture(128, random), std::invalid_argument);
}

// Octave cell (row, column) = 192 over a field of 128, which alone gives 128 everywhere:
// 128 x (64 + 2 x 16 + 4 x 4 + 8) = 15360, less 7168, >> 6.
TEST(NoiseTextureTest, KeyFrameSamplesEachOctaveWithWrappingCells)
{
    struct Case {
        int octave, row, column, x, y;
        uint8_t value;
    };
    for (const Case& c : {
             Case{0, 0, 31, 248, 0, 192},   // the cell's own corner: +64 x 64
             Case{0, 0, 31, 252, 0, 160},   // halfway to column 0
             Case{0, 0, 31, 252, 4, 144},   // and halfway down to row 1
             Case{0, 0, 0, 252, 0, 160},    // column 31 interpolates towards column 0
             Case{0, 0, 0, 0, 252, 160},    // row 31 towards row 0
             Case{0, 0, 0, 4, 0, 160},
             Case{1, 0, 0, 128, 0, 160},    // cells of 4 pixels wrap every 128
             Case{1, 0, 0, 126, 0, 144},
             Case{2, 0, 0, 64, 0, 144},     // cells of 2 pixels wrap every 64
             Case{2, 0, 0, 65, 0, 136},
             Case{3, 5, 7, 7 + 64, 5 + 160, 136}, // unweighted, repeating every 32
             Case{3, 5, 7, 8, 5, 128},
         }) {
        CIsaacRandom random = SeededProcRandom();
        CProbedNoiseTexture texture(256, random);
        for (int k = 0; k < CProcTexture::kOctaves; ++k)
            std::fill_n(texture.OctaveGrid(k), 32 * 32, 128);
        texture.OctaveGrid(c.octave)[c.row * 32 + c.column] = 192;
        std::vector<uint8_t> frame(256 * 256, 7);
        texture.GenerateStep(frame.data(), 7 + c.y / 32);
        EXPECT_EQ(frame[c.y * 256 + c.x], c.value) << c.octave << " " << c.x << "," << c.y;
        EXPECT_EQ(frame[((c.y / 32 + 1) % 8 * 32) * 256], 7); // only its band of 32 rows
    }
}

TEST(NoiseTextureTest, KeyFrameValuesAreClampedAtBothEnds)
{
    CIsaacRandom random = SeededProcRandom();
    CProbedNoiseTexture texture(256, random);
    std::vector<uint8_t> frame(256 * 256, 7);
    for (int k = 0; k < CProcTexture::kOctaves; ++k)
        std::fill_n(texture.OctaveGrid(k), 32 * 32, 255);
    texture.GenerateStep(frame.data(), 14);
    EXPECT_EQ(frame[255 * 256 + 255], 255); // (30600 - 7168) >> 6 = 366
    for (int k = 0; k < CProcTexture::kOctaves; ++k)
        std::fill_n(texture.OctaveGrid(k), 32 * 32, 0);
    texture.GenerateStep(frame.data(), 14);
    EXPECT_EQ(frame[255 * 256 + 255], 0); // -112: dark, not wrapped to 144
    for (int step : {0, 5, 6, 15}) {
        std::vector<uint8_t> untouched(256 * 256, 7);
        texture.GenerateStep(untouched.data(), step);
        EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 7), 256 * 256) << step;
    }
}

TEST(NoiseTextureTest, NoiseDrawsThreeWordsAndSmoothsWithIndicesWrappingAt1024)
{
    CIsaacRandom random = SeededProcRandom();
    CIsaacRandom copy = SeededProcRandom();
    const uint32_t r1 = copy.Next();
    const uint32_t r2 = copy.Next();
    const uint32_t r3 = copy.Next();
    auto raw = [&](int k) {
        k &= 1023;
        const uint32_t n = static_cast<uint32_t>(k / 32 + 57 * (k % 32));
        const uint32_t e = n ^ (n << 13);
        return (r3 + e * (r2 + e * e * r1)) & 0x1FFFFFFFu;
    };
    auto smoothed = [&](int k) {
        return static_cast<uint8_t>(
            ((((raw(k - 1) + raw(k + 1) + raw(k - 32) + raw(k + 32)) >> 3) +
              ((raw(k - 33) + raw(k - 31) + raw(k + 31) + raw(k + 33)) >> 4) + (raw(k) >> 2)) >> 21));
    };

    CProbedNoiseTexture texture(256, random);
    texture.GenerateStep(nullptr, 3); // step 3 fills octave 2
    for (int k : {0, 31, 32, 500, 992, 1023})
        EXPECT_EQ(texture.OctaveGrid(2)[k], smoothed(k)) << k;
    EXPECT_EQ(random.Next(), copy.Next()); // exactly three words drawn
}

TEST(NoiseTextureTest, FixedSeedGivesTheSameAnimation)
{
    std::vector<uint16_t> first(256 * 256), second(256 * 256);
    uint32_t frameA = 0, frameB = 0;
    for (std::vector<uint16_t>* pixels : {&first, &second}) {
        CIsaacRandom random = SeededProcRandom();
        CProbedNoiseTexture texture(256, random);
        texture.Start();
        frameA = ProcFnv(texture.FrameA().data(), texture.FrameA().size());
        frameB = ProcFnv(texture.FrameB().data(), texture.FrameB().size());
        texture.SetPalette(100, 250, 2.0f);
        texture.Update(pixels->data(), 0.1f);
        texture.Update(pixels->data(), 4.3f); // into the next key frame's bands
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(frameA, frameB);
    // Pinned checksums of both key frames and of the picture after two updates.
    EXPECT_EQ(frameA, 111690868u);
    EXPECT_EQ(frameB, 1425749030u);
    EXPECT_EQ(ProcFnv(first.data(), first.size() * 2), 3857221349u);
}

}  // namespace

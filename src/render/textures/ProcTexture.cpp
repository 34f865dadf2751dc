#include "render/textures/ProcTexture.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/math/IsaacRandom.h"

namespace {

int CheckedProcSide(int side)
{
    if (side <= 0 || side % 8 != 0 || side > 4096)
        throw std::invalid_argument("procedural texture: side " + std::to_string(side) +
                                    " is not a multiple of 8 from 8 to 4096");
    return side;
}

}  // namespace

CProcTexture::CProcTexture(int side)
    : m_Side(CheckedProcSide(side))
{
    const size_t gridCells = static_cast<size_t>(side / 8) * (side / 8);
    const size_t pixels = static_cast<size_t>(side) * side;
    m_NoiseScratch.assign(gridCells, 0);
    m_Octaves.assign(gridCells * kOctaves, 0);
    m_FrameA.assign(pixels, 0);
    m_FrameB.assign(pixels, 0);
    m_NextFrame.assign(pixels, 0);
}

CProcTexture::~CProcTexture() = default;

void CProcTexture::Start()
{
    for (int step = 0; step < kStepsPerFrame; ++step)
        GenerateStep(m_FrameA.data(), step);
    for (int step = 0; step < kStepsPerFrame; ++step)
        GenerateStep(m_FrameB.data(), step);
}

void CProcTexture::SetPalette(int threshold, int base, float speed)
{
    m_Threshold = threshold;
    // Outside 0..255 the power grows without bound and the byte below would be meaningless.
    m_Base = std::clamp(base, 0, 255);
    m_Speed = speed;
    const double ratio = m_Base / 255.0;
    for (int i = 0; i < 256; ++i) {
        const int64_t power = std::max<int64_t>(int64_t{i} - threshold, 0);
        const double x = std::pow(ratio, static_cast<double>(power));
        const auto v = static_cast<uint8_t>(static_cast<int>(255.0 - 255.0 * x));
        m_Palette[i] = static_cast<uint16_t>((v / 16) * 4096 + 4095);
    }
}

void CProcTexture::Update(uint16_t* destination, float elapsed)
{
    // A time or speed that is not a number, or a sum past the float range, leaves the phase alone.
    const float phase = m_Phase + elapsed * m_Speed;
    if (std::isfinite(phase))
        m_Phase = phase;
    if (m_Phase >= 1.0f) {
        const float whole = std::floor(m_Phase);
        m_Phase -= whole;
        // After a long stall only the last two key frames can show: build those two and the
        // steps that bring the step number to where the full run would leave it, instead of
        // looping (a float phase that large would never count down by ones).
        double steps = whole;
        if (steps > 2 * kStepsPerFrame)
            steps = 2 * kStepsPerFrame + std::fmod(steps, double{kStepsPerFrame});
        for (int n = static_cast<int>(steps); n > 0; --n) {
            GenerateStep(m_NextFrame.data(), m_Step);
            if (m_Step == kStepsPerFrame - 1) {
                std::swap(m_FrameA, m_FrameB);
                std::swap(m_FrameB, m_NextFrame);
                m_Step = 0;
            } else {
                ++m_Step;
            }
        }
    }
    // A phase pushed below 0 by a negative time would give weights outside the palette.
    const float weight = (m_Step + m_Phase) * 0.0625f * 254.0f + 1.0f;
    const int c = static_cast<int>(std::clamp(weight, 1.0f, 255.0f));
    const int d = 256 - c;
    if (destination == nullptr)
        return;
    const uint8_t* a = m_FrameA.data();
    const uint8_t* b = m_FrameB.data();
    const size_t pixels = m_FrameA.size();
    for (size_t i = 0; i < pixels; ++i)
        destination[i] = m_Palette[(c * b[i] + d * a[i]) >> 8];
}

CNoiseTexture::CNoiseTexture(int side)
    : CNoiseTexture(side, GetIsaacRandom())
{
}

CNoiseTexture::CNoiseTexture(int side, CIsaacRandom& random)
    : CProcTexture(side)
    , m_Random(random)
{
    // The key-frame bands and the 32 x 32 grids are laid out for this one size.
    if (side != kSide)
        throw std::invalid_argument("noise texture: side " + std::to_string(side) + " is not 256");
}

void CNoiseTexture::GenerateNoise(uint8_t* grid)
{
    const uint32_t r1 = m_Random.Next();
    const uint32_t r2 = m_Random.Next();
    const uint32_t r3 = m_Random.Next();
    uint32_t* raw = m_NoiseScratch.data();
    for (uint32_t i = 0; i < 32; ++i) {
        for (uint32_t j = 0; j < 32; ++j) {
            const uint32_t n = i + 57 * j;
            const uint32_t e = n ^ (n << 13);
            raw[32 * i + j] = (r3 + e * (r2 + e * e * r1)) & 0x1FFFFFFFu;
        }
    }
    auto at = [raw](int k) { return raw[k & 1023]; };
    for (int k = 0; k < 1024; ++k) {
        const uint32_t sides = (at(k - 1) + at(k + 1) + at(k - 32) + at(k + 32)) >> 3;
        const uint32_t corners = (at(k - 33) + at(k - 31) + at(k + 31) + at(k + 33)) >> 4;
        grid[k] = static_cast<uint8_t>((sides + corners + (at(k) >> 2)) >> 21);
    }
}

namespace {

// Bilinear sample of a 32 x 32 grid whose cells cover `cell` pixels, wrapping both ways; the
// result carries the weights, so it ranges up to 255 x cell².
int SampleNoiseGrid(const uint8_t* grid, int x, int y, int cell)
{
    const int cx = (x / cell) & 31;
    const int cy = (y / cell) & 31;
    const int nx = (cx + 1) & 31;
    const int ny = (cy + 1) & 31;
    const int fx = x % cell;
    const int fy = y % cell;
    const int top = (cell - fx) * grid[cy * 32 + cx] + fx * grid[cy * 32 + nx];
    const int bottom = (cell - fx) * grid[ny * 32 + cx] + fx * grid[ny * 32 + nx];
    return top * (cell - fy) + bottom * fy;
}

}  // namespace

void CNoiseTexture::GenerateStep(uint8_t* frame, int step)
{
    if (step >= 1 && step <= 4) {
        GenerateNoise(Octave(step - 1));
        return;
    }
    if (step < 7 || step > 14)
        return;
    const uint8_t* octave0 = Octave(0);
    const uint8_t* octave1 = Octave(1);
    const uint8_t* octave2 = Octave(2);
    const uint8_t* octave3 = Octave(3);
    const int firstRow = 32 * (step - 7);
    for (int y = firstRow; y < firstRow + 32; ++y) {
        uint8_t* row = frame + y * kSide;
        for (int x = 0; x < kSide; ++x) {
            const int o0 = SampleNoiseGrid(octave0, x, y, 8);
            const int o1 = SampleNoiseGrid(octave1, x, y, 4);
            const int o2 = SampleNoiseGrid(octave2, x, y, 2);
            const int o3 = octave3[(y & 31) * 32 + (x & 31)];
            const int value = (o0 + 2 * o1 + 4 * (o2 + 2 * o3) - 7168) >> 6;
            // A sum under the offset is dark, not a wrapped bright speck.
            row[x] = static_cast<uint8_t>(std::clamp(value, 0, 255));
        }
    }
}

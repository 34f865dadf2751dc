/*
 * Draws rain or snow round the camera without carrying any drop from frame to frame: each place is
 * computed afresh from a grid column's hash, the time and the wind. SetPrecipitation picks the
 * target kind and starts a ramp, which UpdateIntensity turns into a share of particles and a rain
 * volume. Draw runs that first, then DrawParticles has Generate fill blocks of four positions,
 * transforms them and builds one triangle per drop or flake. Generate and DrawParticles must agree
 * on the order of positions and variants, and nothing is drawn until world is set.
 */
#include "client/weather/Weather.h"

#include <algorithm>
#include <cmath>

#include "client/Camera.h"
#include "client/WorldClient.h"
#include "client/weather/SnowCurves.h"
#include "render/DXDirect3DDevice.h"
#include "render/RenderLock.h"
#include "render/TLPipeline.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManager.h"
#include "sound/SoundManager.h"

namespace {

constexpr float kWeatherRampPi = 3.14159265358979f;
constexpr int32_t kRainSoundPriority = 1000;

// Generate masks its index with 31, so this table and the next must keep 32 entries.
constexpr int32_t kRainHashes[32] = {17,  43,  456, 942, 32,  234, 865, 95,  321, 47,  909,
                                     284, 543, 396, 193, 120, 98,  784, 633, 10,  259, 77,
                                     118, 66,  921, 849, 356, 80,  475, 235, 213, 826};
constexpr int32_t kSnowHashes[32] = {5417,  2343,  34456, 12942, 8832,  12234, 45865, 8395,
                                     45321, 8847,  99009, 55284, 76543, 45396, 12193, 98120,
                                     6798,  79784, 11633, 5710,  54259, 3477,  78118, 1266,
                                     97821, 80949, 35786, 8780,  78475, 72235, 34213, 92826};

// 32-bit integer arithmetic that wraps, as the hash expects.
int32_t WeatherWrap(int64_t value)
{
    // Keeps the low 32 bits: 4294967301 becomes 5. Callers form their products in 64 bits, so no
    // signed overflow occurs before this point.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

} // namespace

CWeather::CWeather()
{
    // The snow's drift curves are the process's, made once at start-up.
    (void)GetSnowCurves();
    m_Offsets.reserve(kColumnsAcross);
    // The offsets run from the outside in, for five columns 2, -2, 1, -1, 0, so Generate emits the
    // outer rows and columns first and the centre last, and the triangles are drawn in that order.
    for (int k = kColumnsAcross / 2; k >= 1; --k) {
        m_Offsets.push_back(k);
        m_Offsets.push_back(-k);
    }
    m_Offsets.push_back(0);
    Reset();
}

CWeather::~CWeather()
{
    // Only the texture is given back here. A rain sound is stopped by Reset, so Done or Destroy
    // has to come first.
    ReleaseTexture();
}

int CWeather::Init()
{
    Reset();
    return 1;
}

void CWeather::Done()
{
    Reset();
}

void CWeather::Create()
{
    m_Particles.assign(kParticleBlocks, CPositionBlock{});
    m_Variants.assign(kParticleBlocks, 0);
    m_Vertices.assign(kVertexCount, CTLVertex{0.0f, 0.0f, 0.0f, 0.0f, 0xFFFFFFFFu, 0xFF000000u, 0.0f, 0.0f});
    // Triangles share no vertices, so the indices simply count up; 16 bits suffice only while
    // kVertexCount is at most 65536.
    m_Indices.resize(kVertexCount);
    for (size_t i = 0; i < kVertexCount; ++i)
        m_Indices[i] = static_cast<uint16_t>(i);
}

void CWeather::Destroy()
{
    // Reset reaches the sound manager through world, so it must run before the pointer is cleared.
    Reset();
    world = nullptr;
}

void CWeather::ReleaseTexture()
{
    if (m_Texture != nullptr)
        m_Texture->Release();
    m_Texture = nullptr;
}

void CWeather::Reset()
{
    if (m_RainSound != kNoSound && world != nullptr && world->GetSoundManager() != nullptr)
        world->GetSoundManager()->StopSound(m_RainSound);
    m_RainSound = kNoSound;
    ReleaseTexture();
    m_Wind = {};
    currentMode = targetMode = 0;
    m_TransitionStart = m_TransitionTime = 0.0f;
    m_ParticleCount = 0;
    m_Intensity = kFullIntensity;
}

void CWeather::SetPrecipitation(int32_t mode, float transitionTicks)
{
    CTextureManager* textures = world != nullptr ? world->GetTextureManager() : nullptr;
    if (m_Texture == nullptr && textures != nullptr) {
        m_Texture = textures->RequestTexture(kTextureType, kTextureName);
        if (m_Texture != nullptr)
            m_Texture->AddRef();
    }
    CSoundManager* sounds = world != nullptr ? world->GetSoundManager() : nullptr;
    // With mode 0 the rain sound plays on, so that UpdateIntensity can fade it out and stop it
    // when the ramp ends.
    if (m_RainSound != kNoSound && mode != 0) {
        if (sounds != nullptr)
            sounds->StopSound(m_RainSound);
        m_RainSound = kNoSound;
    }
    // Any id the sound manager answers is a sound, 0 included (the first after a zone load).
    if (mode == 1 && sounds != nullptr)
        m_RainSound = sounds->PlaySound(kRainSound, kRainSoundPriority, 0, 0, 1, 0, 0, 0);
    targetMode = mode;
    // From clear weather the new kind is current at once and can ramp up; otherwise the old kind
    // stays current until UpdateIntensity finishes the ramp.
    if (currentMode == 0)
        currentMode = mode;
    m_TransitionTime = transitionTicks;
    m_TransitionStart = world != nullptr ? static_cast<float>(world->tick) : 0.0f;
}

void CWeather::SetWind(const CVector& direction, float strength)
{
    m_Wind = {direction.x * strength, direction.y * strength, direction.z * strength};
}

void CWeather::UpdateIntensity(float time)
{
    CSoundManager* sounds = world != nullptr ? world->GetSoundManager() : nullptr;
    // A transition time of 0 means no ramp is running, which also keeps the division below from
    // dividing by zero.
    if (m_TransitionTime != 0.0f) {
        const float r = (time - m_TransitionStart) / m_TransitionTime;
        if (r <= 1.0f) {
            const float c = std::cos(r * kWeatherRampPi);
            // Half a cosine wave, rising from 0 to 1 toward rain or snow and falling from 1 to 0
            // toward none. A quarter of the way into rain, r = 0.25 gives e = 0.146 and a volume
            // of 15.
            const float e = targetMode != 0 ? (1.0f - c) / 2.0f : (1.0f + c) / 2.0f;
            if (m_RainSound != kNoSound && sounds != nullptr)
                sounds->SetVolumeAndPan(m_RainSound, static_cast<int32_t>(std::lround(e * 100.0f)), 0);
            m_Intensity = static_cast<int32_t>(std::lround(e * static_cast<float>(kFullIntensity)));
            return;
        }
    }
    // Reached when the ramp has run out and also on each call without one, so the rain volume is
    // set to 100 again each time.
    currentMode = targetMode;
    if (m_RainSound != kNoSound && sounds != nullptr) {
        if (currentMode == 1)
            sounds->SetVolumeAndPan(m_RainSound, 100, 0);
        else if (currentMode == 0) {
            sounds->StopSound(m_RainSound);
            m_RainSound = kNoSound;
        }
    }
    m_Intensity = kFullIntensity;
    m_TransitionTime = 0.0f;
}

CVector CWeather::Particle(size_t i) const
{
    // A block holds four particles, one per lane: particle 6 is lane 2 of block 1.
    const CPositionBlock& b = m_Particles[i / 4];
    return {b.x[i % 4], b.y[i % 4], b.z[i % 4]};
}

void CWeather::SetParticle(size_t i, const CVector& p)
{
    if (i / 4 >= m_Particles.size())
        m_Particles.resize(i / 4 + 1);
    CPositionBlock& b = m_Particles[i / 4];
    b.x[i % 4] = p.x;
    b.y[i % 4] = p.y;
    b.z[i % 4] = p.z;
    b.w[i % 4] = 1.0f;
}

int CWeather::Generate(const CVector& c, float time)
{
    const bool rain = currentMode == 1;
    const float fall = rain ? kRainFallSpeed : kSnowFallSpeed;
    const float cycle = rain ? kRainCycle : kSnowCycle;
    const int32_t* hashes = rain ? kRainHashes : kSnowHashes;
    const CVector& w = m_Wind;
    // Vertical speed, negative while the particles fall.
    const float d = w.z - fall;
    // A wind that lifts as fast as the fall leaves nothing falling.
    if (d >= 0.0f) {
        m_ParticleCount = 0;
        m_Particles.clear();
        return 0;
    }
    // Time a particle needs from kBaseHeight to the camera's height. The grid centre moves upwind
    // by the drift in that time, so the particles surround the camera when they get there. With d
    // = -10, a camera 20 below the base and wind x = 3, e is 2 and the centre moves 6 units, or 12
    // columns of half a unit.
    const float e = (c.z - kBaseHeight) / d;
    const int32_t centreX = static_cast<int32_t>(std::lround((c.x - w.x * e) * 2.0f));
    const int32_t centreY = static_cast<int32_t>(std::lround((c.y - w.y * e) * 2.0f));
    const float bandLow = std::max(0.0f, c.z - kBandHalfHeight), bandHigh = c.z + kBandHalfHeight;
    const float reach = std::sqrt(w.x * w.x + w.y * w.y + d * d);
    // Upwind lean of a rain streak's tip; reach cannot be 0 because d is below 0 here.
    const float tx = -w.x / reach, ty = -w.y / reach;
    if (m_Particles.size() < kParticleBlocks)
        m_Particles.resize(kParticleBlocks);
    // Gets one entry per drop or flake, while rain stores three positions per drop.
    m_Variants.clear();
    const auto& curves = GetSnowCurves();
    size_t count = 0;
    for (int32_t rowOffset : m_Offsets) {
        const int32_t Y = centreY + rowOffset;
        for (int32_t columnOffset : m_Offsets) {
            const int32_t X = centreX + columnOffset;
            // The mask gives 0 to 31 for negative sums too: X = 3 and Y = -10 sum to -1, which
            // gives slot 31.
            const int32_t slot = WeatherWrap(int64_t{X} * X + Y) & 31;
            const int32_t h = rain ? WeatherWrap(int64_t{hashes[slot]} + 172 * int64_t{X} + 13 * int64_t{Y}) & 0xFFFF
                                   : WeatherWrap(int64_t{hashes[slot]} - 30064 * int64_t{X} + 17843 * int64_t{Y}) & 0xFFFF;
            // The hash shifts each column's clock, so neighbouring columns are at different stages
            // of their fall.
            const float m = static_cast<float>(h) + time;
            // n is the nearest cycle and p the time from its middle, between minus and plus half a
            // cycle. With a cycle of 10, m = 47 gives n = 5 and p = -3, a particle still above
            // kBaseHeight.
            const int32_t n = static_cast<int32_t>(std::lround(m / cycle));
            // Thins by cycle number: an intensity of 16 keeps 16 of every 64 cycles. A skipped
            // column adds neither a position nor a variant, which keeps the two lists in step.
            if ((n & 63) >= m_Intensity)
                continue;
            const float p = m - static_cast<float>(n) * cycle;
            float z = kBaseHeight + p * d;
            if (rain) {
                // Happens when the camera is more than kBandHalfHeight below height 0, so the band
                // is empty.
                if (bandLow > bandHigh)
                    continue;
                // Rain outside the band is moved by whole steps of 60 units, while snow there is
                // skipped. With bandHigh at 100, a z of 170 becomes 50.
                if (z > bandHigh)
                    z -= 60.0f * std::ceil((z - bandHigh) / 60.0f);
                if (z < bandLow)
                    z += 60.0f * std::ceil((bandLow - z) / 60.0f);
            } else if (z < bandLow || z > bandHigh) {
                continue;
            }
            // The scatter depends on n alone, so it holds still for a whole cycle and changes with
            // the next. Unsigned products wrap harmlessly, and each result lies in -128 to 127; n
            // = 1 gives jz = 1, jy = -61 and jx = 69.
            const uint32_t un = static_cast<uint32_t>(n);
            const int32_t jz = static_cast<int32_t>((0u - 127u * un) & 255u) - 128;
            const int32_t jy = static_cast<int32_t>((67u * un) & 255u) - 128;
            const int32_t jx = static_cast<int32_t>((0u - 59u * un) & 255u) - 128;
            // Up to 10 units either way, added after the band test, so a particle may end up
            // slightly outside the band.
            z += static_cast<float>(jz) * 10.0f / 128.0f;
            float x = 0.5f * static_cast<float>(X) + p * w.x + 0.5f * static_cast<float>(jx) / 128.0f;
            float y = 0.5f * static_cast<float>(Y) + p * w.y + 0.5f * static_cast<float>(jy) / 128.0f;
            m_Variants.push_back(static_cast<uint8_t>(n & 3));
            if (rain) {
                CVector first, second;
                // The streak's width lies across the longer of the two offsets, so its flat side
                // faces the grid centre. The sign of s swaps with the side, which gives the
                // triangles the same winding as seen from there.
                if (std::abs(columnOffset) > std::abs(rowOffset)) {
                    const float s = columnOffset < 0 ? -kStreakHalfWidth : kStreakHalfWidth;
                    first = {x, y + s, z};
                    second = {x, y - s, z};
                } else {
                    const float s = rowOffset > 0 ? -kStreakHalfWidth : kStreakHalfWidth;
                    first = {x + s, y, z};
                    second = {x - s, y, z};
                }
                SetParticle(count++, first);
                SetParticle(count++, second);
                // The tip comes third, after the two base corners; DrawParticles reads the
                // positions in threes and relies on this order.
                SetParticle(count++, {x + tx, y + ty, z + 1.0f});
            } else {
                // The whole part of the height picks the curve segment and the fraction the place
                // in it. Both are taken before z itself is shifted.
                const int i = static_cast<int>(z);
                const float s = z - static_cast<float>(i);
                if (i >= 0 && i <= 123) {
                    x += curves[kSnowXByHeight].At(i, s);
                    y += curves[kSnowYByHeight].At(i, s);
                    z += curves[kSnowZByHeight].At(i, s);
                }
                // The sideways drift repeats every 50 units, and adding 1000 keeps the remainder
                // positive for x above -1000: x = -3.5 gives 46.5, segment 46 at 0.5.
                const float u = std::fmod(x + 1000.0f, 50.0f);
                const int j = static_cast<int>(u);
                if (j >= 0 && j <= 123)
                    x += curves[kSnowXByX].At(j, u - static_cast<float>(j));
                const float v = std::fmod(y + 1000.0f, 50.0f);
                const int k = static_cast<int>(v);
                if (k >= 0 && k <= 123)
                    y += curves[kSnowYByY].At(k, v - static_cast<float>(k));
                SetParticle(count++, {x, y, z});
            }
        }
    }
    m_ParticleCount = static_cast<int>(count);
    // Rounds up to whole blocks, so 5 particles take 2. The spare lanes may hold old positions and
    // must not be read as particles.
    m_Particles.resize((count + 3) / 4);
    return m_ParticleCount;
}

int CWeather::Draw(CD3DVisualizator& visualizator)
{
    if (world == nullptr)
        return 0;
    if (currentMode == 0)
        return 1;
    UpdateIntensity(static_cast<float>(world->tick));
    // Tested again because UpdateIntensity may just have ended a fade to clear weather.
    if (currentMode == 0)
        return 1;
    if (currentMode != 1 && currentMode != 2)
        return 0;
    CTextureManager* textures = world->GetTextureManager();
    if (m_Texture == nullptr && textures != nullptr) {
        m_Texture = textures->RequestTexture(kTextureType, kTextureName);
        if (m_Texture != nullptr)
            m_Texture->AddRef();
    }
    // Tried on each draw until the texture's loaded bit is set.
    if (m_Texture != nullptr && textures != nullptr && (m_Texture->GetState() & kTextureLoaded) == 0)
        textures->LoadTexture(m_Texture);
    visualizator.SetTexture(0, m_Texture);
    return DrawParticles(visualizator, currentMode == 1);
}

int CWeather::DrawParticles(CD3DVisualizator& visualizator, bool rain)
{
    CCamera* camera = world->GetCamera();
    CTransformPipeline* pipeline = visualizator.GetPipeline();
    CDXDirect3DDevice* device = visualizator.GetDevice();
    if (camera == nullptr || pipeline == nullptr || pipeline->pipeline == nullptr || device == nullptr)
        return 1;
    if (m_Vertices.size() < kVertexCount)
        Create();
    // The fraction of a tick makes the fall smooth between ticks; the intensity ramp uses whole
    // ticks.
    const float time = static_cast<float>(world->tick) + world->interpolationFraction;
    const int count = Generate(camera->GetEye(), time);
    if (count == 0)
        return 1;
    const size_t blocks = static_cast<size_t>(count + 3) / 4;
    m_Transformed.resize(blocks * 4);
    m_ClipFlags.resize(blocks * 4);
    pipeline->pipeline->TransformBlocksClip(pipeline->Top(STACK_TO_CLIP), m_Particles.data(), m_Transformed.data(),
                                            m_ClipFlags.data(), static_cast<int>(blocks));
    // At most three vertices are emitted per grid column, so kVertexCount must be at least three
    // times the square of the number of offsets.
    size_t out = 0;
    auto emit = [&](const CTransformedVertex& p, float dx, float dy, float u, float v) {
        CTLVertex& t = m_Vertices[out++];
        t = CTLVertex{p.x + dx, p.y + dy, p.z, p.rhw, 0xFFFFFFFFu, 0xFF000000u, u, v};
    };
    if (rain) {
        for (size_t drop = 0; drop * 3 + 2 < static_cast<size_t>(count); ++drop) {
            const size_t i = drop * 3;
            // Triangles are not cut at the view's edge: one flagged corner drops the whole streak.
            if (m_ClipFlags[i] != 0 || m_ClipFlags[i + 1] != 0 || m_ClipFlags[i + 2] != 0 ||
                m_Transformed[i].rhw < kNearestDrop)
                continue;
            // The variant picks a quarter of the texture's width: variant 2 spans u from 0.5 to
            // 0.75, with the tip at 0.625.
            const float u = 0.25f * static_cast<float>(m_Variants[drop]);
            emit(m_Transformed[i], 0.0f, 0.0f, u, 0.75f);
            emit(m_Transformed[i + 1], 0.0f, 0.0f, u + 0.25f, 0.75f);
            emit(m_Transformed[i + 2], 0.0f, 0.0f, u + 0.125f, 1.0f);
        }
    } else {
        // A flake is a single position widened into a triangle here, before ProjectClipped runs.
        // Only that position is tested for clipping, not the corners.
        const float wide = 0.5f * kFlakeSize, below = 0.3f * kFlakeSize, above = 0.7f * kFlakeSize;
        for (size_t flake = 0; flake < static_cast<size_t>(count); ++flake) {
            if (m_ClipFlags[flake] != 0)
                continue;
            const float u = 0.25f * static_cast<float>(m_Variants[flake]);
            emit(m_Transformed[flake], -wide, -below, u, 0.5f);
            emit(m_Transformed[flake], wide, -below, u + 0.25f, 0.5f);
            emit(m_Transformed[flake], 0.0f, above, u + 0.125f, 0.74f);
        }
    }
    if (out == 0)
        return 1;
    pipeline->pipeline->ProjectClipped(m_Vertices.data(), static_cast<int>(out));
    uint32_t fog = 0;
    device->m_Device->GetRenderState(D3DRENDERSTATE_FOGENABLE, &fog);
    if (fog != 0)
        pipeline->pipeline->ApplyFog(m_Vertices.data(), static_cast<int>(out));
    {
        // The lock is held for the draw call alone and released before the counters change.
        CRenderLockGuard lock;
        device->m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kTLVertexFormat, m_Vertices.data(),
                                               static_cast<uint32_t>(out), m_Indices.data(), static_cast<uint32_t>(out),
                                               0);
    }
    device->m_Vertices += static_cast<uint32_t>(out);
    device->m_Triangles += static_cast<uint32_t>(out / 3);
    device->m_DrawCalls += 1;
    return 1;
}

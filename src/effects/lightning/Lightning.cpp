/*
 * Animates lightning bolts as one main strand and a set of branches, each a line of points
 * displaced sideways by noise. Create or SetEndPoints lays out the strands, UpdateGeometry bends
 * them using blended random keys and a noise table shared by all managers, and Draw sends them out
 * as textured strips with glows at the ends. The sign of the strength selects one of three styles,
 * which decides the layout, the widths, the glows and when the points are rebuilt. The manager
 * holds a count on each new bolt until the next DrawAll has finished, and lends all bolts its
 * scratch arrays.
 */
#include "effects/lightning/Lightning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/ReportError.h"
#include "core/math/IsaacRandom.h"
#include "core/resources/MappedResource.h"
#include "effects/particles/ParticleWorld.h"
#include "platform/FileSystem.h"
#include "render/TLPipeline.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"

namespace {

// Scales a 32-bit random number to the range 0 to 2; subtracting 1 then centres it on zero.
constexpr float kTwoPowMinus31 = 1.0f / 2147483648.0f;
constexpr double kTwoPowMinus32 = 1.0 / 4294967296.0;
// The branches' wobble frequencies (p, q).
constexpr float kWobbleFrequencies[CLightning::kBranchCount][2] = {
    {2.0f, 3.0f}, {2.5f, 1.8f}, {0.3f, 0.8f}, {1.2f, 1.3f}, {3.0f, 5.1f}, {2.1f, 1.76f}};
// Keys advance by at most this many steps at once, so a long pause costs little.
constexpr float kMostSteps = 100.0f;
constexpr uint32_t kGlowColour = 0xA0FFFFFF;
constexpr int kGlowFrames = 15;
constexpr int kGlowSprites = 8;

std::vector<float>& NoiseTable()
{
    // Stored row after row and zero until a table is set, which leaves the strands straight.
    static std::vector<float> table(static_cast<size_t>(CLightning::kTableRows) * CLightning::kTableColumns, 0.0f);
    return table;
}

bool& NoiseTableLoaded()
{
    static bool loaded = false;
    return loaded;
}

float NoiseRow(int row, int column)
{
    // Nothing is checked here: rows go up to 31 (16 plus a 4-bit number) and callers keep the
    // column below kTableColumns.
    return NoiseTable()[static_cast<size_t>(row) * CLightning::kTableColumns + static_cast<size_t>(column)];
}

CVector BoltScaled(const CVector& v, float f)
{
    return {v.x * f, v.y * f, v.z * f};
}

CVector BoltSum(const CVector& a, const CVector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

CVector BoltDifference(const CVector& a, const CVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

CVector BoltCross(const CVector& a, const CVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

CVector BoltWithLength(const CVector& v, float length)
{
    const float l = v.Length();
    // A zero vector stays zero instead of dividing by its length, so a bolt with equal end points
    // gets zero axes.
    return l > 0.0f ? BoltScaled(v, length / l) : CVector{};
}

CVector BoltPoint(const CTransformedVertex& p)
{
    return {p.x, p.y, p.z};
}

} // namespace

CLightning::CLightning(CLightningManager& manager)
    : m_Manager(&manager), m_BoltTexture(manager.GetWorld().GetTextureSource()),
      m_GlowTexture(manager.GetWorld().GetTextureSource())
{
}

CIsaacRandom& CLightning::Random()
{
    return m_Manager->GetWorld().GetRandom();
}

int CLightning::Init()
{
    m_Strength = 1.0f;
    m_Wobble = 0.1f;
    m_BoltTexture.Reset();
    m_GlowTexture.Reset();
    // The manager's count keeps the bolt alive through the next DrawAll, even if its creator lets
    // go of it at once.
    m_Manager->AddNewBolt(*this);
    return 1;
}

void CLightning::Done()
{
    m_Strength = 1.0f;
    m_Wobble = 0.1f;
    m_BoltTexture.Reset();
    m_GlowTexture.Reset();
}

float CLightning::AnimationTime() const
{
    IParticleWorld& world = m_Manager->GetWorld();
    // One unit is four client ticks, the time one noise key takes to move on: tick 10 with
    // fraction 0.5 gives 2.625.
    return (static_cast<float>(world.GetClientTick()) + world.GetTickFraction()) / 4.0f;
}

float CLightning::Amplitude() const
{
    if (m_Strength > 0.0f)
        return 1.5f;
    return m_Strength < 0.0f ? 1.0f : 2.0f;
}

// Picks two table rows and a random direction between them, then scales the pair to the amplitude,
// so keys differ in direction but not in strength. For example x 0.3 and y 0.4 have length 0.5;
// amplitude 1.5 makes them 0.9 and 1.2.
CLightning::SNoiseKey CLightning::MakeKey(float amplitude)
{
    CIsaacRandom& random = Random();
    SNoiseKey key;
    key.rowU = static_cast<int32_t>(random.Next() & 15u);
    key.x = static_cast<float>(random.Next()) * kTwoPowMinus31 - 1.0f;
    key.rowV = static_cast<int32_t>(random.Next() & 15u);
    key.y = static_cast<float>(random.Next()) * kTwoPowMinus31 - 1.0f;
    const float length = std::sqrt(key.x * key.x + key.y * key.y);
    const float f = length > 0.0f ? amplitude / length : 0.0f;
    key.x *= f;
    key.y *= f;
    return key;
}

void CLightning::MakeKeys(SStrand& strand, float amplitude)
{
    // Index 0 is the newest key. The a keys drive the offset along axis1 and the b keys that along
    // axis2.
    for (size_t k = 0; k < 3; ++k) {
        strand.a[k] = MakeKey(amplitude);
        strand.b[k] = MakeKey(amplitude);
    }
}

// Sets the line, the sideways axes and the point count, but leaves the keys, time and width alone,
// so a moved strand goes on with its motion. The points get their places only in BuildStrand.
void CLightning::SetUpStrand(SStrand& strand, const CVector& start, const CVector& end)
{
    strand.start = start;
    const CVector d = BoltDifference(end, start);
    const float length = d.Length();
    int n = 72;
    float scale = 15.0f;
    if (length < 10.0f) {
        n = 48;
        scale = length;
    } else if (length <= 15.0f) {
        // About five points per unit, cut to a multiple of four: length 10 gives 48, 12 gives 60
        // and 15 gives 72, which meets the fixed counts on both sides.
        n = std::max(4, static_cast<int>(std::nearbyint(5.0f * length)) / 4 * 4);
        scale = length;
    }
    // The reference vector is tilted slightly off vertical, so a bolt straight down still yields a
    // usable cross product: d of (0, 0, 30) gives about (2.0, 0.39, 0).
    const CVector axis = BoltCross(d, CVector{0.013f, -0.0666f, 1.0f});
    strand.axis1 = BoltWithLength(axis, scale);
    strand.axis2 = BoltWithLength(BoltCross(axis, d), scale);
    // The points sit at steps 0 to n - 1, so the end itself lies one step past the last point.
    // Other methods recover it as start + n * step.
    strand.step = BoltScaled(d, 1.0f / static_cast<float>(n));
    strand.points.resize(static_cast<size_t>(n));
}

// Blends the three keys of each axis into sideways offsets per point, first bringing the keys up
// to time t. The results land in the manager's scratch arrays and last only until the next strand
// is evaluated.
void CLightning::EvaluateProfiles(SStrand& strand, float t, float amplitude)
{
    // After a gap of 250 steps this call makes 99 new keys and leaves a remainder of 1;
    // strand.time still lags, and later calls catch up in the same way.
    float dt = std::min(t - strand.time, kMostSteps);
    while (dt > 1.0f) {
        // The right side is built completely before the assignment, so the old keys are read
        // before they are overwritten.
        strand.a = {MakeKey(amplitude), strand.a[0], strand.a[1]};
        strand.b = {MakeKey(amplitude), strand.b[0], strand.b[1]};
        strand.time += 1.0f;
        dt -= 1.0f;
    }
    const float f = dt;
    // Quadratic spline weights that add up to 1. At f = 1 they are 0.5, 0.5, 0 and at f = 0 they
    // are 0, 0.5, 0.5, so when a new key shifts in it starts at weight zero and the curve does not
    // jump.
    const float w[3] = {0.5f * f * f, f + 0.5f - f * f, 0.5f - f + 0.5f * f * f};
    const int n = std::min(strand.Count(), kTableColumns);
    auto evaluate = [&](const std::array<SNoiseKey, 3>& keys, float* out) {
        // One fresh key per evaluation, taken from the second set of 16 rows and not blended over
        // time, adds flicker on top of the smooth motion.
        const SNoiseKey jitter = MakeKey(amplitude);
        for (int i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (size_t k = 0; k < 3; ++k)
                sum += w[k] * (keys[k].x * NoiseRow(keys[k].rowU, i) + keys[k].y * NoiseRow(keys[k].rowV, i));
            out[i] = sum + jitter.x * NoiseRow(16 + jitter.rowU, i) + jitter.y * NoiseRow(16 + jitter.rowV, i);
        }
    };
    evaluate(strand.a, m_Manager->scratchU.data());
    evaluate(strand.b, m_Manager->scratchV.data());
}

void CLightning::BuildStrand(SStrand& strand, float t, float amplitude)
{
    const int n = strand.Count();
    if (n <= 0)
        return;
    // Must come directly before the loop, since every strand shares the two scratch arrays.
    EvaluateProfiles(strand, t, amplitude);
    const float* u = m_Manager->scratchU.data();
    const float* v = m_Manager->scratchV.data();
    // The drift is taken out linearly, so the strand starts on its start point and heads for its end.
    const float eU = (u[n - 1] - u[0]) / static_cast<float>(n);
    const float eV = (v[n - 1] - v[0]) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const float fi = static_cast<float>(i);
        // Point 0 gets no offset, and the last keeps one nth of the drift: with n = 48 and a drift
        // of 0.96, eU is 0.02 and point 47 is left with 0.96 - 0.94 = 0.02.
        const float du = u[i] - u[0] - fi * eU;
        const float dv = v[i] - v[0] - fi * eV;
        CTransformedVertex& p = strand.points[static_cast<size_t>(i)];
        p.x = strand.start.x + fi * strand.step.x + du * strand.axis1.x + dv * strand.axis2.x;
        p.y = strand.start.y + fi * strand.step.y + du * strand.axis1.y + dv * strand.axis2.y;
        p.z = strand.start.z + fi * strand.step.z + du * strand.axis1.z + dv * strand.axis2.z;
    }
}

void CLightning::UpdateGeometry()
{
    const float t = AnimationTime();
    const float amplitude = Amplitude();
    // The main strand goes first because the branches start from its finished points.
    BuildStrand(m_Main, t, amplitude);
    // At strength zero the branches run beside the main strand between end points of their own, so
    // nothing ties them to it.
    if (m_Strength != 0.0f) {
        const int n = m_Main.Count();
        const CVector mainEnd = BoltSum(m_Main.start, BoltScaled(m_Main.step, static_cast<float>(n)));
        for (size_t i = 0; i < kBranchCount; ++i) {
            SStrand& branch = m_Branches[i];
            const float k = m_Wobble * m_Fractions[i];
            // The branch end sways around the main end. The axes carry the strand's scale, so a
            // 10-unit bolt with wobble 0.05 and fraction 0.5 moves by at most 0.25 along each.
            const CVector end = BoltSum(mainEnd, BoltSum(BoltScaled(m_Main.axis1, k * std::sin(0.25f * t * kWobbleFrequencies[i][0])),
                                                 BoltScaled(m_Main.axis2, k * std::sin(0.25f * t * kWobbleFrequencies[i][1]))));
            // A branch covers the last part of the bolt: fraction 0.25 of 48 points starts it at
            // point 36. The cap keeps a fraction of 0 inside the array, and an empty main strand
            // gives -1, which is skipped.
            const int at = std::min(static_cast<int>(std::nearbyint((1.0f - m_Fractions[i]) * static_cast<float>(n))), n - 1);
            if (at >= 0)
                branch.start = BoltPoint(m_Main.points[static_cast<size_t>(at)]);
            // Only the start and step follow the main strand here; the branch keeps its axes and
            // point count from SetUpStrand.
            if (branch.Count() > 0)
                branch.step = BoltScaled(BoltDifference(end, branch.start), 1.0f / static_cast<float>(branch.Count()));
        }
    }
    for (SStrand& branch : m_Branches)
        BuildStrand(branch, t, amplitude);
}

CVector CLightning::RandomOffset(float reach)
{
    CIsaacRandom& random = Random();
    // Evenly spread from -reach to reach. The axes draw in the order y, x, z, and changing that
    // would hand the random numbers to different axes.
    auto draw = [&] { return -reach + 2.0f * reach * static_cast<float>(random.Next() * kTwoPowMinus32); };
    CVector o;
    o.y = draw();
    o.x = draw();
    o.z = draw();
    return o;
}

void CLightning::Create(const CVector& start, const CVector& end, float strength, bool demonStyle)
{
    m_Strength = strength;
    const float t0 = AnimationTime();
    // Zero strength takes 0.3 as well, but UpdateGeometry reads the wobble only for other
    // strengths.
    m_Wobble = strength > 0.0f ? 0.05f : 0.3f;
    // A bolt from the sky (30 units high) keeps the gentle wobble whatever its style.
    if (std::fabs(std::fabs(end.z - start.z) - 30.0f) < 0.01f)
        m_Wobble = 0.05f;
    const float amplitude = Amplitude();
    SetUpStrand(m_Main, start, end);
    // Starting at the current time avoids a run of catch-up keys in the first evaluation.
    m_Main.time = t0;
    MakeKeys(m_Main, amplitude);
    // The sign is a style, not a size: strength 2 gives width 2, strength -2 gives width 3.
    m_Main.width = std::fabs(strength) * (strength < 0.0f ? 1.5f : 1.0f);
    if (strength != 0.0f) {
        for (size_t i = 0; i < kBranchCount; ++i) {
            SStrand& branch = m_Branches[i];
            const float f = m_Fractions[i];
            // The fraction counts back from the end, so 0.25 starts the branch three quarters of
            // the way along.
            SetUpStrand(branch, BoltSum(BoltScaled(start, f), BoltScaled(end, 1.0f - f)), end);
            branch.time = t0;
            MakeKeys(branch, amplitude);
            const float r = static_cast<float>(Random().Next() * kTwoPowMinus32);
            // Between 0.35 and 0.75 of the strength's magnitude, so branches are thinner than the
            // main strand.
            branch.width = std::fabs(strength) * (0.7f + 0.8f * r) * 0.5f;
        }
    } else {
        // Replaces the width computed above, which is zero for this style.
        m_Main.width = 4.0f;
        // Each end point of a branch may shift by a twentieth of the length per axis, so up to 1
        // unit for a 20-unit bolt. Both ends share one offset, which keeps the branch parallel.
        const float reach = 0.05f * BoltDifference(end, start).Length();
        for (SStrand& branch : m_Branches) {
            const CVector o = RandomOffset(reach);
            SetUpStrand(branch, BoltSum(start, o), BoltSum(end, o));
            branch.time = t0;
            MakeKeys(branch, 2.0f);
            const float r = static_cast<float>(Random().Next() * kTwoPowMinus32);
            // Gives widths from 2.45 to 5.25, on either side of the main strand's 4.
            branch.width = 2.45f + 3.5f * 0.8f * r;
        }
    }
    // The bounds are measured from the points, so these must be built first.
    UpdateGeometry();
    ComputeBounds(true);
    m_GlowTexture.Request(kTextureType, demonStyle ? "DemonLight" : "SmtgLight");
    m_BoltTexture.Request(kTextureType, demonStyle ? "DemonLightning" : "Lightning");
}

// Moves a bolt that Create has set up. Keys, widths and textures stay, so the noise carries on;
// the parallel branches of strength zero get new random offsets on each call.
void CLightning::SetEndPoints(const CVector& start, const CVector& end)
{
    SetUpStrand(m_Main, start, end);
    if (m_Strength != 0.0f) {
        for (size_t i = 0; i < kBranchCount; ++i) {
            const float f = m_Fractions[i];
            SetUpStrand(m_Branches[i], BoltSum(BoltScaled(start, f), BoltScaled(end, 1.0f - f)), end);
        }
    } else {
        const float reach = 0.05f * BoltDifference(end, start).Length();
        for (SStrand& branch : m_Branches) {
            const CVector o = RandomOffset(reach);
            SetUpStrand(branch, BoltSum(start, o), BoltSum(end, o));
        }
    }
    // Draw does not rebuild bolts of negative strength, so their points must be renewed here.
    if (m_Strength < 0.0f)
        UpdateGeometry();
    ComputeBounds(false);
}

void CLightning::ComputeBounds(bool margin)
{
    CVector low{1e30f, 1e30f, 1e30f};
    CVector high{-1e30f, -1e30f, -1e30f};
    auto take = [&](const SStrand& strand) {
        for (const CTransformedVertex& p : strand.points) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
    };
    take(m_Main);
    for (const SStrand& branch : m_Branches)
        take(branch);
    // Without any points the limits are still inverted, so the box shrinks to the start point.
    if (low.x > high.x)
        low = high = m_Main.start;
    const CVector centre = BoltScaled(BoltSum(low, high), 0.5f);
    m_Bounds = {};
    m_Bounds.flags = BOUNDING_SPHERE | BOUNDING_BOX;
    m_Bounds.centre = centre;
    m_Bounds.boxMin = BoltDifference(low, centre);
    m_Bounds.boxMax = BoltDifference(high, centre);
    if (margin) {
        m_Bounds.boxMin = BoltDifference(m_Bounds.boxMin, {1.0f, 1.0f, 1.0f});
        m_Bounds.boxMax = BoltSum(m_Bounds.boxMax, {1.0f, 1.0f, 1.0f});
    }
    m_Bounds.radius = m_Bounds.boxMax.Length();
}

// Answers 0 only when the bolt texture cannot be used; a bolt out of view counts as drawn.
int CLightning::Draw(CD3DVisualizator& visualizator)
{
    if (m_BoltTexture.Get() == nullptr || m_BoltTexture.FinalLoad() == 0 ||
        visualizator.SetTexture(0, m_BoltTexture.Get()) == 0)
        return 0;
    CTransformPipeline* pipeline = visualizator.GetPipeline();
    // Without a pipeline the bolt counts as partly in view, and the same answer is passed on to
    // DrawStrip.
    const int seen = pipeline != nullptr ? pipeline->TestBox(m_Bounds) : 1;
    if (seen == 2)
        return 1;
    // These bolts get new points on every draw, while negative strength keeps the shape from its
    // last set-up.
    if (m_Strength >= 0.0f)
        UpdateGeometry();
    auto strip = [&](const SStrand& strand) {
        if (strand.points.empty())
            return;
        float span = 0.0f;
        float row = 0.0f;
        if (m_Strength >= 0.0f) {
            // The texture holds four strips one above the other; each draw picks one.
            span = 0.6f * strand.step.Length() * static_cast<float>(strand.Count());
            row = static_cast<float>(Random().Next() & 3u) * 0.25f;
        }
        visualizator.DrawStrip({strand.points.data(), strand.Count()}, strand.width, seen, span, row, 0.25f);
    };
    strip(m_Main);
    for (const SStrand& branch : m_Branches)
        strip(branch);
    const CVector end = BoltSum(m_Main.start, BoltScaled(m_Main.step, static_cast<float>(m_Main.Count())));
    // A 20-unit bolt gives 2.2, which positive strength limits to 1.2 and zero strength uses in
    // full.
    float size = 0.11f * BoltDifference(end, m_Main.start).Length();
    if (m_Strength > 0.0f)
        size = std::clamp(size, 0.5f, 1.2f);
    const int frame = (m_Manager->GetWorld().GetClientTick() / 2) % kGlowFrames;
    // Glows follow all the strips because DrawGlow replaces the texture set for them. Negative
    // strength has none, positive one at the end, zero one at each end.
    if (m_Strength >= 0.0f)
        DrawGlow(visualizator, end, frame, size);
    if (m_Strength == 0.0f)
        DrawGlow(visualizator, m_Main.start, frame, size);
    return 1;
}

void CLightning::DrawGlow(CD3DVisualizator& visualizator, const CVector& point, int frame, float size)
{
    (void)frame;
    if (m_GlowTexture.Get() == nullptr || m_GlowTexture.FinalLoad() == 0 ||
        visualizator.SetTexture(0, m_GlowTexture.Get()) == 0)
        return;
    IParticleWorld& world = m_Manager->GetWorld();
    const CVector towards = BoltWithLength(BoltDifference(world.GetCameraPosition(), point), 1.0f);
    // Static because the sprite styles keep pointers to the frames.
    static std::array<CSpriteFrame, kGlowFrames> frames = [] {
        std::array<CSpriteFrame, kGlowFrames> cells{};
        for (int c = 0; c < kGlowFrames; ++c) {
            const float u = static_cast<float>(c & 3) * 0.25f;
            const float v = 0.75f - static_cast<float>((c >> 2) & 3) * 0.25f;
            cells[static_cast<size_t>(c)] = {u, v + 0.25f, u + 0.25f, v};
        }
        return cells;
    }();
    // The position shifts the animation, so glows at different x need not show the same frame.
    const int64_t spin = static_cast<int64_t>(std::nearbyint(15.0f * point.x));
    // The second remainder keeps the index from going negative: tick 3 at x = -1 gives -12, which
    // becomes 3.
    const int base = static_cast<int>(((int64_t{world.GetClientTick()} + spin) % kGlowFrames + kGlowFrames) % kGlowFrames);
    std::array<CSprite, kGlowSprites> sprites{};
    std::array<CSpriteStyle, kGlowSprites> styles{};
    for (int i = 0; i < kGlowSprites; ++i) {
        // The sprites are slices of a half sphere facing the camera: at f = 0.5 the slice lies
        // half the size nearer and is 0.866 as large.
        const float f = 0.125f * static_cast<float>(i);
        const CVector centre = BoltSum(point, BoltScaled(towards, f * size));
        sprites[static_cast<size_t>(i)] = {centre.x, centre.y, centre.z, std::sqrt(1.0f - f * f) * size};
        // Steps of two through 15 frames give the eight layers eight different frames.
        styles[static_cast<size_t>(i)] = {kGlowColour, &frames[static_cast<size_t>((base + 2 * i) % kGlowFrames)]};
    }
    visualizator.DrawSprites(false, {sprites.data(), kGlowSprites}, {styles.data(), kGlowSprites});
}

CLightningManager::~CLightningManager()
{
    DestroyAll();
}

int CLightningManager::Init()
{
    // The table is shared, so only the first manager to start reads it, unless one was set before.
    if (!NoiseTableLoaded())
        LoadNoiseTable(g_settings.resourcesPath);
    return CBaseManager::Init();
}

void CLightningManager::DestroyAll()
{
    // The counts held for new bolts go back before the base class clears its objects.
    ReleaseNewBolts();
    CBaseManager::DestroyAll();
}

CBaseObject* CLightningManager::CreateInstance(int32_t)
{
    return new CLightning(*this);
}

CLightning* CLightningManager::CreateBolt()
{
    auto* bolt = dynamic_cast<CLightning*>(RegisterInstant(0, -1));
    // This count is the caller's to release; the one taken through AddNewBolt is separate.
    if (bolt != nullptr)
        bolt->AddRef();
    return bolt;
}

void CLightningManager::AddNewBolt(CLightning& bolt)
{
    bolt.AddRef();
    m_NewBolts.push_back(&bolt);
}

void CLightningManager::ReleaseNewBolts()
{
    // Detached first, so a bolt added while these are released goes into the fresh list and is not
    // lost.
    std::vector<CLightning*> bolts = std::move(m_NewBolts);
    m_NewBolts.clear();
    for (CLightning* bolt : bolts)
        bolt->Release();
}

int CLightningManager::DrawAll(CD3DVisualizator& visualizator)
{
    int result = 1;
    CBaseManagerIterator walk;
    for (CBaseObject* object = walk.First(this); object != nullptr; object = walk.Next())
        if (auto* bolt = dynamic_cast<CLightning*>(object); bolt != nullptr && bolt->Draw(visualizator) == 0)
            result = 0;
    // Released only after the walk, since this may destroy bolts that the iterator would still
    // visit.
    ReleaseNewBolts();
    return result;
}

const std::vector<float>& CLightningManager::GetNoiseTable()
{
    return NoiseTable();
}

void CLightningManager::SetNoiseTable(const uint8_t* data, size_t size)
{
    // A table given is the table: the first manager's start does not read the archive over it.
    NoiseTableLoaded() = true;
    std::vector<float>& table = NoiseTable();
    std::fill(table.begin(), table.end(), 0.0f);
    // Only whole 4-byte values count: 10 bytes fill two entries and the rest stay zero. Null data
    // just clears the table.
    const size_t count = std::min(table.size(), data != nullptr ? size / 4 : 0);
    for (size_t i = 0; i < count; ++i) {
        // Builds the number from little-endian bytes, so the result does not depend on the
        // machine's byte order or on the data's alignment.
        const uint32_t bits = uint32_t{data[4 * i]} | uint32_t{data[4 * i + 1]} << 8 | uint32_t{data[4 * i + 2]} << 16 |
                              uint32_t{data[4 * i + 3]} << 24;
        float value = 0.0f;
        std::memcpy(&value, &bits, 4);
        // The table scales every bolt's points: a value that is no number would spoil them all.
        table[i] = std::isfinite(value) ? value : 0.0f;
    }
}

void CLightningManager::LoadNoiseTable(const std::string& resourcesPath)
{
    // Set before any attempt, so a missing archive is not looked for again by later managers.
    NoiseTableLoaded() = true;
    const std::string path = resourcesPath + "gfx.res";
    // Every early return below leaves this cleared table in place, and bolts then draw without
    // noise.
    SetNoiseTable(nullptr, 0);
    if (!platform::FileExists(path))
        return;
    CMappedResource archive;
    if (archive.OpenResource(path.c_str(), false) == 0)
        return;
    uint32_t size = 0;
    uint8_t* data = archive.GetResource("lightning.dat", &size);
    if (data == nullptr) {
        ReportError("Unable to open file gfx.res\\lightning.dat");
        return;
    }
    SetNoiseTable(data, size);
    // SetNoiseTable has copied the values by now, so the resource can be given back.
    archive.CloseFile(data);
}

/*
 * Emits, moves and draws the particles of one system, with type-specific behaviour supplied by
 * init, update and source callbacks. Segment is the tick: it finds how far the emitter moved, runs
 * the sources, updates the living particles, emits new ones and leaves a box around them for the
 * view test. Draw runs between ticks and blends the previous and current state that Segment and
 * AddParticle keep in the records. Records are borrowed from the manager's pool and go back there.
 * The callbacks must be set before the first tick, and the count of unseen draws kept by Draw can
 * put Segment to sleep.
 */
#include "effects/particles/Particle.h"

#include <algorithm>
#include <cmath>

#include "core/math/IsaacRandom.h"
#include "effects/particles/ParticleManager.h"
#include "render/TransformPipeline.h"
#include "render/TLPipeline.h"

namespace {

// Starting the lower corner at +100000 and the upper at -100000 makes the first point replace
// both, provided coordinates stay within that range.
constexpr float kBoundsStart = 100000.0f;
constexpr uint32_t kCarrierRemoved = 0x1;
// The body-part selectors of a unit above the named parts.
constexpr int32_t kLastCarrierPart = 12;

// The sprite and attribute arrays of the drawing, shared by all systems (the drawing runs on the
// game thread only) and only ever grown.
struct CParticleDrawArrays {
    CAlignedArray<CSprite> sprites;
    CAlignedArray<CSpriteStyle> styles;
};

CParticleDrawArrays& ParticleDrawArrays()
{
    static CParticleDrawArrays arrays;
    return arrays;
}

// Blends one colour channel, t being the weight of the current value, and cuts off the fraction:
// current 200, previous 100 and t 0.25 give 125.
uint8_t BlendByte(uint32_t current, uint32_t previous, int shift, float t)
{
    const float c = static_cast<float>((current >> shift) & 0xFF);
    const float p = static_cast<float>((previous >> shift) & 0xFF);
    return static_cast<uint8_t>(t * c + (1.0f - t) * p);
}

// The first of the parts, else the body, else the top of the model.
CVector UnitPartPoint(IParticleCarrier& carrier, const char* prefix)
{
    CVector point;
    if (carrier.FindCarrierPartPoint(prefix, point) || carrier.FindCarrierPartPoint("bd", point))
        return point;
    const CVector& position = carrier.GetCarrierObject().m_WorldPosition;
    const CBoundingVolume volume = carrier.GetCarrierVolume();
    return {position.x, position.y, position.z + volume.boxMax.z};
}

} // namespace

// The random number is scaled to the range a to b: for a = -1 and b = 1, a draw of 2^31 gives 0.
// Draws next to 2^32 round up when converted to float, so b itself can come out.
float RandomUniform(CIsaacRandom& random, float a, float b)
{
    return a + (b - a) * static_cast<float>(random.Next()) / 4294967296.0f;
}

CParticle::CParticle(CParticleManager& manager, IParticleWorld& world)
    : m_ParticleManager(&manager), m_World(&world), m_Texture(world.GetTextureSource())
{
}

// The carrier's list refers to this object without owning it, so destruction has to go through
// Done to leave the carrier. After an earlier Done this finds no particles and no carrier, and
// merely resets again.
CParticle::~CParticle()
{
    Done();
}

void CParticle::FreeAllParticles()
{
    for (CParticleRecord* particle : m_Particles)
        m_ParticleManager->FreeParticle(particle);
    m_Particles.clear();
}

// The carrier must be left before Reset, which nulls m_Carrier without telling the carrier; in the
// other order its attachment list would keep a pointer to this system.
void CParticle::Done()
{
    FreeAllParticles();
    m_Texture.Reset();
    if (m_Carrier != nullptr)
        AttachTo(nullptr);
    Reset();
}

// Puts the parameters back to their defaults but leaves the particle list, the particle cap, the
// frame rectangles and the state bits as they are.
void CParticle::Reset()
{
    m_LocalPosition = {};
    m_LocalOrientation.SetIdentity();
    m_Carrier = nullptr;
    m_EmitterPlaced = false;
    m_EmissionChance = 0;
    m_ParticlesPerTick = 0;
    m_ParticleLife = -1;
    m_FrameCount = 1;
    m_FramesPerRow = 1;
    m_TicksPerFrame = 10000;
    m_UnseenCount = 0;
    m_Texture.Reset();
    std::fill(std::begin(m_Wind), std::end(m_Wind), 0.0f);
    m_Extent = {};
    m_CarrierPart = 0;
    m_Additive = 0;
    m_InitCallback = nullptr;
    m_UpdateCallback = nullptr;
    m_SourceCallback = nullptr;
    m_Sources.SetSize(0);
    m_SpreadMin = {};
    m_SpreadMax = {};
    m_ParticleSize = 1.0f;
    m_ParamD = 1.0f;
    m_ParamE = 1.0f;
    m_SizeFactor = 1.0f;
    m_Speed = 0.0f;
    m_Factor = 0.0f;
    m_ParamF = 0.0f;
    m_ParamG = 0.0f;
    m_ParamH = 0.0f;
    // With this spacing, a travel of up to 500 units in a tick rounds to zero tries, so a type
    // that sets nothing else does not emit by distance.
    m_EmissionSpacing = 1000.0f;
    m_TextureName = "";
}

// Numbers the atlas cells row by row from the top left. With 4 frames per row, frame 5 is column
// 1, row 1: u runs from about 0.252 to 0.498 and v from 0.748 down to 0.502. The inset keeps the
// rectangle's edges off the neighbouring cells.
void CParticle::CutFrames()
{
    m_Frames.SetSize(m_FrameCount);
    if (m_FrameCount <= 0 || m_FramesPerRow <= 0)
        return;
    const float cell = 1.0f / static_cast<float>(m_FramesPerRow);
    const float inset = 1.0f / 512.0f;
    for (int i = 0; i < m_FrameCount; ++i) {
        const float column = static_cast<float>(i % m_FramesPerRow);
        const float row = static_cast<float>(i / m_FramesPerRow);
        // v counts from the bottom of the picture.
        m_Frames[i] = {column * cell + inset, 1.0f - (row * cell + inset), (column + 1.0f) * cell - inset,
                       1.0f - ((row + 1.0f) * cell - inset)};
    }
}

// Gives the world point the system hangs on, without its local offset. Lacking kCarrierPartPoint
// this is the carrier's own position; otherwise a unit is asked for the selected body part, and
// other objects give a point above them.
CVector CParticle::GetCarrierPoint(IParticleCarrier* carrier)
{
    if (carrier == nullptr)
        return {};
    CPlacedObject& object = carrier->GetCarrierObject();
    const CVector& position = object.m_WorldPosition;
    if ((GetState() & kCarrierPartPoint) == 0)
        return position;
    // This range check also guards the two tables below: selectors 1 to 7 index the prefixes, and
    // 8 to 12 become 0 to 4 in the body names.
    if (object.GetClassId() != ClassId::CUnit || m_CarrierPart > kLastCarrierPart || m_CarrierPart < 0) {
        const CBoundingVolume volume = carrier->GetCarrierVolume();
        // A sphere of radius 2 puts the point 3.2 above the position; a box uses its full height.
        const float h = (volume.flags & BOUNDING_SPHERE) ? 1.6f * volume.radius : volume.boxMax.z - volume.boxMin.z;
        return {position.x, position.y, position.z + h};
    }
    static const char* const kPartPrefixes[] = {nullptr, "hd", "hd", "lh2", "rh2", "ll2", "rl2", "bd"};
    static const char* const kBodyParts[] = {"body00", "body01", "body02", "body03", "body04"};
    if (m_CarrierPart == 0)
        return carrier->GetCarrierHandPosition();
    if (m_CarrierPart >= 8)
        return GetNamedPartPoint(*carrier, kBodyParts[m_CarrierPart - 8]);
    CVector point = UnitPartPoint(*carrier, kPartPrefixes[m_CarrierPart]);
    // Selectors 1 and 2 share the same part; 2 lies one unit higher.
    if (m_CarrierPart == 2)
        point.z += 1.0f;
    return point;
}

CVector CParticle::GetNamedPartPoint(IParticleCarrier& carrier, const char* name)
{
    return UnitPartPoint(carrier, name);
}

// The local position is an offset while carried and a world position while free, so the carrier's
// point is added in the first case alone.
CVector CParticle::GetPosition()
{
    if (m_Carrier == nullptr)
        return m_LocalPosition;
    CVector point = GetCarrierPoint(m_Carrier);
    CVector::Accumulate(point, m_LocalPosition);
    return point;
}

// A box is turned into a radius by taking half its diagonal: sides 2, 4 and 4 have a diagonal of 6
// and give 3.
void CParticle::GetCarrierBounds(CVector& offset, float& radius)
{
    if (m_Carrier == nullptr) {
        offset = {};
        radius = 0.1f;
        return;
    }
    m_Carrier->UpdateCarrierBounds();
    const CBoundingVolume volume = m_Carrier->GetCarrierVolume();
    if (volume.flags & BOUNDING_SPHERE) {
        radius = volume.radius;
    } else {
        const CVector d{volume.boxMax.x - volume.boxMin.x, volume.boxMax.y - volume.boxMin.y,
                        volume.boxMax.z - volume.boxMin.z};
        radius = 0.5f * d.Length();
    }
    offset = {0.0f, 0.0f, volume.centre.z};
}

// Changing from one carrier to another keeps the local offset. Going free folds the carrier's
// point into it: offset (0, 0, 1) at point (10, 5, 0) becomes world position (10, 5, 1).
void CParticle::AttachTo(IParticleCarrier* carrier)
{
    if (carrier == m_Carrier) {
        if (carrier == nullptr) {
            m_EmitterPosition = m_LocalPosition;
            m_EmitterPlaced = true;
        }
        return;
    }
    IParticleCarrier* old = m_Carrier;
    if (old != nullptr) {
        // Free again: keep the place in the world that the carrier gave.
        const CVector point = GetCarrierPoint(old);
        // Cleared before the old carrier is told, so that a nested AttachTo(nullptr) would find
        // nothing left to leave and could not add the point twice.
        m_Carrier = nullptr;
        if (carrier == nullptr)
            CVector::Accumulate(m_LocalPosition, point);
        old->DetachParticle(*this);
    }
    m_Carrier = carrier;
    m_EmitterPlaced = true;
    if (carrier != nullptr) {
        carrier->UpdateCarrierBounds();
        carrier->AttachParticle(*this);
        // The next tick adds the offset.
        m_EmitterPosition = GetCarrierPoint(carrier);
    } else {
        m_EmitterPosition = m_LocalPosition;
    }
}

// Both bits must go: a free system with kStaysWithoutParticles set would go on ticking after its
// last particle.
void CParticle::Detach()
{
    SetState(GetState() & ~(kEmitting | kStaysWithoutParticles));
    AttachTo(nullptr);
}

void CParticle::Clear()
{
    FreeAllParticles();
    Detach();
}

// The stay bit keeps a free system alive for a later StartEmitting. A carried one still ends once
// it is empty, because Segment does not look at that bit while there is a carrier.
void CParticle::StopEmitting()
{
    SetState((GetState() & ~kEmitting) | kStaysWithoutParticles);
}

void CParticle::StartEmitting()
{
    SetState(GetState() | kEmitting | kStaysWithoutParticles);
}

// Factors accumulate over calls, so scaling by 2 twice gives 4. Particles already emitted keep
// their size.
void CParticle::Scale(float f)
{
    CVector::Scaled(m_SpreadMin, m_SpreadMin, f);
    CVector::Scaled(m_SpreadMax, m_SpreadMax, f);
    m_ParticleSize *= f;
    m_SizeFactor *= f;
    m_Speed *= f;
    m_EmissionSpacing *= f;
}

void CParticle::GrowBounds(const CVector& p)
{
    m_BoundsMin = {std::min(m_BoundsMin.x, p.x), std::min(m_BoundsMin.y, p.y), std::min(m_BoundsMin.z, p.z)};
    m_BoundsMax = {std::max(m_BoundsMax.x, p.x), std::max(m_BoundsMax.y, p.y), std::max(m_BoundsMax.z, p.z)};
}

// Pooled records hold old contents; without these copies the first draw would blend from some
// earlier particle's state.
void CParticle::AddParticle(CParticleRecord* particle)
{
    particle->dead = 0;
    particle->previousPosition = particle->position;
    particle->previousSize = particle->size;
    particle->previousColour = particle->colour;
    particle->previousFrame = particle->frame;
    GrowBounds(particle->position);
    m_Particles.push_back(particle);
}

// The init callback may refuse by returning 0; the record then goes straight back to the pool and
// the list is unchanged.
bool CParticle::TryEmit(int index)
{
    CParticleRecord* particle = m_ParticleManager->AllocParticle();
    if (m_InitCallback(*this, *particle, index) != 0) {
        AddParticle(particle);
        return true;
    }
    m_ParticleManager->FreeParticle(particle);
    return false;
}

int CParticle::Segment()
{
    // Returning 1 keeps the sleeping system alive. It wakes when Draw finds its box in view and
    // sets the count back to 0.
    if (m_UnseenCount > kSleepAfterUnseen && (GetState() & kSleepsUnseen))
        return 1;
    m_World->GetWind(m_Wind);
    m_BoundsMin = {kBoundsStart, kBoundsStart, kBoundsStart};
    m_BoundsMax = {-kBoundsStart, -kBoundsStart, -kBoundsStart};
    // Done before the carrier's point is read, so the system carries on as a free one at the place
    // it last had.
    if (m_Carrier != nullptr && (m_Carrier->GetCarrierObject().GetState() & kCarrierRemoved))
        AttachTo(nullptr);

    // The emitter and how far it moved.
    CVector e = m_LocalPosition;
    if (m_Carrier != nullptr) {
        e = GetCarrierPoint(m_Carrier);
        CVector::Accumulate(e, m_LocalPosition);
    }
    if (!m_EmitterPlaced) {
        m_EmitterPosition = e;
        m_EmitterPlaced = true;
    }
    m_Movement = {e.x - m_EmitterPosition.x, e.y - m_EmitterPosition.y, e.z - m_EmitterPosition.z};
    m_EmitterPosition = e;
    m_MoveDistance = m_Movement.Length();
    if (m_MoveDistance > 0.001f) {
        // A horizontal vector at right angles to the movement. For straight up or down it has no
        // length, so the next choice is used: movement (0, 0, 2) gives (-2, 0, 0), which divides
        // to (-1, 0, 0).
        CVector side{m_Movement.y, -m_Movement.x, 0.0f};
        if (side.Length() < 1e-10f)
            side = {m_Movement.y - m_Movement.z, -m_Movement.x, m_Movement.x};
        m_SideVector = VectorDivided(side, side.Length());
        const CVector up = m_Movement.Cross(m_SideVector);
        m_UpVector = VectorDivided(up, up.Length());
    } else {
        m_SideVector = {};
        m_UpVector = {};
    }

    for (int i = 0; i < m_Sources.GetSize(); ++i)
        m_SourceCallback(*this, m_Sources[i]);

    // Update the living particles and drop those that died in the tick before. A callback may
    // append particles; they are visited in this walk too.
    size_t kept = 0;
    // Walks by index and reads the size again on each pass, since a callback that appends may
    // reallocate the vector.
    for (size_t r = 0; r < m_Particles.size(); ++r) {
        CParticleRecord* particle = m_Particles[r];
        if (particle->dead != 0) {
            m_ParticleManager->FreeParticle(particle);
            continue;
        }
        particle->previousPosition = particle->position;
        particle->previousSize = particle->size;
        particle->previousColour = particle->colour;
        particle->previousFrame = particle->frame;
        if (m_UpdateCallback(*this, *particle) == 0) {
            // Drawn once more as it was, removed at the next tick.
            particle->dead = 1;
            particle->position = particle->previousPosition;
            particle->size = particle->previousSize;
            particle->frame = particle->previousFrame;
            particle->colour = particle->previousColour;
        }
        GrowBounds(particle->position);
        // Closes the gaps left by freed records while keeping the order; kept does not run ahead
        // of r, so no unvisited entry is overwritten.
        m_Particles[kept++] = m_Particles[r];
    }
    m_Particles.resize(kept);

    // Emission: one try per spacing travelled, at least the tries per tick, and never more than
    // the tries one tick may take. The count is taken in double so that a vanishing spacing cannot
    // overflow it.
    const double exact = std::nearbyint(static_cast<double>(m_MoveDistance) / static_cast<double>(m_EmissionSpacing));
    // A travel of 3 with spacing 0.5 gives 6 tries. Spacing 0 gives infinity, cut to the limit, or
    // with no travel a NaN, which fails the comparison and gives 0.
    int64_t n = exact > 0.0 ? static_cast<int64_t>(std::min(exact, static_cast<double>(kMostEmissionTries))) : 0;
    n = std::min<int64_t>(std::max<int64_t>(n, m_ParticlesPerTick), kMostEmissionTries);
    if ((GetState() & kEmitting) && ((GetState() & kEmitsOnlyCarried) == 0 || m_Carrier != nullptr)) {
        CIsaacRandom& random = m_World->GetRandom();
        int passed = 0;
        for (int64_t t = 0; t < n && static_cast<int32_t>(m_Particles.size()) < m_MaxParticles; ++t) {
            if (static_cast<int32_t>(random.Next() % 100) >= m_EmissionChance)
                continue;
            // The index counts successful rolls, including those whose particle the init callback
            // then refuses, so a refusal does not trigger the extra try below.
            TryEmit(passed++);
        }
        // A likely emission that failed every roll still gives one particle.
        if (passed == 0 && m_EmissionChance > 50 && n > 0 && static_cast<int32_t>(m_Particles.size()) < m_MaxParticles)
            TryEmit(0);
    }

    // The volume that the view test checks.
    const CVector centre{(m_BoundsMin.x + m_BoundsMax.x) * 0.5f, (m_BoundsMin.y + m_BoundsMax.y) * 0.5f,
                         (m_BoundsMin.z + m_BoundsMax.z) * 0.5f};
    // Corners are stored relative to the centre: x from 2 to 6 gives centre 4 and corners -2 and
    // 2. Without particles the box stays inside out, but Draw returns before testing it.
    m_TestVolume.centre = centre;
    m_TestVolume.radius = 0.0f;
    m_TestVolume.boxMin = {m_BoundsMin.x - centre.x, m_BoundsMin.y - centre.y, m_BoundsMin.z - centre.z};
    m_TestVolume.boxMax = {m_BoundsMax.x - centre.x, m_BoundsMax.y - centre.y, m_BoundsMax.z - centre.z};
    m_TestVolume.flags |= BOUNDING_BOX;

    // A carried system lives while it emits or has particles. A free one needs a particle or the
    // stay bit; kEmitting alone does not keep it.
    if (m_Carrier != nullptr)
        return ((GetState() & kEmitting) == 0 && m_Particles.empty()) ? 0 : 1;
    if (GetState() & kStaysWithoutParticles)
        return 1;
    return m_Particles.empty() ? 0 : 1;
}

int CParticle::Draw(CD3DVisualizator& visualizator)
{
    if (m_Particles.empty())
        return 1;
    CTransformPipeline* pipeline = visualizator.GetPipeline();
    // Without a pipeline the test is skipped and the system counts as seen.
    if (pipeline != nullptr && pipeline->TestBox(m_TestVolume) == VISIBLE_OUTSIDE) {
        ++m_UnseenCount;
        return 1;
    }
    m_UnseenCount = 0;
    const float t = std::clamp(m_World->GetTickFraction(), 0.0f, 1.0f);

    // The arrays are shared, so what is written here lasts until the next system draws.
    CParticleDrawArrays& arrays = ParticleDrawArrays();
    const int count = static_cast<int>(m_Particles.size());
    arrays.sprites.Reserve(std::max(kDrawArrayMinimum, count));
    arrays.styles.Reserve(std::max(kDrawArrayMinimum, count));
    arrays.sprites.SetSize(count);
    arrays.styles.SetSize(count);

    if (m_Texture.Get() == nullptr || m_Texture.FinalLoad() == 0 || visualizator.SetTexture(0, m_Texture.Get()) == 0)
        return 0;
    // t weighs the current tick and u the one before: a coordinate going from 2 to 4 is drawn at
    // 2.5 when t is 0.25.
    const float u = 1.0f - t;
    for (int i = 0; i < count; ++i) {
        const CParticleRecord& p = *m_Particles[i];
        arrays.sprites[i] = {t * p.position.x + u * p.previousPosition.x, t * p.position.y + u * p.previousPosition.y,
                             t * p.position.z + u * p.previousPosition.z, t * p.size + u * p.previousSize};
        const uint32_t colour = (uint32_t{BlendByte(p.colour, p.previousColour, 24, t)} << 24) |
                                (uint32_t{BlendByte(p.colour, p.previousColour, 16, t)} << 16) |
                                (uint32_t{BlendByte(p.colour, p.previousColour, 8, t)} << 8) |
                                uint32_t{BlendByte(p.colour, p.previousColour, 0, t)};
        // A frame past the type's last rectangle (a flash that picks one frame too many) shows the
        // last one, never the whole atlas.
        const int frames = m_Frames.GetSize();
        const int frame = std::clamp(p.previousFrame, 0, std::max(frames - 1, 0));
        arrays.styles[i] = {colour, frames > 0 ? &m_Frames[frame] : nullptr};
    }
    return visualizator.DrawSprites(m_Additive != 0, {arrays.sprites.GetData(), count},
                                    {arrays.styles.GetData(), count});
}

// One particle system of the client world: an emitter, free at a world position or carried by an
// object at one of its body parts, and the particles it has emitted. The type id decides the
// parameters, the texture and three behaviour callbacks; what all types share lives here: the tick,
// the drawing, attachment to a carrier and the small operations that other code calls. Only the
// particle manager makes them; the server never sees them.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/objects/PlacedObject.h"
#include "effects/particles/ParticleWorld.h"
#include "render/AlignedArray.h"
#include "render/RenderTypes.h"
#include "render/Visualizator.h"
#include "render/textures/TextureHandle.h"

class CD3DVisualizator;
class CParticleManager;

// One particle (100 bytes). Records are pooled by the manager and come back with old contents, so a
// behaviour's init sets every field that its update and the drawing read.
struct CParticleRecord {
    CVector position;
    float size;
    CVector previousPosition;
    float previousSize;
    CVector vector1, vector2, vector3;
    int32_t frame;
    int32_t previousFrame; // the one that is drawn
    int32_t frameTimer;
    int32_t life;
    int32_t counter;
    uint32_t colour; // ARGB
    uint32_t previousColour;
    int32_t dead; // nonzero: leaves the list at the next tick
};
static_assert(sizeof(CParticleRecord) == 100);

// Per-system state that the source callback advances every tick: fourteen 32-bit words whose meaning
// each behaviour gives; integers are kept bit for bit beside the floats.
struct CParticleSource {
    float values[14];

    int32_t GetInt(int i) const
    {
        int32_t v;
        std::memcpy(&v, &values[i], 4);
        return v;
    }
    void SetInt(int i, int32_t v) { std::memcpy(&values[i], &v, 4); }
};
static_assert(sizeof(CParticleSource) == 56);

class CParticle : public CPlacedObject {
public:
    // State word bits.
    static constexpr uint32_t kEmitting = 0x1;
    static constexpr uint32_t kEmitsOnlyCarried = 0x2;
    static constexpr uint32_t kStaysWithoutParticles = 0x4;
    static constexpr uint32_t kTicksWhilePaused = 0x8;
    static constexpr uint32_t kCarrierPartPoint = 0x10;
    static constexpr uint32_t kSleepsUnseen = 0x20;
    static constexpr uint32_t kHidden = 0x40;
    // Draws in a row outside the view after which a sleeping system stops ticking.
    static constexpr int32_t kSleepAfterUnseen = 56;
    static constexpr int kDrawArrayMinimum = 4096;
    // The most emission tries of one tick. Every type fills up to its cap (4000 at the most; the
    // poison cloud lays its whole cloud in one try) well within it at its emission chance (50 % and
    // up); a scale of 0 from the server makes the spacing 0 and the travel count endless.
    static constexpr int32_t kMostEmissionTries = 16384;

    using InitCallback = int (*)(CParticle& system, CParticleRecord& particle, int index);
    using UpdateCallback = int (*)(CParticle& system, CParticleRecord& particle);
    using SourceCallback = void (*)(CParticle& system, CParticleSource& source);

    CParticle(CParticleManager& manager, IParticleWorld& world);
    ~CParticle() override;

    // Builds the system for its type id (ParticleTypes.cpp); 1 when built.
    int Init() override { return Create(); }
    int Create();
    // Gives the particles back to the pool, lets go of the texture, leaves the carrier and resets.
    void Done() override;
    // One tick; 0 when the system is finished.
    int Segment() override;
    // Never saved: the root's empty versions.
    void Load(CDataStream&) override {}
    void Save(CDataStream&) override {}
    const char* GetClassName() const override { return "CParticle"; }
    ClassId GetClassId() const override { return ClassId::CParticle; }

    // Draws the particles between their last two ticks; 0 when the texture cannot be set.
    int Draw(CD3DVisualizator& visualizator);

    void Reset();
    // Moves the system onto the object (null: frees it where it is in the world).
    void AttachTo(IParticleCarrier* carrier);
    // Stops emitting and frees the system: it ends with its last particle.
    void Detach();
    // Drops every particle and detaches: the system ends at its next tick.
    void Clear();
    void StopEmitting();
    void StartEmitting();
    // Multiplies the spreads, the particle size, the size factor, the speed and the spacing by f.
    void Scale(float f);

    CVector GetPosition();
    CVector GetCarrierPoint(IParticleCarrier* carrier);
    CVector GetNamedPartPoint(IParticleCarrier& carrier, const char* name);
    // Offset (0, 0, z of the centre) and radius of the carrier's model; ((0, 0, 0), 0.1) when free.
    void GetCarrierBounds(CVector& offset, float& radius);
    // Appends a particle that has been set up, its previous state equal to its current one.
    void AddParticle(CParticleRecord* particle);

    IParticleCarrier* GetCarrier() const { return m_Carrier; }
    CParticleManager& GetParticleManager() const { return *m_ParticleManager; }
    IParticleWorld& GetParticleWorld() const { return *m_World; }
    const std::vector<CParticleRecord*>& GetParticles() const { return m_Particles; }
    CAlignedArray<CParticleSource>& GetSources() { return m_Sources; }
    const CAlignedArray<CSpriteFrame>& GetFrames() const { return m_Frames; }
    CTexture* GetTexture() const { return m_Texture.Get(); }
    const CBoundingVolume& GetTestVolume() const { return m_TestVolume; }
    // Sets the number of source records (the behaviour fills them).
    void SetSourceCount(int count) { m_Sources.SetSize(count); }

    // The emitter, as the last tick left it.
    CVector m_EmitterPosition;
    CVector m_Movement;
    CVector m_SideVector;
    CVector m_UpVector;
    float m_MoveDistance = 0.0f;
    // Emission.
    int32_t m_EmissionChance = 0; // percent per try
    int32_t m_ParticlesPerTick = 0;
    float m_EmissionSpacing = 1000.0f;
    int32_t m_MaxParticles = 500;
    // Frames of the texture.
    int32_t m_FrameCount = 1;
    int32_t m_FramesPerRow = 1;
    int32_t m_TicksPerFrame = 10000;
    int32_t m_UnseenCount = 0;
    // Behaviour parameters.
    int32_t m_ParticleLife = -1;
    CVector m_SpreadMin;
    CVector m_SpreadMax;
    float m_ParticleSize = 1.0f;
    float m_Speed = 0.0f;
    float m_Factor = 0.0f;
    float m_ParamD = 1.0f;
    float m_ParamE = 1.0f;
    float m_ParamF = 0.0f;
    float m_ParamG = 0.0f;
    float m_SizeFactor = 1.0f;
    float m_ParamH = 0.0f;
    CVector m_Extent;
    int32_t m_CarrierPart = 0; // body-part selector 0..12
    float m_Wind[4] = {};
    int32_t m_Additive = 0;
    CVector m_BoundsMin{100000.0f, 100000.0f, 100000.0f};
    CVector m_BoundsMax{-100000.0f, -100000.0f, -100000.0f};
    InitCallback m_InitCallback = nullptr;
    UpdateCallback m_UpdateCallback = nullptr;
    SourceCallback m_SourceCallback = nullptr;
    // The texture name the type asked for (type 6).
    const char* m_TextureName = "";

private:
    void GrowBounds(const CVector& p);
    // Rebuilds the frame rectangles from the frame count and the frames per row.
    void CutFrames();
    // Tries one emission with the index; true when the particle was kept.
    bool TryEmit(int index);
    void FreeAllParticles();

    CParticleManager* m_ParticleManager;
    IParticleWorld* m_World;
    IParticleCarrier* m_Carrier = nullptr; // not counted: the carrier's attachment list holds us
    // False from creation until the emitter was first placed (AttachTo or the first tick), so that
    // a system made at a distance from the origin does not take its placing for a movement.
    bool m_EmitterPlaced = false;
    CAlignedArray<CParticleSource> m_Sources;
    CBoundingVolume m_TestVolume;
    std::vector<CParticleRecord*> m_Particles;
    CAlignedArray<CSpriteFrame> m_Frames;
    CTextureHandle m_Texture;
};

// The two small helpers that the behaviours share.
inline CVector VectorDivided(const CVector& v, float d)
{
    return {v.x / d, v.y / d, v.z / d};
}
// a + (b - a) x Next / 2^32.
float RandomUniform(CIsaacRandom& random, float a, float b);

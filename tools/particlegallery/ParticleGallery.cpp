/*
 * Draws one particle system or one lightning bolt at a time and hands the picture back as ARGB
 * pixels with a checksum. The gallery is itself the world that the two managers ask for wind,
 * ground, camera, clock and random numbers, so its answers decide what they draw. A picture starts
 * by clearing the previous one's effects, reseeding the generator and setting the clock to 0.
 * BeginFrame then opens the scene and pushes the camera, the manager draws, and Capture pops the
 * camera and reads the pixels. BeginFrame and Capture must stay paired, since they share the
 * matrix stacks and the open scene.
 */
#include "particlegallery/ParticleGallery.h"

#include <cmath>
#include <cstring>

#include "core/math/IsaacRandom.h"
#include "effects/particles/Particle.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/PixelFormat.h"
#include "render/TransformPipeline.h"
#include "runtime/Settings.h"

// A figure of a man's size standing at the origin, facing +x, with the body parts that the systems
// ask units for. It answers as a unit, so that the systems take their body-part points from it.
class CGalleryFigure : public CPlacedObject, public IParticleCarrier {
public:
    // The box is given relative to its centre: 0.9 up, plus and minus 0.9, makes a body from the
    // ground to 1.8. The radius is the half diagonal, the root of 0.09 + 0.09 + 0.81, about 0.995,
    // so the sphere encloses the box.
    CGalleryFigure()
    {
        SetState(kShownUnitBit);
        m_Volume.flags = BOUNDING_BOX;
        m_Volume.centre = {0.0f, 0.0f, 0.9f};
        m_Volume.boxMin = {-0.3f, -0.3f, -0.9f};
        m_Volume.boxMax = {0.3f, 0.3f, 0.9f};
        m_Volume.radius = m_Volume.boxMax.Length();
    }
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "CGalleryFigure"; }
    ClassId GetClassId() const override { return ClassId::CUnit; }

    CPlacedObject& GetCarrierObject() override { return *this; }
    void UpdateCarrierBounds() override {}
    CBoundingVolume GetCarrierVolume() override { return m_Volume; }
    bool FindCarrierPartPoint(const char* prefix, CVector& point) override
    {
        static const struct {
            const char* name;
            CVector point;
        } kParts[] = {{"hd", {0.0f, 0.0f, 1.7f}},         {"bd", {0.0f, 0.0f, 1.15f}},
                      {"lh2", {0.1f, 0.32f, 0.95f}},      {"rh2", {0.1f, -0.32f, 0.95f}},
                      {"ll2", {0.0f, 0.12f, 0.45f}},      {"rl2", {0.0f, -0.12f, 0.45f}},
                      {"body00", {0.0f, 0.0f, 1.35f}},    {"body01", {0.0f, 0.0f, 1.0f}}};
        // The first name that begins with the prefix wins, so the table's order counts: "body"
        // finds body00 at height 1.35, not body01. When nothing matches, the point is left as the
        // caller had it.
        for (const auto& part : kParts)
            if (std::strncmp(part.name, prefix, std::strlen(prefix)) == 0) {
                point = part.point;
                return true;
            }
        return false;
    }
    CVector GetCarrierHandPosition() override { return {0.25f, -0.3f, 1.1f}; }
    float GetCarrierUnitRadius() override { return 0.5f; }
    // The list holds a counted reference, which DetachParticle gives back, so a listed system
    // stays alive while the figure carries it.
    void AttachParticle(CParticle& system) override
    {
        system.AddRef();
        m_Attached.push_back(&system);
    }
    void DetachParticle(CParticle& system) override
    {
        // The entry goes before the reference does, because Release may free the system and the
        // list must not keep a dangling pointer.
        std::erase(m_Attached, &system);
        system.Release();
    }
    float GetCarrierRadius() override { return 0.6f; }
    bool IsCarrierDead() override { return false; }
    int32_t GetCarrierMovementMode() override { return 0; }
    // It walks along +x at a slow pace, so that order paths and trails have somewhere to go.
    CVector GetCarrierPositionAt(int32_t tick) override { return {0.05f * static_cast<float>(tick), 0.0f, 0.0f}; }

    // Lets go of every system still attached, where it stands.
    void DropAll()
    {
        // The loop ends only if AttachTo(nullptr) comes back through DetachParticle, the one place
        // here that shortens the list. Looking up back() afresh each time avoids holding an
        // iterator across that erase.
        while (!m_Attached.empty())
            m_Attached.back()->AttachTo(nullptr);
    }

private:
    // The state bit of a unit that the particle layer draws the systems of.
    static constexpr uint32_t kShownUnitBit = 0x400000;
    CBoundingVolume m_Volume;
    std::vector<CParticle*> m_Attached;
};

namespace {

constexpr float kGalleryView = 1.0471976f; // 60 degrees

// One generator for the whole process, made at first use. Galleries therefore share it, and one
// gallery's Reseed restarts the sequence for the others.
CIsaacRandom& GalleryRandom()
{
    static CIsaacRandom random;
    return random;
}

} // namespace

CParticleGallery::CParticleGallery(int width, int height, uint32_t seed)
    : m_Width(width), m_Height(height), m_Seed(seed)
{
    CSettings settings;
    settings.fullScreen = 0;
    settings.videoWidth = width;
    settings.videoHeight = height;
    // On failure the managers and the figure stay null and m_Ready stays false. The drawing
    // methods test the flag, and the destructor tests the pointers.
    if (!m_Visualizator.Create(settings))
        return;
    m_Visualizator.SetCameraFrustum(0.5f, 200.0f, kGalleryView);
    m_Textures.Create(nullptr);
    // The device exists only after Create has succeeded above, so the textures cannot be set up
    // earlier.
    m_Textures.SetDevice(m_Visualizator.GetDevice());
    m_Particles = std::make_unique<CParticleManager>(*this);
    m_Particles->Create(nullptr);
    m_Lightning = std::make_unique<CLightningManager>(*this);
    m_Lightning->Create(nullptr);
    m_Figure = std::make_unique<CGalleryFigure>();
    m_Figure->AddRef(); // held here; the systems' counts never free it
    m_Ready = true;
}

// Takes things down from user to used: systems leave the figure, the managers drop their effects,
// then the textures go, and the device last. The figure is the last member and so the first to be
// deleted after this body, which is why its list has to be empty by then.
CParticleGallery::~CParticleGallery()
{
    if (m_Figure)
        m_Figure->DropAll();
    if (m_Particles)
        m_Particles->DestroyAll();
    if (m_Lightning)
        m_Lightning->DestroyAll();
    m_Textures.Done();
    m_Visualizator.Release();
}

void CParticleGallery::GetWind(float wind[4])
{
    // Still air pointing east, so that a drifting type shows which way it would go.
    wind[0] = 1.0f;
    wind[1] = 0.0f;
    wind[2] = 0.0f;
    wind[3] = 0.0f;
}

CIsaacRandom& CParticleGallery::GetRandom()
{
    return GalleryRandom();
}

CQuaternion CParticleGallery::GetCameraOrientation()
{
    // Its Z axis points north, along the view.
    CQuaternion q;
    // Cosine and sine of -45 degrees, that is, a turn of -90 degrees about x, which carries (0, 0,
    // 1) to (0, 1, 0). The small downward tilt that Look gives the view is not part of it.
    q.w = 0.70710678f;
    q.x = -0.70710678f;
    q.y = 0.0f;
    q.z = 0.0f;
    return q;
}

void CParticleGallery::GetDeckAt(float, float, CVector& normal, float& height)
{
    normal = {0.0f, 0.0f, 1.0f};
    height = 0.0f;
}

// Fills the seed words from m_Seed by wrapping 32-bit arithmetic. With seed 1, word 0 is
// 0x9E3779B9 and word 1 is 0x24234424. The second multiplier is odd, so no two words of one seed
// are equal. Called before an effect is created, so that its creation already draws from the fresh
// sequence.
void CParticleGallery::Reseed()
{
    CIsaacRandom::Words words{};
    for (int i = 0; i < CIsaacRandom::kSize; ++i)
        words[static_cast<size_t>(i)] = m_Seed * 0x9E3779B9u + static_cast<uint32_t>(i) * 0x85EBCA6Bu;
    // A generator is seeded only once: every picture starts from a fresh one.
    GalleryRandom() = CIsaacRandom{};
    GalleryRandom().InitSeeded(words);
}

void CParticleGallery::Look()
{
    // South of the figure, above its head, looking north and a little down.
    m_Eye = {0.0f, -m_Distance, 1.0f + 0.23f * m_Distance};
    // In radians. At distance 7 the eye is 2.61 high and the line of sight sinks about 0.70 on the
    // way, passing the figure at about 1.91, just over its head.
    const float pitch = 0.1f;
    const float c = std::cos(pitch), s = std::sin(pitch);
    const float forward[3] = {0.0f, c, -s};
    const float down[3] = {0.0f, -s, -c};
    const float right[3] = {1.0f, 0.0f, 0.0f};
    const auto dot = [&](const float* a) { return a[0] * m_Eye.x + a[1] * m_Eye.y + a[2] * m_Eye.z; };
    // The rows are the camera's right, down and forward axes, and the last column is minus the eye
    // measured along each, so the eye itself maps to the origin. The second axis points down
    // because screen rows grow downwards.
    const float view[16] = {right[0],   right[1],   right[2],   -dot(right),  down[0], down[1], down[2], -dot(down),
                            forward[0], forward[1], forward[2], -dot(forward), 0.0f,    0.0f,    0.0f,    1.0f};
    m_Visualizator.SetViewport(0, 0, m_Width, m_Height, kGalleryView);
    CTransformPipeline* pipeline = m_Visualizator.GetPipeline();
    // These four pushes are undone by the four pops in Capture. A push added here needs its pop
    // there, or the stacks grow with every picture.
    pipeline->PushMatrix(STACK_CAMERA_VIEW, view);
    pipeline->PushMatrix(STACK_TO_CLIP, view);
    pipeline->PushMatrix(STACK_TO_SCREEN, view);
    pipeline->PushMatrix(STACK_VIEW_CLIP, view);
}

void CParticleGallery::BeginFrame()
{
    IDirect3DDevice7& d = *m_Visualizator.GetDevice()->m_Device;
    // A dusk-blue backdrop: additive glows and dark smoke both show against it.
    d.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF28303C, 1.0f, 0);
    d.BeginScene();
    Look();
    // The world's transparent layer: blended, textured times the vertex colour, no depth writes.
    d.SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    // Depth is tested but not written, so that blended sprites do not hide one another by the
    // order in which they are drawn.
    d.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    d.SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    d.SetRenderState(D3DRENDERSTATE_FOGENABLE, 0);
    d.SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    d.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_Visualizator.SetAlphaBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
}

// Finishes what BeginFrame began: pops the camera matrices in reverse order, ends the scene and
// presents it. Present must come before the copy, because the pixels are read from the primary
// surface.
int CParticleGallery::Capture(const char* name, rendertest::SceneImage& out)
{
    CTransformPipeline* pipeline = m_Visualizator.GetPipeline();
    pipeline->PopMatrix(STACK_VIEW_CLIP);
    pipeline->PopMatrix(STACK_TO_SCREEN);
    pipeline->PopMatrix(STACK_TO_CLIP);
    pipeline->PopMatrix(STACK_CAMERA_VIEW);
    CDXDirect3DDevice* device = m_Visualizator.GetDevice();
    device->m_Device->EndScene();
    device->Present();
    IDirectDrawSurface7* primary = device->m_Primary->m_Surface;
    const PixelLayout layout(primary->Format());
    out.name = name;
    out.width = m_Width;
    out.height = m_Height;
    out.argb.assign(static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height), 0);
    for (int row = 0; row < m_Height; ++row)
        for (int column = 0; column < m_Width; ++column) {
            uint32_t p = 0;
            // A pixel may be narrower than four bytes, so just layout.bytes of them are copied
            // into a zeroed word. Rows are stepped by the surface's pitch, which need not equal
            // width times pixel size.
            std::memcpy(&p, primary->Bits() + row * primary->Pitch() + column * layout.bytes, layout.bytes);
            out.argb[static_cast<size_t>(row * m_Width + column)] = layout.ToArgb(p) | 0xFF000000u;
        }
    out.checksum = rendertest::Checksum(out.argb);
    return 1;
}

int CParticleGallery::DrawParticleType(int32_t type, int ticks, rendertest::SceneImage& out)
{
    if (!m_Ready || type < kFirstType || type > kLastType)
        return 0;
    // The figure lets go first, while the systems still exist; DestroyAll then clears what the
    // last picture left.
    m_Figure->DropAll();
    m_Particles->DestroyAll();
    Reseed();
    m_Tick = 0;
    CParticle* system = m_Particles->CreateParticle(type);
    if (system == nullptr)
        return 0;
    system->AttachTo(m_Figure.get());
    for (int i = 0; i < ticks; ++i) {
        // The clock moves before the step, so the first Segment sees tick 1 and after 40 steps
        // m_Tick is 40. With ticks at 0 the system is drawn as it was created.
        ++m_Tick;
        m_Particles->Segment(false);
    }
    BeginFrame();
    const int drew = m_Particles->Draw(m_Visualizator);
    // Captured whatever Draw returned, so that the scene is closed and the matrices are popped
    // after a failed draw too.
    Capture("particles", out);
    return drew;
}

int CParticleGallery::DrawBolt(float strength, bool demonStyle, int tick, rendertest::SceneImage& out)
{
    if (!m_Ready)
        return 0;
    m_Lightning->DestroyAll();
    Reseed();
    m_Tick = 0;
    CLightning* bolt = m_Lightning->CreateBolt();
    if (bolt == nullptr)
        return 0;
    bolt->Create({-3.0f, 2.0f, 7.0f}, {0.5f, 0.0f, 0.0f}, strength, demonStyle);
    // The clock jumps straight to the wanted tick with no steps between. The bolt is built while
    // m_Tick is 0, so at tick 12 it is seen at age 12.
    m_Tick = tick;
    BeginFrame();
    const int drew = m_Lightning->DrawAll(m_Visualizator);
    Capture("bolt", out);
    bolt->Release();
    return drew;
}

// The client world's frame: sky, ground, the objects near the camera (culled, sorted by texture and
// model, with their shadows and the markers of the selection), water, the transparent layer and the
// line strips; and picking, which turns a screen position back into a ground point.
#include <algorithm>
#include <cmath>

#include "client/Camera.h"
#include "client/Sky.h"
#include "client/WorldClient.h"
#include "client/terrain/Terrain.h"
#include "core/objects/NameObjectId.h"
#include "effects/fog/VisibilityFog.h"
#include "effects/lightning/Lightning.h"
#include "effects/particles/ParticleManager.h"
#include "models/figures/Figure.h"
#include "net/Network.h"
#include "game/players/Player.h"
#include "platform/Time.h"
#include "render/DXDirect3DDevice.h"
#include "render/Polyline.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "render/textures/TextureManager.h"
#include "runtime/Settings.h"
#include "world/effects/EffectMoshka.h"
#include "world/objects/MapObject.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/units/Unit.h"

namespace {

// Bits of the world's stateWord. DrawWorld and DrawObjects skip a layer whose bit is clear.
constexpr uint32_t kStaticsLayer = 0x40;
constexpr uint32_t kUnitsLayer = 0x80;
constexpr uint32_t kTerrainLayer = 0x100;
constexpr uint32_t kShadowLayer = 0x200;
constexpr uint32_t kTransparentLayer = 0x400;
constexpr uint32_t kSkyLayer = 0x1000;
constexpr uint32_t kHitPointsLayer = 0x2000;
// This and the next two are bits of an object's own state, not of stateWord, although some values
// coincide with the layer bits above.
constexpr uint32_t kInViewBit = 0x20;
constexpr uint32_t kNoScreenRectBit = 0x40;
constexpr uint32_t kVisibleToLocalSideBit = 1u << 22;
// Objects whose lighting is computed once and kept, and whether it still holds.
constexpr uint32_t kWantsRelightBit = 0x200;
// RefreshLighting clears this bit to ask for new lighting; it computes none itself.
constexpr uint32_t kLightingValidBit = 0x400;
// At least this many candidates regain their lighting each frame, else an eighth of them.
constexpr int kLeastRelit = 10;
// Only the cells this far around the focus are visited.
constexpr float kDrawRadius = 100.0f;
constexpr float kTerrainViewRadius = 100.0f;

// kCategories is the number of the categories and sizes the list arrays, so a new category must be
// put before it.
enum Category { kUnits, kTrees, kBuildings, kLevers, kOthers, kCategories };

Category CategoryOf(const CBaseObject& object)
{
    switch (object.GetClassId()) {
    case ClassId::CUnit: return kUnits;
    case ClassId::CTree: return kTrees;
    case ClassId::CBuilding: return kBuildings;
    case ClassId::CLeverObject: return kLevers;
    default: return kOthers;
    }
}

// One object in a draw list. The texture and model are addresses kept as numbers, used only to
// bring equal ones together when sorting. The object pointer carries no reference, so an entry
// must not outlive the frame that made it.
struct SDrawEntry {
    CMapObject* object;
    uintptr_t texture;
    uintptr_t model;
    float viewZ;
};

// The draw lists of one pass: visible and shadow casters per category. Reused between frames.
struct SDrawLists {
    // An object in view is entered in both visible and shadows; one outside the view whose shadow
    // still reaches in is entered in shadows only.
    std::vector<SDrawEntry> visible[kCategories];
    std::vector<SDrawEntry> shadows[kCategories];
    std::vector<CMapObject*> heroes;
    // The objects whose lighting may be refreshed this frame.
    std::vector<CMapObject*> relight;
    // Empties the lists but keeps their memory for the next frame. It releases no references, so
    // the units in heroes must have been taken out and released before; DrawObjects does this by
    // swapping the list away.
    void Clear()
    {
        relight.clear();
        for (auto& list : visible)
            list.clear();
        for (auto& list : shadows)
            list.clear();
        heroes.clear();
    }
};

// One set of lists shared by CollectObjects, which fills them, and DrawObjects, which sorts, draws
// and clears them. Being shared, it does not allow two passes to run at once or inside each other.
SDrawLists& DrawLists()
{
    static SDrawLists lists;
    return lists;
}

// Same texture and model next to each other, then near to far.
bool DrawsBefore(const SDrawEntry& a, const SDrawEntry& b)
{
    // The addresses have no meaningful order of their own; comparing them serves only to group.
    // Distance decides between objects that share both texture and model.
    if (a.texture != b.texture)
        return a.texture < b.texture;
    if (a.model != b.model)
        return a.model < b.model;
    return a.viewZ < b.viewZ;
}

// Sends the geometry queued in both batches to the device. It has to come before a change of
// render state, or triangles already queued would be drawn under the states meant for the next
// layer.
void FlushBatches(CDXDirect3DDevice& device)
{
    device.FlushBatch();
    device.FlushSecondBatch();
}

// The three state sets the pass applies: plain textured drawing, the ground, and blending.
void ApplyDefaultStates(IDirect3DDevice7& d)
{
    d.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    d.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Alpha comes from the texture alone here, so the alpha of the vertices has no effect until
    // ApplyBlendStates multiplies the two.
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Turning stage 1 off ends the texture chain after stage 0, whatever an earlier layer had set
    // up there.
    d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// The ground keeps the cull mode it finds (clockwise, as the device starts and the sky leaves it):
// the objects drawn after it cull their back faces under the same mode.
void ApplyTerrainStates(IDirect3DDevice7& d)
{
    ApplyDefaultStates(d);
    d.SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    // The ground takes its alpha from the vertices, unlike the default set, which takes it from
    // the texture.
    d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

// Ordinary see-through drawing, with texture alpha times vertex alpha as the weight. Depth writing
// and the alpha test are left as they are, so each caller sets those two itself.
void ApplyBlendStates(IDirect3DDevice7& d)
{
    d.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    d.SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    d.SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

// Builds the object's matrix for column vectors: the rotation in the upper left and the position
// in elements 3, 7 and 11. The view matrix is read in the same layout in CollectObjects.
void WorldMatrixOf(const CMapObject& object, float m[16])
{
    std::fill(m, m + 16, 0.0f);
    CQuaternion::ToMatrix(object.m_LocalOrientation, m);
    m[3] = object.m_LocalPosition.x;
    m[7] = object.m_LocalPosition.y;
    m[11] = object.m_LocalPosition.z;
    m[15] = 1.0f;
}

// The sort key for the object's texture. An object without a client half or a texture set gets 0,
// which puts all such objects next to each other.
uintptr_t FirstTextureOf(const CMapObject& object)
{
    const auto* half = dynamic_cast<const CObject3DClientSpecific*>(object.GetHalf3D());
    const CObject3DClientSpecific::CTextureSet* set = half != nullptr ? half->GetTextureSet(0) : nullptr;
    return set != nullptr ? reinterpret_cast<uintptr_t>(set->texture) : 0;
}

// x and y of the screen position on the line of points at height z: x = gx z + hx, y = gy z + hy.
struct SPickLine {
    // The line in a form that gives x and y directly for a height. At holds both at 0 or above, so
    // a search never asks for a height at negative coordinates; there is no upper limit here.
    float gx, hx, gy, hy;
    CVector At(float z) const { return {std::max(0.0f, gx * z + hx), std::max(0.0f, gy * z + hy), z}; }
};

// Finds the world points that fall on screen position a, b. The matrix divides rows 0 and 1 by row
// 3, and multiplying that divisor out leaves two linear equations in x and y with z as a
// parameter. Cramer's rule solves them once for the part that grows with z and once for the
// constant part. Row 2, the depth, is not needed.
bool PickLine(const float* m, float a, float b, SPickLine& out)
{
    // (m00 - a m30) x + (m01 - a m31) y = (a m33 - m03) + (a m32 - m02) z, and the same for row 1 and b.
    const float a11 = m[0] - a * m[12], a12 = m[1] - a * m[13];
    const float a21 = m[4] - b * m[12], a22 = m[5] - b * m[13];
    const float d = a11 * a22 - a12 * a21;
    // With a zero determinant a height has no single x and y, as when the line of sight runs
    // level. The output is then left unset, so callers must test the result.
    if (d == 0.0f)
        return false;
    const float c1z = a * m[14] - m[2], c10 = a * m[15] - m[3];
    const float c2z = b * m[14] - m[6], c20 = b * m[15] - m[7];
    out.gx = (c1z * a22 - a12 * c2z) / d;
    out.hx = (c10 * a22 - a12 * c20) / d;
    out.gy = (a11 * c2z - c1z * a21) / d;
    out.hy = (a11 * c20 - c10 * a21) / d;
    return true;
}

template <class Height>
CVector PickGround(const SPickLine& line, float startHeight, Height height)
{
    // Looks for the height at which the line meets the ground: take the point of the line at
    // height z, ask for the ground's height there, and use that as the next z. On flat ground of
    // height 3 with a start of 10, z goes 6.5, then 3, and the next test finds no difference.
    CVector p = line.At(startHeight);
    float h = height(p.x, p.y);
    float z = (startHeight + h) / 2.0f;
    for (int i = 0; i < 100; ++i) {
        p = line.At(z);
        h = height(p.x, p.y);
        // The result carries the ground's height rather than the guess, so the point lies on the
        // ground even though the two may differ by up to 0.01.
        if (std::fabs(h - z) <= 0.01f)
            return {p.x, p.y, h};
        z = h;
    }
    // Steep slopes can make the plain search swing; halving the steps settles it.
    for (int i = 0; i < 100; ++i) {
        // If the ground answers 10 - z, the plain search swings 2, 8, 2, 8, while the middle of
        // the two is 5 and fits at once. After 100 tries the last point is returned even if it has
        // not settled.
        z = (h + z) / 2.0f;
        p = line.At(z);
        h = height(p.x, p.y);
        if (std::fabs(h - z) <= 0.01f)
            break;
    }
    return {p.x, p.y, h};
}

} // namespace

// Draws one frame from back to front. Each layer sets the states it needs and flushes before the
// next one changes them, so the order of the blocks matters. Returns 1 in every case, also when
// there is nothing to draw on.
int CWorldClient::DrawWorld()
{
    CD3DVisualizator* renderer = m_visualizator;
    if (renderer == nullptr || renderer->GetDevice() == nullptr || renderer->GetPipeline() == nullptr)
        return 1;
    CDXDirect3DDevice& device = *renderer->GetDevice();
    IDirect3DDevice7& d = *device.m_Device;
    CTransformPipeline& pipeline = *renderer->GetPipeline();
    // Comes before any drawing because the layers below use the light, ambient and fog it sets on
    // the renderer.
    ApplyDaylight();
    FlushBatches(device);

    // The camera's view replaces the top of the view stack and joins the drawing stacks.
    float view[16];
    const CVector eye = m_camera != nullptr ? m_camera->GetEye() : CVector{};
    CTransformPipeline::BuildViewMatrix(view, eye, m_camera != nullptr ? m_camera->m_LocalOrientation : CQuaternion{});
    // Pop and push together replace the top, so this stack does not grow from frame to frame.
    // Unlike the three below, it is not popped at the end: ScreenToGround picks with the view left
    // here by the last frame.
    pipeline.PopMatrix(STACK_CAMERA_VIEW);
    pipeline.PushMatrix(STACK_CAMERA_VIEW, view);
    pipeline.PushMatrix(STACK_TO_CLIP, view);
    pipeline.PushMatrix(STACK_TO_SCREEN, view);
    pipeline.PushMatrix(STACK_VIEW_CLIP, view);

    if ((stateWord & kSkyLayer) != 0 && m_sky && m_sky->GetFigure() != nullptr) {
        d.SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
        ApplyDefaultStates(d);
        // The sky leaves no depth behind, so everything drawn later covers it however near its
        // figure lies.
        d.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
        d.SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        d.SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1);
        d.SetRenderState(D3DRENDERSTATE_FOGENABLE, 0);
        m_sky->Draw(*renderer, eye, static_cast<float>(tick) + interpolationFraction);
        // The sky has to reach the device before fog, culling and depth writing are put back, as
        // the ground and the objects count on those values.
        FlushBatches(device);
        d.SetRenderState(D3DRENDERSTATE_FOGENABLE, 1);
        d.SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
        d.SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
        d.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    }

    // A frame takes long enough in software that the links are served between its layers too.
    TickNetwork();

    // Decided once for both the ground and the water, so the two halves of the terrain are drawn
    // or left out together.
    const bool terrain = (stateWord & kTerrainLayer) != 0 && m_terrain && m_terrain->IsLoaded();
    if (terrain) {
        m_terrain->SetClientTime(static_cast<float>(tick) + interpolationFraction);
        m_terrain->SetViewArea(eye.x, eye.y, kTerrainViewRadius);
        ApplyTerrainStates(d);
        m_terrain->DrawGround(*renderer);
        FlushBatches(device);
    }

    DrawObjects();
    TickNetwork();

    // Water comes after the objects so that it blends over whatever stands in it. It is tested
    // against their depth but writes none, so that the transparent layer behind its surface is not
    // cut away.
    if (terrain) {
        m_terrain->SetViewArea(eye.x, eye.y, kTerrainViewRadius);
        FlushBatches(device);
        d.SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
        ApplyTerrainStates(d);
        d.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
        ApplyBlendStates(d);
        // Replaces the product set by ApplyBlendStates: the water's transparency comes from its
        // vertices alone.
        d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        m_terrain->DrawWater(*renderer);
        FlushBatches(device);
        d.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    }
    TickNetwork();

    if ((stateWord & kTransparentLayer) != 0) {
        FlushBatches(device);
        ApplyBlendStates(d);
        d.SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
        d.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
        // The visibility fog, the particles, the lightning, rain and snow, in this order, each
        // leaving the blend as the next expects it.
        const auto resetBlend = [&] {
            FlushBatches(device);
            renderer->SetAlphaBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        };
        renderer->SetAlphaBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        if (m_visFogManager) {
            m_visFogManager->Draw(*renderer);
            resetBlend();
            // resetBlend restores only the blend factors, so depth writing is switched off again
            // here for the particles and what follows.
            d.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
        }
        if (m_particleManager && g_settings.showParticles != 0)
            m_particleManager->Draw(*renderer);
        resetBlend();
        if (m_lightningManager) {
            m_lightningManager->DrawAll(*renderer);
            resetBlend();
        }
        // Rain and snow around the camera.
        m_weather.Draw(*renderer);
        resetBlend();
        d.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    }

    // The line strips are drawn opaque and with the depth writing restored above, not with the
    // blending of the layer before.
    ApplyDefaultStates(d);
    TickNetwork();
    DrawLineStrips();

    // The flying hit points over the units, last, blended over everything.
    PrepareFlyingHitPoints();
    if ((stateWord & kHitPointsLayer) != 0 && m_flyingHitPoints.GetTexture() != nullptr) {
        FlushBatches(device);
        ApplyBlendStates(d);
        // Without the depth test the numbers stay readable when something stands in front of the
        // unit. The test is switched on again after the flush, since the next frame needs it.
        d.SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
        renderer->SetAlphaBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        m_flyingHitPoints.Draw(*renderer);
        FlushBatches(device);
        d.SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
        ApplyDefaultStates(d);
    }

    // The default stage set-up above switched blending off for the line strips; the screens drawn
    // over the world find it on, as the transparent layer left it, so that their see-through
    // panels show the world behind them.
    if ((stateWord & kTransparentLayer) != 0) {
        FlushBatches(device);
        ApplyBlendStates(d);
        d.SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    }

    // Undoes the three pushes made at the top. Any new early return between there and here would
    // have to do the same, or the stacks would grow with each frame.
    pipeline.PopMatrix(STACK_VIEW_CLIP);
    pipeline.PopMatrix(STACK_TO_CLIP);
    pipeline.PopMatrix(STACK_TO_SCREEN);
    return 1;
}

// Sorts the objects of one list into the shared draw lists and returns how many of them are due
// for new lighting. DrawObjects calls it with animate off for each grid cell, where units are only
// set aside, then with animate on for those units, and at last for the named units with
// includeNamed on.
int CWorldClient::CollectObjects(const std::vector<CMapObject*>& list, const float* view, float time, uint32_t now,
                                 bool animate, bool includeNamed)
{
    SDrawLists& lists = DrawLists();
    int candidates = 0;
    CTransformPipeline& pipeline = *m_visualizator->GetPipeline();
    // Hiding units the local side cannot see applies only when the setting is on and the local
    // player has key 1.
    const bool restricted = g_settings.drawVisibleOnly != 0 && m_localPlayer != nullptr && m_localPlayer->GetKey() == 1;
    for (CMapObject* object : list) {
        if (object == nullptr || object->GetHalf3D() == nullptr)
            continue;
        const Category category = CategoryOf(*object);
        if (category == kUnits) {
            // Named units are handed in separately through GetNamedUnits. Skipping them here keeps
            // one that also stands in a grid cell from being advanced and drawn twice.
            if (object->GetType() == 50 && IsNameObjectId(object->GetKey()) && !includeNamed)
                continue;
            if (!animate) {
                // Units are culled once every cell has been visited.
                object->AddRef();
                lists.heroes.push_back(object);
                continue;
            }
            // Once a frame, after every cell of the window was visited: the unit moves along its
            // trajectory and its animation to the frame's time.
            object->Advance(time);
            // Tested after Advance, so a unit the player cannot see still moves on and is in the
            // right place when it appears.
            if (restricted && (object->GetState() & kVisibleToLocalSideBit) == 0)
                continue;
        }
        auto* half = static_cast<CObject3DClientSpecific*>(object->GetHalf3D());
        float world[16];
        WorldMatrixOf(*object, world);
        CBoundingVolume volume;
        volume.flags = BOUNDING_BOX | BOUNDING_SPHERE;
        // The box and sphere are in the object's own space, so the object's matrix is pushed for
        // the test and popped right after it, before any of the ways out of this round.
        volume.centre = object->boundsCentre;
        volume.radius = object->radius;
        volume.boxMin = object->boxLow;
        volume.boxMax = object->boxHigh;
        pipeline.PushMatrix(STACK_TO_CLIP, world);
        const int seen = pipeline.TestBox(volume);
        pipeline.PopMatrix(STACK_TO_CLIP);
        if (seen == VISIBLE_OUTSIDE) {
            // With this bit cleared AddScreenRect refuses the object, so it cannot leave a
            // rectangle from a frame in which it was not seen.
            object->SetState(object->GetState() & ~kInViewBit);
            // A shadow can reach into the view from an object outside it.
            if (half->IsShadowVisible(pipeline)) {
                // The body is not drawn this frame, so the pose its shadow is cast from is brought
                // up to date here.
                if (CAnimationSystem2* animation = object->GetAnimationSystem())
                    animation->Update();
                lists.shadows[category].push_back({object, FirstTextureOf(*object),
                                                   reinterpret_cast<uintptr_t>(object->GetLinkResource()), 0.0f});
            }
            continue;
        }
        object->SetState(object->GetState() | kInViewBit);
        const CVector& p = object->m_LocalPosition;
        // Row 2 of the view matrix applied to the position gives the distance along the view
        // direction, which DrawsBefore uses for near to far.
        const float viewZ = view[8] * p.x + view[9] * p.y + view[10] * p.z + view[11];
        const SDrawEntry entry{object, FirstTextureOf(*object), reinterpret_cast<uintptr_t>(object->GetLinkResource()), viewZ};
        lists.visible[category].push_back(entry);
        lists.shadows[category].push_back(entry);
        // The subtraction is unsigned and so stays right when the millisecond clock wraps: lit at
        // 0xFFFFFFFB and now 5 gives 10.
        if ((object->GetState() & kWantsRelightBit) != 0 &&
            now - half->GetLightingTime() > static_cast<uint32_t>(g_settings.shadowLightingFreq)) {
            lists.relight.push_back(object);
            ++candidates;
        }
    }
    return candidates;
}

// Limits how many objects compute their lighting anew in one frame by clearing the valid bit of
// some candidates only. The others keep their old lighting and stay candidates for later frames.
// Returns the number chosen.
int CWorldClient::RefreshLighting(std::vector<CMapObject*>& candidates, int counted)
{
    if (candidates.empty())
        return 0;
    const auto timeOf = [](const CMapObject* object) {
        return static_cast<const CObject3DClientSpecific*>(object->GetHalf3D())->GetLightingTime();
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const CMapObject* a, const CMapObject* b) { return timeOf(a) > timeOf(b); });
    // An eighth of the candidates, at least 10, but never more than there are: 200 give 25, 40
    // give 10 and 4 give 4.
    const int n = std::min(std::max(counted / 8, kLeastRelit), static_cast<int>(candidates.size()));
    for (int i = 0; i < n; ++i)
        candidates[static_cast<size_t>(i)]->SetState(candidates[static_cast<size_t>(i)]->GetState() & ~kLightingValidBit);
    return n;
}

// Records where an object was drawn on the screen. It keeps the class and key instead of a
// pointer, so the record stays harmless once the object is gone. DrawObjects calls it right after
// DrawWithRect, for levers and units only.
bool CWorldClient::AddScreenRect(CObject3D* object)
{
    if (object == nullptr || (object->GetState() & kInViewBit) == 0 || (object->GetState() & kNoScreenRectBit) != 0)
        return false;
    SScreenRect record{static_cast<int32_t>(object->GetClassId()), object->GetKey(), {}};
    std::copy(object->screenRect, object->screenRect + 4, record.rect);
    screenRects.push_back(record);
    return true;
}

// Gathers the objects around the camera's focus, then draws statics, units, prints, shadows and
// selection markers in that order. Returns 0 without a loaded terrain, whose size limits the
// search. It expects the matrices DrawWorld has pushed.
int CWorldClient::DrawObjects()
{
    if (!m_terrain || !m_terrain->IsLoaded() || m_visualizator == nullptr)
        return 0;
    CD3DVisualizator& renderer = *m_visualizator;
    CDXDirect3DDevice& device = *renderer.GetDevice();
    IDirect3DDevice7& d = *device.m_Device;
    CTransformPipeline& pipeline = *renderer.GetPipeline();
    const uint32_t now = platform::TimeGetTime();
    float view[16];
    // Copied out of the stack because the collecting below pushes and pops matrices while this
    // view is still in use.
    std::copy(pipeline.Top(STACK_CAMERA_VIEW), pipeline.Top(STACK_CAMERA_VIEW) + 16, view);
    SDrawLists& lists = DrawLists();
    lists.Clear();
    const float t = static_cast<float>(tick) + interpolationFraction;
    // The quest creature flies by the frame's time, smoother than the ticks move it.
    if (m_questCreature != nullptr)
        m_questCreature->Update(t);

    // The cells around the focus, row by row.
    const CVector focus = m_camera != nullptr ? m_camera->GetFocusPoint() : CVector{};
    const float w = m_terrain->GetWidth(), h = m_terrain->GetHeightExtent();
    const auto low = [](float c, float extent) {
        // Grid cells are 16 units wide, hence the shift by 4. With the focus at 130 on a map 512
        // wide, the range 30 to 230 covers cells 1 to 14. The clamp comes before the conversion,
        // so a focus near or beyond the edge still gives a cell on the map.
        return static_cast<uint32_t>(static_cast<int32_t>(std::max(0.0f, std::min(c - kDrawRadius, extent - 1.0f)))) >> 4;
    };
    const auto high = [](float c, float extent) {
        return static_cast<uint32_t>(static_cast<int32_t>(std::max(0.0f, std::min(c + kDrawRadius, extent - 1.0f)))) >> 4;
    };
    // The window is kept in the grid itself: elements 0 to 3 are the first column, first row, last
    // column and last row, the last ones included; 4 and 5 are the running column and row.
    uint32_t* window = m_objectGrid.scanWindow;
    window[0] = low(focus.x, w);
    window[1] = low(focus.y, h);
    window[2] = high(focus.x, w);
    window[3] = high(focus.y, h);
    std::vector<CMapObject*> cell;
    int candidates = 0;
    for (window[5] = window[1]; window[5] <= window[3]; ++window[5]) {
        for (window[4] = window[0]; window[4] <= window[2]; ++window[4]) {
            if (!m_objectGrid.IsUsable(window[4], window[5]))
                continue;
            cell.clear();
            // The entries are copied out first, so CollectObjects works on a plain list and not on
            // the grid's own. Those that are not map objects are dropped.
            for (const CInstanceRef<CObject3D>& entry : m_objectGrid.GetCell(window[4], window[5]))
                if (auto* object = dynamic_cast<CMapObject*>(entry.Get()))
                    cell.push_back(object);
            candidates += CollectObjects(cell, view, t, now, false, false);
        }
    }
    std::vector<CMapObject*> heroes;
    // Swapping empties the shared list, so the second pass goes over a list of its own while it
    // fills the others.
    heroes.swap(lists.heroes);
    candidates += CollectObjects(heroes, view, t, now, true, false);
    for (CMapObject* hero : heroes)
        hero->Release();
    // Named units come from their own list and not from the window, so they are tested for view
    // wherever they are on the map.
    candidates += CollectObjects(GetNamedUnits(), view, t, now, true, true);
    lastRelit = RefreshLighting(lists.relight, candidates);
    // Highlighted figures keep their lift over materials their halves made or reloaded meanwhile.
    m_highlights.Refresh([this](int32_t key) { return GetObject(key); });

    if ((stateWord & (kStaticsLayer | kUnitsLayer)) != 0) {
        ApplyBlendStates(d);
        // The rectangles are renewed only when statics or units are drawn; with both layers off,
        // those of the last such frame remain.
        screenRects.clear();
        ++drawnFrames;
        FlushBatches(device);
        renderer.SetAlphaBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        d.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        d.SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
        FlushBatches(device);
    }
    for (auto& list : lists.visible)
        std::sort(list.begin(), list.end(), DrawsBefore);
    if ((stateWord & kStaticsLayer) != 0) {
        // The alpha test is on for both layers with different limits: 200 for statics, which cuts
        // their soft edges hard, and 10 for units, which keeps nearly all of theirs.
        d.SetRenderState(D3DRENDERSTATE_ALPHAREF, 200);
        for (const SDrawEntry& e : lists.visible[kOthers])
            e.object->Draw(&renderer);
        for (const SDrawEntry& e : lists.visible[kLevers]) {
            e.object->DrawWithRect(&renderer);
            AddScreenRect(e.object);
        }
        FlushBatches(device);
        for (const SDrawEntry& e : lists.visible[kBuildings])
            e.object->Draw(&renderer);
        for (const SDrawEntry& e : lists.visible[kTrees])
            e.object->Draw(&renderer);
        FlushBatches(device);
    }
    if ((stateWord & kUnitsLayer) != 0 && !lists.visible[kUnits].empty()) {
        d.SetRenderState(D3DRENDERSTATE_ALPHAREF, 10);
        ApplyBlendStates(d);
        for (const SDrawEntry& e : lists.visible[kUnits]) {
            e.object->DrawWithRect(&renderer);
            AddScreenRect(e.object);
        }
        FlushBatches(device);
    }
    // Both counts come from the lists, so they tell what was in view even when the layer itself
    // was switched off.
    lastDrawnUnits = static_cast<int>(lists.visible[kUnits].size());
    lastDrawnStatics = static_cast<int>(lists.visible[kOthers].size() + lists.visible[kLevers].size() +
                                        lists.visible[kBuildings].size() + lists.visible[kTrees].size());
    // The prints on the ground, under the shadows.
    if (!bloodPrints.empty() || !footPrints.empty() || !firePrints.empty()) {
        ApplyBlendStates(d);
        d.SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
        // The prints lie flat on the ground and write no depth, so the shadows that follow are not
        // hidden by them.
        d.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
        DrawPrints();
        FlushBatches(device);
        d.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    }
    lastShadowCasters = 0;
    if ((stateWord & kShadowLayer) != 0) {
        // Shadows drawn a little toward the eye, so that they win against the ground they lie on.
        CVector axis;
        CQuaternion::GetAxisZ(m_camera != nullptr ? m_camera->m_LocalOrientation : CQuaternion{}, axis);
        // A shift by 0.02 against the camera's z axis, with the offsets in the fourth column. For
        // an axis of (0, 0, 1) everything moves by -0.02 in z. It is pushed on the clip and the
        // screen stack alike so that both agree, and popped from both after the flush.
        const float lift[16] = {1, 0, 0, -0.02f * axis.x, 0, 1, 0, -0.02f * axis.y, 0, 0, 1, -0.02f * axis.z, 0, 0, 0, 1};
        pipeline.PushMatrix(STACK_TO_CLIP, lift);
        pipeline.PushMatrix(STACK_TO_SCREEN, lift);
        ApplyBlendStates(d);
        d.SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
        d.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
        for (Category category : {kLevers, kOthers, kBuildings, kTrees, kUnits}) {
            // The visible lists were sorted earlier, but the shadow lists also hold casters
            // outside the view and need a sort of their own.
            std::sort(lists.shadows[category].begin(), lists.shadows[category].end(), DrawsBefore);
            for (const SDrawEntry& e : lists.shadows[category]) {
                e.object->DrawShadow(&renderer);
                ++lastShadowCasters;
            }
        }
        FlushBatches(device);
        d.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
        pipeline.PopMatrix(STACK_TO_CLIP);
        pipeline.PopMatrix(STACK_TO_SCREEN);
    }
    if (!selection.empty() && g_settings.selectionType == 1 && (stateWord & kUnitsLayer) != 0) {
        d.SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
        renderer.SetTexture(0, nullptr);
        CBaseManager* manager = GetMapObjectManager();
        // The index moves on only when an entry stays. After an erase the next key has slid into
        // the same place, and stepping on would skip it.
        for (size_t i = 0; i < selection.size();) {
            auto* object = manager != nullptr ? dynamic_cast<CMapObject*>(manager->FindInstant(selection[i])) : nullptr;
            // A key without an object gets no marker but stays selected.
            if (object == nullptr) {
                ++i;
                continue;
            }
            if (object->IsDead()) {
                if ((object->GetState() & 0x10) != 0)
                    DeselectObject(object);
                // Removes by key and not by position, so it also works if DeselectObject has
                // already taken the key out.
                selection.erase(std::remove(selection.begin(), selection.end(), object->GetKey()), selection.end());
                continue;
            }
            CVector at = object->m_LocalPosition;
            // The marker follows the "hp" part of the figure sideways, so it stays under a body
            // that leans or lunges, but its height remains that of the object's position.
            if (CFigure* part = object->FindPartByPrefix("hp")) {
                const CVector p = object->GetPartPosition(*part);
                at.x = p.x;
                at.y = p.y;
            }
            CVector a, b;
            CQuaternion::GetAxisX(object->m_LocalOrientation, a);
            CQuaternion::GetAxisY(object->m_LocalOrientation, b);
            const float position[3] = {at.x, at.y, at.z}, axisA[3] = {a.x, a.y, a.z}, axisB[3] = {b.x, b.y, b.z};
            renderer.DrawMarker(position, 0.5f, axisA, axisB);
            ++i;
        }
    }
    // Empties the lists as soon as the frame is done, so no object pointers are left in them when
    // objects are removed between frames.
    lists.Clear();
    return 1;
}

// Draws the stored strips through the current view, so it has to run while DrawWorld's matrices
// are still pushed. Strips with fewer than two points have no line to show and are skipped.
int CWorldClient::DrawLineStrips()
{
    if (m_visualizator == nullptr)
        return 1;
    for (auto& [key, strip] : lineStrips) {
        if (strip.points.size() < 2)
            continue;
        CPolyline line;
        for (const CVector& p : strip.points)
            line.AddPoint(p);
        // The colour is made fully opaque whatever alpha was stored: 0x00FF8000 becomes
        // 0xFFFF8000.
        line.m_Colour = strip.colour | 0xFF000000u;
        m_visualizator->DrawLines(line);
    }
    return 1;
}

// Picks the point on top of a bridge where one covers the ground; ScreenToTerrain picks the ground
// beneath it.
CVector CWorldClient::ScreenToWorld(int32_t x, int32_t y)
{
    return ScreenToGround(x, y, true);
}

CVector CWorldClient::ScreenToTerrain(int32_t x, int32_t y)
{
    return ScreenToGround(x, y, false);
}

CVector CWorldClient::ScreenToGround(int32_t x, int32_t y, bool withBridges)
{
    CTransformPipeline* pipeline = m_visualizator != nullptr ? m_visualizator->GetPipeline() : nullptr;
    // Before the first frame no view has been pushed, so nothing can be picked and the default
    // point is returned.
    if (pipeline == nullptr || pipeline->stacks[STACK_CAMERA_VIEW].depth == 0)
        return defaultPoint;
    pipeline->PushMatrix(STACK_SCREEN_BASE, pipeline->Top(STACK_CAMERA_VIEW));
    SPickLine line;
    // The view is on the screen stack only while the line is solved. It is popped before the
    // result is tested, so both ways out leave the stack as it was.
    const bool solved = PickLine(pipeline->Top(STACK_SCREEN_BASE), static_cast<float>(x), static_cast<float>(y), line);
    pipeline->PopMatrix(STACK_SCREEN_BASE);
    if (!solved)
        return {};
    // The search starts at half the terrain's height scale; PickGround then corrects this first
    // guess with the real heights.
    const float start = m_terrain ? m_terrain->GetHeightScale() / 2.0f : 0.0f;
    return PickGround(line, start, [this, withBridges](float px, float py) {
        // The world's height is the ground clamped into the map with the decks over it; the
        // terrain's own answers 0 off the map.
        if (withBridges)
            return GetHeightWithBridges({px, py, 0.0f}, GetTerrainHeight(px, py));
        return m_terrain ? m_terrain->GetHeight(px, py, 0) : 0.0f;
    });
}

void CWorldClient::ShowHitPoints(int32_t unitKey, int32_t value, int32_t kind)
{
    // Numbers float over units only.
    CMapObject* object = GetObject(unitKey);
    if (object == nullptr || object->GetClassId() != ClassId::CUnit)
        return;
    m_flyingHitPoints.Add(unitKey, value, kind);
}

// Goes through all objects and drops the shadow data of those whose client half no longer has a
// shadow. Objects without such a half are passed over.
void CWorldClient::ReleaseDisabledShadows()
{
    for (auto& [key, object] : objects)
        if (auto* half = dynamic_cast<CObject3DClientSpecific*>(object->GetHalf3D()); half != nullptr && !half->HasShadow())
            half->ClearShadow();
}

// Runs every frame but does its work once: the unit lookup is set the first time, and the picture
// is requested until it has loaded. If loading fails, the next frame tries again, and DrawWorld
// leaves the numbers out until then.
void CWorldClient::PrepareFlyingHitPoints()
{
    if (!m_flyingHitPoints.findUnit)
        m_flyingHitPoints.findUnit = [this](int32_t key) { return GetObject(key); };
    if (m_flyingHitPoints.GetTexture() != nullptr || !m_textureManager || m_visualizator == nullptr)
        return;
    // The digits and labels picture, texture type 6.
    CTexture* texture = m_textureManager->RequestTexture(6, "numbers");
    if (texture != nullptr && m_textureManager->LoadTexture(texture))
        m_flyingHitPoints.SetTexture(texture);
}

#include "world/objects/client/Object3DClientSpecific.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "models/figures/FigureClientSpecific.h"
#include "core/base/ReportError.h"
#include "platform/Time.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "render/materials/Material.h"
#include "render/textures/TextureManager.h"
#include "runtime/Settings.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/Object3D.h"
#include "world/objects/client/ClientObjectWorld.h"

namespace {

constexpr uint32_t kTreeTextureFlag = 0x2000;
constexpr uint32_t kOwnerPickable = 0x20;
// A part drawn in the last frame can be picked; the figure's state word keeps it.
bool IsPickable(const CFigure& part)
{
    return (part.GetState() & FIGURE_DRAWN) != 0;
}

// The screen rectangle of the part's last drawing (left, top, right, bottom), empty without a half.
std::array<int32_t, 4> PartRect(const CFigure& part)
{
    const CFigureClientSpecific* half = part.GetClientSpecific();
    if (half == nullptr)
        return {0, 0, 0, 0};
    return {half->m_ScreenRect.left, half->m_ScreenRect.top, half->m_ScreenRect.right, half->m_ScreenRect.bottom};
}

bool IsNone(const char* name)
{
    return name == nullptr || strcasecmp(name, "none") == 0;
}

bool RectHolds(const int32_t r[4], int32_t x, int32_t y)
{
    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

bool RectsMeet(const int32_t a[4], const int32_t b[4])
{
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

} // namespace

CObject3DClientSpecific::~CObject3DClientSpecific()
{
    ReleaseSets();
    ReleaseObjectRef(m_ShadowTexture);
}

IClientObjectWorld* CObject3DClientSpecific::ClientWorld() const
{
    CObjectWorld* world = m_Object != nullptr ? GetObjectWorld(*m_Object) : nullptr;
    return world != nullptr ? world->AsClientObjectWorld() : nullptr;
}

int CObject3DClientSpecific::SlotOfKind(int32_t kind)
{
    switch (kind) {
    case 1: case 3: case 4: case 6: case 7: case 8: case 9: case 11: case 13: case 14: case 15: case 16:
        return 0;
    default:
        return 1;
    }
}

float CObject3DClientSpecific::PulseValue(float time)
{
    float t = std::fmod(time, 30.0f);
    return (t > 15.0f ? 30.0f - t : t) * 0.0666667f * 0.5f + 0.2f;
}

int CObject3DClientSpecific::Init()
{
    m_MaterialCursor = -1;
    SetState(0);
    ReleaseObjectRef(m_ShadowTexture);
    ClearShadow();
    ReleaseSets();
    m_Names[0] = m_Names[1] = "none";
    m_FadeTime = 0.0f;
    m_SettledTime = 0;
    std::fill(std::begin(m_ScreenRect), std::end(m_ScreenRect), 0);
    scale[0] = scale[1] = scale[2] = 1.0f;
    return 1;
}

void CObject3DClientSpecific::Done()
{
    ReleaseObjectRef(m_ShadowTexture);
    ClearShadow();
    ReleaseSets();
    m_Object = nullptr;
    SetState(0);
}

void CObject3DClientSpecific::ReleaseSets()
{
    for (CTextureSet*& set : m_Sets) {
        if (set == nullptr)
            continue;
        for (CMaterialGroup* group : set->groups) {
            for (CFigure* part : group->parts)
                part->Release();
            ReleaseObjectRef(group->material);
            delete group;
        }
        delete set;
        set = nullptr;
    }
    for (CTexture*& texture : m_Textures)
        ReleaseObjectRef(texture);
    m_Textures.clear();
    m_Materials.clear();
    m_MaterialCursor = -1;
}

int CObject3DClientSpecific::AddPart(CFigure* part)
{
    if (part == nullptr)
        return 0;
    int slot = SlotOfKind(static_cast<int32_t>(part->m_TextureType));
    CTextureSet*& set = m_Sets[slot];
    if (set == nullptr) {
        set = new CTextureSet;
        if (m_Object != nullptr && m_Object->GetType() == TypeNumber(ObjectKind::Tree))
            set->textureFlags |= kTreeTextureFlag;
    }
    // One set per slot: a part of another kind turns the slot's texture into its kind.
    set->kind = static_cast<int32_t>(part->m_TextureType);
    auto found = std::find_if(set->groups.begin(), set->groups.end(),
                              [&](const CMaterialGroup* g) { return g->materialId == static_cast<int32_t>(part->m_MaterialType); });
    CMaterialGroup* group = nullptr;
    if (found != set->groups.end()) {
        group = *found;
        if (std::find(group->parts.begin(), group->parts.end(), part) != group->parts.end())
            return 0;
    } else {
        group = new CMaterialGroup;
        group->materialId = static_cast<int32_t>(part->m_MaterialType);
        IClientObjectWorld* world = ClientWorld();
        CMaterialManager* materials = world != nullptr ? world->GetMaterialManager() : nullptr;
        if (materials != nullptr) {
            group->material = materials->CreateMaterial(static_cast<int32_t>(part->m_MaterialType));
            if (group->material != nullptr)
                std::copy(std::begin(group->material->params.diffuse), std::end(group->material->params.diffuse),
                          group->colour);
        }
        set->groups.push_back(group);
        m_Materials.push_back(group);
        if (m_MaterialCursor < 0)
            m_MaterialCursor = 0;
    }
    part->AddRef();
    group->parts.push_back(part);
    return 1;
}

bool CObject3DClientSpecific::TakeOut(CFigure* part)
{
    for (CTextureSet* set : m_Sets) {
        if (set == nullptr)
            continue;
        for (CMaterialGroup* group : set->groups) {
            auto found = std::find(group->parts.begin(), group->parts.end(), part);
            if (found != group->parts.end()) {
                group->parts.erase(found);
                part->Release();
                return true;
            }
        }
    }
    return false;
}

CFigure* CObject3DClientSpecific::RemovePartByName(const char* name)
{
    CFigure* part = FindPart(name);
    if (part == nullptr || !TakeOut(part))
        return nullptr;
    return part;
}

int CObject3DClientSpecific::RemovePart(CFigure* part)
{
    return part != nullptr && TakeOut(part) ? 1 : 0;
}

CFigure* CObject3DClientSpecific::FindPart(const char* name)
{
    return m_Object != nullptr && name != nullptr ? m_Object->FindPart(name) : nullptr;
}

CFigure* CObject3DClientSpecific::GetPartById(int32_t id)
{
    return m_Object != nullptr ? m_Object->GetPartById(id) : nullptr;
}

void CObject3DClientSpecific::GetScale(float& x, float& y, float& z)
{
    x = scale[0];
    y = scale[1];
    z = scale[2];
}

void CObject3DClientSpecific::LoadTextures()
{
    IClientObjectWorld* world = ClientWorld();
    CMaterialManager* materials = world != nullptr ? world->GetMaterialManager() : nullptr;
    if (materials == nullptr)
        return;
    for (CMaterialGroup* group : m_Materials)
        if (group->material != nullptr)
            materials->ApplyMaterialParams(group->material, group->materialId);
}

void CObject3DClientSpecific::ReloadTextures()
{
    LoadTextures();
    std::string primary = m_Names[0];
    std::string secondary = m_Names[1];
    SetTextures(primary.c_str(), IsNone(secondary.c_str()) ? nullptr : secondary.c_str());
}

int CObject3DClientSpecific::SetTextures(const char* primary, const char* secondary)
{
    const char* names[2] = {primary, secondary};
    IClientObjectWorld* world = ClientWorld();
    CTextureManager* textures = world != nullptr ? world->GetTextureManager() : nullptr;
    for (int slot = 0; slot < 2; ++slot) {
        m_Names[slot] = names[slot] != nullptr ? names[slot] : "none";
        CTextureSet* set = m_Sets[slot];
        if (IsNone(names[slot]) || set == nullptr || textures == nullptr)
            continue;
        CTexture* texture = textures->FindTextureOfType(set->kind, names[slot]);
        if (texture == nullptr)
            texture = textures->GetTexture(set->kind, names[slot]);
        else
            texture->AddRef();
        if (texture == nullptr || texture == set->texture) {
            if (texture != nullptr)
                texture->Release();
            continue;
        }
        // Swap the texture into the set and into the list that holds the counts.
        auto listed = std::find(m_Textures.begin(), m_Textures.end(), set->texture);
        if (listed != m_Textures.end()) {
            (*listed)->Release();
            *listed = texture;
        } else {
            m_Textures.push_back(texture);
        }
        set->texture = texture;
    }
    return 1;
}

CObject3DClientSpecific::CMaterialGroup* CObject3DClientSpecific::GetFirstPart()
{
    m_MaterialCursor = m_Materials.empty() ? -1 : 0;
    return m_MaterialCursor < 0 ? nullptr : m_Materials[0];
}

CObject3DClientSpecific::CMaterialGroup* CObject3DClientSpecific::GetNextPart()
{
    if (m_MaterialCursor < 0 || m_MaterialCursor + 1 >= static_cast<int32_t>(m_Materials.size()))
        return nullptr;
    return m_Materials[++m_MaterialCursor];
}

void CObject3DClientSpecific::SetFade(float step)
{
    m_FadeTime += step;
    float v = PulseValue(m_FadeTime);
    for (CMaterialGroup* group : m_Materials)
        group->fade = v;
}

void CObject3DClientSpecific::StartGlow(float step)
{
    m_FadeTime += step;
    float v = PulseValue(m_FadeTime);
    for (CMaterialGroup* group : m_Materials) {
        group->glow[0] = v;
        group->glow[1] = group->glow[2] = 0.0f;
        group->flags |= kGlowFlag;
    }
}

void CObject3DClientSpecific::ClearFade()
{
    for (CMaterialGroup* group : m_Materials)
        group->fade = 1.0f;
}

void CObject3DClientSpecific::ClearGlow()
{
    for (CMaterialGroup* group : m_Materials) {
        std::fill(std::begin(group->glow), std::end(group->glow), 0.0f);
        group->flags &= ~kGlowFlag;
    }
}

void CObject3DClientSpecific::StackPartColours(bool push)
{
    for (CMaterialGroup* group : m_Materials) {
        if (push) {
            group->colourStack.push_back({group->colour[0], group->colour[1], group->colour[2], group->colour[3]});
            group->colour[0] = group->colour[1] = group->colour[2] = 1.0f;
        } else if (!group->colourStack.empty()) {
            std::copy(group->colourStack.back().begin(), group->colourStack.back().end(), group->colour);
            group->colourStack.pop_back();
        }
    }
}

bool CObject3DClientSpecific::HitTestPoint(int32_t x, int32_t y)
{
    return m_Object != nullptr && (m_Object->GetState() & kOwnerPickable) != 0 &&
           RectHolds(m_Object->screenRect, x, y);
}

bool CObject3DClientSpecific::HitTestRect(const int32_t rect[4])
{
    if (m_Object == nullptr || (m_Object->GetState() & kOwnerPickable) == 0)
        return false;
    for (CFigure* part : m_Object->GetParts())
        if (IsPickable(*part) && RectsMeet(PartRect(*part).data(), rect))
            return true;
    return false;
}

bool CObject3DClientSpecific::HitTestParts(int32_t x, int32_t y)
{
    if (m_Object == nullptr || (m_Object->GetState() & kOwnerPickable) == 0)
        return false;
    for (CFigure* part : m_Object->GetParts())
        if (IsPickable(*part) && RectHolds(PartRect(*part).data(), x, y))
            return true;
    return false;
}

bool CObject3DClientSpecific::HasShadow()
{
    if (g_settings.shadowQuality <= 0)
        return false;
    if (m_Object == nullptr)
        return g_settings.buildingShadow != 0;
    switch (m_Object->GetClassId()) {
    case ClassId::CUnit:
        return g_settings.unitShadow != 0;
    case ClassId::CTree:
        return g_settings.floraShadow != 0;
    default:
        return g_settings.buildingShadow != 0;
    }
}

void CObject3DClientSpecific::ClearShadow()
{
    m_DecalVertices.clear();
    m_DecalIndices.clear();
    ReleaseObjectRef(m_ShadowTexture);
    std::fill(std::begin(m_ShadowExtent), std::end(m_ShadowExtent), 0.0f);
    m_DecalRadius = 0.0f;
    m_DecalCentre = CVector();
}

namespace {

// Owner state bits read and written by the drawing.
constexpr uint32_t kOwnerNotDrawn = 0x40;
constexpr uint32_t kOwnerStatic = 0x200;
constexpr uint32_t kOwnerSettled = 0x400;
constexpr uint32_t kOwnerFullEdge = 0x800;
// A part placed farther than this from its object is not drawn.
constexpr float kFarPartSquared = 1e9f;

// The matrix of a placement: the orientation turned into a matrix and the position as its
// translation, for points taken as columns.
void PlacementMatrix(const CQuaternion& orientation, const CVector& position, float m[16])
{
    std::fill(m, m + 16, 0.0f);
    CQuaternion::ToMatrix(orientation, m);
    m[3] = position.x;
    m[7] = position.y;
    m[11] = position.z;
    m[15] = 1.0f;
}

void PushPlacement(CTransformPipeline& pipeline, const float m[16], bool world)
{
    pipeline.PushMatrix(STACK_TO_CLIP, m);
    pipeline.PushMatrix(STACK_TO_SCREEN, m);
    if (world)
        pipeline.PushMatrix(STACK_MODEL, m);
}

void PopPlacement(CTransformPipeline& pipeline, bool world)
{
    pipeline.PopMatrix(STACK_TO_CLIP);
    pipeline.PopMatrix(STACK_TO_SCREEN);
    if (world)
        pipeline.PopMatrix(STACK_MODEL);
}

void UniteRect(int32_t into[4], const RECT& r)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    if (into[2] <= into[0] || into[3] <= into[1]) {
        into[0] = r.left;
        into[1] = r.top;
        into[2] = r.right;
        into[3] = r.bottom;
        return;
    }
    into[0] = std::min<int32_t>(into[0], r.left);
    into[1] = std::min<int32_t>(into[1], r.top);
    into[2] = std::max<int32_t>(into[2], r.right);
    into[3] = std::max<int32_t>(into[3], r.bottom);
}

} // namespace

int CObject3DClientSpecific::Draw(CD3DVisualizator* renderer, int32_t* screenRect)
{
    if (m_Object == nullptr || renderer == nullptr || renderer->GetPipeline() == nullptr)
        return 1;
    CObject3D& owner = *m_Object;
    if (owner.GetState() & kOwnerNotDrawn)
        return 1;
    owner.PrepareFigures();
    if ((owner.GetState() & kOwnerStatic) == 0)
        owner.SetState(owner.GetState() & ~kOwnerSettled);
    if (screenRect != nullptr) {
        std::fill(std::begin(m_ScreenRect), std::end(m_ScreenRect), 0);
        std::fill(std::begin(owner.screenRect), std::end(owner.screenRect), 0);
    }
    if (CAnimationSystem2* animation = owner.GetAnimationSystem())
        animation->Update();

    std::vector<CLight*> lights;
    lights.reserve(16);
    if (IClientObjectWorld* world = ClientWorld())
        world->CollectLights(owner.m_LocalPosition, nullptr, lights);

    CTransformPipeline& pipeline = *renderer->GetPipeline();
    const bool settledBefore = (owner.GetState() & kOwnerSettled) != 0;
    float objectMatrix[16];
    PlacementMatrix(owner.m_LocalOrientation, owner.m_LocalPosition, objectMatrix);
    PushPlacement(pipeline, objectMatrix, !settledBefore);
    const bool scaled = scale[0] != 1.0f || scale[1] != 1.0f || scale[2] != 1.0f;
    if (scaled) {
        float s[16] = {scale[0], 0, 0, 0, 0, scale[1], 0, 0, 0, 0, scale[2], 0, 0, 0, 0, 1};
        PushPlacement(pipeline, s, !settledBefore);
    }
    // The playable area's border is the terrain's; every object shows in full until it is built.
    const uint8_t edgeFade = 255;
    (void)kOwnerFullEdge;

    bool anyPickable = false;
    bool allSettled = true;
    bool anyDrawn = false;
    int result = 1;
    for (int slot = 0; slot < 2 && result == 1; ++slot) {
        CTextureSet* set = m_Sets[slot];
        if (set == nullptr)
            continue;
        if (!renderer->SetTexture(0, set->texture) && set->texture != nullptr) {
            result = ReportError("CObject3DClientSpecific::Draw.\n SetTexture failed.\n");
            break;
        }
        renderer->SetTexture(1, nullptr);
        for (CMaterialGroup* group : set->groups) {
            for (CFigure* part : group->parts) {
                const CVector& at = part->m_LocalPosition;
                if (at.Dot(at) > kFarPartSquared)
                    continue;
                if (!settledBefore)
                    part->SetState(part->GetState() & ~FIGURE_COLOURS_COMPUTED);
                CFigureClientSpecific* half = part->GetClientSpecific();
                if (half == nullptr || !part->IsMeshLoaded())
                    continue;
                const bool partWorld = (part->GetState() & FIGURE_COLOURS_COMPUTED) == 0;
                float partMatrix[16];
                PlacementMatrix(part->m_LocalOrientation, at, partMatrix);
                PushPlacement(pipeline, partMatrix, partWorld);
                RECT drawn{};
                const int drew = renderer->DrawFigureLit(half, lights.data(), static_cast<int>(lights.size()),
                                                         group->material, edgeFade,
                                                         screenRect != nullptr ? &drawn : nullptr, nullptr, nullptr);
                PopPlacement(pipeline, partWorld);
                if (drew == 0) {
                    result = ReportError("CObject3DClientSpecific::Draw.\n CFigure::Draw failed.\n");
                    break;
                }
                anyDrawn = true;
                if ((part->GetState() & FIGURE_COLOURS_COMPUTED) == 0)
                    allSettled = false;
                const bool pickable = IsPickable(*part);
                anyPickable = anyPickable || pickable;
                if (screenRect != nullptr && pickable)
                    UniteRect(m_ScreenRect, drawn);
            }
            if (result != 1)
                break;
        }
    }
    if (scaled)
        PopPlacement(pipeline, !settledBefore);
    PopPlacement(pipeline, !settledBefore);

    if (anyDrawn && allSettled) {
        owner.SetState(owner.GetState() | kOwnerSettled);
        if (!settledBefore) {
            m_SettledTime = platform::TimeGetTime();
            SetState(GetState() | kShadowDirty);
        }
    } else {
        owner.SetState(owner.GetState() & ~kOwnerSettled);
    }
    if (screenRect != nullptr) {
        std::copy(std::begin(m_ScreenRect), std::end(m_ScreenRect), owner.screenRect);
        std::copy(std::begin(m_ScreenRect), std::end(m_ScreenRect), screenRect);
    }
    if (anyPickable)
        owner.SetState(owner.GetState() | kOwnerPickable);
    else
        owner.SetState(owner.GetState() & ~kOwnerPickable);
    renderer->SetTexture(1, nullptr);
    return result;
}

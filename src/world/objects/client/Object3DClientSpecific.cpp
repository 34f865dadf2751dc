/*
 * Sorts an object's figure parts by texture slot and material, draws them, and lays the object's
 * shadow on the ground. AddPart fills up to two texture sets, whose groups hold the parts and
 * their material; the texture and skin methods change what those sets draw with. Draw walks the
 * sets and leaves behind the screen rectangles and state bits that the hit tests read. It also
 * notes when the object's lighting has settled and then marks the shadow dirty. DrawShadow relies
 * on that mark to decide whether RenderShadow must make the picture and its ground mesh again or
 * the kept ones will do.
 */
#include "world/objects/client/Object3DClientSpecific.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>

#include "models/figures/FigureClientSpecific.h"
#include "models/mesh/FigureMesh.h"
#include "models/resources/FigureResources.h"
#include "core/base/ReportError.h"
#include "platform/Time.h"
#include "render/DXDirect3DDevice.h"
#include "render/RenderEffects.h"
#include "render/TextureSet.h"
#include "render/TransformPipeline.h"
#include "render/materials/Light.h"
#include "render/pixel/GraphicsProcessor.h"
#include "render/Visualizator.h"
#include "render/materials/Material.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManager.h"
#include "runtime/Settings.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/Object3D.h"
#include "world/objects/client/ClientObjectWorld.h"

namespace {

constexpr uint32_t kTreeTextureFlag = 0x2000;
// Written at the end of Draw when at least one drawn part can be picked; all three hit tests
// refuse the object without it.
constexpr uint32_t kOwnerPickable = 0x20;
// The renderer's default effect of the objects' texture sets: the second texture alpha-blended over.
constexpr int kWoundsEffect = 4;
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

// Both a null pointer and the word in any case stand for no texture.
bool IsNone(const char* name)
{
    return name == nullptr || strcasecmp(name, "none") == 0;
}

// The right and bottom edges lie outside: a rectangle from 10 to 20 holds 19 but not 20. An empty
// one therefore holds no point.
bool RectHolds(const int32_t r[4], int32_t x, int32_t y)
{
    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

// Rectangles that merely touch do not meet: 0 to 10 and 10 to 20 share no pixel.
bool RectsMeet(const int32_t a[4], const int32_t b[4])
{
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

} // namespace

CObject3DClientSpecific::~CObject3DClientSpecific()
{
    ReleaseSets();
    ReleaseObjectRef(m_ShadowTexture);
    ReleaseWoundsTexture();
}

IClientObjectWorld* CObject3DClientSpecific::ClientWorld() const
{
    CObjectWorld* world = m_Object != nullptr ? GetObjectWorld(*m_Object) : nullptr;
    return world != nullptr ? world->AsClientObjectWorld() : nullptr;
}

// Kinds not listed, such as 2, 5, 10 and 12, go to the second slot. Kinds that fall into the same
// slot share one set and so one texture.
int CObject3DClientSpecific::SlotOfKind(int32_t kind)
{
    switch (kind) {
    case 1: case 3: case 4: case 6: case 7: case 8: case 9: case 11: case 13: case 14: case 15: case 16:
        return 0;
    default:
        return 1;
    }
}

// A triangle wave with a period of 30: 0.2 at time 0, 0.45 at 7.5, 0.7 at 15, then back down to
// 0.2 at 30.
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
    ReleaseWoundsTexture();
    ClearShadow();
    ReleaseSets();
    m_Names[0] = m_Names[1] = "none";
    m_FadeTime = 0.0f;
    // The pushed colours went with the materials that ReleaseSets let go, so the count starts from
    // zero again.
    m_ColourPushes = 0;
    m_SettledTime = 0;
    // Makes the first drawing choose a shared mesh even if the other values happen to match.
    m_SharedMeshStale = true;
    std::fill(std::begin(m_ScreenRect), std::end(m_ScreenRect), 0);
    scale[0] = scale[1] = scale[2] = 1.0f;
    return 1;
}

void CObject3DClientSpecific::Done()
{
    ReleaseObjectRef(m_ShadowTexture);
    ReleaseWoundsTexture();
    ClearShadow();
    ReleaseSets();
    m_ColourPushes = 0;
    m_Object = nullptr;
    SetState(0);
}

// The groups are owned by the sets, and m_Materials merely lists them again, so it is cleared
// without deleting. Likewise the texture counts are held by m_Textures, and a set's own texture
// pointer is not released.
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

// Answers 1 when the part was added, 0 for null or a part that its group already holds.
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
    // Groups are looked for within this set alone, so the same material used in both slots gets
    // two groups, each with its own material object.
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
        if (materials != nullptr)
            group->material = materials->CreateMaterial(static_cast<int32_t>(part->m_MaterialType));
        // A part of a new material that arrives under the object's own light (armour put on, a
        // weapon taken up) shows in the light's full colour like the rest.
        if (group->material != nullptr)
            for (int32_t i = 0; i < m_ColourPushes; ++i)
                group->material->PushColour();
        // The set owns the group; the second list lets fades, glows and the part walk reach all
        // groups without going through the slots.
        set->groups.push_back(group);
        m_Materials.push_back(group);
        if (m_MaterialCursor < 0)
            m_MaterialCursor = 0;
    }
    // This count is given back by TakeOut or ReleaseSets.
    part->AddRef();
    group->parts.push_back(part);
    // The shared mesh was chosen for the old parts, so the next drawing has to look again.
    m_SharedMeshStale = true;
    return 1;
}

// A group that loses its last part stays in both lists with its material, ready for the next part
// of that material.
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
                m_SharedMeshStale = true;
                return true;
            }
        }
    }
    return false;
}

// The set's count is gone when the pointer is returned, so it is good only as long as the object
// or another holder keeps the part.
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

// Fills each material again from its id. Despite the name, the textures are left to
// ReloadTextures.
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
    // Copied first because SetTextures writes into m_Names, which would change the strings under
    // the pointers passed to it.
    std::string primary = m_Names[0];
    std::string secondary = m_Names[1];
    SetTextures(primary.c_str(), IsNone(secondary.c_str()) ? nullptr : secondary.c_str());
}

// The names are remembered even when a slot has no set yet, so a later ReloadTextures can apply
// them. A null or "none" name leaves the texture that the slot has in place.
int CObject3DClientSpecific::SetTextures(const char* primary, const char* secondary)
{
    const char* names[2] = {primary, secondary};
    for (int slot = 0; slot < 2; ++slot) {
        m_Names[slot] = names[slot] != nullptr ? names[slot] : "none";
        SwapTexture(slot, names[slot], false);
    }
    return 1;
}

// Unlike SetTextures, this changes a slot and its name only if the skin is really loaded, and
// answers how many slots, 0 to 2, now wear what was asked.
int CObject3DClientSpecific::ApplySkins(const char* primary, const char* secondary)
{
    const char* names[2] = {primary, secondary};
    int applied = 0;
    for (int slot = 0; slot < 2; ++slot) {
        if (SwapTexture(slot, names[slot], true)) {
            m_Names[slot] = names[slot];
            ++applied;
        }
    }
    return applied;
}

// The slot's set must be of exactly this kind. Kinds 1 and 3 share the first slot, so after a part
// of kind 3 was added the set is no longer found under 1.
CObject3DClientSpecific::CTextureSet* CObject3DClientSpecific::GetTextureSlot(int32_t kind)
{
    CTextureSet* set = m_Sets[SlotOfKind(kind)];
    return set != nullptr && set->kind == kind ? set : nullptr;
}

// The name is kept once the slot is found, even if the texture cannot be had; the answer tells
// whether the texture is in place.
bool CObject3DClientSpecific::NameTextureSlot(int32_t kind, const char* name)
{
    if (GetTextureSlot(kind) == nullptr || name == nullptr)
        return false;
    const int slot = SlotOfKind(kind);
    m_Names[slot] = name;
    return SwapTexture(slot, name, false);
}

CObject3DClientSpecific::CMaterialGroup* CObject3DClientSpecific::GetMaterialSlot(int32_t kind, int32_t materialType)
{
    CTextureSet* set = GetTextureSlot(kind);
    if (set == nullptr)
        return nullptr;
    for (CMaterialGroup* group : set->groups)
        if (group->materialId == materialType)
            return group;
    return nullptr;
}

// False when the group, its material or the material manager is missing; the group itself is not
// created here.
bool CObject3DClientSpecific::FillMaterialSlot(int32_t kind, int32_t materialType)
{
    CMaterialGroup* group = GetMaterialSlot(kind, materialType);
    IClientObjectWorld* world = ClientWorld();
    CMaterialManager* materials = world != nullptr ? world->GetMaterialManager() : nullptr;
    if (group == nullptr || group->material == nullptr || materials == nullptr)
        return false;
    materials->ApplyMaterialParams(group->material, materialType);
    return true;
}

// Answers true when the slot ends up with the named texture, also when it had it already. On false
// the slot's old texture stays. With onlyLoaded, a texture whose picture cannot be read is
// refused.
bool CObject3DClientSpecific::SwapTexture(int slot, const char* name, bool onlyLoaded)
{
    IClientObjectWorld* world = ClientWorld();
    CTextureManager* textures = world != nullptr ? world->GetTextureManager() : nullptr;
    CTextureSet* set = m_Sets[slot];
    if (IsNone(name) || set == nullptr || textures == nullptr)
        return false;
    // The manager gives its textures uncounted, found, revived or new: the set counts the one it takes.
    CTexture* texture = textures->FindTextureOfType(set->kind, name);
    if (texture == nullptr)
        texture = textures->GetTexture(set->kind, name);
    // Counted at once, so each way out below either gives this count back or hands it to
    // m_Textures.
    if (texture != nullptr)
        texture->AddRef();
    // A skin asked for before it was composed found no file then: the composer may have written it
    // since, so it is read again before it is refused.
    if (texture != nullptr && onlyLoaded && (texture->GetState() & kTextureLoaded) == 0)
        textures->LoadTexture(texture);
    if (texture != nullptr && onlyLoaded && (texture->GetState() & kTextureLoaded) == 0) {
        texture->Release();
        return false;
    }
    // The set already has its count on this texture, so the one just taken is given back.
    if (texture == nullptr || texture == set->texture) {
        if (texture != nullptr)
            texture->Release();
        return texture != nullptr;
    }
    // Swap the texture into the set and into the list that holds the counts.
    auto listed = std::find(m_Textures.begin(), m_Textures.end(), set->texture);
    // The list holds one count for each set's texture. If both sets use the same texture it stands
    // there twice, and replacing either entry is right, as the other still covers the second set.
    if (listed != m_Textures.end()) {
        (*listed)->Release();
        *listed = texture;
    } else {
        m_Textures.push_back(texture);
    }
    set->texture = texture;
    return true;
}

// Hands out material groups, not single parts. The place is kept in the object, so two walks at
// the same time would disturb each other.
CObject3DClientSpecific::CMaterialGroup* CObject3DClientSpecific::GetFirstPart()
{
    m_MaterialCursor = m_Materials.empty() ? -1 : 0;
    return m_MaterialCursor < 0 ? nullptr : m_Materials[0];
}

// At the end the cursor stays on the last group, so further calls keep answering null until
// GetFirstPart starts over.
CObject3DClientSpecific::CMaterialGroup* CObject3DClientSpecific::GetNextPart()
{
    if (m_MaterialCursor < 0 || m_MaterialCursor + 1 >= static_cast<int32_t>(m_Materials.size()))
        return nullptr;
    return m_Materials[++m_MaterialCursor];
}

// Fade and glow advance the same clock; an object with both moves through the pulse by the sum of
// their steps.
void CObject3DClientSpecific::SetFade(float step)
{
    m_FadeTime += step;
    float v = PulseValue(m_FadeTime);
    for (CMaterialGroup* group : m_Materials)
        group->fade = v;
}

// Only the first colour component pulses, between 0.2 and 0.7; the flag goes with it until
// ClearGlow takes both back.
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

// Full opacity again. The clock is not reset, so a later fade goes on from where the pulse stood.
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

// The number of pushes is kept so that AddPart can bring a new material to the same depth. A pop
// without a push is ignored, which lets callers switch a light off without knowing whether this
// object was ever told of it.
void CObject3DClientSpecific::StackPartColours(bool push)
{
    if (!push && m_ColourPushes == 0)
        return;
    m_ColourPushes += push ? 1 : -1;
    for (CMaterialGroup* group : m_Materials) {
        if (group->material == nullptr)
            continue;
        if (push)
            group->material->PushColour();
        else
            group->material->PopColour();
    }
}

// The coarse test, against the rectangle around all pickable parts of the last drawing that
// recorded one; it also hits the gaps between parts.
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

// The finer test: the point must lie in the rectangle of a single part, so a gap between two parts
// is a miss.
bool CObject3DClientSpecific::HitTestParts(int32_t x, int32_t y)
{
    if (m_Object == nullptr || (m_Object->GetState() & kOwnerPickable) == 0)
        return false;
    for (CFigure* part : m_Object->GetParts())
        if (IsPickable(*part) && RectHolds(PartRect(*part).data(), x, y))
            return true;
    return false;
}

// A quality of 0 or less turns all shadows off. Otherwise the owner's class picks the setting, and
// what is neither unit nor tree, or has no owner, goes by the building setting.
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

bool CObject3DClientSpecific::IsShadowVisible(const CTransformPipeline& pipeline)
{
    if (!HasShadow())
        return false;
    if ((GetState() & kShadowAlwaysVisible) != 0)
        return true;
    // A radius of 0 means that the last rendering laid no decal, so there is nothing to test.
    if (m_Object == nullptr || m_DecalRadius <= 0.0f)
        return false;
    CBoundingVolume sphere;
    sphere.flags = BOUNDING_SPHERE;
    const CVector& at = m_Object->m_LocalPosition;
    // The centre was stored relative to the object, so the sphere moves with it without a new
    // rendering.
    sphere.centre = {at.x + m_DecalCentre.x, at.y + m_DecalCentre.y, at.z + m_DecalCentre.z};
    sphere.radius = m_DecalRadius;
    return pipeline.TestBox(sphere) != VISIBLE_OUTSIDE;
}

// Answers 1 when the wounds picture is loaded and ready to be laid over the primary set, and 0
// when there is no such set, name or picture. The texture is asked for again only if the name
// differs from the one held.
int CObject3DClientSpecific::CreateWoundsTexture(const char* name)
{
    if (m_Sets[0] == nullptr || name == nullptr)
        return 0;
    IClientObjectWorld* world = ClientWorld();
    CTextureManager* textures = world != nullptr ? world->GetTextureManager() : nullptr;
    if (textures == nullptr)
        return 0;
    constexpr int32_t kWoundsKind = 6;
    if (m_WoundsTexture == nullptr || m_WoundsTexture->Name() != name) {
        ReleaseObjectRef(m_WoundsTexture);
        CTexture* texture = textures->RequestTexture(kWoundsKind, name);
        if (texture == nullptr)
            return ReportError("Can't create wounds texture for object \"%s\" ID = %d\n",
                               m_Object != nullptr ? m_Object->GetClassName() : "", m_Object != nullptr ? m_Object->GetKey() : 0);
        texture->AddRef();
        m_WoundsTexture = texture;
    }
    // The same name is composed again whenever the wounds change: the picture is read afresh.
    m_WoundsTexture->SetState(m_WoundsTexture->GetState() & ~kTextureLoaded);
    // A picture that cannot be read takes the whole layer away, material included, so the object
    // is drawn plain instead of with an unloaded texture.
    if (textures->LoadTexture(m_WoundsTexture) == 0 || (m_WoundsTexture->GetState() & kTextureLoaded) == 0) {
        ReleaseWoundsTexture();
        return 0;
    }
    if (m_WoundsMaterial == nullptr) {
        // This is the renderer's global class, not the nested one of the same name that groups the
        // parts, hence the leading colons.
        m_WoundsMaterial = new ::CTextureSet;
        m_WoundsMaterial->AddRef();
        m_WoundsMaterial->m_Stages.resize(2);
    }
    FillWoundsMaterial();
    return 1;
}

// Also called in each drawing of the primary set, because SwapTexture may have changed that
// texture meanwhile. Stages whose texture is unchanged are skipped.
void CObject3DClientSpecific::FillWoundsMaterial()
{
    // Stage 0 the primary set's texture (a skin swapped in since takes its place), stage 1 the wounds.
    CTexture* layers[2] = {m_Sets[0] != nullptr ? m_Sets[0]->texture : nullptr, m_WoundsTexture};
    for (int stage = 0; stage < 2; ++stage) {
        CNamedTexture& record = m_WoundsMaterial->m_Stages[static_cast<size_t>(stage)];
        if (record.texture == layers[stage])
            continue;
        AssignRef(record.texture, layers[stage]);
        record.name = layers[stage] != nullptr ? layers[stage]->Name() : std::string();
    }
}

void CObject3DClientSpecific::ReleaseWoundsTexture()
{
    ReleaseObjectRef(m_WoundsTexture);
    ReleaseSurfaceRef(m_WoundsMaterial);
    m_WoundsMaterial = nullptr;
}

// Drops the picture along with the ground mesh; ClearDecal drops the mesh alone. DrawShadow makes
// a new texture and marks it dirty when a shadow is next wanted.
void CObject3DClientSpecific::ClearShadow()
{
    m_DecalTexCoords.clear();
    m_DecalBlocks.clear();
    m_DecalIndices.clear();
    ReleaseObjectRef(m_ShadowTexture);
    std::fill(std::begin(m_ShadowExtent), std::end(m_ShadowExtent), 0.0f);
    m_DecalRadius = 0.0f;
    m_DecalCentre = CVector();
}

namespace {

// Owner state bits read and written by the drawing.
constexpr uint32_t kOwnerNotDrawn = 0x40;
// Without this bit Draw clears the settled bit at its start, so a moving object is lit anew in
// each drawing.
constexpr uint32_t kOwnerStatic = 0x200;
// Set at the end of a drawing in which every drawn part had its lit colours computed and kept; the
// next drawing can then reuse them.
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

// The model matrix is needed only where lighting is still to be computed in world space, so
// settled objects leave it out. PopPlacement must get the same flag or the stacks no longer match.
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

// An empty target takes the first rectangle as it is. Joining {50, 40, 80, 90} to {0, 0, 0, 0}
// would otherwise stretch the result to the screen's corner. Empty rectangles add nothing.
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

// Answers 1 when all went well or there was nothing to draw, else what ReportError gave. The
// rectangles of the last drawing are reset and filled only if the caller passes screenRect, so a
// drawing without it leaves the object's earlier rectangle for HitTestPoint.
int CObject3DClientSpecific::Draw(CD3DVisualizator* renderer, int32_t* screenRect)
{
    if (m_Object == nullptr || renderer == nullptr || renderer->GetPipeline() == nullptr)
        return 1;
    CObject3D& owner = *m_Object;
    if (owner.GetState() & kOwnerNotDrawn)
        return 1;
    owner.PrepareFigures();
    UpdateSharedMesh();
    if ((owner.GetState() & kOwnerStatic) == 0)
        owner.SetState(owner.GetState() & ~kOwnerSettled);
    if (screenRect != nullptr) {
        std::fill(std::begin(m_ScreenRect), std::end(m_ScreenRect), 0);
        std::fill(std::begin(owner.screenRect), std::end(owner.screenRect), 0);
    }
    // The animation is brought up to date before the loops below read where the parts stand.
    if (CAnimationSystem2* animation = owner.GetAnimationSystem())
        animation->Update();

    std::vector<CLight*> lights;
    lights.reserve(16);
    if (IClientObjectWorld* world = ClientWorld())
        world->CollectLights(owner.m_LocalPosition, nullptr, lights);
    // A moving light among them (a hero's, a quest light) lights the object anew in every drawing.
    constexpr uint32_t kMovingLight = 0x100;
    if (std::any_of(lights.begin(), lights.end(), [](const CLight* l) { return (l->GetState() & kMovingLight) != 0; }))
        owner.SetState(owner.GetState() & ~kOwnerSettled);

    CTransformPipeline& pipeline = *renderer->GetPipeline();
    // Read after both places that may clear the bit, and fixed for the rest of the drawing, so the
    // pushes and pops that depend on it stay paired.
    const bool settledBefore = (owner.GetState() & kOwnerSettled) != 0;
    float objectMatrix[16];
    PlacementMatrix(owner.m_LocalOrientation, owner.m_LocalPosition, objectMatrix);
    PushPlacement(pipeline, objectMatrix, !settledBefore);
    const bool scaled = scale[0] != 1.0f || scale[1] != 1.0f || scale[2] != 1.0f;
    // The scale is pushed between the object's placement and the parts', so it works along the
    // object's own axes and stretches the parts' offsets as well as their shapes.
    if (scaled) {
        float s[16] = {scale[0], 0, 0, 0, 0, scale[1], 0, 0, 0, 0, scale[2], 0, 0, 0, 0, 1};
        PushPlacement(pipeline, s, !settledBefore);
    }
    // Objects fade out across the border band of the playable area, unless they always show in full.
    uint8_t edgeFade = 255;
    if ((owner.GetState() & kOwnerFullEdge) == 0)
        if (IClientObjectWorld* world = ClientWorld())
            edgeFade = static_cast<uint8_t>(std::clamp(world->GetEdgeFade(owner.m_LocalPosition), 0, 255));

    bool anyPickable = false;
    bool allSettled = true;
    bool anyDrawn = false;
    int result = 1;
    for (int slot = 0; slot < 2 && result == 1; ++slot) {
        CTextureSet* set = m_Sets[slot];
        if (set == nullptr)
            continue;
        // A set without a texture is still drawn; failing to set one counts as an error only when
        // there is one.
        if (!renderer->SetTexture(0, set->texture) && set->texture != nullptr) {
            result = ReportError("CObject3DClientSpecific::Draw.\n SetTexture failed.\n");
            break;
        }
        // The primary set draws with the wounds laid over it (the default effect 4 of the wounds
        // material); the secondary set without.
        ::CTextureSet* material = slot == 0 ? m_WoundsMaterial : nullptr;
        if (material != nullptr) {
            FillWoundsMaterial();
            if (material->m_Effect == nullptr && renderer->GetRenderEffects() != nullptr)
                material->SetEffect(renderer->GetRenderEffects()->GetDefaultEffect(kWoundsEffect));
        }
        // For the second slot this passes null, which takes the wounds of the first slot off the
        // device.
        if (CDXDirect3DDevice* device = renderer->GetDevice())
            device->SetTextureSet(material);
        for (CMaterialGroup* group : set->groups) {
            for (CFigure* part : group->parts) {
                const CVector& at = part->m_LocalPosition;
                if (at.Dot(at) > kFarPartSquared)
                    continue;
                // Clearing the mark makes the lit drawing compute this part's colours afresh. In a
                // settled object it is left, and the kept colours serve.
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
                // Popped before the result is looked at, so a failed part does not leave its
                // placement on the stacks.
                PopPlacement(pipeline, partWorld);
                if (drew == 0) {
                    result = ReportError("CObject3DClientSpecific::Draw.\n CFigure::Draw failed.\n");
                    // Leaves only the innermost loop; the outer ones test the result and stop too,
                    // so the pops and the clearing of the device below still run.
                    break;
                }
                anyDrawn = true;
                // One part whose colours could not be kept is enough to have the whole object lit
                // again next time.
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

    // An object of which nothing was drawn does not count as settled, whatever the flag's starting
    // value says.
    if (anyDrawn && allSettled) {
        owner.SetState(owner.GetState() | kOwnerSettled);
        // On the step from unsettled to settled the shadow is marked dirty, so an unmoving
        // object's shadow is rendered once more and then kept.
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
    // The wounds material and the second texture stage are cleared so that they do not carry over
    // into whatever is drawn next.
    if (CDXDirect3DDevice* device = renderer->GetDevice())
        device->SetTextureSet(nullptr);
    renderer->SetTexture(1, nullptr);
    return result;
}

// Chooses the cached mesh that all parts of the object draw through, or none. Draw calls it after
// testing the owner, which is not tested again here.
void CObject3DClientSpecific::UpdateSharedMesh()
{
    CObject3D& owner = *m_Object;
    IClientObjectWorld* world = ClientWorld();
    CFigureResources* resources = world != nullptr ? world->GetFigureResources() : nullptr;
    const std::string& model = owner.GetModelName();
    CFigureMesh* held = owner.GetSharedMesh();
    const float* morph = owner.GetMorphParameters();
    const bool sameMorph = morph[0] == m_SharedMorph[0] && morph[1] == m_SharedMorph[1] && morph[2] == m_SharedMorph[2];
    // Nothing changed since the mesh was chosen (or refused): the same parts and morph, the same
    // cache, and a held mesh still of the cache and the model.
    if (!m_SharedMeshStale && sameMorph && resources == m_SharedFrom &&
        (held == nullptr || (held->GetOwner() == resources && held->GetName() == model)))
        return;
    // Noted before the outcome is known, so a refusal is remembered too and the search is not
    // repeated in each drawing.
    m_SharedMeshStale = false;
    m_SharedFrom = resources;
    std::copy(morph, morph + 3, m_SharedMorph);
    std::vector<std::string> names;
    bool ownModel = resources != nullptr && !model.empty() && owner.GetParts().GetSize() > 0;
    // A single part taken from another model rules the shared mesh out, and the object then goes
    // without one.
    for (CFigure* part : owner.GetParts()) {
        if (!ownModel)
            break;
        ownModel = part->GetPrefix() == model;
        names.emplace_back(part->GetName());
    }
    if (!ownModel) {
        owner.SetSharedMesh(nullptr);
        return;
    }
    CFigureMesh* mesh = nullptr;
    // Only the cache and this object hold the mesh: it is blended again in place. A mesh others
    // draw too keeps its shape; this object takes one of the new morph.
    if (!sameMorph && held != nullptr && held->GetOwner() == resources && held->GetName() == model &&
        held->GetCount() <= 2 && std::all_of(names.begin(), names.end(), [held](const std::string& name) { return held->HasPart(name); }))
        mesh = resources->SetMorph(held, morph[0], morph[1], morph[2]);
    else
        mesh = resources->GetFigureParts(model, names, morph[0], morph[1], morph[2], false);
    // A mesh that lacks one of the parts is of no use to this object and is refused as a whole.
    if (mesh != nullptr &&
        !std::all_of(names.begin(), names.end(), [mesh](const std::string& name) { return mesh->HasPart(name); }))
        mesh = nullptr;
    owner.SetSharedMesh(mesh);
}

// Adds up the directions of the lights at the point, each weighted by brightness and nearness, and
// answers a vector of length 1. If everything cancels out, the answer is the zero vector.
CVector CObject3DClientSpecific::ShadowLightDirection(const CVector& global, const std::vector<CLight*>& lights,
                                                      const CVector& at)
{
    // The quest lights made by the map-object half carry 0x400, so they do not bend shadows; 0x80
    // marks a light that is switched off.
    constexpr uint32_t kSkippedLight = 0x400 | 0x80;
    constexpr uint32_t kStrongLight = 0x800;
    CVector sum = global;
    for (const CLight* light : lights) {
        if (light == nullptr || (light->GetState() & kSkippedLight) != 0)
            continue;
        // The weights add up to 1, so a white light of full strength counts as 1.
        const float luminance = 0.3f * light->colour.x + 0.6f * light->colour.y + 0.1f * light->colour.z;
        if (light->GetLightType() != LIGHT_POINT) {
            sum = {sum.x + light->direction.x * luminance, sum.y + light->direction.y * luminance,
                   sum.z + light->direction.z * luminance};
            continue;
        }
        const CVector d{at.x - light->lightPosition.x, at.y - light->lightPosition.y, at.z - light->lightPosition.z};
        const float d2 = d.Dot(d);
        // Besides leaving out lights too far away, this keeps a light of range 0 from dividing by
        // zero further down.
        if (d2 >= light->squaredRange)
            continue;
        // A light exactly at the point gives no direction of its own, so the global one stands in.
        CVector away = global;
        if (d2 > 0.0f) {
            const float length = std::sqrt(d2);
            away = {d.x / length, d.y / length, d.z / length};
        }
        // With a range of 10 and a distance of 5 the weight is 1 - 25/100 = 0.75 of the
        // brightness; a light flagged 0x800 would count 7.5.
        float weight = (1.0f - d2 / light->squaredRange) * luminance;
        if ((light->GetState() & kStrongLight) != 0)
            weight *= 10.0f;
        sum = {sum.x + away.x * weight, sum.y + away.y * weight, sum.z + away.z * weight};
    }
    const float length = std::sqrt(sum.Dot(sum));
    if (length > 0.0f)
        sum = {sum.x / length, sum.y / length, sum.z / length};
    // A light low over the horizon would stretch shadows without end: they fall at 20 degrees at least.
    const float horizontal = std::sqrt(sum.x * sum.x + sum.y * sum.y);
    if (length > 0.0f && std::atan2(std::fabs(sum.z), horizontal) < 20.0f * 3.14159265f / 180.0f) {
        // 0.36397 is the tangent of 20 degrees. The horizontal part is kept and the height
        // replaced, always downwards, so a light rising at a shallow angle is turned down too; a
        // steeper rising one stays, and RenderShadow refuses it.
        sum.z = -0.36397f * horizontal;
        const float steep = std::sqrt(sum.Dot(sum));
        sum = {sum.x / steep, sum.y / steep, sum.z / steep};
    }
    return sum;
}

namespace {

// The shadow picture: 64 x 64 pixels of 4-4-4-4, opaque black where a part covers the ground.
constexpr int kShadowSide = CTextureManager::kShadowSize;
constexpr uint16_t kShadowInk = 0xF000;
// Contains 0x40, the bit that keeps Draw from drawing the object, so an undrawn object casts no
// shadow either.
constexpr uint32_t kOwnerNoShadow = 0x48;
constexpr float kFarShadowPartSquared = 1e10f;

} // namespace

// Draws the kept decal, rendering it first where needed. Answers 1 also when the object has no
// shadow to draw; another value comes from ReportError when no texture can be made.
int CObject3DClientSpecific::DrawShadow(CD3DVisualizator* renderer)
{
    if (m_Object == nullptr || renderer == nullptr || renderer->GetDevice() == nullptr)
        return 1;
    CObject3D& owner = *m_Object;
    IClientObjectWorld* world = ClientWorld();
    CTextureManager* textures = world != nullptr ? world->GetTextureManager() : nullptr;
    if (world == nullptr || !HasShadow() || (owner.GetState() & kOwnerNoShadow) != 0 || owner.HasBit16())
        return 1;
    if (m_ShadowTexture == nullptr) {
        m_ShadowTexture = textures != nullptr ? textures->CreateShadowTexture() : nullptr;
        if (m_ShadowTexture == nullptr)
            return ReportError("Can't create texture for shadow rendering!\n");
        // The half holds its own count, which ClearShadow, Done or the destructor gives back. The
        // new texture is named after the owner, "SR12" for key 12, and has no picture yet, so the
        // dirty mark forces a rendering.
        m_ShadowTexture->AddRef();
        char name[32];
        std::snprintf(name, sizeof name, "SR%d", owner.GetKey());
        m_ShadowTexture->SetName(name);
        SetState(GetState() | kShadowDirty);
    }
    // The shadow is rendered anew for an object that is not static, for a static one whose
    // lighting has not settled, and for a settled one marked dirty. A static, settled and clean
    // object reuses picture and mesh.
    const uint32_t settled = owner.GetState() & (kOwnerStatic | kOwnerSettled);
    if (settled == kOwnerStatic || (owner.GetState() & kOwnerStatic) == 0 || (GetState() & kShadowDirty) != 0)
        if (RenderShadow(*world) == 0)
            return 1;
    if (m_DecalIndices.empty())
        return 1;

    // The decal: the shadow picture over what lies under it, half dark (a unit as faded as it is).
    uint32_t alpha = 0x80;
    // A unit whose first material fades at 0.5 gets a shadow alpha of 64 instead of 128, so the
    // shadow pales with the unit.
    if (owner.GetClassId() == ClassId::CUnit && !m_Materials.empty())
        alpha = static_cast<uint32_t>(std::lround(128.0f * std::clamp(m_Materials.front()->fade, 0.0f, 1.0f)));
    const uint32_t edge = static_cast<uint32_t>(std::clamp(world->GetEdgeFade(owner.m_LocalPosition), 0, 255));
    renderer->SetTexture(0, m_ShadowTexture);
    CQuadMeshRecord mesh;
    mesh.positions = m_DecalBlocks.data();
    mesh.texCoords = m_DecalTexCoords.data();
    mesh.blockCount = static_cast<int>(m_DecalBlocks.size());
    mesh.indices = m_DecalIndices.data();
    mesh.indexCount = static_cast<int>(m_DecalIndices.size());
    // The alpha sits in the top byte over white, leaving the colour to the texture; the edge fade
    // travels the same way in the top byte of the specular colour.
    mesh.diffuse = alpha << 24 | 0xFFFFFFu;
    mesh.specular = edge << 24;
    // A factor just short of 1 sets the decal's depth slightly apart from the ground it was cut
    // from, which otherwise lies at the same depth.
    mesh.depthFactor = 0.9999f;
    renderer->GetDevice()->DrawMeshQuads(mesh);
    return 1;
}

// Works in three steps: flattens the parts' vertices onto the ground plane along the light, paints
// their triangles into a small picture, and has the world cut a ground mesh to carry it. Answers 0
// when there is no shadow to show; the dirty mark then stays, so the next drawing tries again.
int CObject3DClientSpecific::RenderShadow(IClientObjectWorld& world)
{
    CObject3D& owner = *m_Object;
    CVector global;
    std::vector<CLight*> lights;
    world.GetShadowLights(global, lights);
    const CVector& at = owner.m_LocalPosition;
    const CVector light = ShadowLightDirection(global, lights, at);
    // Light that is level or comes from below casts nothing on the ground, and the shear below
    // divides by this height.
    if (light.z >= 0.0f) {
        ClearDecal();
        return 0;
    }
    // Shadow space: the ground plane at the object's height, each point moved along the light onto
    // it; coordinates relative to the object.
    const float shearX = light.x / light.z, shearY = light.y / light.z;
    float objectMatrix[16];
    // The rotation alone: the points stay relative to the object, and its position comes in only
    // when the quad's corners are built.
    PlacementMatrix(owner.m_LocalOrientation, {0.0f, 0.0f, 0.0f}, objectMatrix);
    struct SPartPoints {
        CFigure* part;
        size_t first;
    };
    std::vector<SPartPoints> used;
    std::vector<std::array<float, 2>> points;
    // Starts inside out, so the first point sets all four bounds.
    float extent[4] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                       -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    CAlignedArray<CPositionBlock> offsetScratch;
    for (CFigure* part : owner.GetParts()) {
        const CVector& p = part->m_LocalPosition;
        if (p.Dot(p) > kFarShadowPartSquared || (part->GetState() & FIGURE_HIDDEN) != 0 || !part->IsMeshLoaded())
            continue;
        const CPositionBlock* blocks = part->m_View.positions;
        // The scratch array is shared by all parts, so its contents are used up for this part
        // before the next overwrites them.
        if (!part->GetVertexOffsets().empty()) {
            part->ApplyVertexOffsets(offsetScratch);
            blocks = offsetScratch.GetData();
        }
        float partMatrix[16], m[16];
        PlacementMatrix(part->m_LocalOrientation, p, partMatrix);
        // Joins both placements into one matrix, so each vertex goes from the part's space to the
        // object's turned space in one step.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[4 * r + c] = objectMatrix[4 * r] * partMatrix[c] + objectMatrix[4 * r + 1] * partMatrix[4 + c] +
                               objectMatrix[4 * r + 2] * partMatrix[8 + c] + objectMatrix[4 * r + 3] * partMatrix[12 + c];
        used.push_back({part, points.size()});
        // All four places of a block give a point, filled or not. A corner's position number thus
        // leads straight to its point, counted from the part's first.
        for (int b = 0; b < part->m_View.positionBlockCount; ++b) {
            for (int k = 0; k < 4; ++k) {
                const float x = blocks[b].x[k], y = blocks[b].y[k], z = blocks[b].z[k];
                const float wx = m[0] * x + m[1] * y + m[2] * z + m[3];
                const float wy = m[4] * x + m[5] * y + m[6] * z + m[7];
                const float wz = m[8] * x + m[9] * y + m[10] * z + m[11];
                const float sx = wx - shearX * wz, sy = wy - shearY * wz;
                points.push_back({sx, sy});
                extent[0] = std::min(extent[0], sx);
                extent[1] = std::min(extent[1], sy);
                extent[2] = std::max(extent[2], sx);
                extent[3] = std::max(extent[3], sy);
            }
        }
    }
    std::copy(std::begin(extent), std::end(extent), m_ShadowExtent);
    // An extent without width or height would divide by zero in the scaling that follows.
    if (used.empty() || extent[2] <= extent[0] || extent[3] <= extent[1]) {
        ClearDecal();
        return 0;
    }

    // The parts' triangles into the picture.
    const float sx = static_cast<float>(kShadowSide - 1) / (extent[2] - extent[0]);
    const float sy = static_cast<float>(kShadowSide - 1) / (extent[3] - extent[1]);
    std::vector<uint16_t> picture(static_cast<size_t>(kShadowSide * kShadowSide), 0);
    IGraphicsProcessor* processor = GetGraphicsProcessor();
    if (processor != nullptr) {
        STexturedTriangle triangle;
        triangle.target.operation = 1;
        triangle.target.pixels = picture.data();
        triangle.target.width = triangle.target.height = triangle.target.pitch = kShadowSide;
        triangle.target.colour = kShadowInk;
        // The silhouette takes every texel as solid: the parts' textures don't cut holes in it.
        static const std::vector<uint16_t> solid(256 * 256, 0xFFFF);
        triangle.target.texture = solid.data();
        for (const SPartPoints& entry : used) {
            const CFigureMeshView& view = entry.part->m_View;
            // The test on i + 2 leaves out an incomplete triangle at the end of the indices.
            for (int i = 0; i + 2 < view.indexCount; i += 3) {
                for (int c = 0; c < 3; ++c) {
                    const CCorner& corner = view.corners[view.indices[i + c]];
                    const std::array<float, 2>& q = points[entry.first + static_cast<size_t>(corner.position)];
                    triangle.corners[c].x = static_cast<int32_t>(std::lround(sx * q[0] - sx * extent[0]));
                    triangle.corners[c].y = static_cast<int32_t>(std::lround(sy * q[1] - sy * extent[1]));
                }
                processor->DrawSilhouetteTriangle(triangle);
            }
        }
        // From quality 2 on the silhouette is blurred before it is darkened; below that its edges
        // stay hard.
        if (g_settings.shadowQuality >= 2) {
            processor->BlurShadow(picture.data(), kShadowSide, kShadowSide);
            processor->DarkenShadow(picture.data(), kShadowSide, kShadowSide);
        }
    }
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    // Here 0 means failure. The dirty mark is not cleared on this path, so the picture is tried
    // again later.
    if (m_ShadowTexture->LockSurface(&desc) == 0)
        return ReportError("Can't lock render surface for texture \"%s\"\n", m_ShadowTexture->Name().c_str());
    // Copied row by row because the surface's pitch may be more than the 128 bytes that a row of
    // 64 pixels takes.
    for (int row = 0; row < kShadowSide; ++row)
        std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + static_cast<size_t>(row) * static_cast<size_t>(desc.lPitch),
                    picture.data() + static_cast<size_t>(row * kShadowSide), kShadowSide * sizeof(uint16_t));
    m_ShadowTexture->UnlockSurface();

    // The quad of the extent at the object's height, its corners (min x, max y), (max x, max y),
    // (max x, min y), (min x, min y) as the columns of the projection's frame: s runs from the
    // extent's low x to its high x and t from its low y to its high y, as the picture's columns and
    // rows do. The builder lays it on the ground and the bridges along the light, from the object's
    // centre on; an object with a base part (a bridge, a house) is not laid on the bridges.
    const float quad[4][2] = {{extent[0], extent[3]}, {extent[2], extent[3]}, {extent[2], extent[1]}, {extent[0], extent[1]}};
    float corners[3][4];
    for (int k = 0; k < 4; ++k) {
        corners[0][k] = at.x + quad[k][0];
        corners[1][k] = at.y + quad[k][1];
        corners[2][k] = at.z;
    }
    // The bounds' centre is stored in the object's own axes, so it is turned with the object
    // before it becomes the origin of the projection.
    const CVector offset = owner.m_LocalOrientation.Rotate(owner.boundsCentre);
    const CVector centre{at.x + offset.x, at.y + offset.y, at.z + offset.z};
    bool onBridges = true;
    for (const CFigure* part : owner.GetParts())
        onBridges = onBridges && (part->m_PartFlags & PART_BASE) == 0;
    world.ProjectDecal(light, centre, owner.radius, corners, m_DecalBlocks, m_DecalTexCoords, m_DecalIndices, onBridges,
                       onBridges);
    // Texels are addressed at their centres: the extent's edges are the first and last texels'.
    const float half = 0.5f / kShadowSide, span = static_cast<float>(kShadowSide - 1) / kShadowSide;
    for (CTexCoord& t : m_DecalTexCoords)
        t = {half + t.s * span, half + t.t * span};
    // Taken before the padding below, so the repeated vertices do not pull the centre towards the
    // first one.
    const size_t count = m_DecalTexCoords.size();
    // The drawing reads whole blocks: the unused places of the last repeat the first vertex, its
    // texture coordinates too.
    if (count > 0)
        m_DecalTexCoords.resize(4 * m_DecalBlocks.size(), m_DecalTexCoords[0]);
    m_DecalRadius = 0.0f;
    // Nothing lay under the rectangle. The mark is cleared all the same, so a settled object does
    // not search again in each drawing.
    if (count == 0) {
        SetState(GetState() & ~kShadowDirty);
        return 1;
    }
    // Vertices lie in blocks of four: number 6 is place 2 of block 1.
    auto vertex = [&](size_t i) {
        const CPositionBlock& b = m_DecalBlocks[i / 4];
        return CVector{b.x[i % 4], b.y[i % 4], b.z[i % 4]};
    };
    CVector middle;
    for (size_t i = 0; i < count; ++i) {
        const CVector p = vertex(i);
        middle = {middle.x + p.x, middle.y + p.y, middle.z + p.z};
    }
    // The bounding sphere has the average of the vertices as its centre and the farthest vertex as
    // its radius. It is not the smallest one, but it holds the whole decal for IsShadowVisible.
    const float n = static_cast<float>(count);
    middle = {middle.x / n, middle.y / n, middle.z / n};
    for (size_t i = 0; i < count; ++i) {
        const CVector p = vertex(i);
        const CVector d{p.x - middle.x, p.y - middle.y, p.z - middle.z};
        m_DecalRadius = std::max(m_DecalRadius, std::sqrt(d.Dot(d)));
    }
    m_DecalCentre = {middle.x - at.x, middle.y - at.y, middle.z - at.z};
    SetState(GetState() & ~kShadowDirty);
    return 1;
}

// Empties the mesh but keeps the texture and the dirty mark, so the picture can be filled again
// without creating it anew.
void CObject3DClientSpecific::ClearDecal()
{
    m_DecalBlocks.clear();
    m_DecalTexCoords.clear();
    m_DecalIndices.clear();
    m_DecalRadius = 0.0f;
}

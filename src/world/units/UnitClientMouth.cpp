// The mouth of a speaking unit on the client: the picture of its lips (the open mouth above the
// closed one) is copied into its head's texture, open and shut in turn while it speaks; and the
// figure parts a unit can need, listed so that the client can load them before a zone starts.
#include <cstdio>
#include <string>
#include <vector>

#include "render/textures/Texture.h"
#include "render/textures/TextureComposition.h"
#include "render/textures/TextureManager.h"
#include "world/objects/client/ClientObjectWorld.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"

namespace {

// Texture type of the mouth pictures.
constexpr int32_t kMouthTextureType = 61;
constexpr int kMouthHumanKind = 50;
// The base record's mouth rectangle is in 1/256 of the head texture's width.
constexpr int kMouthUnits = 256;

} // namespace

void CUnitClientSpecific::LoadMouthTexture()
{
    if (m_MouthTexture != nullptr || m_Unit == nullptr)
        return;
    const CUnitPrototype* prototype = m_Unit->GetPrototype();
    IClientObjectWorld* world = ClientWorld();
    CTextureManager* textures = world != nullptr ? world->GetTextureManager() : nullptr;
    if (prototype == nullptr || textures == nullptr)
        return;
    char name[128];
    if (m_Unit->GetType() == kMouthHumanKind)
        std::snprintf(name, sizeof name, "%smouth_%.2d", m_Unit->GetModelName().c_str(), static_cast<int>(prototype->face));
    else
        std::snprintf(name, sizeof name, "%smouth", m_Unit->GetModelName().c_str());
    // Found, revived or new, the texture comes uncounted: the unit counts its hold.
    CTexture* texture = textures->RequestTexture(kMouthTextureType, name);
    if (texture != nullptr)
        texture->AddRef();
    if (texture != nullptr && (texture->GetState() & kTextureLoaded) == 0)
        textures->LoadTexture(texture);
    if (texture != nullptr && (texture->GetState() & kTextureLoaded) != 0) {
        m_MouthTexture = texture;
        return;
    }
    // A face without a mouth picture keeps its lips still.
    ReleaseObjectRef(texture);
    m_Talking = 0;
}

void CUnitClientSpecific::ReleaseMouthTexture()
{
    ReleaseObjectRef(m_MouthTexture);
    m_Talking = 0;
}

bool CUnitClientSpecific::CopyMouthPicture(bool open)
{
    const CUnitBaseRecord* base = m_Unit != nullptr ? m_Unit->GetBaseRecord() : nullptr;
    CObject3DClientSpecific* half = Half3D();
    const CObject3DClientSpecific::CTextureSet* set = half != nullptr ? half->GetTextureSet(0) : nullptr;
    CTexture* head = set != nullptr ? set->texture : nullptr;
    if (base == nullptr || head == nullptr || (head->GetState() & kTextureLoaded) == 0 ||
        (m_MouthTexture->GetState() & kTextureLoaded) == 0)
        return false;
    // The mouth picture holds the open lips above the closed ones, each half of its height; the
    // head's rectangle counts its rows from the bottom.
    const int32_t* mouth = base->mouth;
    const int32_t scale = static_cast<int32_t>(head->GetWidth());
    const int32_t lipsHeight = static_cast<int32_t>(m_MouthTexture->GetHeight()) / 2;
    const STextureRect from{0, open ? 0 : lipsHeight, static_cast<int32_t>(m_MouthTexture->GetWidth()), lipsHeight};
    const STextureRect to{mouth[0] * scale / kMouthUnits, (kMouthUnits - mouth[1] - mouth[3]) * scale / kMouthUnits,
                          mouth[2] * scale / kMouthUnits, mouth[3] * scale / kMouthUnits};
    return CopyTextureRect(*m_MouthTexture, from, *head, to);
}

void CUnitClientSpecific::OpenMouth(bool force)
{
    if (m_MouthTexture == nullptr || (!force && m_MouthOpen == 1))
        return;
    CopyMouthPicture(true);
    m_MouthOpen = 1;
}

void CUnitClientSpecific::UpdateMouth(bool force)
{
    if (m_MouthTexture == nullptr || (!force && m_MouthOpen == 0))
        return;
    CopyMouthPicture(false);
    m_MouthOpen = 0;
}

void CUnitClientSpecific::CollectPartNames(const CUnitPrototype& prototype, const std::vector<int32_t>& equipment,
                                           const std::vector<int32_t>& weapons, IClientObjectWorld& world,
                                           std::vector<std::string>& names, std::vector<std::string>& baseNames)
{
    names.clear();
    baseNames.clear();
    // The plain body with the prototype's own hair.
    for (const char* part : {"hd", "bd", "hp", "hr", "lh1", "lh2", "lh3", "rh1", "rh2", "rh3", "ll1", "ll2", "ll3", "rl1",
                             "rl2", "rl3"}) {
        if (std::string(part) != "hr") {
            baseNames.emplace_back(part);
        } else if (prototype.hair != -1) {
            char hair[16];
            std::snprintf(hair, sizeof hair, "hr.%.2d", static_cast<int>(prototype.hair));
            baseNames.emplace_back(hair);
        }
    }
    names = baseNames;
    // The armour variants of what is worn on the head, the body and the legs (a figure lacks those
    // its armour has none of), then the parts of the weapons carried.
    for (int position = 0; position < 3 && static_cast<size_t>(position) < equipment.size(); ++position) {
        const int32_t id = equipment[static_cast<size_t>(position)];
        const int model = IsEmptyItemId(id) ? -1 : world.GetArmourModel(id);
        if (model < 0)
            continue;
        for (const std::string& part : ArmourPartsOf(position, prototype.hair)) {
            char variant[64];
            std::snprintf(variant, sizeof variant, "%s.armor%.2d", part.c_str(), model);
            names.emplace_back(variant);
        }
    }
    for (int32_t id : weapons)
        if (!IsEmptyItemId(id))
            for (const std::string& part : world.GetWeaponParts(id))
                names.push_back(part);
}

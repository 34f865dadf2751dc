// The client side of a zone change that is not the loading order itself: which map file a zone
// start may name, the skins of the zone's units composed before its first frame with their figure
// sets cached, and the zone's exits as the screens and the interface ask for them.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/WorldClient.h"
#include "game/players/PartyHero.h"
#include "game/server/AppPaths.h"
#include "models/resources/FigureResources.h"
#include "platform/FileSystem.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManager.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/UnitAppearanceRegistry.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"

namespace {

// The texture types the composed skins are asked for under: the body's and the second one.
constexpr int32_t kPrimarySkinType = 1;
constexpr int32_t kSecondarySkinType = 2;
// Item words: the prototype index in the high 16 bits, the material in the low ones.
constexpr int32_t kEmptyItem = -1;

int32_t ItemPrototype(int32_t word) { return static_cast<int32_t>(static_cast<uint32_t>(word) >> 16); }
int32_t ItemMaterial(int32_t word) { return word & 0xFFFF; }

int32_t ItemAt(const std::vector<int32_t>& items, size_t slot)
{
    return slot < items.size() ? items[slot] : kEmptyItem;
}

// The weapon the look holds: none for the slot 255 or one past its list.
int32_t SelectedWeapon(const CUnitLook& look)
{
    return ItemAt(look.weapons, look.currentWeapon);
}

// Armour slots 1 and 2 in the order their layers are painted: the lower paint order first, slot 1
// first on a tie.
std::vector<size_t> PaintedArmourSlots(const CUnitLook& look)
{
    std::vector<size_t> slots;
    for (size_t slot : {size_t{1}, size_t{2}})
        if (ItemAt(look.equipment, slot) != kEmptyItem)
            slots.push_back(slot);
    std::stable_sort(slots.begin(), slots.end(), [&look](size_t a, size_t b) {
        return GetArmorPaintOrder(ItemPrototype(ItemAt(look.equipment, a))) <
               GetArmorPaintOrder(ItemPrototype(ItemAt(look.equipment, b)));
    });
    return slots;
}

// The unit kind's folder of skins and figures: the model folder of the prototype's base record.
std::string SkinFolder(int32_t prototypeIndex)
{
    const CUnitPrototype* prototype = g_unitsDatabase.GetPrototype(prototypeIndex);
    const CUnitBaseRecord* base = prototype != nullptr ? g_unitsDatabase.GetBaseRecord(prototype->baseIndex) : nullptr;
    return base != nullptr ? base->modelFolder : std::string();
}

void AppendWord(std::vector<uint8_t>& key, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        key.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// A ".." among the name's folders.
bool StepsUp(const std::string& name)
{
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = name.size();
        if (end - start == 2 && name.compare(start, 2, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::string CWorldClient::FindZoneMap(const std::string& name, std::string& error) const
{
    error.clear();
    // Maps are files of the game folder: a root, a drive or a step up would let the sender choose
    // any file of the disk.
    if (name.empty()) {
        error = "The zone start names no map file.";
        return {};
    }
    const bool rooted = name[0] == '\\' || name[0] == '/' || (name.size() > 1 && name[1] == ':');
    if (rooted || StepsUp(name)) {
        error = "The zone's map file \"" + name + "\" is refused: it lies outside the game folder.";
        return {};
    }
    const std::string path = g_appPaths.workPath + "maps\\" + name;
    if (platform::FileExists(path))
        return path;
    error = "The zone's map file \"" + name + "\" does not exist in \"maps\\\".";
    return {};
}

std::string CWorldClient::SkinTextureName(bool primary, const CUnitLook& skin)
{
    char name[32];
    if (skin.objectKey != -1)
        std::snprintf(name, sizeof name, primary ? "mo%dp" : "mo%ds", skin.objectKey);
    else
        std::snprintf(name, sizeof name, primary ? "prot%dp" : "prot%ds", int{skin.prototype});
    return name;
}

void CWorldClient::BuildSkinLayers(bool primary, const CUnitLook& skin, std::vector<SSkinLayer>& out)
{
    out.clear();
    if (primary) {
        out.push_back({kSkinLayerUnit, skin.prototype, -1});
        for (size_t slot = 1; slot <= 6; ++slot)
            if (const int32_t word = ItemAt(skin.equipment, slot); word != kEmptyItem)
                out.push_back({kSkinLayerArmour, word, ItemPrototype(word)});
        return;
    }
    if (const int32_t shield = ItemAt(skin.equipment, 0); shield != kEmptyItem)
        out.push_back({kSkinLayerArmour, shield, ItemPrototype(shield)});
    if (const int32_t weapon = SelectedWeapon(skin); weapon != kEmptyItem)
        out.push_back({kSkinLayerWeapon, weapon, ItemPrototype(weapon)});
}

std::vector<std::string> CWorldClient::SkinLayerFiles(bool primary, const CUnitLook& skin)
{
    const std::string folder = SkinFolder(skin.prototype);
    std::vector<std::string> files;
    auto armour = [&](int32_t word) {
        const std::string figure = FormatArmorFigureName(ItemPrototype(word), ItemMaterial(word));
        if (!figure.empty())
            files.push_back(folder + figure + ".mmp");
    };
    if (primary) {
        char base[32];
        const CUnitPrototype* prototype = g_unitsDatabase.GetPrototype(skin.prototype);
        std::snprintf(base, sizeof base, "skin_%.2d.mmp", prototype != nullptr ? int{prototype->face} : 0);
        files.push_back(folder + base);
        for (size_t slot = 3; slot <= 6; ++slot)
            if (const int32_t word = ItemAt(skin.equipment, slot); word != kEmptyItem)
                armour(word);
        for (size_t slot : PaintedArmourSlots(skin))
            armour(ItemAt(skin.equipment, slot));
        return files;
    }
    if (const int32_t shield = ItemAt(skin.equipment, 0); shield != kEmptyItem)
        armour(shield);
    if (const int32_t weapon = SelectedWeapon(skin); weapon != kEmptyItem) {
        const std::string figure = FormatWeaponFigureName(ItemPrototype(weapon), ItemMaterial(weapon));
        if (!figure.empty())
            files.push_back(folder + figure + ".mmp");
    }
    return files;
}

std::string CWorldClient::ComposeSkin(bool primary, const CUnitLook& skin)
{
    if (!m_textureManager)
        return {};
    STextureComposition composition;
    composition.name = composition.altName = SkinTextureName(primary, skin);
    composition.size = primary ? kPrimarySkinSize : kSecondarySkinSize;
    composition.levels = 3;
    composition.fillColour = 0;
    composition.format = kMMPFormat5551;
    composition.layers = SkinLayerFiles(primary, skin);
    // The layers' kinds, items and prototypes name the composition: the same look finds the file
    // already written.
    std::vector<SSkinLayer> layers;
    BuildSkinLayers(primary, skin, layers);
    for (const SSkinLayer& layer : layers) {
        AppendWord(composition.key, layer.kind);
        AppendWord(composition.key, layer.itemWord);
        AppendWord(composition.key, layer.value);
    }
    if (m_textureManager->ComposeTexture(composition) == 0)
        return {};
    return composition.result;
}

int CWorldClient::ComposeUnitSkins(CMapObject& unit, const int32_t equipment[7], const int32_t weapons[4],
                                   int32_t currentWeapon, bool upper)
{
    if (unit.GetType() != TypeNumber(ObjectKind::Human) || !m_textureManager)
        return 0;
    CUnitLook look;
    look.prototype = static_cast<uint16_t>(unit.GetUserValue());
    look.equipment.assign(equipment, equipment + CUnitAppearanceRegistry::kEquipmentPositions);
    look.weapons.assign(weapons, weapons + CUnitAppearanceRegistry::kWeaponSlots);
    look.currentWeapon = static_cast<uint8_t>(currentWeapon);
    look.objectKey = unit.GetKey();
    // Item words come from the server: one whose prototype or material lies outside the client's
    // tables is left off, as the zone's looks leave it.
    const int armourTypes = static_cast<int>(g_itemDatabase.armors.Size());
    const int weaponTypes = static_cast<int>(g_itemDatabase.weapons.Size());
    const int materials = static_cast<int>(g_itemDatabase.materials.Size());
    for (int32_t& word : look.equipment)
        word = CUnitAppearanceRegistry::CheckedItemWord(word, armourTypes, materials);
    for (int32_t& word : look.weapons)
        word = CUnitAppearanceRegistry::CheckedItemWord(word, weaponTypes, materials);
    auto* half = dynamic_cast<CObject3DClientSpecific*>(unit.GetHalf3D());
    auto& names = m_skins[unit.GetKey()];
    int composed = 0;
    for (bool primary : {true, false}) {
        if (primary && !upper)
            continue;
        const std::string name = ComposeSkin(primary, look);
        if (name.empty())
            continue;
        ++composed;
        (primary ? names.first : names.second) = name;
        // Textures under the name show the unit's earlier look, or none when they were asked for before
        // the file existed: all of them read the new picture.
        m_textureManager->ReloadTexturesNamed(name);
        if (half != nullptr)
            half->ApplySkins(primary ? name.c_str() : "none", primary ? "none" : name.c_str());
    }
    return composed;
}

void CWorldClient::PrepareUnitSkins(const std::vector<CMorphedUnitLook>& figureSets, const std::vector<CUnitLook>& skins)
{
    composedSkins.clear();
    if (m_textureManager) {
        for (const CUnitLook& skin : skins) {
            // Units that wear nothing show the skin of their figure.
            if (skin.equipment.empty())
                continue;
            for (bool primary : {true, false}) {
                const std::string name = ComposeSkin(primary, skin);
                if (name.empty())
                    continue;
                composedSkins.push_back(name);
                m_textureManager->GetTexture(primary ? kPrimarySkinType : kSecondarySkinType, name);
            }
        }
    }
    // The figure sets go into the cache with their morphs, so that the units' first frame finds them.
    if (m_figureResources == nullptr)
        return;
    for (const CMorphedUnitLook& set : figureSets) {
        const std::string folder = SkinFolder(set.look.prototype);
        if (folder.empty())
            continue;
        // A set that names no parts wears those its prototype and items give (a human's body with
        // its hair, the armour it wears and its weapons); a creature's figure is whole.
        const std::vector<std::string> names = set.names.empty() ? FigureSetPartNames(set.look) : set.names;
        if (names.empty())
            m_figureResources->GetFigure(folder, set.morph[0], set.morph[1], set.morph[2], false);
        else
            m_figureResources->GetFigureParts(folder, names, set.morph[0], set.morph[1], set.morph[2], false);
    }
}

std::vector<std::string> CWorldClient::FigureSetPartNames(const CUnitLook& look)
{
    const CUnitPrototype* prototype = g_unitsDatabase.GetPrototype(look.prototype);
    const CUnitBaseRecord* base = prototype != nullptr ? g_unitsDatabase.GetBaseRecord(prototype->baseIndex) : nullptr;
    if (base == nullptr || base->objectKind != CUnitAppearanceRegistry::kEquippedKind)
        return {};
    std::vector<std::string> names;
    std::vector<std::string> baseNames;
    CUnitClientSpecific::CollectPartNames(*prototype, look.equipment, look.weapons, m_objectServices, names, baseNames);
    return names;
}

bool CWorldClient::ExitContains(const SZoneExit& exit, float x, float y)
{
    const float* area = exit.removeRect;
    if (exit.rectAngle != 0.0f) {
        const float cx = (area[0] + area[2]) * 0.5f, cy = (area[1] + area[3]) * 0.5f;
        const float dx = x - cx, dy = y - cy;
        const float c = std::cos(exit.rectAngle), s = std::sin(exit.rectAngle);
        x = cx + dx * c + dy * s;
        y = cy - dx * s + dy * c;
    }
    return area[0] <= x && x <= area[2] && area[1] <= y && y <= area[3];
}

bool CWorldClient::FindExitAt(float x, float y, int32_t* index) const
{
    for (size_t i = 0; i < zoneStart.exits.size(); ++i) {
        const SZoneExit& exit = zoneStart.exits[i];
        // Only the exact name leads nowhere; the markers also leave out other spellings of it.
        if (exit.zoneName != "none" && ExitContains(exit, x, y)) {
            if (index != nullptr)
                *index = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

CVector CWorldClient::GetExitCenter(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= zoneStart.exits.size())
        return {};
    const float* area = zoneStart.exits[static_cast<size_t>(index)].removeRect;
    return {(area[0] + area[2]) * 0.5f, (area[1] + area[3]) * 0.5f, 0.0f};
}

int CWorldClient::CollectUnitsInExit(const std::vector<CPartyHero*>& heroes, int32_t exit, std::vector<CPartyHero*>& out)
{
    out.clear();
    int result = 1;
    int living = 0;
    for (CPartyHero* hero : heroes) {
        auto* unit = hero != nullptr ? dynamic_cast<CUnit*>(GetUnit(hero->unitKey)) : nullptr;
        if (unit == nullptr || unit->IsDead())
            continue;
        ++living;
        int32_t found = -1;
        if (!FindExitAt(unit->m_LocalPosition.x, unit->m_LocalPosition.y, &found) || found != exit)
            result = 0;
        else
            out.push_back(hero);
    }
    return living == 0 ? 0 : result;
}

void CWorldClient::OnUnitOwnerChanged(CMapObject* unit, bool owned)
{
    if (auto* member = dynamic_cast<CUnit*>(unit); member != nullptr && interfaceListener != nullptr) {
        if (owned)
            interfaceListener->NotifyUnitSelected(member);
        else
            interfaceListener->NotifyUnitDeselected(member);
    }
    if (!owned || unit == nullptr || cameraOnParty || m_camera == nullptr)
        return;
    cameraOnParty = true;
    LookAt(unit->m_LocalPosition);
}

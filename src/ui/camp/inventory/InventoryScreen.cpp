/*
 * Draws the inventory's items, portraits and personage in 3D, and moves items between parties. A
 * screen first builds its slot frame, which also sets the fog range and cache limits; panels then
 * ask it by name for figures and textures, which two least-recently-used caches load on demand and
 * own. A cached figure is shared by items with the same figure name, so position, scale, turn and
 * colours are set again before each drawing. Spin and glow belong to the item's own interface
 * record instead. The personage is drawn from a world unit whose changed placement is put back
 * afterwards.
 */
#include "ui/camp/inventory/InventoryScreen.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/WorldClient.h"
#include "core/math/IsaacRandom.h"
#include "core/math/Quaternion.h"
#include "game/players/Party.h"
#include "models/interface/I3DFigure.h"
#include "models/manager/FigureManager.h"
#include "platform/Time.h"
#include "render/DXDirect3DDevice.h"
#include "render/RenderLock.h"
#include "ui/framework/ModelView.h"
#include "render/materials/Light.h"
#include "render/TLPipeline.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManager.h"
#include "ui/camp/inventory/InventoryTexts.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/PortraitNames.h"
#include "world/items/Item.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "world/objects/AnimationDatabase.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"
#include "runtime/Settings.h"

namespace {

// Holds pi itself and the next constant twice pi, both in radians; neither is a reciprocal.
constexpr float kInvPi = 3.1415927f;
constexpr float kInvTwoPi = 6.2831855f;
// The texture format of interface pictures.
constexpr int kInvItemTextureFormat = 3;

// The angle is in radians. Callers chain these with Multiply, starting from a half or quarter turn
// that stands the figure up.
CQuaternion InvAxisAngle(float x, float y, float z, float angle)
{
    CQuaternion q;
    CQuaternion::SetAngleAxis(q, angle, CVector{x, y, z});
    return q;
}

// Colours of the glow by the spell's skill (its school of magic).
constexpr float kInvGlowColours[8][3] = {{1, 0, 0}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 0, 1}, {1, 0, 1}, {0, 0, 1}};

// Packs a colour as alpha, red, green, blue from the top byte down, with alpha fixed at 255.
// Channels are clamped to 0..1 before rounding, so 0.5 gives 127.5, rounded to 128, and a grey of
// 0xFF808080.
uint32_t InvColourWord(float r, float g, float b)
{
    auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
    return 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// Drops the entries unused for longest until the cache is within its limit. Each entry owns one
// reference to its object, so that reference is released before the entry is erased.
template <class T>
void InvTrimCacheOf(CInventoryScreen::SCache<T>& cache)
{
    const uint32_t now = platform::TimeGetTime();
    // With a limit of 30 and 31 entries one pass is enough; after the limit is lowered from 30 to
    // 20 the loop can run ten times. Each pass scans the whole map again, which is cheap at these
    // sizes.
    while (cache.entries.size() > cache.limit) {
        auto oldest = cache.entries.end();
        // Entries stamped with the current millisecond are passed over, because their objects may
        // just have been handed out for drawing. The cache may therefore stay above its limit for
        // a while.
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it)
            if (it->second.lastUse < now && (oldest == cache.entries.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        if (oldest == cache.entries.end())
            return; // everything was used this millisecond
        if (oldest->second.object != nullptr)
            oldest->second.object->Release();
        cache.entries.erase(oldest);
    }
}

// Returns the cached object, or loads it, stores it and trims the cache. The pointer stays the
// cache's property: callers do not release it, and should ask again for each drawing because a
// later trim may drop it.
template <class T, class Loader>
T* InvCachedLookup(CInventoryScreen::SCache<T>& cache, const std::string& name, Loader load)
{
    const uint32_t now = platform::TimeGetTime();
    auto found = cache.entries.find(name);
    if (found != cache.entries.end()) {
        // Renewing the stamp on each hit is what makes the trimming follow use rather than loading
        // order.
        found->second.lastUse = now;
        return found->second.object;
    }
    T* object = load(name);
    // A failed load is not remembered, so the next request for the same name tries to load it
    // again.
    if (object == nullptr)
        return nullptr;
    cache.entries[name] = {object, now};
    InvTrimCacheOf(cache);
    return object;
}

} // namespace

// ---- interface data ----

CItemInterfaceData* CItemInterfaceData::Clone() const
{
    // Makes a separate record with the same four values, so the spin and glow of a cloned item run
    // on independently of the first one.
    return NewSharedObject<CItemInterfaceData>(spinAngle, spinSpeed, mark, glowPhase);
}

// Gives null both when the item has no record and when its record is of another type. The item
// keeps ownership.
CItemInterfaceData* GetItemInterfaceData(const CItem& item)
{
    return dynamic_cast<CItemInterfaceData*>(item.interfaceData.Get());
}

// The given glow phase counts only when a record has to be made; an existing one is returned with
// its phase unchanged. TransferItem passes 0, ShowItemFigure a random phase, and whichever comes
// first decides.
CItemInterfaceData* EnsureItemInterfaceData(CItem& item, float glowPhase)
{
    if (CItemInterfaceData* data = GetItemInterfaceData(item))
        return data;
    auto* data = NewSharedObject<CItemInterfaceData>(0.0f, 0.0f, uint8_t{0}, glowPhase);
    item.interfaceData.Assign(data);
    return data;
}

// ---- item tests ----

bool IsSpellPrototypeItem(const CItem* item)
{
    // Loot kind 2 is split by instruction kind: 0 to 2 are instructions, 3 spell prototypes and 4
    // runes. Material is loot kind 1, so an item passes at most one of these four tests.
    const CItemLoot* loot = AsLootItem(item);
    return loot != nullptr && loot->lootKind == 2 && loot->instructionKind == 3;
}

bool IsRuneItem(const CItem* item)
{
    const CItemLoot* loot = AsLootItem(item);
    return loot != nullptr && loot->lootKind == 2 && loot->instructionKind == 4;
}

bool IsSpellItem(const CItem* item) { return item != nullptr && item->GetItemType() == ItemType::Spell; }

bool IsInstructionItem(const CItem* item)
{
    const CItemLoot* loot = AsLootItem(item);
    return loot != nullptr && loot->lootKind == 2 && loot->instructionKind >= 0 && loot->instructionKind <= 2;
}

bool IsMaterialItem(const CItem* item)
{
    const CItemLoot* loot = AsLootItem(item);
    return loot != nullptr && loot->lootKind == 1;
}

// A prototype marked as not constructible rules the item out whatever its type. Weapons and armour
// without a prototype still count, while a quick item needs one, with a material class other than
// "none" in upper or lower case.
bool IsConstructedItem(const CItem* item)
{
    if (item == nullptr)
        return false;
    const CItemPrototype* prototype = item->GetPrototype();
    if (prototype != nullptr && prototype->constructible == 0)
        return false;
    switch (item->GetItemType()) {
    case ItemType::Weapon:
    case ItemType::Armor:
        return true;
    case ItemType::Quick:
        return prototype != nullptr && strcasecmp(prototype->materialClass.c_str(), "none") != 0;
    default:
        return false;
    }
}

// ---- transfers ----

CItem* TransferItem(CItem* item, CParty* destination, CParty* source, int capacity, bool stackAllowed, bool mark)
{
    // Reads the Shift key at the moment of the call; callers that already know the key's state use
    // the other overload.
    return TransferItem(item, destination, source, capacity, stackAllowed, mark, g_interface.IsShift());
}

// Moves one item, or its whole stack when stacking is allowed and Shift is held, and returns the
// item as the destination holds it. Null means nothing was moved. The source gives the item up
// only after the destination has accepted it, so a refusal loses nothing.
CItem* TransferItem(CItem* item, CParty* destination, CParty* source, int capacity, bool stackAllowed, bool mark,
                    bool shiftHeld)
{
    if (item == nullptr || destination == nullptr || source == nullptr)
        return nullptr;
    const bool wholeStack = stackAllowed && shiftHeld;
    // A capacity below 1 means no limit. With a capacity of 12, a destination holding 11 entries
    // has room and one holding 12 does not.
    const bool hasRoom = capacity < 1 || static_cast<int>(destination->inventory.size()) < capacity;
    if (!hasRoom) {
        // A full container still takes an item that merges into one of its stacks.
        if (!stackAllowed)
            return nullptr;
        bool merges = false;
        // Only the first places up to the capacity are searched, as a container may hold more
        // entries than its capacity.
        for (int i = 0; i < capacity && i < static_cast<int>(destination->inventory.size()); ++i) {
            const CItem* held = destination->inventory[static_cast<size_t>(i)].Get();
            if (held != nullptr && held->IsSame(*item)) {
                merges = true;
                break;
            }
        }
        if (!merges)
            return nullptr;
        // The item joins a stack that was already there, so the stack is not marked as a new
        // arrival.
        mark = false;
    }
    // Adding and removing use the same whole-stack flag; if they differed, items would be doubled
    // or lost.
    CItem* added = destination->AddItem(item, wholeStack, stackAllowed);
    if (added == nullptr)
        return nullptr;
    source->RemoveItem(item, wholeStack);
    if (mark) {
        // A record this code makes never spins at first; its glow starts at phase 0.
        EnsureItemInterfaceData(*added, 0.0f)->mark = 1;
    }
    return added;
}

// Empties the source into the destination stack by stack and returns the last item added, or null
// if none was. It has no capacity check, so callers have to know that the destination may take
// everything.
CItem* TransferAllItems(CParty* destination, CParty* source)
{
    CItem* last = nullptr;
    if (destination == nullptr || source == nullptr)
        return nullptr;
    // The front entry is taken each time instead of walking by index, since removal shifts the
    // entries. The loop relies on RemoveItem taking the whole front stack away.
    while (!source->inventory.empty()) {
        CItem* first = source->inventory.front().Get();
        if (first == nullptr) {
            // Empty references are erased here, otherwise the loop would meet the same one at the
            // front for ever.
            source->inventory.erase(source->inventory.begin());
            continue;
        }
        CItem* added = destination->AddItem(first, true, true);
        // An item the destination cannot copy stays where it is rather than being lost.
        if (added == nullptr)
            break;
        last = added;
        source->RemoveItem(first, true);
    }
    return last;
}

// ---- caches ----

void TrimCache(CInventoryScreen::SCache<CI3DFigure>& cache) { InvTrimCacheOf(cache); }
void TrimCache(CInventoryScreen::SCache<CTexture>& cache) { InvTrimCacheOf(cache); }

// Loads a figure for the cache and returns it with one reference added, which the cache later
// releases. An empty name and a failed load both lead to the flat card; null is returned only if
// there is no manager or no card could be made.
CI3DFigure* LoadItemFigure(const std::string& name)
{
    CFigureManager* figures = g_worldClient.GetFigures();
    if (figures == nullptr)
        return nullptr;
    CI3DFigure* figure = name.empty() ? nullptr : figures->LoadInterfaceFigure(name.c_str());
    if (figure == nullptr) {
        // An item without a figure of its own shows its picture on a flat card.
        figure = static_cast<CI3DFigure*>(figures->RegisterInstant(FIGURE_TYPE_INTERFACE, -1));
        if (figure == nullptr)
            return nullptr;
        figure->BuildQuad(10.0f, 70.0f, 0.0f, 100.0f, 100.0f, 0.0f, 0, 0, 128, 128);
    }
    // The information panel fits the figure to its frame from this bounding box, so it has to be
    // current before the figure is handed out.
    figure->UpdateBounds();
    figure->AddRef();
    return figure;
}

// Returns a texture with one reference added for the cache, or null if the name is empty, the
// picture cannot be read or the texture cannot be made or filled.
CTexture* LoadItemTexture(const std::string& name)
{
    CTextureManager* textures = g_worldClient.GetTextureManager();
    if (textures == nullptr || name.empty())
        return nullptr;
    // An item without its picture is not shown at all, so a missing picture is a failure here.
    std::vector<uint32_t> picture;
    int width = 0, height = 0;
    if (!ReadInterfacePicture(name, picture, width, height))
        return nullptr;
    // The pictures double as skin layers and so come in the skins' sizes; whatever the size, the
    // picture sits in the last rows of a 256-texel square, where the item's card reads it.
    constexpr int kSide = 256;
    CTexture* texture = textures->CreateTexture(kSide, kSide, CTextureManager::kType5551);
    if (texture == nullptr)
        return nullptr;
    texture->AddRef();
    // A picture 128 rows high starts at row 256 - 128 = 128. One of 256 rows or more starts at row
    // 0 and is cut to 256 rows; the width is cut likewise.
    const int rows = std::min(height, kSide);
    if (!WriteTexturePixels(texture, picture.data(), width, height, std::min(width, kSide), rows, 0, kSide - rows)) {
        // Gives back the reference added above, because a texture that could not be filled never
        // reaches the cache.
        texture->Release();
        return nullptr;
    }
    return texture;
}

// ---- the screen ----

CInventoryScreen::CInventoryScreen(CInterface3D* owner) : CInterfaceScreen(owner) {}

CInventoryScreen::~CInventoryScreen() { ReleaseCaches(); }

// Gives up the one reference held for each entry, then clears the maps so that a second call finds
// nothing to release.
void CInventoryScreen::ReleaseCaches()
{
    for (auto& [name, entry] : m_FigureCache.entries)
        if (entry.object != nullptr)
            entry.object->Release();
    m_FigureCache.entries.clear();
    for (auto& [name, entry] : m_TextureCache.entries)
        if (entry.object != nullptr)
            entry.object->Release();
    m_TextureCache.entries.clear();
}

CI3DFigure* CInventoryScreen::GetItemFigure(const std::string& name)
{
    return InvCachedLookup(m_FigureCache, name, LoadItemFigure);
}

CTexture* CInventoryScreen::GetItemTexture(const std::string& name)
{
    return InvCachedLookup(m_TextureCache, name, LoadItemTexture);
}

// The limit applies to each cache separately, so 30 allows 30 figures and 30 textures. A lower
// limit takes effect at once through the trimming.
void CInventoryScreen::SetCacheLimits(uint32_t limit)
{
    m_FigureCache.limit = limit;
    m_TextureCache.limit = limit;
    InvTrimCacheOf(m_FigureCache);
    InvTrimCacheOf(m_TextureCache);
}

// The transform pipeline's depth parameters (fog start and end) while the inventory draws.
constexpr float kInvFogStart = 99.0f;
// Fog starts at 99 and ends at 100, while the slot frame stands at depth 8 and the personage at 6.
constexpr float kInvFogEnd = 100.0f;

// Called while the screen is being set up. The frame takes the first texture already in
// m_Textures, so the screen has to load that one beforehand; the two loaded here come too late for
// the frame and serve the slots and rune icons.
CCampSlotsElement* CInventoryScreen::BuildSlotFrame()
{
    auto* frame = new CCampSlotsElement(m_Owner);
    if (!m_Textures.empty())
        frame->AddTexture(m_Textures.front());
    frame->Build();
    AddChild(frame);
    LoadTexture("modifiers2", kInvItemTextureFormat, nullptr);
    LoadTexture("campslots", kInvItemTextureFormat, nullptr);
    CD3DVisualizator* visualizator = GetVisualizator();
    if (visualizator != nullptr) {
        visualizator->clearColor = 0;
        // The figures of the inventory stand well inside the fog's start: none of them is fogged.
        if (CTransformPipeline* pipeline = visualizator->GetPipeline(); pipeline != nullptr && pipeline->pipeline != nullptr)
            pipeline->pipeline->SetFogRange(kInvFogStart, kInvFogEnd);
    }
    // Low video memory keeps fewer item figures and pictures resident.
    SetCacheLimits(visualizator != nullptr && visualizator->freeVideoMemory <= (8u << 20) ? 20 : 30);
    return frame;
}

namespace {

// These items are flat pictures: they are turned half round about the z axis instead of the x
// axis, do not spin, and get their refusal tint in front rather than behind.
bool InvLiesFlat(const CItem* item) { return IsSpellItem(item) || IsSpellPrototypeItem(item) || IsRuneItem(item); }

// A textured or plain quad drawn once and dropped.
void InvDrawQuadOnce(CD3DVisualizator* visualizator, CTexture* texture, CMaterial* material, float depth, float scale,
                  float x0, float y0, float x1, float y1, int ua, int va, int ub, int vb, uint32_t diffuse, bool blend)
{
    // The AddRef and Release pair gives the quad a lifetime of this one call. The texture and
    // material are only lent to it and stay with their owners.
    CFigureManager* figures = g_worldClient.GetFigures();
    if (figures == nullptr || visualizator == nullptr)
        return;
    auto* quad = static_cast<CI3DFigure*>(figures->RegisterInstant(FIGURE_TYPE_INTERFACE, -1));
    if (quad == nullptr)
        return;
    quad->AddRef();
    quad->BuildQuad(depth, scale, x0, y0, x1, y1, ua, va, ub, vb);
    quad->m_Texture = texture;
    quad->m_Material = material;
    quad->m_UniformDiffuse = diffuse;
    if (blend)
        quad->SetState(quad->GetState() | FIGURE_UNIFORM_COLOUR);
    quad->Draw(*visualizator);
    quad->Release();
}

// Compares names without regard to case and returns null if the screen has not loaded the texture;
// callers then leave out that part of the drawing.
CTexture* InvFindScreenTexture(const std::vector<CTexture*>& textures, const char* name)
{
    for (CTexture* texture : textures)
        if (texture != nullptr && strcasecmp(texture->Name().c_str(), name) == 0)
            return texture;
    return nullptr;
}

} // namespace

// Draws one item in layers: slot background, figure, rune icons, and a red tint if the panel
// refuses it. Outside the information panel it also advances the item's spin and glow by the
// interface time, so drawing an item twice in a frame would advance it twice.
void CInventoryScreen::ShowItemFigure(CD3DVisualizator* visualizator, const SItemFigureRequest& request)
{
    CItem* item = request.item;
    if (item == nullptr)
        return;
    CI3DFigure* figure = GetItemFigure(item->GetInterfaceFigureName());
    CTexture* texture = GetItemTexture(item->GetTextureName());
    if (figure == nullptr || texture == nullptr)
        return;
    figure->m_Texture = texture;
    figure->m_Material = m_FigureMaterial;
    const float x = request.x, y = request.y, depth = request.depth, size = request.size;
    figure->SetScreenPosition(x, y, depth);
    // Perspective shrinks a figure in proportion to its depth, so the scale is multiplied by depth
    // to keep the same size on the screen at different depths.
    figure->SetScale(size * kInterfaceViewFactor * depth * 0.0009375f);
    CItemInterfaceData* data = GetItemInterfaceData(*item);
    // The factor 2.3283064e-10 is 2 to the power -32, which turns a 32-bit random number into a
    // phase from 0 to a full turn. Enchanted items beside each other then do not pulse in step.
    if (data == nullptr)
        data = EnsureItemInterfaceData(*item, static_cast<float>(GetIsaacRandom().Next()) * kInvTwoPi * 2.3283064e-10f);

    float colour = 1.0f;
    uint32_t specular = 0xFF000000u;
    // The information panel shows the item still, at half brightness and without glow, leaving the
    // item's spin and glow record as it is.
    if (request.panelId == kInfoPanelId) {
        colour = 0.5f;
        figure->m_LocalOrientation = InvLiesFlat(item) ? InvAxisAngle(0, 0, 1, kInvPi) : InvAxisAngle(1, 0, 0, kInvPi);
        // Fitted to the panel whatever the figure's own size.
        const CBoundingVolume& b = figure->m_Volume;
        const float cx = (b.boxMin.x + b.boxMax.x) * 0.5f, cy = (b.boxMin.y + b.boxMax.y) * 0.5f;
        // The larger of width and height decides the fit: a figure 40 wide and 80 high is divided
        // by 80. The lower bound of 0.001 avoids a division by zero for a figure without extent.
        const float extent = std::fmax(std::fmax(b.boxMax.x - b.boxMin.x, b.boxMax.y - b.boxMin.y), 1e-3f);
        figure->SetScreenPosition(x - cx * size * 0.5f, y + cy * size * 0.5f, depth);
        figure->SetScale(size * kInterfaceViewFactor * depth * 0.00125f / extent);
    } else {
        const float dt = GetInterfaceTime();
        const CSpell* spell = item->GetSpell();
        const bool glowing = (item->GetItemType() == ItemType::Weapon || item->GetItemType() == ItemType::Armor) && spell != nullptr;
        if (glowing) {
            const CSpellPrototype* prototype = g_spellDatabase.GetPrototype(spell->GetPrototypeIndex());
            // A missing prototype gives 8, one past the colour table, and so takes the branch
            // without a glow.
            const int skill = prototype != nullptr ? prototype->skillIndex : 8;
            if (skill >= 0 && skill < 8) {
                data->glowPhase = std::fmod(data->glowPhase + 5.0f * dt, kInvTwoPi);
                // The sine runs from -1 to 1, so the strength runs from 0 to 0.3 and the glow
                // fades out fully once in each cycle.
                const float strength = (std::sin(data->glowPhase) + 1.0f) * 0.15f;
                specular = InvColourWord(strength * kInvGlowColours[skill][0], strength * kInvGlowColours[skill][1],
                                      strength * kInvGlowColours[skill][2]);
            } else {
                data->glowPhase = 0.0f;
            }
        }
        // The hovered item speeds up; the others run on to a full turn and stop.
        if (item == hoveredItem)
            data->spinSpeed += 8.0f * dt;
        else if (data->spinSpeed >= 0.1f)
            data->spinSpeed = (kInvTwoPi - data->spinAngle) * 4.0f;
        else
            data->spinAngle = data->spinSpeed = 0.0f;
        // Applies to both cases above, so a long hover and the run-out alike stay at 5 radians per
        // unit of time or less.
        data->spinSpeed = std::fmin(data->spinSpeed, 5.0f);
        data->spinAngle += data->spinSpeed * dt;
        while (data->spinAngle > kInvTwoPi)
            data->spinAngle -= kInvTwoPi;

        // The half turn stands the figure upright, and the spin is multiplied in after it. Weapons
        // turn about a slanted axis, other solid items about the y axis, and instructions keep the
        // plain half turn.
        CQuaternion orientation = InvAxisAngle(1, 0, 0, kInvPi);
        if (InvLiesFlat(item))
            orientation = InvAxisAngle(0, 0, 1, kInvPi);
        else if (item->GetItemType() == ItemType::Weapon)
            orientation.Multiply(InvAxisAngle(1, 1, 0, data->spinAngle));
        else if (!IsInstructionItem(item))
            orientation.Multiply(InvAxisAngle(0, 1, 0, data->spinAngle));
        figure->m_LocalOrientation = orientation;

        // The slot background lies at 1.3 times the item's depth, behind both the figure and the
        // red tint at 1.25.
        if (CTexture* slots = InvFindScreenTexture(m_Textures, "campslots"))
            InvDrawQuadOnce(visualizator, slots, m_FigureMaterial, depth * 1.3f, 100.0f, x - 35, y - 35, x + 35, y + 35, 157, 157,
                         227, 227, 0xFFFFFFFF, false);
    }
    figure->m_Colour[0] = figure->m_Colour[1] = figure->m_Colour[2] = colour;
    figure->m_UniformDiffuse = InvColourWord(colour, colour, colour);
    figure->m_UniformSpecular = specular;
    figure->SetState(figure->GetState() | FIGURE_UNIFORM_COLOUR);
    if (visualizator != nullptr) {
        // An enchanted item shows its glow: the specular colour is lit while it is drawn.
        CDXDirect3DDevice* device = item->GetSpell() != nullptr ? visualizator->GetDevice() : nullptr;
        IDirect3DDevice7* d3d = device != nullptr ? device->m_Device : nullptr;
        uint32_t specularWas = 0;
        if (d3d != nullptr) {
            // Batched triangles are sent out before the state changes, so earlier figures are not
            // drawn with specular light. The second flush below does the same for this figure
            // before the old value returns.
            device->FlushBatch();
            d3d->GetRenderState(D3DRENDERSTATE_SPECULARENABLE, &specularWas);
            d3d->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1);
        }
        figure->Draw(*visualizator);
        if (d3d != nullptr) {
            device->FlushBatch();
            d3d->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, specularWas);
        }
    }

    // Rune icons around a spell item.
    const CSpell* spell = item->GetSpell();
    if (IsSpellItem(item) && spell != nullptr && spell->GetRuneCount() > 0 && visualizator != nullptr) {
        if (CTexture* icons = InvFindScreenTexture(m_Textures, "modifiers2")) {
            float sx = 0, sy = 0, sz = 0;
            // Position and scale are read back from the figure because the information panel has
            // moved and rescaled it since the request.
            figure->GetScreenPosition(sx, sy, sz);
            const float s = figure->GetScale();
            // The scale already contains the depth, so dividing by it gives a distance in layout
            // units that does not depend on how far away the item stands.
            const float d = s * 550.0f / std::fmax(sz, 1e-3f);
            // The offsets go round the item from the top: above, upper right, right and so on to
            // upper left. Runes beyond the eighth have no place and are not drawn.
            static constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
            static constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
            const int runes = std::min(spell->GetRuneCount(), 8);
            for (int i = 0; i < runes; ++i) {
                // The cast keeps codes above 127 positive where char is signed. Code 0 means no
                // rune; its place round the item stays empty.
                const int c = static_cast<uint8_t>(spell->runes[i]);
                if (c < 1)
                    continue;
                CFigureManager* figures = g_worldClient.GetFigures();
                auto* quad = figures != nullptr ? static_cast<CI3DFigure*>(figures->RegisterInstant(FIGURE_TYPE_INTERFACE, -1)) : nullptr;
                if (quad == nullptr)
                    break;
                quad->AddRef();
                quad->BuildQuad(0.9f * sz, s, 0, 0, 35, 35, 0, 0, 32, 32);
                quad->m_Texture = icons;
                quad->m_Material = m_FigureMaterial;
                // The icons form rows of eight, each an eighth of the texture wide and high. Code
                // 10 gives 9, so column 1 and row 1, with offsets of 0.125 and -0.125.
                quad->m_TexOffsetU = static_cast<float>((c - 1) % 8) * 0.125f;
                quad->m_TexOffsetV = -static_cast<float>((c - 1) / 8) * 0.125f;
                const float shade = request.panelId == kInfoPanelId ? 0.5f : 1.0f;
                quad->m_Colour[0] = quad->m_Colour[1] = quad->m_Colour[2] = shade;
                quad->SetScreenPosition(sx + kDx[i] * d, sy + kDy[i] * d, 0.9f * sz);
                quad->Draw(*visualizator);
                quad->Release();
            }
        }
    }

    // Items this panel refuses are tinted red.
    if (request.panelId != kInfoPanelId && !CanAcceptItem(item, request.panelId))
        InvDrawQuadOnce(visualizator, nullptr, m_FigureMaterial, depth * (InvLiesFlat(item) ? 0.8f : 1.25f), 100.0f, x - 35, y - 35,
                     x + 35, y + 35, 0, 0, 256, 256, 0x82804040u, true);
}

// Draws a unit's portrait from the same caches as the items, over the same slot background. An
// unknown prototype, or a missing figure or picture, leaves the place undrawn.
void CInventoryScreen::ShowFaceFigure(CD3DVisualizator* visualizator, const SFaceFigureRequest& request)
{
    const CUnitPrototype* prototype = g_unitsDatabase.FindPrototype(request.prototypeName);
    if (prototype == nullptr)
        return;
    const CUnitBaseRecord* base = g_unitsDatabase.FindBaseRecord(prototype->baseName);
    // Without a base record an empty model folder is passed on, and the names are worked out from
    // the prototype alone.
    const SPortraitNames names = PortraitNamesOf(base != nullptr ? base->modelFolder : std::string(), prototype, "me");
    CI3DFigure* figure = GetItemFigure(names.model);
    CTexture* texture = GetItemTexture(names.picture);
    if (figure == nullptr || texture == nullptr || visualizator == nullptr)
        return;
    const float x = request.x, y = request.y, depth = request.depth;
    if (CTexture* slots = InvFindScreenTexture(m_Textures, "campslots"))
        InvDrawQuadOnce(visualizator, slots, m_FigureMaterial, depth * 1.3f, 100.0f, x - 35, y - 35, x + 35, y + 35, 157, 157, 227,
                     227, 0xFFFFFFFF, false);
    figure->m_Texture = texture;
    figure->m_Material = m_FigureMaterial;
    figure->SetScreenPosition(x, y, depth);
    figure->SetScale(request.size * kInterfaceViewFactor * depth * 0.0009375f);
    figure->m_Colour[0] = figure->m_Colour[1] = figure->m_Colour[2] = 1.0f;
    CQuaternion orientation = InvAxisAngle(1, 0, 0, kInvPi);
    // Tilts the face slightly by its height on the screen: no tilt at y 300, and 0.2 radians at y
    // 500. Above 300 the tilt goes the other way.
    orientation.Multiply(InvAxisAngle(-1, 0, 0, (y - 300.0f) * 0.001f));
    figure->m_LocalOrientation = orientation;
    figure->Draw(*visualizator);
}

// ---- the slot frame ----

void CCampSlotsElement::Build()
{
    // The order of these calls fixes the index of each figure, and SetDividerY relies on it. New
    // figures belong at the end, or its indices have to change too.
    auto quad = [this](float z, float x0, float y0, float x1, float y1, int ua, int va, int ub, int vb) {
        if (CI3DFigure* f = AddEmptyFigure())
            f->BuildQuad(z, 100.0f, x0, y0, x1, y1, ua, va, ub, vb);
    };
    auto grid = [this](float z, float x0, float y0, float x1, float y1, int ua, int va, int ub, int vb, int c, int r) {
        if (CI3DFigure* f = AddEmptyFigure())
            f->BuildGrid(z, 100.0f, x0, y0, x1, y1, ua, va, ub, vb, c, r);
    };
    grid(8.0f, 0, 100, 800, 500, 14, 14, 114, 114, 8, 4);
    // Four columns of 200 units, each with two side strips and four corner pieces. With the
    // background grid as figure 0 they fill indices 1 to 24, so the divider starts at 25.
    for (int i = 0; i <= 600; i += 200) {
        const float l = static_cast<float>(i);
        grid(7.9f, l, 100, l + 21, 500, 254, 76, 233, 176, 1, 4);
        grid(7.9f, l + 179, 100, l + 200, 500, 233, 76, 254, 176, 1, 4);
        // Left and right pieces use the same part of the texture with u running from 254 to 154 or
        // back, so each half mirrors the other; the lower ones mirror v in the same way.
        quad(7.8f, l, 100, l + 100, 130, 254, 2, 154, 32);
        quad(7.8f, l, 470, l + 100, 500, 254, 32, 154, 2);
        quad(7.8f, l + 100, 100, l + 200, 130, 154, 2, 254, 32);
        quad(7.8f, l + 100, 470, l + 200, 500, 154, 32, 254, 2);
    }
    // Figures 25 and 26: the left column's divider, which the camp moves.
    quad(7.8f, 0, 380, 100, 420, 254, 34, 154, 74);
    quad(7.8f, 100, 380, 200, 420, 154, 34, 254, 74);
    quad(7.8f, 600, 380, 700, 420, 254, 34, 154, 74);
    quad(7.8f, 700, 380, 800, 420, 154, 34, 254, 74);
    quad(7.8f, 200, 280, 300, 320, 254, 34, 154, 74);
    quad(7.8f, 300, 280, 400, 320, 154, 34, 254, 74);
}

// Rebuilds the two divider halves centred on y with the same depth and texture corners as Build. A
// y of 400 gives 380 to 420, their place at the start. Before Build has run there are too few
// figures and nothing happens.
void CCampSlotsElement::SetDividerY(int y)
{
    const float top = static_cast<float>(y - 20), bottom = static_cast<float>(y + 20);
    if (m_Figures.size() > 26) {
        m_Figures[25]->BuildQuad(7.8f, 100.0f, 0, top, 100, bottom, 254, 34, 154, 74);
        m_Figures[26]->BuildQuad(7.8f, 100.0f, 100, top, 200, bottom, 154, 34, 254, 74);
    }
}

// ---- item panels ----

void CItemPanel::OnLButtonDown(uint32_t, int x, int y)
{
    if (!IsVisible() || m_Screen == nullptr)
        return;
    // An item under the mouse takes precedence over a command code. If there is neither, the click
    // is not marked as handled.
    int code = 0;
    if (CItem* item = ItemAtPoint(x, y, code)) {
        m_Screen->OnItemClicked(item, m_PanelId);
        SetHandled(true);
    } else if (code != 0) {
        m_Screen->OnPanelCommand(code, m_PanelId);
        SetHandled(true);
    }
}

// Asks the visible panels in the order given, and the first with an item or a code wins, so
// overlapping panels should be listed front first. A null result with a code other than 0 means
// that a command area was hit.
CItem* FindItemAtPoint(std::initializer_list<CItemPanel*> panels, int x, int y, int& code)
{
    code = 0;
    for (CItemPanel* panel : panels) {
        if (panel == nullptr || !panel->IsVisible())
            continue;
        int answer = 0;
        CItem* item = panel->ItemAtPoint(x, y, answer);
        if (item != nullptr || answer != 0) {
            code = answer;
            return item;
        }
    }
    return nullptr;
}

// ---- depth ----

void ClearInterfaceDepth(CD3DVisualizator* visualizator, const RECT* layoutRects, int count, float z)
{
    if (visualizator == nullptr || visualizator->GetDevice() == nullptr || visualizator->GetDevice()->m_Device == nullptr)
        return;
    CDXDirect3DDevice* device = visualizator->GetDevice();
    // Figures still waiting in the batch were meant for the old depth values, so they have to be
    // drawn before the clear.
    device->FlushBatch();
    uint32_t flags = D3DCLEAR_ZBUFFER;
    // The stencil is cleared only if the depth buffer has one, because Direct3D rejects the
    // stencil flag for a buffer without stencil bits.
    if ((device->m_ZBufferFormat.dwFlags & DDPF_STENCILBUFFER) != 0 && device->m_ZBufferFormat.StencilBitDepth() != 0)
        flags |= D3DCLEAR_STENCIL;
    std::vector<RECT> rects;
    for (int i = 0; i < count; ++i) {
        RECT r = layoutRects[i];
        g_interface.ScaleRectToScreen(r);
        rects.push_back(r);
    }
    CRenderLockGuard lock;
    // With a count of 0 Direct3D gets no rectangles and clears the whole viewport. The colour
    // argument has no effect, as the target flag is not set.
    device->m_Device->Clear(static_cast<uint32_t>(rects.size()), rects.empty() ? nullptr : rects.data(), flags, 0, z, 0);
}

// ---- the personage figure ----

namespace {

// The idle animation of the personages, by its sub id in the animation database.
constexpr uint32_t kPersonageIdleAnimation = 33;
// Set while an interface draws the object: it shows in full, whatever the map's edge fade says.
constexpr uint32_t kInterfaceDrawFlag = 0x800;
// The personage stands this far from the eye, this much below its line of sight.
constexpr float kPersonageDepth = 6.0f;
// Height is subject to the same perspective as the sideways position, so changing kPersonageDepth
// moves the figure on the screen unless this value follows.
constexpr float kPersonageHeight = 1.0113066f;
// The figure is lit a fifth brighter than in the world.
constexpr float kPersonageColourFactor = 1.2f;

// Turns an entry pointer back into its index by comparing addresses, so the entry must come from
// this unit's own database. The search stops short of kNoAnimEntry, which is reserved for no
// animation; -1 means not found.
int InvAnimationIndexOf(CUnit& unit, const uint8_t* entry)
{
    const CAnimationDatabase* database = unit.GetAnimationDatabase();
    if (database == nullptr || entry == nullptr)
        return -1;
    for (int i = 0; i < database->GetEntryCount() && i < CUnit::kNoAnimEntry; ++i)
        if (database->GetEntry(i) == entry)
            return i;
    return -1;
}

} // namespace

// Replaces the unit's weapons with those of the hero and selects the hero's current one. It has to
// follow PreparePersonageUnit, which puts the hands back to no weapon.
void GiveHeroWeapons(CUnit& unit, const CPartyHero& hero)
{
    for (int slot = 0; slot < CUnit::kWeaponSlots; ++slot)
        unit.RemoveWeapon(slot);
    for (const CInstanceRef<CItem>& weapon : hero.weapons)
        if (weapon)
            unit.AddWeapon(weapon.Get());
    // The figure learns the new weapons and takes the current one in hand: its parts and the
    // second skin change with it.
    unit.SendItemIds();
    if (CUnitSpecific* half = unit.GetHalf())
        half->SelectWeapon(hero.weaponSlot);
    else
        unit.currentWeapon = hero.weaponSlot;
}

// Whole animation ticks, 15 for each 1024 milliseconds, so 2048 ms gives 30. The product is taken
// in 64 bits, as in 32 bits it would overflow after about 286 million milliseconds, a little over
// three days.
float PersonageAnimationTick()
{
    return static_cast<float>(static_cast<uint64_t>(platform::TimeGetTime()) * 15u / 1024u);
}

// Puts a unit into its idle animation, empty-handed and with its health brought up to date from
// the parameters. If the database has no idle entry, the animation stays as it was.
void PreparePersonageUnit(CUnit& unit, const CUnitParams& params, int phaseFrames)
{
    const float now = PersonageAnimationTick();
    auto* client = dynamic_cast<CUnitClientSpecific*>(unit.GetHalf());
    const int idle = InvAnimationIndexOf(unit, unit.FindAnimationEntry(kPersonageIdleAnimation));
    if (idle >= 0) {
        // The start is set back by phaseFrames: at tick 900 with 20 frames the animation began at
        // 880 and is already 20 ticks in. Different values keep several personages from moving in
        // step.
        unit.SetAnimationState(CUnit::kNoAnimEntry, static_cast<uint8_t>(idle), static_cast<int32_t>(now) - phaseFrames, 0);
        // Caught up to one tick before the clock, so that the first drawing never steps back.
        if (client != nullptr)
            client->OnAnimationChanged(now - 1.0f);
    }
    // Set directly as well as through SelectWeapon below, so that a unit without a client half
    // also ends up without a weapon in hand.
    unit.currentWeapon = -1;
    if (client != nullptr) {
        client->SelectWeapon(-1);
        client->OnItemsChanged();
    }
    unit.UpdateHealth(params);
}

// Draws the unit itself, not a copy, inside the interface. Position, orientation, draw flag,
// lighting factor and mip filter are changed only for the drawing, so an early return added after
// the saving would leave the world's unit displaced.
void DrawPersonageFigure(CD3DVisualizator* visualizator, CUnit* unit, float turnAngle, float x, bool sixWindows)
{
    if (visualizator == nullptr || unit == nullptr || visualizator->GetDevice() == nullptr ||
        visualizator->GetDevice()->m_Device == nullptr)
        return;
    // 1. The figure's windows get a fresh depth buffer, so that no panel figure hides it there.
    static const RECT kSixWindows[6] = {{290, 100, 510, 500}, {272, 190, 290, 260}, {272, 340, 290, 410},
                                        {510, 190, 528, 210}, {510, 290, 528, 310}, {510, 390, 528, 410}};
    // The window follows the personage: up to x 400 it spans 200 to 600, further right 410 to 700.
    // The x position does not matter when the six windows are used.
    const RECT oneWindow = x <= 400.0f ? RECT{200, 100, 600, 500} : RECT{410, 100, 700, 500};
    if (sixWindows)
        ClearInterfaceDepth(visualizator, kSixWindows, 6, 1.0f);
    else
        ClearInterfaceDepth(visualizator, &oneWindow, 1, 1.0f);

    // 2. The unit as the world keeps it, saved; drawn in full light at the interface's clock.
    const CVector savedPosition = unit->m_LocalPosition;
    const CQuaternion savedOrientation = unit->m_LocalOrientation;
    const uint32_t savedState = unit->GetState();
    unit->SetState(savedState | kInterfaceDrawFlag);
    // Uses the same clock as PreparePersonageUnit; a different one would make the idle animation
    // jump.
    if (auto* client = dynamic_cast<CUnitClientSpecific*>(unit->GetHalf()))
        client->Advance(PersonageAnimationTick());

    // 3. In front of the eye, upright, turned by the player; off the middle it leans in a little.
    unit->m_LocalPosition = {(x / 400.0f - 1.0f) * kInterfaceViewFactor * kPersonageDepth, kPersonageHeight, kPersonageDepth};
    CQuaternion orientation = InvAxisAngle(1, 0, 0, kInvPi / 2.0f);
    orientation.Multiply(InvAxisAngle(0, 1, 0, turnAngle));
    // The lean is 0.15 of a quarter turn, about 0.24 radians or 13.5 degrees, and is used only
    // right of the middle.
    if (x > 400.0f)
        orientation.Multiply(InvAxisAngle(0, 0, -1, 0.15f * kInvPi / 2.0f));
    unit->m_LocalOrientation = orientation;

    // 4. Brighter, without mip filtering, drawn; then everything as it was.
    IDirect3DDevice7& device = *visualizator->GetDevice()->m_Device;
    uint32_t mipFilter = 0;
    device.GetTextureStageState(0, D3DTSS_MIPFILTER, &mipFilter);
    device.SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    // The coefficient is a global setting that the rest of the world's drawing reads too, so the
    // raised value must not outlast this figure.
    const float savedCoefficient = g_settings.objectsLightingCoeff;
    g_settings.objectsLightingCoeff = savedCoefficient * kPersonageColourFactor;
    {
        // The inner block ends the light's lifetime right after the drawing, before the settings
        // are put back.
        const CFullAmbientLight light(*visualizator);
        unit->Draw(visualizator);
    }
    g_settings.objectsLightingCoeff = savedCoefficient;
    device.SetTextureStageState(0, D3DTSS_MIPFILTER, mipFilter);
    unit->m_LocalPosition = savedPosition;
    unit->m_LocalOrientation = savedOrientation;
    // Only the interface flag returns to its saved value; other state bits that changed during the
    // drawing are kept.
    unit->SetState((unit->GetState() & ~kInterfaceDrawFlag) | (savedState & kInterfaceDrawFlag));
    visualizator->GetDevice()->FlushBatch();
}

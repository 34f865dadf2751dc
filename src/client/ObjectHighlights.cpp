/*
 * Keeps, by object key, which highlights are on and, for each material, its emissive colour
 * without the lift and the colour last written. Set changes the kinds: while one remains, Apply
 * writes the new lift, and when none does, Restore puts the colours back and the entry goes. Both
 * compare a material's present colour with the one last written to tell whether something else has
 * changed it since. A changed lift also clears a state bit of the owner so that its parts are lit
 * again.
 */
#include "client/ObjectHighlights.h"

#include <algorithm>

#include "render/materials/Material.h"
#include "world/objects/MapObject.h"
#include "world/objects/client/Object3DClientSpecific.h"

namespace {

// The owner's bit that keeps the lighting its parts were given; a highlight that changes must
// light them again, the static objects' too.
constexpr uint32_t kLightingSettled = 0x400;

std::array<float, 3> EmissiveOf(const CMaterial& material)
{
    return {material.params.emissive[0], material.params.emissive[1], material.params.emissive[2]};
}

void SetEmissive(CMaterial& material, const std::array<float, 3>& colour)
{
    std::copy(colour.begin(), colour.end(), material.params.emissive);
}

// Calls the function with each material of the object's 3D half.
template <typename Each>
void ForEachMaterial(CMapObject& object, Each each)
{
    auto* half = dynamic_cast<CObject3DClientSpecific*>(object.GetHalf3D());
    if (half == nullptr)
        return;
    // The half itself remembers where the walk stands, so the callback must not start another walk
    // over the same half.
    for (CObject3DClientSpecific::CMaterialGroup* group = half->GetFirstPart(); group != nullptr;
         group = half->GetNextPart())
        if (group->material != nullptr)
            each(*group->material);
}

} // namespace

// Sums the lifts without a limit: both kinds together give 0.44, 0.39, 0.25.
std::array<float, 3> CObjectHighlights::LiftOf(uint8_t kinds)
{
    std::array<float, 3> lift{};
    for (int i = 0; i < 3; ++i) {
        if ((kinds & kCursor) != 0)
            lift[i] += kCursorLift[i];
        if ((kinds & kSelection) != 0)
            lift[i] += kSelectionLift[i];
    }
    return lift;
}

void CObjectHighlights::Set(CMapObject& object, Kind kind, bool on)
{
    const int32_t key = object.GetKey();
    auto found = m_Objects.find(key);
    const uint8_t before = found != m_Objects.end() ? found->second.kinds : 0;
    // Works on single bits: with both kinds on (3), switching the cursor's off leaves 2, the
    // selection's.
    const uint8_t after = on ? static_cast<uint8_t>(before | kind) : static_cast<uint8_t>(before & ~kind);
    if (after == before)
        return;
    // Reaching 0 after a change means some kind was on before, so the iterator found above is
    // valid here.
    if (after == 0) {
        Restore(object, found->second);
        m_Objects.erase(found);
    } else {
        SEntry& entry = m_Objects[key];
        entry.kinds = after;
        Apply(object, entry);
    }
    // Restore does not clear this bit itself, so it is cleared here for both branches.
    object.SetState(object.GetState() & ~kLightingSettled);
}

bool CObjectHighlights::Has(int32_t key, Kind kind) const
{
    auto found = m_Objects.find(key);
    return found != m_Objects.end() && (found->second.kinds & kind) != 0;
}

void CObjectHighlights::Apply(CMapObject& object, SEntry& entry)
{
    const std::array<float, 3> lift = LiftOf(entry.kinds);
    std::unordered_map<const CMaterial*, SLifted> kept;
    bool changed = false;
    ForEachMaterial(object, [&](CMaterial& material) {
        // The written colour is stored exactly, so plain equality tells whether it still stands.
        // With own 0.10 and the cursor's lift, 0.32 is written; when the selection joins, 0.32 is
        // recognised, own stays 0.10 and 0.54 is written. Any other value found becomes the new
        // own colour.
        auto found = entry.materials.find(&material);
        SLifted lifted;
        if (found != entry.materials.end() && EmissiveOf(material) == found->second.applied)
            lifted.own = found->second.own;
        else
            lifted.own = EmissiveOf(material);
        for (int i = 0; i < 3; ++i)
            lifted.applied[i] = lifted.own[i] + lift[i];
        // Writing only on a difference lets Refresh run repeatedly without causing new lighting
        // each time.
        if (EmissiveOf(material) != lifted.applied) {
            SetEmissive(material, lifted.applied);
            changed = true;
        }
        kept[&material] = lifted;
    });
    // Materials the half let go of are forgotten, never touched.
    entry.materials.swap(kept);
    if (changed)
        object.SetState(object.GetState() & ~kLightingSettled);
}

void CObjectHighlights::Restore(CMapObject& object, SEntry& entry)
{
    // A material whose colour was changed since the last lift keeps that newer colour.
    ForEachMaterial(object, [&](CMaterial& material) {
        auto found = entry.materials.find(&material);
        if (found != entry.materials.end() && EmissiveOf(material) == found->second.applied)
            SetEmissive(material, found->second.own);
    });
}

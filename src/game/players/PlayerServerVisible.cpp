// What a player sees: its units, the units their perception has seen and the corpses any of them
// knows, plus what effects show it for one tick (clairvoyance, possession). The group decides what
// the player is sent, which units the status packet lists, who hears of a death and whose eyes a
// multi-target spell of the player's units goes by.
#include <algorithm>

#include "ai/perception/AIBrainView.h"
#include "core/objects/InstanceSet.h"
#include "ai/perception/AIPerception.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "world/objects/MapObject.h"
#include "world/units/Unit.h"

namespace {

// The members are ordered by key: a binary search finds the object's key, identity decides among
// the (rare) members of one key.
bool GroupHolds(const CObjectGroup& group, const CBaseObject* object)
{
    if (object == nullptr)
        return false;
    const auto& members = group.Members();
    const int32_t key = object->GetKey();
    auto at = std::lower_bound(members.begin(), members.end(), key,
                               [](const CObjectGroup::Ref& member, int32_t k) { return member.GetKey() < k; });
    for (; at != members.end() && at->GetKey() == key; ++at)
        if (at->Get() == object)
            return true;
    return false;
}

// Builds the group from a list in one pass, in the order of a group: by key, each object once.
void AssignGroup(CObjectGroup& group, CInstanceArray& objects)
{
    SortUniqueByKey(objects);
    group.Clear();
    for (CBaseObject* object : objects)
        group.Append(object);
}

// Every object of the perception list, appended.
void AppendAll(const CAIPerception::RefList& list, CInstanceArray& out)
{
    for (const auto& ref : list)
        if (ref)
            out.Add(ref.Get());
}

// The group's members, appended.
void AppendGroup(const CObjectGroup& group, CInstanceArray& out)
{
    std::vector<CBaseObject*> members;
    group.ToList(members);
    for (CBaseObject* member : members)
        out.Add(member);
}

} // namespace

bool CPlayerServer::KnowsObject(const CMapObject* object) const
{
    return GroupHolds(visible, object);
}

bool CPlayerServer::SeesObject(const CMapObject& object) const
{
    return KnowsObject(&object);
}

void CPlayerServer::ClearExtraView()
{
    extraView.Clear();
    viewOverride = -1;
}

void CPlayerServer::Reveal(CMapObject* object)
{
    extraView.Insert(object);
}

void CPlayerServer::LookThrough(CUnit* unit)
{
    if (unit == nullptr)
        return;
    CInstanceArray shown;
    AppendGroup(extraView, shown);
    shown.Add(unit);
    if (CAIBrainView* brain = GetBrainView(unit)) {
        AppendAll(brain->GetPerception().GetSeen(), shown);
        AppendAll(brain->GetPerception().GetKnownCorpses(), shown);
    }
    AssignGroup(extraView, shown);
    viewOverride = unit->GetKey();
}

void CPlayerServer::UpdateVisible()
{
    CInstanceArray shown;
    AppendGroup(extraView, shown);
    // Looking through another unit's eyes, the player sees only what that unit shows it. The
    // override lasts until the world advances (ClearExtraView), so that the status packet of this
    // tick names the unit and the sharing of views leaves this player alone.
    if (viewOverride != -1 || player == nullptr) {
        AssignGroup(visible, shown);
        return;
    }
    CInstanceArray corpses;
    std::vector<CAIPerception*> perceptions;
    for (auto& [key, object] : player->ownedUnits) {
        shown.Add(object);
        CAIBrainView* brain = GetBrainView(AsUnit(object));
        if (brain == nullptr)
            continue;
        CAIPerception& perception = brain->GetPerception();
        AppendAll(perception.GetSeen(), shown);
        AppendAll(perception.GetKnownCorpses(), corpses);
        perceptions.push_back(&perception);
    }
    SortUniqueByKey(corpses);
    for (CBaseObject* corpse : corpses)
        shown.Add(corpse);
    AssignGroup(visible, shown);
    // The units of one player share the corpses any of them has seen. A unit that already knows
    // them all keeps its list (and its order); its list may name a corpse twice, so the corpses it
    // knows are counted, not its entries.
    CAIPerception::RefList shared;
    for (CBaseObject* corpse : corpses)
        shared.emplace_back(static_cast<CMapObject*>(corpse));
    CInstanceArray known;
    for (CAIPerception* perception : perceptions) {
        known.SetSize(0);
        AppendAll(perception->GetKnownCorpses(), known);
        SortUniqueByKey(known);
        if (static_cast<size_t>(known.GetSize()) != shared.size())
            perception->ReplaceKnownCorpses(shared);
    }
}

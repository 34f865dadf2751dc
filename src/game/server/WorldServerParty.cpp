// Parties and heroes: a player's party is deployed into the zone as hero units standing in a line
// behind the entry point, collected back into its hero records when the player leaves, and shares
// the experience its heroes earn.
#include <cmath>
#include <cstdio>
#include <set>
#include <strings.h>

#include "game/players/Party.h"
#include "game/players/PartyHero.h"
#include "game/players/PartyStore.h"
#include "game/players/Player.h"
#include "ai/brain/PlayerMotivationLink.h"
#include "game/players/PlayerServer.h"
#include "game/players/MapList.h"
#include "game/server/WorldServer.h"
#include "game/server/ZoneScript.h"
#include "runtime/ConsoleStream.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/units/Unit.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/server/UnitServer.h"

namespace {

// Hero number i is placed i times this distance behind the entry point, so the third hero of a
// party stands 2.4 units back.
constexpr float kHeroSpacing = 1.2f;
// The motivation type through which a player's orders reach its units, and its power.
constexpr int32_t kPlayerMotivation = 6;
constexpr int32_t kPlayerMotivationPower = 10;
constexpr float kPi = 3.14159265358979f;

// Accepts null, so the result of a failed unit lookup or cast can be passed straight in.
CUnitServer* ServerHalf(CUnit* unit)
{
    return unit != nullptr ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
}

// Only in these two modes do DeployParty and the collecting methods turn hero records into units
// and back; in the others they exchange items at most.
bool IsGameOrBriefing(int32_t mode)
{
    return mode == CWorldServer::kModeGameZone || mode == CWorldServer::kModeBriefing;
}

// The heading of an orientation about the z axis.
float Heading(const CQuaternion& q)
{
    // The squared length of the rotation axis part. Near zero there is no turn and no usable axis,
    // and the early return also keeps the division by its root below defined.
    const float n = q.x * q.x + q.y * q.y + q.z * q.z;
    if (n <= 1e-8f)
        return 0.0f;
    // Rounding can push w slightly past 1, where acos would give NaN. The result lies between 0
    // and two pi, so the sign has to come from the axis: w = 0.7071 gives pi/2, and with a
    // negative z it becomes -pi/2.
    float h = 2.0f * std::acos(std::clamp(q.w, -1.0f, 1.0f));
    if (q.z / std::sqrt(n) < 0.0f)
        h = -h;
    return h;
}

// Null when there is no deployment record or it has no entry for the key. The result points into
// the record, so it must not be used after the record is changed or cleared.
const SDeploymentEntry* FindEntry(const CDeploymentRecord* deployment, int32_t key)
{
    if (deployment == nullptr)
        return nullptr;
    for (const SDeploymentEntry& entry : *deployment)
        if (entry.unitKey == key)
            return &entry;
    return nullptr;
}

// The hero record takes the unit's belongings (copies made in the party, quick items with their
// counts, empty slots and used-up quick items skipped) and its parameters. With `tie` the unit's
// weapons, armour and quick items learn which record item they now stand for.
void RefillHero(CPartyHero& hero, CUnit& unit, CParty& party, bool tie)
{
    // Emptied first, because the lists below are only appended to and a second refill would
    // otherwise double every item.
    hero.ClearItems();
    auto store = [&party, tie](CUnitItem* item, CPartyHero::ItemList& list, bool withCount, bool tied) {
        auto* source = dynamic_cast<CItem*>(item);
        CItem* copy = source != nullptr ? party.DuplicateItem(*source) : nullptr;
        if (copy == nullptr)
            return;
        if (withCount)
            copy->SetCount(source->GetCount());
        list.emplace_back(copy);
        // The link holds the key of the copy in the record. ConsumeItem looks that key up in the
        // party's item manager to lower the record item's count together with the unit's.
        if (tie && tied)
            source->ownerRef.Assign(NewSharedObject<COwnerRef>(copy->GetKey()));
    };
    for (int i = 0; i < CUnit::kWeaponSlots; ++i)
        store(unit.GetWeapon(i), hero.weapons, false, true);
    for (int i = 0; i < CUnit::kEquipmentPositions; ++i)
        store(unit.GetEquippedItem(i), hero.armor, false, true);
    for (int i = 0; i < CUnit::kQuickSlots; ++i)
        if (CUnitItem* item = unit.GetQuickItem(i); item != nullptr && item->GetCount() > 0)
            store(item, hero.quickItems, true, true);
    for (int i = 0; i < CUnit::kSpellSlots; ++i)
        store(unit.GetSpell(i), hero.spellItems, false, false);
    // The parameters are taken over whole; a unit without a server half leaves the record's own
    // parameters as they were.
    if (CUnitServer* half = ServerHalf(&unit))
        hero.params = half->GetParams();
}

} // namespace

// Moves the matching quest items out of the party inventory. Each item put into `out` carries a
// reference that the caller has to release, as HandOverPartyItems does.
void CWorldServer::SelectQuestItems(CParty& party, std::vector<CItem*>& out)
{
    // The key ids that the locked objects of this zone ask for; a quest item whose id is among
    // them is of use here.
    std::set<int32_t> leverKeys;
    for (auto& [key, object] : objects)
        if (object->IsLocked() != 0)
            leverKeys.insert(object->GetKeyId());
    std::vector<CInstanceRef<CItem>> kept;
    for (CInstanceRef<CItem>& entry : party.inventory) {
        CItem* item = entry.Get();
        bool selected = false;
        if (item != nullptr && item->GetClassId() == ClassId::CItemQuest) {
            // Outside a game zone there is nothing to match against, so all quest items are
            // selected.
            if (gameMode != kModeGameZone) {
                selected = true;
            } else {
                if (auto* prototype = dynamic_cast<const CQuestItemPrototype*>(item->GetPrototype())) {
                    // Two ways lead to selection: the item fits a locked object, or its prototype
                    // names this zone, compared without regard to case.
                    selected = leverKeys.count(prototype->questItemKey) != 0;
                    for (const std::string& zone : prototype->zones)
                        if (strcasecmp(zone.c_str(), zoneName.c_str()) == 0)
                            selected = true;
                }
            }
        }
        if (selected) {
            // This reference keeps the item alive once its inventory entry is dropped by the
            // assignment after the loop.
            item->AddRef();
            out.push_back(item);
        } else {
            kept.push_back(std::move(entry));
        }
    }
    // The entries that were not selected stay in their old order.
    party.inventory = std::move(kept);
}

// Gives the player world copies of party items: the whole inventory in a network game, otherwise
// only the quest items SelectQuestItems picks. ReturnPlayerItems is the way back.
void CWorldServer::HandOverPartyItems(CPlayer& player)
{
    // CollectParty and CollectPartyForRedeploy leave out the return in this mode too; the two
    // directions have to agree.
    if (gameMode == kModeEdge)
        return;
    std::vector<CItem*> selected;
    if (IsNetworkGame()) {
        for (CInstanceRef<CItem>& entry : player.party.inventory)
            if (CItem* item = entry.Get()) {
                item->AddRef();
                selected.push_back(item);
            }
        player.party.inventory.clear();
    } else {
        SelectQuestItems(player.party, selected);
    }
    for (CItem* item : selected) {
        if (CItem* copy = DuplicateWorldItem(*item)) {
            // DuplicateWorldItem carries the charge over explicitly but not the count, so the
            // count is set here.
            copy->SetCount(item->GetCount());
            player.AddItems(std::vector<CItem*>{copy}, 0);
        }
        // Balances the reference taken when the item was selected.
        item->Release();
    }
}

void CWorldServer::ReturnPlayerItems(CPlayer& player)
{
    for (CInstanceRef<CItem>& item : player.items)
        if (item.Get() != nullptr)
            player.party.AddItem(item.Get(), true, true);
    // Cleared only after the party has taken the items; left in place, they would be added again
    // at the next collection.
    player.ClearItems();
}

// Returns null, with a line on the console, when the zone or the entrance is unknown; DeployParty
// then carries on without an entrance.
const CMapExit* CWorldServer::FindDeployEntrance(const CParty& party) const
{
    const CMapZone* zone = g_mapList.FindZone(party.zone);
    if (zone == nullptr) {
        UnfilteredOut() << "Deploying a party into zone \"" << party.zone << "\", which the map list lacks" << std::endl;
        return nullptr;
    }
    // The sign is tested before the cast, since a negative entrance would turn into a huge index.
    // With two exits only 0 and 1 are valid.
    if (party.entrance < 0 || static_cast<size_t>(party.entrance) >= zone->exits.size()) {
        UnfilteredOut() << "Zone \"" << party.zone << "\" has no entrance " << party.entrance << std::endl;
        return nullptr;
    }
    return &zone->exits[static_cast<size_t>(party.entrance)];
}

// The items are handed over before the mode and zone checks, so a player receives them even where
// no hero units are made. After that the entry point and facing are worked out, the units are
// created, the camera is set and, if asked for, the zone script is run.
void CWorldServer::DeployParty(CPlayer* player, CDeploymentRecord* deployment, bool runScript)
{
    if (player == nullptr)
        return;
    HandOverPartyItems(*player);
    if (!IsGameOrBriefing(gameMode) || !zoneLoaded)
        return;
    CParty& party = player->party;
    // These point at the party's own records, so the hero list has to stay as it is until
    // CreateHeroes has returned.
    std::vector<CPartyHero*> records;
    for (CPartyHero& hero : party.heroes)
        records.push_back(&hero);
    // In this mode the loaded zone and its first entrance count, whatever the party had recorded,
    // and the lookup below relies on that.
    if (connectionMode == kConnectionHost) {
        party.zone = zoneName;
        party.entrance = 0;
    }
    CVector entry{0.0f, 0.0f, 0.0f};
    float cameraHeading = 0.0f;
    // Two grid cells make one world unit, so a quarter of the cell count is the middle of the map:
    // 400 cells across put the centre at 100.
    const CVector centre{static_cast<float>(zoneMap.Map().GetWidth()) * 0.25f,
                         static_cast<float>(zoneMap.Map().GetHeight()) * 0.25f, 0.0f};
    // Without its entrance the party lands at the map's origin.
    const CMapExit* entrance = FindDeployEntrance(party);
    if (entrance != nullptr) {
        // The deploy area is given by two corners, x at 0 and 2 and y at 1 and 3. Corners (10, 20)
        // and (14, 30) give the entry (12, 25).
        entry = {(entrance->deploy[0] + entrance->deploy[2]) / 2.0f, (entrance->deploy[1] + entrance->deploy[3]) / 2.0f,
                 0.0f};
        cameraHeading = entrance->viewAngle;
    }
    // The default facing is the direction from the map's centre to the entry, less a quarter turn.
    // With the centre at (100, 100) and the entry at (100, 20) that is -pi/2 - pi/2 = -pi. The
    // entrance's own angle replaces it only when marked as given, so an explicit angle of 0 counts
    // too.
    float facing = std::atan2(entry.y - centre.y, entry.x - centre.x) - kPi / 2.0f;
    if (entrance != nullptr && entrance->deployAngleGiven != 0)
        facing = entrance->deployAngle;
    // A turn about z as a quaternion with w first, built from half the angle; CreateHeroes gets
    // the angle back through Heading.
    const CQuaternion orientation{std::cos(facing / 2.0f), 0.0f, 0.0f, std::sin(facing / 2.0f)};
    CreateHeroes(player, records, entry, orientation, deployment);
    // The saved places serve for one deployment. CollectPartyForRedeploy only appends, so old
    // entries left here would be found first the next time.
    if (deployment != nullptr)
        deployment->clear();
    if (CPlayerServer* end = ServerEnd(*player))
        if (end->viewPoint.z != kRespawnMark) {
            // Both the view point and the camera message are left out while the respawn mark is
            // set, so the player's view stays where it was.
            end->viewPoint = entry;
            end->SendCameraSetup(entry, cameraHeading, gameMode);
        }
    player->gameTimeStamp = tick;
    // In a briefing zone the mercenaries on offer follow the party that just arrived.
    if (gameMode == kModeBriefing)
        UpdateMercenaryBriefings();
    if (runScript) {
        // CreateHeroes has already loaded the script that lists the heroes, so it comes before
        // these runs.
        zoneScriptRunning = true;
        if (zoneScript != nullptr)
            for (int i = 0; i < 5; ++i)
                zoneScript->Run();
    }
}

// Works in two passes: the first builds each unit with its items, the second sets leaders, because
// a leader may come later in the list than its follower. The player may be null, as from
// CreateHeroUnit; the units then have no owner and the script is remembered but not loaded.
void CWorldServer::CreateHeroes(CPlayer* player, const std::vector<CPartyHero*>& records, const CVector& entry,
                                const CQuaternion& q, CDeploymentRecord* deployment)
{
    // True when the map file's name starts with "zone1" in any case and the entry lies within
    // about 17.3 units of (54, 138). An entry at (60, 150, 0) gives 36 + 144 = 180 and qualifies;
    // (54, 156, 0) gives 324 and does not. Other maps whose names merely begin that way pass the
    // first test as well.
    const bool opening = mapFile.size() >= 5 && strncasecmp(mapFile.c_str(), "zone1", 5) == 0 &&
                         (entry.x - 54.0f) * (entry.x - 54.0f) + (entry.y - 138.0f) * (entry.y - 138.0f) +
                                 entry.z * entry.z <
                             300.0f;
    // Grows by one AddObject call per created hero and is closed with a bracket after the loops.
    std::string script = "WorldScript(";
    const float behind = Heading(q) + kPi;
    for (size_t i = 0; i < records.size(); ++i) {
        CPartyHero& hero = *records[i];
        // Hero records come from saves and from peers' uploads: one whose prototype the game lacks
        // stays out of the world, and the game goes on.
        if (g_unitsDatabase.FindPrototype(hero.prototype) == nullptr) {
            UnfilteredOut() << "Can't find prototype \"" << hero.prototype << "\" for hero " << hero.unitKey << "."
                            << std::endl;
            continue;
        }
        CMobUnitRecord description;
        description.objectKey = hero.unitKey;
        description.unitName = hero.prototype;
        description.defencePrototype = hero.prototype;
        description.modelName = hero.baseName;
        for (int m = 0; m < 3; ++m)
            description.morph[m] = hero.morph[m];
        description.firstServerName = hero.further1;
        description.secondServerName = hero.further2;
        description.side = 0;
        description.visible = true;
        description.objectKind = GetUnitKind(hero.prototype.c_str());
        if (description.objectKind == CUnit::kHumanKind) {
            const CUnitPrototype* record = g_unitsDatabase.FindPrototype(hero.prototype);
            const int32_t hair = record != nullptr ? record->hair : 1;
            for (const char* part : {"hd", "bd", "hp", "hr", "lh1", "lh2", "lh3", "rh1", "rh2", "rh3", "ll1", "ll2",
                                     "ll3", "rl1", "rl2", "rl3"}) {
                if (std::string(part) != "hr") {
                    description.serverNames.emplace_back(part);
                } else if (hair != -1) {
                    char text[16];
                    // Pads the number to two digits: 3 becomes "hr.03" and 12 becomes "hr.12". A
                    // hair value of -1 adds no hair part at all.
                    std::snprintf(text, sizeof text, "hr.%.2d", hair);
                    description.serverNames.emplace_back(text);
                }
            }
        }
        // The hero takes its recorded key again. Whatever still holds that key must go first,
        // since AddObject ignores an object whose key the world already has.
        RemoveObject(hero.unitKey);
        const SDeploymentEntry* saved = FindEntry(deployment, hero.unitKey);
        if (saved != nullptr) {
            description.position = saved->position;
            description.orientation = saved->orientation;
        } else {
            // The index counts skipped records too, so a hero that could not be created leaves its
            // gap in the line. With a heading of 0 the third hero stands at entry.x - 2.4.
            const float d = static_cast<float>(i) * kHeroSpacing;
            description.orientation = q;
            description.position = {entry.x + d * std::cos(behind), entry.y + d * std::sin(behind), entry.z};
        }
        const int32_t key = CreateObjectFromRecord(description);
        auto* unit = dynamic_cast<CUnit*>(GetUnit(key));
        if (unit == nullptr)
            continue;
        CUnitServer* half = ServerHalf(unit);
        // A hero acts on its player's orders alone.
        if (half != nullptr && half->MakeBrain() != nullptr)
            if (CCombatBrain* brain = half->GetCombatBrain()) {
                brain->AddMotivation(kPlayerMotivation, kPlayerMotivationPower);
                brain->StopAction();
            }
        if (zoneMap.Map().IsLoaded()) {
            // The unit is out of the grid while its position changes and is entered again at the
            // final place, so the grid does not keep it under the old one. If no free point is
            // found it stays where it was created.
            zoneMap.Remove(unit);
            CVector target = unit->m_LocalPosition;
            if (zoneMap.Map().FindNearestFreePoint(unit, entry, target))
                unit->m_LocalPosition = target;
            zoneMap.Insert(unit);
        }
        unit->SetOwner(player);
        unit->SetName(hero.name.c_str());
        unit->SetCommandFlag(hero.commandFlag);
        if (half != nullptr)
            half->SetParams(hero.params);
        // From here on the unit carries only what the hero's record gives it.
        unit->ClearItems();
        // The record keeps its items and the unit gets copies. Each copy stores the key of its
        // record item, which lets ConsumeItem use up both.
        auto give = [this](const CPartyHero::ItemList& list, auto&& add, bool quick) {
            for (const CInstanceRef<CItem>& source : list) {
                if (source.Get() == nullptr)
                    continue;
                CItem* copy = DuplicateWorldItem(*source.Get());
                if (copy == nullptr)
                    continue;
                copy->ownerRef.Assign(NewSharedObject<COwnerRef>(source.Get()->GetKey()));
                if (quick) {
                    copy->SetCount(source.Get()->GetCount());
                    // Quick items start full: one recorded with charge 2 of 5 enters the zone with
                    // 5, in place of the charge DuplicateWorldItem copied.
                    copy->charge = copy->chargeCapacity;
                }
                add(copy);
            }
        };
        give(hero.weapons, [unit](CItem* item) { unit->AddWeapon(item); }, false);
        if (half != nullptr)
            half->SelectWeapon(0);
        give(hero.armor, [unit](CItem* item) { unit->EquipItem(item); }, false);
        give(hero.quickItems, [unit](CItem* item) { unit->AddQuickItem(item); }, true);
        give(hero.spellItems, [unit](CItem* item) { unit->AddSpell(item); }, false);
        // Called after the last item has been given, so that the calculation sees the complete
        // equipment.
        unit->RecalculateParameters(true);
        unit->SetPrototypeByName(hero.equipmentPrototype.c_str());
        // A personage speaks with the voice chosen at its creation.
        if (!hero.voice.empty() && g_unitsDatabase.FindPrototype(hero.voice) != nullptr)
            unit->SetPrototypeByName(hero.voice.c_str());
        char line[80];
        // For key 7 this yields AddObject( Heroes, GetObjectByID( "7" ) ). The fixed text and the
        // longest 32-bit number together stay well below the buffer's 80 characters.
        std::snprintf(line, sizeof line, "AddObject( Heroes, GetObjectByID( \"%i\" ) )", unit->GetKey());
        script += line;
        if (gameMode == kModeGameZone && !opening)
            unit->wantedMovementMode = hero.movementMode;
        if (saved != nullptr) {
            // At a passable place the saved movement mode applies at once; elsewhere it is only
            // requested, and the current mode stays as created.
            if (zoneMap.Map().IsLoaded() && zoneMap.Map().IsPassable(1, unit->m_LocalPosition)) {
                unit->movementMode = saved->movementMode;
                unit->wantedMovementMode = saved->movementMode;
            } else {
                unit->wantedMovementMode = saved->movementMode;
            }
        }
        if (half != nullptr) {
            half->ResetOrders();
            // The weapon slot saved with the place wins over the one in the record, except in a
            // briefing zone.
            if (IsGameOrBriefing(gameMode))
                half->RequestWeapon(saved != nullptr && gameMode != kModeBriefing ? saved->weaponSlot : hero.weaponSlot);
        }
        unit->SetChanged(CMapObject::kChannelPlacement);
    }
    // In game zones heroes follow the heroes they followed when they left.
    if (gameMode == kModeGameZone)
        for (CPartyHero* hero : records) {
            // StoreHeroes writes -1 for a hero without a leader, so only positive keys are
            // followed.
            CMapObject* unit = GetUnit(hero->unitKey);
            if (unit == nullptr || hero->leaderKey <= 0)
                continue;
            if (CPlayerMotivationLink* motivation = FindPlayerMotivation(unit))
                motivation->SetLeader(GetUnit(hero->leaderKey));
        }
    if (opening && connectionMode != kConnectionHost)
        script += "PlayAnimation(GetObjectByName( \"hero\" ),\"uspecial25\")";
    script += ")";
    // Kept even when there is no player or no zone script to load it into.
    lastHeroScript = script;
    if (player != nullptr && zoneScript != nullptr)
        zoneScript->Load(script, 1);
}

// The counterpart of DeployParty. Items return to the party first, in any mode but the edge mode;
// then records without a usable hero are dropped, and StoreHeroes writes the rest back and takes
// their units out of the zone.
void CWorldServer::CollectParty(CPlayer* player, CDeploymentRecord* deployment)
{
    if (player == nullptr)
        return;
    if (IsGameOrBriefing(gameMode))
        AdvanceGameTime(0.0f);
    if (gameMode != kModeEdge) {
        ReturnPlayerItems(*player);
        if (CPlayerServer* end = ServerEnd(*player))
            end->SendPartyData();
    }
    if (!IsGameOrBriefing(gameMode) || !zoneLoaded)
        return;
    CParty& party = player->party;
    // A record goes when its unit is not in the world, or when the hero is dead outside a network
    // game. In a network game a dead hero keeps its record.
    std::erase_if(party.heroes, [this](const CPartyHero& hero) {
        auto* unit = dynamic_cast<CUnit*>(GetUnit(hero.unitKey));
        if (unit == nullptr)
            return true;
        if (IsNetworkGame() || !unit->IsDead())
            return false;
        // The corpse of a hero whose record goes stays in the zone without owner, to be looted.
        unit->SetOwner(nullptr);
        ForgetOwnedUnit(unit);
        return true;
    });
    // Gathered only after the erasing, which may move the remaining records and leave earlier
    // pointers wrong.
    std::vector<CPartyHero*> records;
    for (CPartyHero& hero : party.heroes)
        records.push_back(&hero);
    StoreHeroes(records, party, deployment);
}

// Differs from CollectParty in three ways: records whose units are not here stay in the party,
// heroes of other parties whose units this player owns are stored as well, and each stored hero's
// place is written to the deployment.
void CWorldServer::CollectPartyForRedeploy(CPlayer& player, CDeploymentRecord& deployment)
{
    if (IsGameOrBriefing(gameMode))
        AdvanceGameTime(0.0f);
    if (gameMode != kModeEdge) {
        ReturnPlayerItems(player);
        if (CPlayerServer* end = ServerEnd(player))
            end->SendPartyData();
    }
    if (!IsGameOrBriefing(gameMode) || !zoneLoaded)
        return;
    // Heroes that died here go, as on any collection outside a network game; their corpses stay
    // without owner, to be looted.
    auto dropDead = [this](CParty& party, const std::vector<CPartyHero*>& records) {
        std::vector<CPartyHero*> kept;
        std::vector<int32_t> dead;
        for (CPartyHero* hero : records) {
            auto* unit = dynamic_cast<CUnit*>(GetUnit(hero->unitKey));
            if (unit == nullptr)
                continue;
            if (!IsNetworkGame() && unit->IsDead()) {
                unit->SetOwner(nullptr);
                ForgetOwnedUnit(unit);
                // Only the keys are noted here. The caller removes the records after StoreHeroes
                // is done, because removing them now could invalidate the pointers still in use.
                dead.push_back(hero->unitKey);
                continue;
            }
            kept.push_back(hero);
        }
        // Passes no deployment, since `store` has already written the places and a second entry
        // per hero would follow.
        StoreHeroes(kept, party, nullptr);
        return dead;
    };
    CParty& party = player.party;
    std::vector<CPartyHero*> here;
    for (CPartyHero& hero : party.heroes)
        if (GetUnit(hero.unitKey) != nullptr)
            here.push_back(&hero);
    auto store = [&](CParty& owner, std::vector<CPartyHero*>& records) {
        // The places are taken before the units leave.
        for (CPartyHero* hero : records)
            if (auto* unit = dynamic_cast<CUnit*>(GetUnit(hero->unitKey)); unit != nullptr && (IsNetworkGame() || !unit->IsDead()))
                deployment.push_back({unit->GetKey(), unit->m_LocalPosition, unit->m_LocalOrientation,
                                      unit->wantedMovementMode, unit->currentWeapon});
        for (int32_t key : dropDead(owner, records))
            owner.RemoveHero(key);
    };
    store(party, here);
    for (CSharedRef<CPlayerInfo>& slot : g_partyStore.playerList.entries) {
        if (!slot || &slot->party == &party)
            continue;
        std::vector<CPartyHero*> theirs;
        for (CPartyHero& hero : slot->party.heroes) {
            // Heroes the player's own party also lists are left out; they were dealt with by the
            // call above.
            auto* unit = dynamic_cast<CUnit*>(GetUnit(hero.unitKey));
            if (unit != nullptr && unit->GetOwnerPlayer() == &player && party.FindHero(hero.unitKey) == nullptr)
                theirs.push_back(&hero);
        }
        store(slot->party, theirs);
    }
}

void CWorldServer::StoreHeroes(const std::vector<CPartyHero*>& records, CParty& party, CDeploymentRecord* deployment)
{
    // All leaders are read before any unit leaves. Done in the loop below, a follower stored after
    // its leader would look for a unit that has already been removed.
    if (gameMode == kModeGameZone)
        for (CPartyHero* hero : records) {
            CUnitServer* half = ServerHalf(dynamic_cast<CUnit*>(GetUnit(hero->unitKey)));
            CUnit* leader = half != nullptr && half->GetBrain() != nullptr ? half->GetBrain()->GetLeader() : nullptr;
            hero->leaderKey = leader != nullptr ? leader->GetKey() : -1;
        }
    for (CPartyHero* hero : records) {
        auto* unit = dynamic_cast<CUnit*>(GetUnit(hero->unitKey));
        if (unit == nullptr)
            continue;
        if (deployment != nullptr)
            deployment->push_back({unit->GetKey(), unit->m_LocalPosition, unit->m_LocalOrientation,
                                   unit->wantedMovementMode, unit->currentWeapon});
        // Outside a network game a dead hero's record is not touched, so it keeps the state of its
        // last refill.
        if (!unit->IsDead() || IsNetworkGame()) {
            // No links are needed, because the unit is removed or left behind as a corpse right
            // after.
            RefillHero(*hero, *unit, party, false);
            // A stay in a briefing zone does not overwrite the movement mode and weapon slot
            // brought from the last game zone.
            if (gameMode == kModeGameZone) {
                hero->movementMode = unit->wantedMovementMode;
                hero->weaponSlot = unit->currentWeapon;
            }
            hero->commandFlag = unit->commandFlag;
            // Heroes leave every zone healed.
            hero->params.RestoreBodyParts();
        }
        if (unit->IsDead()) {
            // The corpse stays in the zone without owner, to be looted.
            unit->SetOwner(nullptr);
            ForgetOwnedUnit(unit);
        } else {
            RemoveObject(unit->GetKey());
        }
    }
}

// Takes the unit off every player's list, which SetOwner is not relied upon to do.
void CWorldServer::ForgetOwnedUnit(CMapObject* unit)
{
    if (m_playerManager)
        for (CPlayer* player : m_playerManager->GetPlayers())
            player->RemoveUnit(unit);
}

// Brings the party up to date while its units stay in the world: unlike CollectParty it removes no
// unit and does not clear the player's items. Missing and dead heroes keep their records
// unchanged.
void CWorldServer::UpdatePartyFromUnits(CPlayer& player)
{
    for (CInstanceRef<CItem>& item : player.items)
        if (item.Get() != nullptr)
            player.party.AddItem(item.Get(), true, true);
    for (CPartyHero& hero : player.party.heroes) {
        auto* unit = dynamic_cast<CUnit*>(GetUnit(hero.unitKey));
        if (unit == nullptr || unit->IsDead())
            continue;
        // Refilling replaces the record's items with new copies, so the links made at deployment
        // no longer fit; tying points the unit's items at the new ones.
        RefillHero(hero, *unit, player.party, true);
    }
}

void CWorldServer::EmptyPartyInventory(CPlayer& player)
{
    // Works from the front until nothing is left, so each pass has to take an entry out. Empty
    // entries are erased directly, as there is no item to hand to RemoveItem.
    while (!player.party.inventory.empty()) {
        CItem* first = player.party.inventory.front().Get();
        if (first == nullptr) {
            player.party.inventory.erase(player.party.inventory.begin());
            continue;
        }
        player.party.RemoveItem(first, true);
    }
}

// With a player, the amount is split evenly among that player's living units of human kind: 90
// over three gives 30 each, and with no such unit it is lost. Without a player, it is shared among
// the single heroes of all players by weight.
void CWorldServer::GiveExperience(CPlayer* player, float amount)
{
    if (amount == 0.0f)
        return;
    if (player != nullptr) {
        std::vector<CUnit*> units;
        for (auto& [key, object] : player->ownedUnits) {
            auto* unit = dynamic_cast<CUnit*>(object);
            if (unit != nullptr && !unit->IsDead() && unit->GetType() == CUnit::kHumanKind)
                units.push_back(unit);
        }
        if (units.empty())
            return;
        const float share = amount / static_cast<float>(units.size());
        for (CUnit* unit : units) {
            if (CUnitServer* half = ServerHalf(unit))
                half->GetParams().GainExperience(unit, share);
            // Unit and record both gain the share. Nothing is counted twice, because RefillHero
            // later overwrites the record's parameters with the unit's.
            for (CPartyHero& hero : player->party.heroes)
                if (hero.unitKey == unit->GetKey())
                    hero.params.AddExperience(share);
        }
        if (CPlayerServer* end = ServerEnd(*player))
            end->SendExperience(share);
        return;
    }
    if (!m_playerManager || m_playerManager->GetPlayers().empty())
        return;
    struct SShare {
        CPlayer* player;
        CUnit* unit;
        float weight;
    };
    std::vector<SShare> shares;
    float sum = 0.0f;
    for (CPlayer* each : m_playerManager->GetPlayers()) {
        // Only players with a server end and exactly one hero take part in the sharing.
        if (ServerEnd(*each) == nullptr || each->party.heroes.size() != 1)
            continue;
        auto* unit = dynamic_cast<CUnit*>(GetUnit(each->party.heroes.front().unitKey));
        CUnitServer* half = ServerHalf(unit);
        if (half == nullptr)
            continue;
        // The root flattens the difference between heroes. With 100 and 400 experience the weights
        // are 10 and 20, so an amount of 90 is split into 30 and 60.
        const float weight = std::sqrt(half->GetParams().pendingExperience + half->GetParams().experience);
        shares.push_back({each, unit, weight});
        sum += weight;
    }
    // Keeps the division below defined when there are no shares or no hero has experience yet; in
    // the latter case each part comes out as 0.
    if (sum < 0.01f)
        sum = 0.01f;
    std::vector<std::pair<int32_t, float>> sent;
    for (SShare& share : shares) {
        const float part = amount * share.weight / sum;
        ServerHalf(share.unit)->GetParams().GainExperience(share.unit, part);
        share.player->party.heroes.front().params.AddExperience(part);
        sent.emplace_back(share.unit->GetKey(), part);
    }
    // Each player with a server end is told of all the shares, not just its own, so the sending
    // waits until the last one is known.
    for (CPlayer* each : m_playerManager->GetPlayers())
        if (CPlayerServer* end = ServerEnd(*each))
            for (auto& [key, part] : sent)
                end->SendUnitExperience(key, part);
}

// The party exists only for this call. CreateHeroes copies what it needs into the unit, which
// stays in the world without an owner.
void CWorldServer::CreateHeroUnit(int32_t unitKey, const std::string& prototype, const std::string& name,
                                  const CVector& point)
{
    CParty party;
    CPartyHero* hero = party.AddHero("", prototype, name);
    if (hero == nullptr)
        return;
    hero->unitKey = unitKey;
    CreateHeroes(nullptr, {hero}, point, CQuaternion{1.0f, 0.0f, 0.0f, 0.0f}, nullptr);
}

int32_t CWorldServer::CountLivingHeroes(int32_t playerId)
{
    CPlayer* player = GetPlayer(playerId);
    if (player == nullptr)
        return 0;
    int32_t count = 0;
    // A hero whose unit is missing from the world is passed over just like a dead one.
    for (const CPartyHero& hero : player->party.heroes)
        if (auto* unit = dynamic_cast<CUnit*>(GetUnit(hero.unitKey)); unit != nullptr && !unit->IsDead())
            ++count;
    return count - 1;
}

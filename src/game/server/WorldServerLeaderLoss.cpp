// The fall of a network game's lone hero, as the world carries it out: what the player lost stays
// with the corpse for anybody allowed to loot it, the hero comes back healed but poorer in
// experience, and the new unit remembers the corpses the fallen one had seen, its own among them.
#include <algorithm>

#include "ai/perception/AIBrainView.h"
#include "ai/perception/AIPerception.h"
#include "runtime/GameRules.h"
#include "game/players/PartyHero.h"
#include "game/players/Player.h"
#include "game/server/WorldServer.h"
#include "game/server/zone/Hoover.h"
#include "world/items/Item.h"
#include "world/units/Unit.h"
#include "world/rules/UnitsDatabase.h"

void CWorldServer::DropFallenHeroGoods(CPlayer& player, int32_t fallenKey, int32_t money)
{
    CLootList goods;
    for (const CInstanceRef<CItem>& item : player.items)
        if (item.Get() != nullptr)
            goods.emplace_back(item.Get());
    StoreLoot(fallenKey, money, goods);
    // Looting the corpse now hands over the stored goods, not what the unit still carries.
    if (CMapObject* corpse = GetUnit(fallenKey))
        corpse->SetState(corpse->GetState() | CHoover::kLootStored);
}

void CWorldServer::ApplyDeathPenalty(CPartyHero& hero)
{
    CUnitParams& params = hero.params;
    params.RestoreBodyParts();
    // Only experience gained above what the hero started with can be lost.
    float gained = params.experience + params.pendingExperience;
    if (const CHeroTemplate* start = g_unitsDatabase.FindHeroTemplate(hero.prototype))
        gained -= start->freeExperience;
    params.SpendExperience(std::max(0.0f, gained) * g_gameRules.lostXP);
}

void CWorldServer::ShareKnownCorpses(int32_t fallenKey, int32_t newKey)
{
    CUnit* fallen = AsUnit(GetUnit(fallenKey));
    CUnit* hero = AsUnit(GetUnit(newKey));
    if (fallen == nullptr || hero == nullptr || fallen == hero)
        return;
    CAIBrainView* brain = GetBrainView(hero);
    if (brain == nullptr)
        return;
    CAIPerception& perception = brain->GetPerception();
    auto knows = [&perception](const CMapObject* corpse) {
        const auto& known = perception.GetKnownCorpses();
        return std::any_of(known.begin(), known.end(), [corpse](const auto& ref) { return ref.Get() == corpse; });
    };
    std::vector<CUnit*> corpses;
    if (CAIBrainView* fallenBrain = GetBrainView(fallen))
        for (const auto& ref : fallenBrain->GetPerception().GetKnownCorpses())
            if (CUnit* corpse = AsUnit(ref.Get()))
                corpses.push_back(corpse);
    corpses.push_back(fallen);
    for (CUnit* corpse : corpses)
        if (!knows(corpse))
            perception.SeeCorpse(hero, corpse);
}

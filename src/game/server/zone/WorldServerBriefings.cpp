// The server world's briefings and mercenaries (the rules are CBriefings'): what they need of the
// world, its players and its zone script.
#include <algorithm>

#include "runtime/ConsoleStream.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/GameFlow.h"
#include "game/server/QuestDatabase.h"
#include "game/server/WorldServer.h"
#include "game/server/zone/Briefings.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/units/Unit.h"
#include "world/rules/UnitsDatabase.h"

namespace {

// Answers the questions and carries out the orders of CBriefings on one server world. It keeps
// nothing but a reference to that world, so it can be made anew for each call and must not outlive
// the world.
class CServerBriefingWorld : public CBriefingWorld {
public:
    explicit CServerBriefingWorld(CWorldServer& world) : m_World(world) {}

    bool IsNetworkGame() override { return g_gameFlow.IsNetworkGame(); }
    void SendQuestMessage(const std::string& quest) override { g_gameFlow.SendQuestMessage(quest); }
    std::vector<CPlayer*> GetPlayers() override
    {
        CPlayerManager* players = m_World.GetPlayerManager();
        return players != nullptr ? players->GetPlayers() : std::vector<CPlayer*>();
    }
    const CBriefingRecord* FindBriefing(const std::string& key) override { return g_questDatabase.FindBriefing(key); }
    void GiveExperience(CPlayer& player, float experience) override { m_World.GiveExperience(&player, experience); }
    // The items go to the player in one list, so that its client hears of them (packets 5 and 6).
    void GiveItems(CPlayer& player, const CStringArray& names) override
    {
        // Holds a reference to each new item until the method ends, while the list handed to
        // AddItems carries bare pointers. Names that yield no item are skipped, and if none is
        // left the player is not touched.
        std::vector<CInstanceRef<CItem>> made;
        for (const std::string& name : names)
            if (CItem* item = m_World.CreateItemByName(name))
                made.emplace_back(item);
        if (made.empty())
            return;
        std::vector<CItem*> list;
        for (const CInstanceRef<CItem>& item : made)
            list.push_back(item.Get());
        player.AddItems(list, 0);
    }
    // A quest item of the list is taken from the player's items, where deployment put the zone's
    // quest items; other items are not taken.
    void RemoveQuestItems(CPlayer& player, const CStringArray& names) override
    {
        for (const std::string& name : names) {
            // The item is made only to learn its class and useValue from its name; the removal
            // goes by that value, so the player's own item need not be this instance.
            CInstanceRef<CItem> probe(m_World.CreateItemByName(name));
            // The class id is checked before the static cast, which does no check itself.
            if (probe && probe->GetClassId() == ClassId::CItemQuest)
                player.RemoveQuestItem(static_cast<CItemQuest*>(probe.Get())->useValue);
        }
    }
    // Every write reaches the player's client (packet 129), also when the value stays.
    void SetVariable(CPlayer& player, const std::string& name, float value) override
    {
        // A player whose connection is missing or of another kind fails the cast, and the value is
        // then written straight into the party's values.
        if (auto* end = dynamic_cast<CPlayerServer*>(player.GetConnection()))
            end->SetVariable(name, value);
        else
            player.party.values.Set(name, value);
    }
    void RaiseVariable(CPlayer& player, const std::string& name, float value) override
    {
        // The value can only rise: with 3 stored, offering 5 writes 5, while offering 2 writes 3
        // again. The write goes through SetVariable even then, so the client is still told.
        SetVariable(player, name, std::max(player.party.values.Get(name), value));
    }
    float GetVariable(CPlayer& player, const std::string& name) override { return player.party.values.Get(name); }
    bool IsUnitAlive(int32_t key) override
    {
        // A key that no longer finds an object counts as not alive, the same as a dead unit.
        CMapObject* unit = m_World.GetUnit(key);
        return unit != nullptr && !unit->IsDead();
    }
    std::string GetUnitPrototypeName(int32_t key) override
    {
        auto* unit = dynamic_cast<CUnit*>(m_World.GetUnit(key));
        // The name is empty in three cases: no object has the key, the object is not a CUnit, or
        // the unit has no prototype.
        const CUnitPrototype* prototype = unit != nullptr ? unit->GetPrototype() : nullptr;
        return prototype != nullptr ? prototype->name : "";
    }
    void RemoveUnit(int32_t key) override
    {
        // A key without an object is ignored, so removing a unit twice does no harm.
        if (CMapObject* unit = m_World.GetUnit(key))
            m_World.RemoveObject(unit);
    }
    std::string GetZoneName() override { return m_World.zoneName; }
    int32_t GetGameMode() override { return m_World.gameMode; }
    void CompileZoneScript(const std::string& text) override
    {
        // This only loads the text; running it is the separate step of RunZoneScript. In a world
        // without a script machine both do nothing.
        if (m_World.zoneScript != nullptr)
            m_World.zoneScript->Load(text, 1);
    }
    void RunZoneScript() override
    {
        if (m_World.zoneScript != nullptr)
            m_World.zoneScript->Run();
    }

private:
    CWorldServer& m_World;
};

} // namespace

// The adapter and the CBriefings object live only for this call, as in the two methods below, so
// whatever must last between calls has to be kept by the world, its players or other longer-lived
// objects. The adapter is a named local because CBriefings works through it and needs it alive
// until the call returns.
void CWorldServer::CompleteBriefing(int32_t playerId, const std::string& name)
{
    CServerBriefingWorld world(*this);
    CBriefings(world).CompleteBriefing(playerId, name);
}

void CWorldServer::CompleteMercenaryBriefing(CPlayer& player, const std::string& name)
{
    CServerBriefingWorld world(*this);
    CBriefings(world).CompleteMercenaryBriefing(player, name);
}

void CWorldServer::UpdateMercenaryBriefings()
{
    CServerBriefingWorld world(*this);
    CBriefings(world).UpdateMercenaryBriefings();
}

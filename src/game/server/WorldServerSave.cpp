// The server world's zone state: SaveZone writes everything that changes while a zone is played,
// LoadSave puts it back over the zone's own files. The map archive and the static objects are read
// again from those files.
//
// LoadSave reads every value through checked reads: a count larger than what the stream still
// holds, a string without its end or a state cut short stops the load with the reason, and what
// the load had put into the world goes again, so a damaged stream leaves the static zone and no
// half-loaded objects.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ai/brain/UnitBrain.h"
#include "platform/FileSystem.h"
#include "core/streams/DataStream.h"
#include "core/streams/MemoryStream.h"
#include "game/players/PartyHero.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServer.h"
#include "game/server/ZoneStateCheck.h"
#include "world/objects/MapObject.h"
#include "world/objects/MapObjectManager.h"
#include "world/items/Item.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"
#include "world/rules/UnitsDatabase.h"
#include "core/base/ReportError.h"
#include "core/math/CrtRand.h"
#include "core/math/CrtRandState.h"
#include "core/math/IsaacRandom.h"
#include "game/server/AppPaths.h"
#include "runtime/Settings.h"

namespace {

// Versions of the zone state: from these on the stream holds the field.
constexpr int32_t kRealTimeRateVersion = 76;
constexpr int32_t kFaderVersion = 78;
constexpr int32_t kOwnersVersion = 85;
constexpr int32_t kPrototypeNameVersion = 89;
constexpr int32_t kAddedFilesVersion = 96;
constexpr int32_t kStoredLootVersion = 110;
// Player records of older streams carry more after the flag byte.
constexpr int32_t kPlayerSpareByteVersion = 73;
constexpr int32_t kPlayerScriptGroupVersion = 70;
// Hero ids are given out above this value; a stuck hero is moved, another unit removed.
constexpr int32_t kHeroIdBase = 100000000;
// No name in a zone state is longer; a longer one is damage.
constexpr int kLongestName = 4096;

// A read that failed and why.
struct SLoadFault {
    std::string reason;
};

class CCheckedReader {
public:
    explicit CCheckedReader(CDataStream& stream) : m_Stream(stream) {}

    void Need(bool condition, const char* what)
    {
        if (!condition || !m_Stream.IsOk())
            throw SLoadFault{what};
    }
    int32_t Int(const char* what)
    {
        const int32_t value = m_Stream.ReadInt32();
        Need(true, what);
        return value;
    }
    float Float(const char* what)
    {
        const float value = m_Stream.ReadFloat();
        Need(true, what);
        return value;
    }
    uint8_t Byte(const char* what)
    {
        const uint8_t value = m_Stream.ReadUInt8();
        Need(true, what);
        return value;
    }
    std::string String(const char* what)
    {
        std::string text;
        for (;;) {
            const uint8_t c = m_Stream.ReadUInt8();
            Need(true, what);
            if (c == 0)
                return text;
            Need(text.size() < static_cast<size_t>(kLongestName), what);
            text.push_back(static_cast<char>(c));
        }
    }
    // A count of records of at least minBytes each that the rest of the stream can hold.
    int32_t Count(int minBytes, const char* what)
    {
        const int32_t count = Int(what);
        Need(count >= 0 && count <= m_Stream.GetRemaining() / std::max(minBytes, 1), what);
        return count;
    }
    CDataStream& Stream() { return m_Stream; }

private:
    CDataStream& m_Stream;
};

bool IsUnitObject(CMapObject* object)
{
    return dynamic_cast<CUnit*>(object) != nullptr;
}

std::string SavedName(CMapObject* object)
{
    if (auto* unit = dynamic_cast<CUnit*>(object))
        if (const CUnitPrototype* prototype = unit->GetPrototype())
            return prototype->name;
    return object->GetModelName();
}

} // namespace

void CWorldServer::SaveZone(CDataStream& stream)
{
    if (gameMode == kModeGameZone || gameMode == kModeBriefing)
        AdvanceGameTime(0.0f);
    mapObjects.ReleaseUnreferenced();
    effectManager.ReleaseUnreferenced();
    spellManager.ReleaseUnreferenced();
    itemManager.ReleaseUnreferenced();

    // 1-3: the names.
    stream.WriteString(objectsFile.c_str());
    stream.WriteString(mapFile.c_str());
    stream.WriteString(zoneName.c_str());
    // 4-13: wind, night, alarms, tick, precipitation, time, game mode.
    stream.WriteFloat(windDirection.x);
    stream.WriteFloat(windDirection.y);
    stream.WriteFloat(windDirection.z);
    stream.WriteFloat(windForce);
    stream.WriteFloat(nightFactor);
    for (const SAlarm& alarm : alarms) {
        stream.WriteUInt8(alarm.active ? 1 : 0);
        stream.WriteUInt8(0);
        stream.WriteUInt8(0);
        stream.WriteUInt8(0);
        stream.WriteInt32(alarm.tick);
        stream.WriteFloat(alarm.x);
        stream.WriteFloat(alarm.y);
    }
    stream.WriteInt32(tick);
    stream.WriteInt32(precipitation);
    stream.WriteFloat(precipitationStrength);
    float hour = 0.0f;
    float rate = 0.0f;
    GetTime(hour, rate);
    stream.WriteFloat(hour);
    stream.WriteFloat(rate);
    stream.WriteInt32(gameMode);
    // 14: the coarse path graph's changes against the zone's files. When the two differ in size
    // (the zone's files changed under the game) the graph of the files stands: an empty delta.
    CMemoryStream base;
    CMemoryStream current;
    LoadAIGraph(mapFile, objectsFile, base);
    zoneMap.Map().GetGraph().Save(current);
    base.Seek(0);
    current.Seek(0);
    if (base.GetSize() == current.GetSize()) {
        stream.WriteDelta(base, current);
    } else {
        CMemoryStream again;
        again.CopyFrom(base);
        base.Seek(0);
        again.Seek(0);
        stream.WriteDelta(base, again);
    }
    // 15: the dynamic objects' keys.
    for (auto& [key, object] : dynamicObjects) {
        stream.WriteInt32(key);
        stream.WriteInt32(object->GetType());
        stream.WriteInt32(object->GetUserValue());
    }
    stream.WriteInt32(-1);
    // 16: the managers' keys.
    effectManager.SaveKeys(stream);
    spellManager.SaveKeys(stream);
    itemManager.SaveKeys(stream);
    // 17: the dynamic objects' states.
    for (auto& [key, object] : dynamicObjects) {
        stream.WriteInt32(key);
        stream.WriteString(SavedName(object).c_str());
        object->Save(stream);
        const CUpdateState& update = object->GetUpdateState();
        stream.WriteInt32(static_cast<int32_t>(update.GetAccumulatedMask() | update.GetLastMask()));
    }
    stream.WriteInt32(-1);
    // 18: the managers' instances.
    effectManager.SaveInstances(stream);
    spellManager.SaveInstances(stream);
    itemManager.SaveInstances(stream);
    // 19: the effects of the effects map.
    for (auto& [key, effect] : effects)
        stream.WriteInt32(key);
    stream.WriteInt32(-1);
    // 20-24: magic, perception, the zone script, relations, weather and sky.
    magicEffects.Save(stream);
    zoneMap.Map().GetPerceptionContext().Save(stream);
    zoneScriptMachine.GetScript().SaveState(stream);
    relations.Save(stream);
    stream.WriteInt32(weatherKind);
    stream.WriteInt32(skyKind);
    // 25: the world parameters.
    fader.Save(stream);
    // 26: the recharging items.
    for (CItem* item : rechargingItems)
        if (item != nullptr)
            stream.WriteInt32(item->GetKey());
    stream.WriteInt32(-1);
    // 27: the players.
    if (m_playerManager) {
        for (CPlayer* player : m_playerManager->GetPlayers()) {
            stream.WriteInt32(player->accountKey);
            player->party.Save(stream, true);
            stream.WriteInt32(player->mode);
            for (const CInstanceRef<CItem>& item : player->items)
                if (item)
                    stream.WriteInt32(item->GetKey());
            stream.WriteInt32(-1);
            stream.WriteUInt8(player->protectionLevel);
            stream.WriteInt32(static_cast<int32_t>(player->recharging.size()));
            for (int32_t key : player->recharging)
                stream.WriteInt32(key);
        }
    }
    // 28: paused.
    stream.WriteUInt8(paused ? 1 : 0);
    // 29: the item owners.
    CBaseManagerIterator walk;
    for (CBaseObject* instance = walk.First(&itemManager); instance != nullptr; instance = walk.Next()) {
        auto* item = dynamic_cast<CItem*>(instance);
        if (item == nullptr || !item->ownerRef)
            continue;
        stream.WriteInt32(item->GetKey());
        stream.WriteInt32(item->ownerRef->key);
    }
    stream.WriteInt32(-1);
    // 30: the objects files laid over the zone.
    stream.WriteInt32(static_cast<int32_t>(addedObjectFiles.size()));
    for (const std::string& name : addedObjectFiles)
        stream.WriteString(name.c_str());
    // 31: the loot left on the dead.
    stream.WriteInt32(static_cast<int32_t>(storedLoot.size()));
    for (const SStoredLoot& loot : storedLoot) {
        stream.WriteInt32(loot.objectId);
        stream.WriteInt32(loot.owner);
        stream.WriteInt32(loot.money);
        stream.WriteInt32(static_cast<int32_t>(loot.items.size()));
        for (const auto& item : loot.items)
            stream.WriteInt32(item ? item->GetKey() : -1);
    }
}

int CWorldServer::LoadSave(CDataStream& stream, const char* givenMap, std::string* error)
{
    const int32_t version = stream.GetVersion();
    CCheckedReader in(stream);
    std::vector<CPlayer*> players;
    if (m_playerManager)
        players = m_playerManager->GetPlayers();

    // 1-13 are read before the world changes.
    std::string savedObjects;
    std::string savedMap;
    std::string savedZone;
    CVector wind;
    float savedWindForce = 0.0f;
    float savedNight = 0.0f;
    SAlarm savedAlarms[kAlarmSlots];
    int32_t savedTick = 0;
    int32_t savedPrecipitation = 0;
    float savedStrength = 0.0f;
    float savedHour = 0.0f;
    float savedRate = 0.0f;
    int32_t savedMode = 0;
    CMemoryStream graph;
    try {
        savedObjects = in.String("the objects file name");
        savedMap = in.String("the map file name");
        savedZone = in.String("the zone name");
        wind.x = in.Float("the wind");
        wind.y = in.Float("the wind");
        wind.z = in.Float("the wind");
        savedWindForce = in.Float("the wind");
        savedNight = in.Float("the night factor");
        for (SAlarm& alarm : savedAlarms) {
            alarm.active = in.Byte("the alarms") != 0;
            in.Byte("the alarms");
            in.Byte("the alarms");
            in.Byte("the alarms");
            alarm.tick = in.Int("the alarms");
            alarm.x = in.Float("the alarms");
            alarm.y = in.Float("the alarms");
        }
        savedTick = in.Int("the world tick");
        savedPrecipitation = in.Int("the precipitation");
        savedStrength = in.Float("the precipitation");
        savedHour = in.Float("the time");
        savedRate = version < kRealTimeRateVersion ? static_cast<float>(in.Int("the time rate"))
                                                   : in.Float("the time rate");
        savedMode = in.Int("the game mode");
    } catch (const SLoadFault& fault) {
        if (error != nullptr)
            *error = "the zone state is damaged: " + fault.reason;
        return 0;
    }
    // The names come from a file: they may name zone files of the maps folder and nothing else.
    for (const std::string* name : {&savedObjects, &savedMap}) {
        if (!(name == &savedObjects && name->empty()) && !platform::IsPlainFileName(*name)) {
            if (error != nullptr)
                *error = "the zone state names a file outside the maps folder: " + *name;
            return 0;
        }
    }
    const std::string map = givenMap != nullptr ? std::string(givenMap) : savedMap;
    CMemoryStream base;
    if (!LoadAIGraph(map, savedObjects, base))
        return 0;
    base.Seek(0);
    if (!graph.ApplyDelta(base, stream)) {
        if (error != nullptr)
            *error = "the zone state is damaged: the path graph's changes";
        return 0;
    }

    // 1: the players forget the zone they were shown.
    connectionMode = 0;
    zoneScriptRunning = false;
    if (!players.empty()) {
        connectionMode = 1;
        zoneScriptRunning = true;
        for (CPlayer* player : players) {
            player->ClearItems();
            player->Reset();
        }
    }
    // 2-3.
    zoneMap.Map().BeginUpdate();
    zoneMap.Map().SetLive(false);
    zoneName = savedZone;
    if (loadingMovie != nullptr)
        loadingMovie(ChooseLoadingMovie(zoneName.c_str()));
    ShowLoadingStep(0);
    MarkAllPlayers(0xFFFFFFFFu);
    // 4.
    CWorld::SetWind(wind, savedWindForce);
    nightFactor = savedNight;
    std::copy(std::begin(savedAlarms), std::end(savedAlarms), std::begin(alarms));
    tick = savedTick;
    gameMode = savedMode;
    // 5: the zone's static world under the current graph.
    ShowLoadingStep(1);
    if (!LoadZoneFiles(map, savedObjects, graph, true)) {
        ReportError("CWorldServer::LoadSave()\n Can't load map.\n");
        return 0;
    }
    precipitation = savedPrecipitation;
    precipitationStrength = savedStrength;

    std::vector<CMapObject*> loaded;
    std::vector<int32_t> keys;
    // The objects that the zone's files made again and the save replaces are let go first.
    mapObjects.ReleaseUnreferenced();
    try {
        // 6: the dynamic objects, empty, under their keys.
        for (;;) {
            const int32_t key = in.Int("the object keys");
            if (key == -1)
                break;
            const int32_t type = in.Int("the object keys");
            const int32_t userValue = in.Int("the object keys");
            in.Need(key >= 0 && mapObjects.FindInstant(key) == nullptr, "an object key twice or in use");
            auto* object = dynamic_cast<CMapObject*>(GetObjectFactory().RegisterInstant(type, key));
            in.Need(object != nullptr, "an object of a kind that is not made");
            object->SetUserValue(userValue);
            keys.push_back(key);
        }
        // 7: the managers' keys.
        in.Need(effectManager.LoadKeys(stream), "the effects' keys");
        in.Need(spellManager.LoadKeys(stream), "the spells' keys");
        in.Need(itemManager.LoadKeys(stream), "the items' keys");
        ShowLoadingStep(5);
        // 8: the objects' states.
        for (;;) {
            const int32_t key = in.Int("the object states");
            if (key == -1)
                break;
            const std::string name = version >= kPrototypeNameVersion ? in.String("the object states") : std::string();
            auto* object = dynamic_cast<CMapObject*>(mapObjects.FindInstant(key));
            in.Need(object != nullptr && objects.count(key) == 0, "the state of an object that has no key");
            // The first state before a unit's prototype, as for a unit made from a record: the one a
            // client rebuilds when it first sees the unit.
            object->WriteFullUpdate();
            if (!name.empty() && IsUnitObject(object))
                mapObjects.ApplyPrototype(object, name.c_str());
            object->Load(stream);
            const int32_t changed = in.Int("the state of an object");
            // The world's maps hold the object's counts (InsertObject below).
            object->SetChanged(-1);
            if (object->GetType() != TypeNumber(ObjectKind::MagicTrap)) {
                object->ComputeBounds(object->GetModelName().c_str());
                zoneMap.Insert(object);
            }
            InsertObject(object);
            loaded.push_back(object);
            if (changed != 0)
                for (int channel = 0; channel < 16; ++channel)
                    object->SetChanged(channel);
            CWorldBrainLink* brain = nullptr;
            if (auto* unit = dynamic_cast<CUnit*>(object))
                if (auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf()))
                    brain = dynamic_cast<CWorldBrainLink*>(half->GetBrain());
            if (brain == nullptr || brain->WakesOnAlarm())
                ActivateObject(object);
        }
        // Objects with a key but no state are not part of the zone.
        for (int32_t key : keys)
            if (objects.count(key) == 0)
                if (CBaseObject* instance = mapObjects.FindInstant(key); instance != nullptr && instance->GetRefCount() == 0)
                    mapObjects.UnregisterInstant(instance);
        // 9: the managers' instances.
        in.Need(effectManager.LoadInstances(stream), "the effects' states");
        in.Need(spellManager.LoadInstances(stream), "the spells' states");
        in.Need(itemManager.LoadInstances(stream), "the items' states");
        ShowLoadingStep(6);
        // 10: the effects map.
        for (;;) {
            const int32_t key = in.Int("the effects");
            if (key == -1)
                break;
            auto* effect = dynamic_cast<CEffect*>(effectManager.FindInstant(key));
            if (effect == nullptr || effects.count(key) != 0)
                continue;
            effect->AddRef();
            effect->SetChanged();
            effects[key] = effect;
        }
        // 11-12.
        in.Need(magicEffects.Load(stream, this), "the magic effects");
        in.Need(zoneMap.Map().GetPerceptionContext().Load(stream), "the perception events");
        zoneScriptMachine.GetScript().Reset();
        in.Need(zoneScriptMachine.GetScript().LoadState(stream), "the zone script");
        in.Need(relations.Load(stream), "the relations");
        weatherKind = in.Int("the weather kind");
        skyKind = in.Int("the sky kind");
        // 13.
        if (version >= kFaderVersion)
            in.Need(fader.Load(stream), "the world parameters");
        // 14: the recharging items.
        for (;;) {
            const int32_t key = in.Int("the recharging items");
            if (key == -1)
                break;
            if (auto* item = dynamic_cast<CItem*>(itemManager.FindInstant(key)))
                AddRechargingItem(item);
        }
        // 15: one record per player that exists now, in the same order. A record whose account
        // key is not the player's belongs to another game: the stream is refused.
        for (CPlayer* player : players) {
            const int32_t account = in.Int("a player");
            in.Need(account == player->accountKey, "a player of another game");
            std::string why;
            in.Need(player->party.Load(stream, true, &why), "a player's party");
            player->gameTimeStamp = tick;
            player->mode = in.Int("a player");
            std::vector<CItem*> held;
            for (;;) {
                const int32_t key = in.Int("a player's items");
                if (key == -1)
                    break;
                if (auto* item = dynamic_cast<CItem*>(itemManager.FindInstant(key)))
                    held.push_back(item);
            }
            for (CItem* item : held)
                player->items.emplace_back(item);
            player->protectionLevel = in.Byte("a player");
            player->recharging.clear();
            if (version >= kOwnersVersion) {
                const int32_t watched = in.Count(4, "a player's watched items");
                for (int32_t i = 0; i < watched; ++i)
                    player->recharging.push_back(in.Int("a player's watched items"));
            }
            if (version < kPlayerSpareByteVersion)
                in.Byte("a player");
            if (version < kPlayerScriptGroupVersion) {
                // A script group: its count and a key per object.
                const int32_t members = in.Count(4, "a player's script group");
                for (int32_t i = 0; i < members; ++i)
                    in.Int("a player's script group");
            }
            // Player ids are given out anew with every connection, so the owner id a hero was saved
            // with names nobody now: the party's hero records say whose the heroes are.
            for (const CPartyHero& hero : player->party.heroes)
                if (auto* unit = dynamic_cast<CUnit*>(GetObject(hero.unitKey)); unit != nullptr && !unit->HasOwner())
                    unit->SetOwner(player);
            if (auto* end = dynamic_cast<CPlayerServer*>(player->GetConnection())) {
                end->SendParty();
                end->SetDeployed(true);
            }
        }
        // 16: paused and the item owners.
        paused = in.Byte("the pause") != 0;
        if (version >= kOwnersVersion) {
            for (;;) {
                const int32_t key = in.Int("the item owners");
                if (key == -1)
                    break;
                const int32_t owner = in.Int("the item owners");
                if (auto* item = dynamic_cast<CItem*>(itemManager.FindInstant(key)))
                    item->ownerRef.Assign(NewSharedObject<COwnerRef>(owner));
            }
        }
        // 19: the added objects files and the stored loot.
        if (version >= kAddedFilesVersion) {
            const int32_t count = in.Count(1, "the added objects files");
            for (int32_t i = 0; i < count; ++i)
                addedObjectFiles.push_back(in.String("the added objects files"));
        }
        if (version >= kStoredLootVersion) {
            const int32_t count = in.Count(16, "the stored loot");
            for (int32_t i = 0; i < count; ++i) {
                SStoredLoot loot;
                loot.objectId = in.Int("the stored loot");
                loot.owner = in.Int("the stored loot");
                loot.money = in.Int("the stored loot");
                const int32_t items = in.Count(4, "the stored loot");
                for (int32_t j = 0; j < items; ++j)
                    if (auto* item = dynamic_cast<CItem*>(itemManager.FindInstant(in.Int("the stored loot"))))
                        loot.items.emplace_back(item);
                storedLoot.push_back(std::move(loot));
            }
        }
    } catch (const SLoadFault& fault) {
        // What the load put in goes again; the zone's static world stays.
        RemoveDynamicObjects();
        ReleaseEffects();
        for (int32_t key : keys)
            if (CBaseObject* instance = mapObjects.FindInstant(key); instance != nullptr && instance->GetRefCount() == 0)
                mapObjects.UnregisterInstant(instance);
        mapObjects.ReleaseUnreferenced();
        effectManager.ReleaseUnreferenced();
        spellManager.ReleaseUnreferenced();
        itemManager.ReleaseUnreferenced();
        storedLoot.clear();
        addedObjectFiles.clear();
        if (zoneScript != nullptr)
            zoneScript->Reset();
        zoneMap.Map().EndUpdate();
        zoneMap.Map().SetLive(true);
        if (error != nullptr)
            *error = "the zone state is damaged: " + fault.reason;
        return 0;
    }

    // 17: time, and the AI map ready.
    ShowLoadingStep(7);
    zoneName = savedZone;
    RestoreClock(savedHour, savedRate);
    zoneMap.Map().EndUpdate();
    zoneMap.Map().SetLive(true);
    // 18: units that stand where no cell around them is free.
    std::vector<CMapObject*> stuck;
    for (auto& [key, object] : objects)
        if (IsUnitObject(object) && !zoneMap.HasFreeNeighbour(object))
            stuck.push_back(object);
    for (CMapObject* object : stuck) {
        if (object->GetKey() > kHeroIdBase) {
            zoneMap.Remove(object);
            object->m_LocalPosition = zoneMap.FindNearestFreePoint(object, object->m_LocalPosition);
            object->SetChanged(CMapObject::kChannelPlacement);
            zoneMap.Insert(object);
            ResetOrders(object);
        } else {
            RemoveObject(object);
        }
    }
    // 20.
    mapObjects.ReleaseUnreferenced();
    effectManager.ReleaseUnreferenced();
    spellManager.ReleaseUnreferenced();
    itemManager.ReleaseUnreferenced();
    return 1;
}

bool CheckZoneState(const CWorldServer& running, CMemoryStream& state, const char* mapFile,
                    const std::vector<int32_t>& accountKeys, std::string& error)
{
    // Reading a state makes objects, compiles the zone's script and measures units: none of it may
    // draw on the generators the running game goes on with, nor move the paths.
    const CIsaacRandom random = GetIsaacRandom();
    const uint32_t crt = CrtState();
    const CAppPaths paths = g_appPaths;
    bool read = false;
    {
        CSettings settings;
        settings.workPath = paths.workPath;
        settings.resourcesPath = paths.resourcesPath;
        settings.cdromPath = paths.cdromPath;
        CWorldServer scratch;
        scratch.Create(settings);
        scratch.brainFactory = running.brainFactory;
        scratch.SetConnectionMode(1);
        for (int32_t key : accountKeys)
            if (CPlayer* player = scratch.GetPlayerManager()->CreatePlayer())
                player->accountKey = key;
        // From where the stream stands: an old mission state holds other parts before the zone's.
        const int from = std::clamp(state.GetPosition(), 0, state.GetSize());
        CMemoryStream copy;
        copy.Allocate(state.GetSize() - from);
        if (state.GetSize() > from)
            std::memcpy(copy.GetBuffer(), state.GetBuffer() + from, static_cast<size_t>(state.GetSize() - from));
        copy.Seek(0);
        copy.SetVersion(state.GetVersion());
        std::string why;
        read = scratch.LoadSave(copy, mapFile, &why) != 0;
        if (!read)
            error = why.empty() ? "the zone's files are missing" : why;
        scratch.Destroy();
    }
    g_appPaths = paths;
    CrtSrand(crt);
    GetIsaacRandom() = random;
    return read;
}

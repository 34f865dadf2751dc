// A server world for server units: the sample zone's AI map of the installation, and a player
// connection, a brain and a perception that record what the units ask of them.
#pragma once
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ai/navigation/map/AIMap.h"
#include "runtime/Settings.h"
#include "core/streams/MemoryStream.h"
#include "world/units/UnitFixtures.h"
#include "world/units/server/ServerUnitServices.h"
#include "world/units/server/UnitServer.h"

namespace unit_fixtures {

struct SPreview {
    size_t cells;
    CVector goal;
    RouteKind kind;
    uint8_t flag;
};

class CRecordingPlayerLink : public CUnitPlayerLink {
public:
    void SendRoutePreview(CUnit*, const CRouteList& cells, const CVector& goal, RouteKind kind, uint8_t flag,
                          float) override
    {
        previews.push_back({cells.size(), goal, kind, flag});
    }
    void OnHeroLost() override { ++heroLost; }
    bool IsLeader(CUnit* unit) override { return unit == leader; }
    int32_t GetConnectionMode() override { return connectionMode; }
    int32_t GetProtectionLevel() override { return protection; }

    std::vector<SPreview> previews;
    int heroLost = 0;
    CUnit* leader = nullptr;
    int32_t connectionMode = 0;
    int32_t protection = 0;
};

class CRecordingBrain : public CUnitBrainLink {
public:
    explicit CRecordingBrain(std::vector<std::string>& log) : calls(log) {}
    void Reset() override { calls.push_back("brain reset"); }
    void Clear() override { calls.push_back("brain clear"); }
    void Update() override { calls.push_back("brain"); }
    CUnit* GetLeader() override { return nullptr; }
    int32_t GetState() override { return 0; }
    void OnObjectRemoved(CMapObject*) override {}

    std::vector<std::string>& calls;
};

class CRecordingActionRules : public CUnitActionRules {
public:
    void BeginAction(CUnitServer&) override { calls.push_back("begin"); }
    void BeginSelfUse(CUnitServer&) override { calls.push_back("self"); }
    void StepAction(CUnitServer&) override { calls.push_back("step"); }
    bool CanActHere(CUnitServer&) override { return true; }
    bool IsActionStillValid(CUnitServer&) override { return valid; }
    void StepActionState(CUnitServer&) override { calls.push_back("state"); }
    void AbortAction(CUnitServer&, bool hard) override { calls.push_back(hard ? "abort hard" : "abort soft"); }

    std::vector<std::string> calls;
    bool valid = true;
};

// A level meadow of the sample zone east of the village, clear of objects and water for some thirty
// units about it (only paths cross it): tests that walk units about place them from here, so that a
// change to the zone moves this one point rather than every test.
inline const CVector kMeadow{186.0f, 100.0f, 0.0f};
inline CVector OnMeadow(float dx, float dy, float z = 0.0f)
{
    return {kMeadow.x + dx, kMeadow.y + dy, z};
}
// The pond east of the meadow, with its muddy rim: its centre and radius in the zone's text.
inline const CVector kPondCentre{236.0f, 118.0f, 0.0f};
inline constexpr float kPondRadius = 15.0f;

class CServerUnitTestWorld : public CUnitTestWorld, public CServerUnitWorld {
public:
    explicit CServerUnitTestWorld(const CTestInstallation& installation, bool withMap = true)
        : CUnitTestWorld(true, installation)
    {
        if (!withMap)
            return;
        const std::string game = BRANTOVELLE_GAME_DIR;
        const std::string old = g_settings.resourcesPath;
        g_settings.resourcesPath = game + "/res/";
        mapLoaded = map.Load((game + "/maps/island.mpr").c_str()) == 1;
        g_settings.resourcesPath = old;
        if (mapLoaded) {
            // The sample zone brings no coarse graph of its own yet: build it as a loaded zone has it,
            // and go live as the world server does once the zone stands.
            static std::vector<uint8_t> graph;
            if (graph.empty()) {
                map.GetGraph().Build(&map, 0, map.GetWidth() / 8 - 1, 0, map.GetHeight() / 8 - 1);
                CMemoryStream out;
                map.GetGraph().Save(out);
                graph.assign(out.GetBuffer(), out.GetBuffer() + out.GetSize());
            } else {
                CMemoryStream in;
                in.Write(graph.data(), static_cast<int>(graph.size()));
                in.Seek(0);
                mapLoaded = map.GetGraph().Load(in);
            }
            map.SetLive(true);
        }
    }

    // The units go before the map and the recorders they talk to.
    ~CServerUnitTestWorld() override
    {
        for (CUnit* unit : placed)
            unit->SetOwner(nullptr);
        objects.DestroyAll();
    }

    CAIMap* GetAIMap() override { return &map; }
    bool IsPaused() override { return paused; }
    float GetSenseWeight() override { return 0.5f; }
    float GetSenseScale() override { return 1.0f; }
    int32_t GetGameType() override { return gameType; }
    void BroadcastUnitDeath(CUnit* unit) override { deaths.push_back(unit); }
    void SendUnitAck(CUnit*, int kind) override { shouts.push_back(kind); }
    CUnitPlayerLink* GetPlayerLink(CUnitOwner*) override { return &link; }
    std::unique_ptr<CUnitBrainLink> CreateBrain(CUnitServer*) override
    {
        return recording ? std::make_unique<CRecordingBrain>(calls) : nullptr;
    }
    CUnitActionRules* GetActionRules() override { return withActions ? &actions : nullptr; }
    void EmitFootstep(CUnit*, float loudness, int) override
    {
        if (!recording)
            return;
        footsteps.push_back(loudness);
        calls.push_back("footstep");
    }
    void UpdatePerception(CUnit*, const uint8_t*) override
    {
        if (recording)
            calls.push_back("perception");
    }
    void GetPerceivedUnits(CUnit* unit, std::vector<CUnit*>& out) override
    {
        for (CUnit* other : perceived)
            if (other != unit)
                out.push_back(other);
    }
    bool AreFriends(int32_t a, int32_t b) override { return a == b; }
    // Fighting: recorded where the tests look, otherwise answered as a world without fights would.
    void LaunchArrow(CUnit*, CMapObject*, const CVector&, const CDamageRecord&) override {}
    void CastSpell(CUnit*, CUnitSpell*, CMapObject*, const CVector&) override {}
    int32_t AddCastEffect(CUnit*, int32_t effectId, float) override
    {
        castEffects.push_back(effectId);
        return static_cast<int32_t>(castEffects.size());
    }
    void RemoveEffect(int32_t key) override { removedEffects.push_back(key); }
    void ActivateUnit(CUnit*) override {}
    void GiveExperience(CUnitOwner*, float) override {}
    bool IsNetworkGame() override { return false; }
    void MarkAttacked(CUnit*, CUnit*, int32_t) override {}
    bool HandOverGoods(CUnit*, CUnitOwner*) override { return false; }
    void RemoveObject(CMapObject*) override {}
    void LayTrap(CUnit*, CUnitItem*) override {}
    void OnItemChanged(CUnit*, CUnitItem*) override {}
    void UseItemCharge(CUnit*, CUnitItem* item) override { usedItems.push_back(item); }
    void OnUnitTamed(CUnit*, CUnitOwner*) override {}
    void RegisterCorpse(CUnit*) override {}
    void ForceLook(CUnit*) override {}
    bool PlayerKnowsObject(CUnitOwner*, CMapObject*) override { return true; }

    // A unit of the prototype standing at the point, in the AI grid.
    CUnit* PlaceUnit(const CVector& at, int32_t key, const char* prototype = "Hero")
    {
        CUnit* unit = CreateUnit(50, key);
        unit->WriteFullUpdate();
        objects.ApplyPrototype(unit, prototype);
        ServerUnitHalf(unit)->GetParams().Recalculate(unit->GetDefence(), unit);
        ServerUnitHalf(unit)->OnEquipmentChanged();
        unit->m_LocalPosition = at;
        unit->UpdateMetrics();
        ServerUnitHalf(unit)->GetPath().BeginHere(unit);
        unit->RestartMotion();
        if (mapLoaded)
            map.GetObjectGrid().Insert(unit);
        placed.push_back(unit);
        return unit;
    }
    // One tick of the units' part of the server.
    void Tick(const std::vector<CUnit*>& units)
    {
        ++tick;
        map.SetWorldTick(tick);
        for (CUnit* unit : units)
            ServerUnitHalf(unit)->Segment();
    }

    CAIMap map;
    bool mapLoaded = false;
    bool paused = false;
    int32_t gameType = 0;
    CRecordingPlayerLink link;
    CRecordingActionRules actions;
    bool withActions = true;
    // Off: the world answers but keeps no record (and gives no brains), for long runs.
    bool recording = true;
    std::vector<std::string> calls;
    std::vector<CUnit*> deaths;
    std::vector<int> shouts;
    std::vector<float> footsteps;
    std::vector<CUnit*> perceived;
    std::vector<CUnit*> placed;
    std::vector<int32_t> castEffects;
    std::vector<int32_t> removedEffects;
    std::vector<CUnitItem*> usedItems;
};

} // namespace unit_fixtures

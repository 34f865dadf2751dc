// The client world's answers that the tests of the client halves share, over a test world of
// their own: the sounds of the test's manager and real point lights; what the world itself would
// do with a light (the terrain's lights, their moves, the quest lights), the hit points, speaking
// marks, skins and camera shakes asked for are only recorded; no ground, figures or decals.
#pragma once
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "render/materials/Light.h"
#include "world/objects/client/ClientObjectWorld.h"

template <class TWorld>
class CClientWorldAnswers : public TWorld, public IClientObjectWorld {
public:
    using TWorld::TWorld;
    IClientObjectWorld* AsClientObjectWorld() override { return this; }
    CSoundManager* GetSoundManager() override { return sounds; }
    CTextureManager* GetTextureManager() override { return nullptr; }
    CMaterialManager* GetMaterialManager() override { return nullptr; }
    CFigureResources* GetFigureResources() override { return nullptr; }
    CLight* CreatePointLight() override
    {
        CLight* light = lights.CreateInstant(static_cast<char>(LIGHT_POINT));
        if (light != nullptr)
            light->AddRef();
        return light;
    }
    void AddLight(CLight* light) override { terrainLights.push_back(light); }
    void RemoveLight(CLight* light) override { std::erase(terrainLights, light); }
    void MoveLight(CLight*, const CVector& delta) override { moves.push_back(delta); }
    void AddQuestLight(int32_t key) override { questLights.push_back(key); }
    void RemoveQuestLight(int32_t key) override { std::erase(questLights, key); }
    void ShowHitPoints(int32_t key, int, int) override { hitPointsShown.push_back(key); }
    void MarkSpeaking(int32_t key, bool speaking) override { speakingMarks.emplace_back(key, speaking); }
    int GetArmourPosition(int32_t itemId) override
    {
        auto found = armourPositions.find(itemId);
        return found != armourPositions.end() ? found->second : -1;
    }
    bool ArmourShowsWounds(int32_t) override { return false; }
    // Records the skins asked for; composing them is the client world's.
    int ComposeUnitSkins(CMapObject&, const int32_t*, const int32_t*, int32_t, bool upper) override
    {
        skinRequests.push_back(upper);
        return 0;
    }
    std::vector<bool> skinRequests;
    IParticleCarrier* GetParticleCarrier(CMapObject*) override { return nullptr; }
    void CollectLights(const CVector&, const CLight*, std::vector<CLight*>&) override {}
    int GetEdgeFade(const CVector&) override { return 255; }
    void GetShadowLights(CVector& global, std::vector<CLight*>& lights) override
    {
        global = {0.0f, 0.0f, -1.0f};
        lights.clear();
    }
    void ProjectDecal(const CVector&, const CVector&, float, const float[3][4], std::vector<CPositionBlock>& vertices,
                      std::vector<CTexCoord>& texCoords, std::vector<uint16_t>& indices, bool, bool) override
    {
        // No ground here: a decal lies on nothing.
        vertices.clear();
        texCoords.clear();
        indices.clear();
    }
    float GetHeightWithBridges(float, float) override { return 0.0f; }
    int GetArmourModel(int32_t) override { return -1; }
    int GetWeaponType(int32_t) override { return -1; }
    bool GetWeaponValues(int32_t, SWeaponValues&) override { return false; }
    std::vector<std::string> GetWeaponParts(int32_t) override { return {}; }
    std::string GetMaterialName(int32_t) override { return {}; }
    void ShakeCamera(const CVector& point, float, float amplitude, float) override
    {
        shakes.emplace_back(point, amplitude);
    }
    int GetTileType(const CVector&) override { return tileType; }
    int32_t GetLocalPlayerState() override { return playerState; }

    CSoundManager* sounds = nullptr;
    CLightManager lights;
    std::vector<CLight*> terrainLights;
    // What the units' animation events asked: camera shakes (point, amplitude), the ground's tile
    // type and the local player's state they read.
    std::vector<std::pair<CVector, float>> shakes;
    int tileType = 0;
    int32_t playerState = 0;
    std::vector<CVector> moves;
    std::vector<int32_t> questLights;
    std::vector<int32_t> hitPointsShown;
    std::vector<std::pair<int32_t, bool>> speakingMarks;
    std::map<int32_t, int> armourPositions;
};

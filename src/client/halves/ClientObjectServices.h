// What the client halves of world objects ask of the client world, answered from the world's own
// managers, its terrain and light list, the item tables and the server world of the same process.
#pragma once
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "world/objects/client/ClientObjectWorld.h"

class CWorldClient;
class CWorldServer;

class CClientObjectServices : public IClientObjectWorld {
public:
    // The server world of the process is the game's one; a test that runs its own hands it over.
    explicit CClientObjectServices(CWorldClient& world);
    void SetServerWorld(CWorldServer* server) { m_Server = server; }

    CSoundManager* GetSoundManager() override;
    CParticleManager* GetParticleManager() override;
    CTextureManager* GetTextureManager() override;
    CMaterialManager* GetMaterialManager() override;
    CFigureResources* GetFigureResources() override;
    CLight* CreatePointLight() override;
    void AddLight(CLight* light) override;
    void RemoveLight(CLight* light) override;
    void MoveLight(CLight* light, const CVector& delta) override;
    void AddQuestLight(int32_t key) override { m_QuestLights.insert(key); }
    void RemoveQuestLight(int32_t key) override { m_QuestLights.erase(key); }
    void ShowHitPoints(int32_t key, int a, int b) override;
    void MarkSpeaking(int32_t key, bool speaking) override;
    int GetArmourPosition(int32_t itemId) override;
    bool ArmourShowsWounds(int32_t itemId) override;
    int GetArmourModel(int32_t itemId) override;
    int GetWeaponType(int32_t itemId) override;
    bool GetWeaponValues(int32_t itemId, SWeaponValues& out) override;
    std::vector<std::string> GetWeaponParts(int32_t itemId) override;
    std::string GetMaterialName(int32_t itemId) override;
    int ComposeUnitSkins(CMapObject& unit, const int32_t equipment[7], const int32_t weapons[4], int32_t currentWeapon,
                         bool upper) override;
    IParticleCarrier* GetParticleCarrier(CMapObject* object) override;
    void CollectLights(const CVector& at, const CLight* excluded, std::vector<CLight*>& out) override;
    int GetEdgeFade(const CVector& point) override;
    void GetShadowLights(CVector& global, std::vector<CLight*>& lights) override;
    void ProjectDecal(const CVector& direction, const CVector& origin, float size, const float corners[3][4],
                      std::vector<CPositionBlock>& vertices, std::vector<CTexCoord>& texCoords,
                      std::vector<uint16_t>& indices, bool testBridges, bool addBridges) override;
    float GetHeightWithBridges(float x, float y) override;
    void ShakeCamera(const CVector& point, float length, float amplitude, float decay) override;
    int GetTileType(const CVector& point) override;
    int32_t GetLocalPlayerState() override;
    // The client world's prints.
    int32_t AddFootPrint(float x, float y, float halfSizeX, float halfSizeY, float angle, int32_t variant,
                         float noticeDistance, bool revealed, int32_t bloodKind) override;
    void AddBloodPrint(const CVector& at, float size, float endSize, int32_t variant) override;
    void RevealFootPrints(const CVector& point, float rangeFactor) override;

    // The keys of the lights that mark quest objects.
    const std::unordered_set<int32_t>& GetQuestLights() const { return m_QuestLights; }
    // The hit-point bars asked for since the display last took them: object key and the two values.
    struct CHitPointRequest {
        int32_t key;
        int a;
        int b;
    };
    std::vector<CHitPointRequest> TakeHitPointRequests() { return std::exchange(m_HitPoints, {}); }

private:
    CWorldClient& m_World;
    CWorldServer* m_Server;
    std::unordered_set<int32_t> m_QuestLights;
    std::vector<CHitPointRequest> m_HitPoints;
};

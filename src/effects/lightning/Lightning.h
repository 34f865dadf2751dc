// Lightning bolts of the client world: a main strand and six branch strands, each a textured strip
// through points pushed off the straight line by smoothly changing noise, and a glow at the end.
// The lightning manager owns the bolts and draws them every frame; the lightning effect is the only
// maker of bolts. The noise profiles come from "lightning.dat" in "gfx.res".
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "core/objects/BaseManager.h"
#include "render/RenderTypes.h"
#include "render/textures/TextureHandle.h"

class CD3DVisualizator;
class CIsaacRandom;
class CLightningManager;
class IParticleWorld;

class CLightning : public CBaseObject {
public:
    static constexpr int kBranchCount = 6;
    static constexpr int kTableRows = 32;
    static constexpr int kTableColumns = 400;
    // The texture type that the bolt's and the glow's pictures are requested with.
    static constexpr int32_t kTextureType = 6;

    // Two table rows (0 to 15) and a direction whose length is the key's amplitude.
    struct SNoiseKey {
        int32_t rowU = 0;
        int32_t rowV = 0;
        float x = 0.0f;
        float y = 0.0f;
    };
    struct SStrand {
        CVector start;
        CVector axis1;
        CVector axis2;
        CVector step;
        // Newest, previous and older key of each profile.
        std::array<SNoiseKey, 3> a{};
        std::array<SNoiseKey, 3> b{};
        // Time of the newest keys, in units of four client ticks.
        float time = 0.0f;
        std::vector<CTransformedVertex> points;
        float width = 0.0f;
        int Count() const { return static_cast<int>(points.size()); }
    };

    explicit CLightning(CLightningManager& manager);
    // Back to strength 1.0 and wobble 0.1, textures released; the new bolt joins the manager's
    // list of bolts added since the last draw.
    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CLightning"; }
    ClassId GetClassId() const override { return ClassId::CLightning; }

    // Builds the bolt: the sign of the strength chooses the style, its size the widths.
    void Create(const CVector& start, const CVector& end, float strength, bool demonStyle);
    // Moves the ends, keeping the noise.
    void SetEndPoints(const CVector& start, const CVector& end);
    // 0 when the bolt's texture cannot be set; 1 otherwise (also when it is out of view).
    int Draw(CD3DVisualizator& visualizator);
    // One animation step at the client world's present time.
    void UpdateGeometry();

    // The strand's point count and displacement scale follow from its length.
    static void SetUpStrand(SStrand& strand, const CVector& start, const CVector& end);

    const SStrand& GetMainStrand() const { return m_Main; }
    const SStrand& GetBranch(int i) const { return m_Branches[static_cast<size_t>(i)]; }
    float GetStrength() const { return m_Strength; }
    float GetWobble() const { return m_Wobble; }
    const CBoundingVolume& GetBounds() const { return m_Bounds; }
    const CTextureHandle& GetBoltTexture() const { return m_BoltTexture; }
    const CTextureHandle& GetGlowTexture() const { return m_GlowTexture; }

private:
    float AnimationTime() const;
    float Amplitude() const;
    SNoiseKey MakeKey(float amplitude);
    void MakeKeys(SStrand& strand, float amplitude);
    // The two profiles of the strand at time t, into the manager's scratch rows.
    void EvaluateProfiles(SStrand& strand, float t, float amplitude);
    void BuildStrand(SStrand& strand, float t, float amplitude);
    CVector RandomOffset(float reach);
    void ComputeBounds(bool margin);
    void DrawGlow(CD3DVisualizator& visualizator, const CVector& point, int frame, float size);
    CIsaacRandom& Random();

    CLightningManager* m_Manager;
    CTextureHandle m_BoltTexture;
    CTextureHandle m_GlowTexture;
    CBoundingVolume m_Bounds;
    SStrand m_Main;
    std::array<SStrand, kBranchCount> m_Branches;
    std::array<float, kBranchCount> m_Fractions{0.2f, 0.3f, 0.5f, 0.8f, 0.9f, 0.9f};
    float m_Strength = 1.0f;
    float m_Wobble = 0.1f;
};

class CLightningManager : public CBaseManager {
public:
    explicit CLightningManager(IParticleWorld& world) : m_World(&world) {}
    ~CLightningManager() override;

    // Loads the noise table the first time any lightning manager starts, then the base start.
    int Init() override;
    void DestroyAll() override;
    const char* GetClassName() const override { return "CLightningManager"; }
    ClassId GetClassId() const override { return ClassId::CLightningManager; }
    CBaseObject* CreateInstance(int32_t type) override;

    // A new bolt, counted for the caller (the manager's new-bolt list holds one more count until
    // the next draw); null when no key is left.
    CLightning* CreateBolt();
    // Draws every bolt in registration order, then lets go of the bolts added since the last draw.
    // 0 when a bolt could not be drawn.
    int DrawAll(CD3DVisualizator& visualizator);
    // Bolts made since the last draw.
    void AddNewBolt(CLightning& bolt);
    int GetNewBoltCount() const { return static_cast<int>(m_NewBolts.size()); }

    IParticleWorld& GetWorld() const { return *m_World; }

    // The process-wide noise table (32 rows of 400 values; zero until loaded).
    static const std::vector<float>& GetNoiseTable();
    // Reads "lightning.dat" from the archive "gfx.res" of the folder: a missing archive leaves the
    // table zero (straight bolts), a missing entry is fatal. A short entry leaves the rest zero.
    static void LoadNoiseTable(const std::string& resourcesPath);
    // Takes the table from the entry's bytes (little-endian floats, row after row).
    static void SetNoiseTable(const uint8_t* data, size_t size);

    // Scratch rows for the evaluated profiles.
    std::array<float, CLightning::kTableColumns> scratchU{};
    std::array<float, CLightning::kTableColumns> scratchV{};

private:
    void ReleaseNewBolts();

    IParticleWorld* m_World;
    std::vector<CLightning*> m_NewBolts;
};

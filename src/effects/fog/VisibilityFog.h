// The visibility fog: soft, animated puffs over the cells of a half-unit grid that fade in where a
// cell becomes marked and fade out where it no longer is. The visibility display effect owns a fog
// and feeds it the cells that a watched unit perceives; the manager keeps every fog, advances them
// each client segment, drops the faded ones and draws them in the transparent layer.
#pragma once
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/math/Vector.h"
#include "core/objects/BaseManager.h"
#include "effects/particles/ParticleWorld.h"
#include "render/RenderTypes.h"
#include "render/TLPipeline.h"
#include "render/Visualizator.h"
#include "render/textures/TextureHandle.h"

class CD3DVisualizator;
class CVisFogManager;

// A grid of cells as the fog reads it: one byte per cell, rows of width bytes, non-zero = marked.
struct SFogGrid {
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* cells = nullptr;
};

class CVisibilityFog : public CBaseObject {
public:
    // Fogs with more cells than this recompute their bounds after a change; smaller ones keep them.
    static constexpr size_t kBoundsCellCount = 12000;
    static constexpr int kPhases = 15;

    struct SCell {
        int16_t x = 0;
        int16_t y = 0;
        CVector position;
        float alpha = 0.0f;
        uint8_t seen = 0;
        int8_t phase = 0;
    };

    explicit CVisibilityFog(CVisFogManager& manager) : m_Manager(&manager) {}
    int Init() override
    {
        m_Cells.clear();
        return 1;
    }
    void Done() override { m_Cells.clear(); }
    const char* GetClassName() const override { return "CVisibilityFog"; }
    ClassId GetClassId() const override { return ClassId::CVisibilityFog; }

    // Takes over the marked cells: new ones join unseen-faded, known ones are seen again, the rest
    // start to fade out.
    void UpdateFromGrid(const SFogGrid& grid);
    // Fades and animates; false once only the manager holds the fog and it has no cells left.
    int Segment() override;
    int Draw(CD3DVisualizator& visualizator);

    static int32_t CellKey(int32_t x, int32_t y) { return static_cast<int32_t>((static_cast<uint32_t>(y) << 16) + static_cast<uint32_t>(x)); }
    const std::unordered_map<int32_t, SCell>& GetCells() const { return m_Cells; }
    const CBoundingVolume& GetBounds() const { return m_Bounds; }
    bool AreBoundsValid() const { return m_BoundsValid; }

private:
    void ComputeBounds();

    CVisFogManager* m_Manager;
    CBoundingVolume m_Bounds;
    std::unordered_map<int32_t, SCell> m_Cells{193};
    bool m_BoundsValid = false;
};

class CVisFogManager : public CBaseManager {
public:
    static constexpr int32_t kTextureType = 6;

    explicit CVisFogManager(IParticleWorld& world) : m_World(&world), m_Texture(world.GetTextureSource()) {}
    ~CVisFogManager() override;

    // Requests the texture "VisionFog" and fills the frame table before the base start.
    int Init() override;
    void DestroyAll() override;
    const char* GetClassName() const override { return "CVisFogManager"; }
    ClassId GetClassId() const override { return ClassId::CVisFogManager; }
    CBaseObject* CreateInstance(int32_t type) override;

    // A new fog, held by the manager's list; the caller adds its own count.
    CVisibilityFog* CreateFog();
    // Each client segment while not paused: drops the fogs that are done.
    int Segment() override;
    // True without fogs; false when the texture cannot be set. The render pass sets the blend.
    bool Draw(CD3DVisualizator& visualizator);
    // Lets go of the texture and of every fog.
    void Clear();

    IParticleWorld& GetWorld() const { return *m_World; }
    const std::vector<CVisibilityFog*>& GetFogs() const { return m_Fogs; }
    // The animation frames of the 4 x 4 atlas (frames 0 to 14 are used).
    static const std::array<CSpriteFrame, 16>& GetFrames();

    // Sprite arrays reused by every fog's draw.
    std::vector<CSprite> sprites;
    std::vector<CSpriteStyle> styles;

private:
    IParticleWorld* m_World;
    CTextureHandle m_Texture;
    std::vector<CVisibilityFog*> m_Fogs;
};

// The client's 3D half (class id 55): the object's figure parts sorted into a primary and a
// secondary texture set and, within a set, into groups by material; the two texture names; the
// fade and glow of the materials; picking against the screen rectangle of the last drawing; the
// shadow decal's state.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "render/RenderTypes.h"
#include "world/objects/Object3DSpecific.h"

class CFigureResources;
class CTextureSet;
class CLight;
class CMaterial;
class CTexture;
class CTransformPipeline;
class IClientObjectWorld;

class CObject3DClientSpecific : public CObject3DSpecific {
public:
    // Own state-word bits of the half.
    static constexpr uint32_t kShadowDirty = 0x8;
    static constexpr uint32_t kShadowAlwaysVisible = 0x20;
    // Material flag of the hit glow.
    static constexpr uint32_t kGlowFlag = 0x10;

    // The parts drawn with one material, and what the pulsing routines write into it.
    struct CMaterialGroup {
        int32_t materialId = 0;
        CMaterial* material = nullptr; // counted; null without a material manager
        std::vector<CFigure*> parts; // counted
        float fade = 1.0f;
        float glow[3] = {};
        uint32_t flags = 0;
    };
    struct CTextureSet {
        int32_t kind = 0;
        uint32_t textureFlags = 0;
        CTexture* texture = nullptr; // counted; null until a name is set
        std::vector<CMaterialGroup*> groups;
    };

    static CBaseObject* Make() { return new CObject3DClientSpecific; }
    ~CObject3DClientSpecific() override;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CObject3DClientSpecific"; }
    ClassId GetClassId() const override { return ClassId::CObject3DClientSpecific; }

    int AddPart(CFigure* part) override;
    CFigure* RemovePartByName(const char* name) override;
    int RemovePart(CFigure* part) override;
    CFigure* FindPart(const char* name) override;
    CFigure* GetPartById(int32_t id) override;
    void GetScale(float& x, float& y, float& z) override;
    void ReloadTextures() override;
    bool HitTestPoint(int32_t x, int32_t y) override;
    bool HitTestRect(const int32_t rect[4]) override;
    bool HitTestParts(int32_t x, int32_t y) override;
    // Pushes (true) or pops the colour of every material (the lit drawing's diffuse colour): a unit
    // that carries a light shows in full colour under it. A material made while colours are pushed
    // takes as many pushes as the others hold.
    void StackPartColours(bool push) override;
    // The drawing entry of the half: the object's parts by texture set and material group, lit by
    // the lights that reach the object, through the visualizator (the figures' lit drawing); the
    // screen rectangle of the pickable parts is filled when one is asked for. 1, or the fatal
    // reporter's answer when a texture cannot be set or a figure cannot be drawn.
    int Draw(CD3DVisualizator* renderer, int32_t* screenRect) override;
    // The object's shadow: a 64 x 64 picture of its parts seen along the light, laid as a decal on
    // the ground and the bridges under it. The picture is made again when the object is not static, has not settled, or was
    // marked; a static settled object draws the decal it has.
    int DrawShadow(CD3DVisualizator* renderer) override;
    // The direction shadows fall at a point: the global light's, bent by the lights near it (each
    // weighted by its brightness, a point light by how near it is), and never flatter than 20
    // degrees below the horizon.
    static CVector ShadowLightDirection(const CVector& global, const std::vector<CLight*>& lights, const CVector& at);
    // The decal's vertices in blocks of four, one texture coordinate pair per vertex, and its
    // triangles.
    const std::vector<CPositionBlock>& GetDecalBlocks() const { return m_DecalBlocks; }
    const std::vector<CTexCoord>& GetDecalTexCoords() const { return m_DecalTexCoords; }
    const std::vector<uint16_t>& GetDecalIndices() const { return m_DecalIndices; }
    CTexture* GetShadowTexture() const { return m_ShadowTexture; }

    // The material groups in the order they were made; null at the end.
    CMaterialGroup* GetFirstPart();
    CMaterialGroup* GetNextPart();
    int SetTextures(const char* primary, const char* secondary);
    // The texture set that the parts of a texture type are drawn with (null when no part of the
    // type was added); naming it puts the texture of that name into it. A scene's loading names its
    // sets after the textures its mapping file gives them.
    CTextureSet* GetTextureSlot(int32_t kind);
    bool NameTextureSlot(int32_t kind, const char* name);
    // The group of a texture type and material type (null without one), whose material takes the
    // parameters of the material type.
    CMaterialGroup* GetMaterialSlot(int32_t kind, int32_t materialType);
    bool FillMaterialSlot(int32_t kind, int32_t materialType);
    // The skins a unit is given: as SetTextures, but a slot takes its skin only when the picture is
    // there to load, so that a skin not composed yet leaves the model's own texture. Answers how
    // many slots took theirs.
    int ApplySkins(const char* primary, const char* secondary);
    void LoadTextures();
    void SetFade(float step);
    void StartGlow(float step);
    void ClearFade();
    void ClearGlow();
    bool HasShadow();
    // Whether the object's shadow may show although the object itself is outside the view: the
    // category's shadow setting, then the half's always-visible bit, else the decal's sphere moved to
    // the owner's position against the view of the pipeline's clipping stack.
    bool IsShadowVisible(const CTransformPipeline& pipeline);
    void ClearShadow();
    // The overlay of wounds laid over the primary set: the texture of kind 6 of the name, loaded
    // again when its picture changed. 0 without a primary set or when the texture can't be loaded.
    int CreateWoundsTexture(const char* name);
    void ReleaseWoundsTexture();
    CTexture* GetWoundsTexture() const { return m_WoundsTexture; }
    // The two-stage material of the wounds: the primary set's texture with the wounds texture
    // blended over it by the renderer's default effect 4. The drawing makes it the device's
    // texture set while it draws the primary set. Null without wounds.
    ::CTextureSet* GetWoundsMaterial() const { return m_WoundsMaterial; }
    // The owner's shared model mesh follows its model, parts and morph parameters: asked of the
    // world's mesh cache for the parts the owner wears, re-blended when the morph changes, and
    // given to the owner only when it holds every part (a part missing from it would not show).
    // Objects whose parts are not all of their model (a scene's figures) draw their own meshes.
    void UpdateSharedMesh();
    // When the lighting of the parts last settled (the frame clock); the render pass's lighting
    // budget chooses by it.
    uint32_t GetLightingTime() const { return m_SettledTime; }

    // Which slot a texture kind goes into: 0 primary, 1 secondary.
    static int SlotOfKind(int32_t kind);
    // The pulse of SetFade and StartGlow at an accumulated time: 0.2 to 0.7 and back every 30.
    static float PulseValue(float time);

    const CTextureSet* GetTextureSet(int slot) const { return m_Sets[slot]; }
    const std::string& GetTextureName(int slot) const { return m_Names[slot]; }
    const int32_t* GetScreenRect() const { return m_ScreenRect; }
    float scale[3] = {1.0f, 1.0f, 1.0f};

private:
    IClientObjectWorld* ClientWorld() const;
    void ReleaseSets();
    // Puts the texture of the name into the slot's set; false when there is none to put (or, with
    // onlyLoaded, when its picture could not be loaded).
    bool SwapTexture(int slot, const char* name, bool onlyLoaded);
    // Makes the shadow picture and its decal; 0 when the object casts none now.
    int RenderShadow(IClientObjectWorld& world);
    void ClearDecal();
    // The wounds material's two stages from the primary set's texture and the wounds texture.
    void FillWoundsMaterial();
    // Takes the part out of its group; false when no group holds it.
    bool TakeOut(CFigure* part);

    CTextureSet* m_Sets[2] = {};
    std::vector<CTexture*> m_Textures;       // counted: the textures heading the sets
    std::vector<CMaterialGroup*> m_Materials; // the groups, across both sets
    int32_t m_MaterialCursor = -1;
    std::string m_Names[2] = {"none", "none"};
    float m_FadeTime = 0.0f;
    int32_t m_ColourPushes = 0;
    uint32_t m_SettledTime = 0;
    int32_t m_ScreenRect[4] = {};
    float m_ShadowExtent[4] = {};
    // The parts changed since the shared mesh was chosen; the morph it was asked for.
    bool m_SharedMeshStale = true;
    float m_SharedMorph[3] = {};
    CFigureResources* m_SharedFrom = nullptr; // the cache it was chosen from, only compared
    CTexture* m_ShadowTexture = nullptr; // counted
    CTexture* m_WoundsTexture = nullptr; // counted
    ::CTextureSet* m_WoundsMaterial = nullptr; // counted
    std::vector<CPositionBlock> m_DecalBlocks;
    std::vector<CTexCoord> m_DecalTexCoords;
    std::vector<uint16_t> m_DecalIndices;
    float m_DecalRadius = 0.0f;
    CVector m_DecalCentre;
};

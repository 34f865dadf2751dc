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
#include "world/objects/Object3DSpecific.h"

class CMaterial;
class CTexture;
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
        float colour[4] = {1, 1, 1, 1};
        std::vector<std::array<float, 4>> colourStack;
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
    void StackPartColours(bool push) override;
    // The drawing entry of the half: the object's parts by texture set and material group, lit by
    // the lights that reach the object, through the visualizator (the figures' lit drawing); the
    // screen rectangle of the pickable parts is filled when one is asked for. 1, or the fatal
    // reporter's answer when a texture cannot be set or a figure cannot be drawn.
    int Draw(CD3DVisualizator* renderer, int32_t* screenRect) override;

    // The material groups in the order they were made; null at the end.
    CMaterialGroup* GetFirstPart();
    CMaterialGroup* GetNextPart();
    int SetTextures(const char* primary, const char* secondary);
    void LoadTextures();
    void SetFade(float step);
    void StartGlow(float step);
    void ClearFade();
    void ClearGlow();
    bool HasShadow();
    void ClearShadow();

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
    // Takes the part out of its group; false when no group holds it.
    bool TakeOut(CFigure* part);

    CTextureSet* m_Sets[2] = {};
    std::vector<CTexture*> m_Textures;       // counted: the textures heading the sets
    std::vector<CMaterialGroup*> m_Materials; // the groups, across both sets
    int32_t m_MaterialCursor = -1;
    std::string m_Names[2] = {"none", "none"};
    float m_FadeTime = 0.0f;
    uint32_t m_SettledTime = 0;
    int32_t m_ScreenRect[4] = {};
    float m_ShadowExtent[4] = {};
    CTexture* m_ShadowTexture = nullptr; // counted
    std::vector<CVector> m_DecalVertices;
    std::vector<uint16_t> m_DecalIndices;
    float m_DecalRadius = 0.0f;
    CVector m_DecalCentre;
};

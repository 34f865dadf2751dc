// Lights give the scene its sun and its point lights. The light manager builds them by a type
// character ('.' the sun, '1' a point light); a light also carries the arithmetic with which terrain
// and figures light their vertices in software. Colours there are four floats r, g, b, a.
#pragma once
#include <bit>
#include <cstdint>
#include <limits>

#include "core/objects/BaseManager.h"
#include "core/objects/PlacedObject.h"

struct CMaterialParams;

enum LightType : int32_t {
    LIGHT_DIRECTIONAL = '.',
    LIGHT_POINT = '1',
};

enum LightKind : int32_t {
    LIGHT_KIND_NONE = 0,
    LIGHT_KIND_POINT = 1,
    LIGHT_KIND_DIRECTIONAL = 3,
};

class CLight : public CPlacedObject {
public:
    // The placement stays; every light value goes back to its start.
    int Init() override;
    void Done() override { SetState(GetState() & ~0x20u); }
    const char* GetClassName() const override { return "CLight"; }
    ClassId GetClassId() const override { return ClassId::CLight; }
    // '.' or '1': the type number the light was registered with.
    int32_t GetLightType() const { return GetType(); }

    // A point light of the colour at the position (the placed object moves there too); answers 1.
    int SetPosition(const CVector& colour, const CVector& position);
    // A directional light of the colour shining along the direction (not zero); answers 1.
    int SetDirection(const CVector& colour, const CVector& direction);
    // The lit colours of a material under this light at intensity x.
    void ApplyMaterial(const CMaterialParams& material, float x);
    // base lit by this light as a sun: unchanged for a normal facing away, else brightened.
    void LightDirectional(float out[4], float k, const float base[4], const CVector& normal) const;
    // base lit by this light as a point light at the distance, with the unit vector towards it.
    void LightPoint(float out[4], float k, const float base[4], const CVector& normal, const CVector& towardsLight,
                    float distance) const;
    // A brightness in 0 to 1; only a point light fades with the distance.
    float GetIntensityAt(const CVector& point) const;

    int32_t kind = LIGHT_KIND_NONE;
    CVector colour;
    uint32_t reserved[9] = {};
    CVector lightPosition;
    CVector direction;
    float limit = kNoLimit;
    float factors[2] = {1.0f, 1.0f};
    uint32_t reserved2[5] = {};
    float squaredRange = kNoRange;
    float attenuation = kNoAttenuation;
    // Written by the lit figure drawing: the negated direction in the drawn figure's space.
    CVector figureDirection;
    float litDiffuse[4] = {};
    float litSpecular[3] = {};
    float one = 0;

    // Given by their bits: the decimal forms round to neighbouring floats.
    static constexpr float kNoLimit = std::bit_cast<float>(0x5F7FFFFFu);       // about 1.8446742e19
    static constexpr float kNoRange = std::numeric_limits<float>::max();
    static constexpr float kNoAttenuation = std::bit_cast<float>(0x00200000u); // about 2.938736e-39
};

class CLightManager : public CBaseManager {
public:
    const char* GetClassName() const override { return "CLightManager"; }
    ClassId GetClassId() const override { return ClassId::CLightManager; }
    // A light for '.' or '1'; null for any other type, without a word.
    CBaseObject* CreateInstance(int32_t type) override;
    // Registers through the base and clears the instance's state bit 0x80.
    CBaseObject* RegisterInstant(int32_t type, int32_t key) override;

    // A new registered light of the type character, or null for an unknown one.
    CLight* CreateInstant(char type);
};

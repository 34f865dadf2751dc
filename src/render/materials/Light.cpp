/*
 * Computes software lighting for vertices and builds the lights that supply it. SetPosition or
 * SetDirection turns a light into a point or directional one, and the lighting methods then read
 * its stored colour, direction and attenuation. Both vertex methods return the base colour when
 * the light does not reach, and otherwise share one helper that caps each channel at 1.
 */
#include "render/materials/Light.h"

#include <algorithm>

#include "render/materials/Material.h"

int CLight::Init()
{
    kind = LIGHT_KIND_NONE;
    colour = lightPosition = direction = figureDirection = CVector{};
    std::fill(std::begin(reserved), std::end(reserved), 0u);
    std::fill(std::begin(reserved2), std::end(reserved2), 0u);
    limit = kNoLimit;
    factors[0] = factors[1] = 1.0f;
    // These two mean no fading: even at distance 1000 the product with the attenuation is far too
    // small to move the factor from 1.
    squaredRange = kNoRange;
    attenuation = kNoAttenuation;
    std::fill(std::begin(litDiffuse), std::end(litDiffuse), 0.0f);
    std::fill(std::begin(litSpecular), std::end(litSpecular), 0.0f);
    one = 0;
    return 1;
}

int CLight::SetPosition(const CVector& newColour, const CVector& position)
{
    kind = LIGHT_KIND_POINT;
    colour = newColour;
    lightPosition = position;
    m_LocalPosition = m_WorldPosition = position;
    SetState(GetState() | 0x8);
    return 1;
}

int CLight::SetDirection(const CVector& newColour, const CVector& newDirection)
{
    kind = LIGHT_KIND_DIRECTIONAL;
    colour = newColour;
    direction = newDirection;
    FaceTowards(newDirection);
    SetState(GetState() | 0x8);
    return 1;
}

void CLight::ApplyMaterial(const CMaterialParams& material, float x)
{
    const float light[3] = {colour.x, colour.y, colour.z};
    for (int i = 0; i < 3; ++i) {
        litDiffuse[i] = x * material.diffuse[i] * light[i];
        litSpecular[i] = x * material.specular[i] * light[i];
    }
    litDiffuse[3] = material.diffuse[3];
    one = 1.0f;
}

namespace {

void AddLightColour(float out[4], const float base[4], float weight, const CVector& colour)
{
    out[0] = std::min(1.0f, base[0] + weight * colour.x);
    out[1] = std::min(1.0f, base[1] + weight * colour.y);
    out[2] = std::min(1.0f, base[2] + weight * colour.z);
    out[3] = 0;
}

} // namespace

void CLight::LightDirectional(float out[4], float k, const float base[4], const CVector& normal) const
{
    // The direction runs away from the light, hence the sign: direction (0, 0, -1) on normal (0,
    // 0, 1) gives 1. The negated test below also catches a NaN.
    const float c = -direction.Dot(normal);
    if (!(c > 0)) {
        std::copy(base, base + 4, out);
        return;
    }
    AddLightColour(out, base, c * k, colour);
}

void CLight::LightPoint(float out[4], float k, const float base[4], const CVector& normal, const CVector& towardsLight,
                        float distance) const
{
    const float c = 1.0f - distance * distance * attenuation;
    // Beyond the range, or not a number.
    if (!(c >= 0)) {
        std::copy(base, base + 4, out);
        return;
    }
    const float d = normal.Dot(towardsLight);
    // Surfaces turned away fade gradually instead of going dark at once: d of -0.25 still weighs
    // 0.75, and only -1 gives 0.
    const float w = (d > 0 ? 1.0f : d + 1.0f) * c * k;
    AddLightColour(out, base, w, colour);
}

float CLight::GetIntensityAt(const CVector& point) const
{
    // The weights add up to 1, so white at full strength gives 1.
    const float brightness = 0.3f * colour.x + 0.6f * colour.y + 0.1f * colour.z;
    // Goes by the registered type, not by kind, so SetPosition alone does not make the brightness
    // fade.
    if (GetLightType() != LIGHT_POINT)
        return brightness;
    const CVector offset{point.x - m_WorldPosition.x, point.y - m_WorldPosition.y, point.z - m_WorldPosition.z};
    const float s = offset.Dot(offset);
    if (s >= squaredRange)
        return 0;
    // A range larger than the attenuation allows would give a negative brightness.
    return std::max(0.0f, brightness * (1.0f - s * attenuation));
}

CBaseObject* CLightManager::CreateInstance(int32_t type)
{
    if (type != LIGHT_DIRECTIONAL && type != LIGHT_POINT)
        return nullptr;
    return new CLight;
}

CBaseObject* CLightManager::RegisterInstant(int32_t type, int32_t key)
{
    CBaseObject* instance = CBaseManager::RegisterInstant(type, key);
    if (instance != nullptr)
        instance->SetState(instance->GetState() & ~0x80u);
    return instance;
}

CLight* CLightManager::CreateInstant(char type)
{
    // The unsigned step keeps characters above 127 from becoming negative types. The downcast
    // relies on CreateInstance building nothing but CLight.
    return static_cast<CLight*>(RegisterInstant(static_cast<unsigned char>(type), -1));
}

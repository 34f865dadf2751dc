// The sky: a textured dome figure drawn first in every frame around the eye, without depth writes,
// turning slowly outdoors. Its vertex colours fade it into the fog toward the horizon and tint it
// where the sun stands. The client world owns one holder for the whole game.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "render/textures/TextureHandle.h"

class CD3DVisualizator;
class CSkyObject;

class CSkyHolder {
public:
    // The sky's texture type in the texture manager.
    static constexpr int32_t kTextureType = 61;

    // The texture is requested through the source; without one the dome draws untextured.
    explicit CSkyHolder(ITextureSource* textures = nullptr);
    ~CSkyHolder();
    CSkyHolder(const CSkyHolder&) = delete;
    CSkyHolder& operator=(const CSkyHolder&) = delete;

    // The dome (counted); null: the sky draws nothing.
    void SetFigure(CSkyObject* figure);
    CSkyObject* GetFigure() const { return m_figure; }
    // The zone's sky texture (type 61) and whether the dome turns.
    void SetTexture(const std::string& name, bool rotating);
    const std::string& GetTextureName() const { return m_textureName; }
    CTexture* GetTexture() const { return m_texture ? m_texture->Get() : nullptr; }
    bool IsRotating() const { return m_rotating; }

    // The figure's vertex colours for the light (direction, then ambient, sun and sky colours).
    void Relight(const CVector& direction, const float ambient[4], const float sun[4], const float sky[4]);
    // Around the eye, 16 units below it; clientTime turns a rotating dome.
    void Draw(CD3DVisualizator& renderer, const CVector& eye, float clientTime);

    // Per vertex: 1 at the zenith falling to 0 at the horizon (0 below the dome's rim).
    const std::vector<float>& GetFactors() const { return m_factors; }

private:
    CSkyObject* m_figure = nullptr;
    std::string m_textureName = "sky00";
    std::optional<CTextureHandle> m_texture;
    bool m_rotating = true;
    std::vector<float> m_factors;
};

// Fills the vertex colours of a dome: the diffuse colour is the ambient light (alpha 0 where the
// vertex is all fog), the specular one carries the fog factor in its alpha and the sun's tint.
void LightSkyFigure(CSkyObject& figure, std::vector<float>& factors, const CVector& direction, const float ambient[4],
                    const float sun[4]);

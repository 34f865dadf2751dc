// A white sun of the interface's own for the models that screens draw (model views, personages),
// shining along the given direction in the view's space, whatever the zone's sun does. The ambient
// colour stays the scene's unless one is given (a model view asks for full white: its model then
// shows in full light, its faces as bright as its texture). The scene's sun and ambient colour are
// put back when it goes.
#pragma once
#include <cstdint>
#include <optional>

#include "render/Visualizator.h"
#include "render/materials/Light.h"

// White, from the eye's upper left into the screen (view space: x right, y down, z away from the
// eye), whatever the zone's sun does.
inline const CVector kInterfaceLightDirection{0.35f, 0.55f, 0.76f};

class CScopedInterfaceLight {
public:
    explicit CScopedInterfaceLight(CD3DVisualizator& visualizator, const CVector& direction = kInterfaceLightDirection,
                                   std::optional<uint32_t> ambient = std::nullopt)
        : m_Visualizator(visualizator), m_SavedLight(visualizator.GetLight()),
          m_SavedAmbient(visualizator.GetAmbientColor())
    {
        if (m_SavedLight != nullptr)
            m_SavedLight->AddRef();
        m_Light = new CLight;
        m_Light->AddRef();
        m_Light->Init();
        m_Light->SetDirection({1.0f, 1.0f, 1.0f}, direction);
        m_Visualizator.SetLight(m_Light);
        if (ambient.has_value())
            m_Visualizator.SetAmbientColor(*ambient);
    }
    ~CScopedInterfaceLight()
    {
        m_Visualizator.SetLight(m_SavedLight);
        if (m_SavedLight != nullptr)
            m_SavedLight->Release();
        // No manager owns this light: it goes once the renderer holds it no more.
        m_Light->Release();
        if (m_Light->GetRefCount() == 0)
            delete m_Light;
        m_Visualizator.SetAmbientColor(m_SavedAmbient);
    }
    CScopedInterfaceLight(const CScopedInterfaceLight&) = delete;
    CScopedInterfaceLight& operator=(const CScopedInterfaceLight&) = delete;

private:
    CD3DVisualizator& m_Visualizator;
    CLight* m_SavedLight;
    uint32_t m_SavedAmbient;
    CLight* m_Light = nullptr;
};

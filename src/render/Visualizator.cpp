#include "render/Visualizator.h"

#include "app/Settings.h"

namespace {
CD3DVisualizator g_visualizator;
}

CD3DVisualizator* GetVisualizator() { return &g_visualizator; }

bool CD3DVisualizator::Create(const CSettings& settings)
{
    width = settings.videoWidth;
    height = settings.videoHeight;
    flags |= VISUALIZATOR_CREATED | VISUALIZATOR_ACTIVE;
    return true;
}

void CD3DVisualizator::Release() { flags = 0; }

bool CD3DVisualizator::BeginScene()
{
    if (!IsCreated())
        return false;
    ++scenes;
    return true;
}

void CD3DVisualizator::EndScene() {}

int32_t CD3DVisualizator::Flip()
{
    ++flips;
    return 0;
}

void CD3DVisualizator::SetGamma(float b, float c, float g)
{
    gamma[0] = b;
    gamma[1] = c;
    gamma[2] = g;
}

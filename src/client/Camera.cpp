#include "client/Camera.h"

CCamera g_camera;

void CCamera::InitFromSettings(const CSettings&, float nearDistance, float farDistance, float angle)
{
    nearClip = nearDistance;
    farClip = farDistance;
    viewAngle = angle;
}

void CCamera::Update(float ticks) { advancedTicks += ticks; }
void CCamera::RecordPathAt(float) {}
void CCamera::PlayPathAt(float) {}

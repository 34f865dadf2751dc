/*
 * Keeps the zone mode and counts updates, standing still from SetZoneMode until hold is cleared.
 */
#include "sound/music/MusicSystem.h"

int CMusicSystem::Create()
{
    hold = false;
    updates = 0;
    m_ZoneMode = 0;
    return 1;
}

void CMusicSystem::Update()
{
    if (hold)
        return;
    ++updates;
}

void CMusicSystem::SetZoneMode(int32_t mode)
{
    m_ZoneMode = mode;
    hold = true;
}

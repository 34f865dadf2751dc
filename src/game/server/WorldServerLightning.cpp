// The weather's lightning: a strike is a one-off script text that the immediate script plays, so
// that the light, the sound and the two bolts come and go with the script's own effects and sleeps.
#include <cstdio>
#include <string>

#include "core/math/IsaacRandom.h"
#include "game/server/WorldServer.h"

std::string CWorldServer::LightningStrikeText(const CVector& from, const CVector& to, uint32_t first, uint32_t second)
{
    char text[1024];
    if ((first & 3) != 0) {
        // Three strikes in four: a flash at the middle, the crack at the first point and two bolts.
        const CVector middle{(from.x + to.x) / 2.0f, (from.y + to.y) / 2.0f, (from.z + to.z) / 2.0f};
        std::snprintf(text, sizeof text,
                      "WorldScript(CreatePointLight(1,%f,%f,%f,80,255,255,255 ) CreateFX( %f,%f,%f,60,150,"
                      "\"nature\\lightning\\%i.wav\" ) "
                      "CreateLightning(1,%f,%f,%f,%f,%f,%f,-7)Sleep(1) DeleteLightning(1) Sleep(1)"
                      "CreateLightning(2,%f,%f,%f,%f,%f,%f,-7)Sleep(1) DeleteLightning(2) DeletePointLight(1) )",
                      middle.x, middle.y, middle.z, from.x, from.y, from.z, static_cast<int>(second % 3) + 1, from.x,
                      from.y, from.z, to.x, to.y, to.z, from.x, from.y, from.z, to.x, to.y, to.z);
    } else {
        // Otherwise only thunder is heard.
        std::snprintf(text, sizeof text, "WorldScript(CreateFX( %f,%f,%f,60,150,\"nature\\thunder\\%i.wav\" ) )", from.x,
                      from.y, from.z, static_cast<int>(second & 3) + 1);
    }
    return text;
}

void CWorldServer::StrikeLightning(const CVector& from, const CVector& to)
{
    const uint32_t first = GetIsaacRandom().Next();
    const uint32_t second = GetIsaacRandom().Next();
    CScriptError error;
    // The text is the game's own; a failure to compile it would be the script compiler's fault and
    // only loses this strike.
    RunImmediateScript(LightningStrikeText(from, to, first, second), false, error);
}

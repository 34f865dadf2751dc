// The light of the client world: the island's preset of sun, ambient and sky colours by hour, and
// their application to the renderer, the sky and the terrain as the world's hour advances.
#include <cmath>
#include <cstdlib>

#include "client/Sky.h"
#include "client/WorldClient.h"
#include "client/terrain/Terrain.h"
#include "core/resources/IniFile.h"
#include "game/server/AppPaths.h"
#include "render/TLPipeline.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "render/materials/Light.h"
#include "runtime/Settings.h"

namespace {

constexpr float kLightPi = 3.14159265358979f;
// Turns a byte into a fraction, being 1/255 rounded: 255 gives 1 and 51 gives 0.2.
constexpr float kByteScale = 0.003921569f;
// The cave's light comes from a fixed direction.
const CVector kCaveLightDirection{0.5f, 0.5f, -0.70710677f};

// The hour of a key: the two characters after its first four ("hour07" is 7); -1 when they are no
// hour of the day.
int KeyHour(const std::string& key)
{
    // The length is tested first because characters 4 and 5 are read next; "hour7" has five
    // characters and is refused, so single digits need their leading zero.
    if (key.size() < 6)
        return -1;
    const char a = key[4], b = key[5];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    const int hour = (a - '0') * 10 + (b - '0');
    return hour < 24 ? hour : -1;
}

// Reads three numbers parted by commas into fractions of 1 with alpha 1. Numbers out of range are
// clamped, so "300, -5, 51" gives 1, 0 and 0.2, and whatever follows the third number is ignored.
// On failure the output is left untouched.
bool ReadColour(const std::string& text, std::array<float, 4>& out)
{
    int values[3];
    const char* p = text.c_str();
    for (int& value : values) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p)
            return false;
        value = static_cast<int>(std::clamp(v, 0L, 255L));
        p = end;
        while (*p == ' ' || *p == '\t')
            ++p;
        // Only the first two numbers must be followed by a comma; the third may end the text.
        if (&value != &values[2]) {
            if (*p != ',')
                return false;
            ++p;
        }
    }
    out = {values[0] * kByteScale, values[1] * kByteScale, values[2] * kByteScale, 1.0f};
    return true;
}

// Packs the colour as opaque ARGB. Each channel is clamped before it is scaled, since a value
// above 1 would carry into the channel next to it; 0.5 rounds to 128.
uint32_t ColourToArgb(const std::array<float, 4>& c)
{
    const auto channel = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return 0xFF000000u + channel(c[0]) * 0x10000u + channel(c[1]) * 0x100u + channel(c[2]);
}

bool IsBlack(const std::array<float, 4>& c) { return c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f; }

// A straight mix: f = 0 gives a, f = 1 gives b. Alpha is not mixed but set to 1.
std::array<float, 4> Blend(const std::array<float, 4>& a, const std::array<float, 4>& b, float f)
{
    return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f, 1.0f};
}

std::array<float, 4> ScaledColour(const std::array<float, 4>& a, float s) { return {a[0] * s, a[1] * s, a[2] * s, 1.0f}; }

} // namespace

int CWorldClient::LoadLighting(const std::string& fileName)
{
    CIniFile ini;
    ini.SetFileName(g_appPaths.workPath + "config\\" + fileName);
    const std::pair<const char*, std::array<std::array<float, 4>, 24>*> sections[] = {
        {"sunlight", &sunlightTable}, {"ambient", &ambientTable}, {"sky", &skyTable}};
    for (auto [section, table] : sections) {
        CStringArray keys;
        ini.ReadSectionKeys(section, keys);
        // Counting from hour 0 means that a first key later than hour 1 has the hours before it
        // filled from whatever entry 0 holds at that moment.
        int previous = 0;
        for (const std::string& key : keys) {
            // A key that names no hour, or a value without three numbers, is passed over.
            const int hour = KeyHour(key);
            std::array<float, 4> colour;
            if (hour < 0 || !ReadColour(ini.GetString(section, key, ""), colour))
                continue;
            (*table)[static_cast<size_t>(hour)] = colour;
            // Hours skipped between two keys are filled with even steps. Filling runs forward
            // only: a key that is not at least two hours past the one before it fills nothing, and
            // the hours after the last key keep what the table held.
            if (previous + 1 < hour) {
                const std::array<float, 4> from = (*table)[static_cast<size_t>(previous)];
                const float span = static_cast<float>(hour - previous);
                std::array<float, 4> step;
                for (int c = 0; c < 3; ++c)
                    step[static_cast<size_t>(c)] = (colour[static_cast<size_t>(c)] - from[static_cast<size_t>(c)]) / span;
                std::array<float, 4> running = from;
                // With red 0.2 at hour 6 and 0.6 at hour 10 the step is 0.1, so hours 7, 8 and 9
                // become 0.3, 0.4 and 0.5.
                for (int h = previous + 1; h < hour; ++h) {
                    for (int c = 0; c < 3; ++c)
                        running[static_cast<size_t>(c)] += step[static_cast<size_t>(c)];
                    running[3] = 1.0f;
                    (*table)[static_cast<size_t>(h)] = running;
                }
            }
            previous = hour;
        }
    }
    return 1;
}

// The distance where fog begins: the day value from 6 to 18, the night value from 22 to 2, and a
// straight ramp between. With 60 by day and 20 by night, hours 4 and 20 both give 40.
float CWorldClient::FogStartAt(float hour, const CSettings& settings)
{
    const float day = settings.fogDayStartDistance, night = settings.fogNightStartDistance;
    if (hour >= 6.0f && hour <= 18.0f)
        return day;
    if (hour >= 22.0f || hour <= 2.0f)
        return night;
    if (hour < 6.0f)
        return night + (hour - 2.0f) / 4.0f * (day - night);
    return day - (hour - 18.0f) / 4.0f * (day - night);
}

// The unit vector along which the sunlight travels; z is negative because it points down. The
// elevation is 60 degrees at noon, falls to 30 at hours 4 and 20, and climbs to 75 at midnight.
// The branches meet at 30, so the light does not jump. The azimuth makes one full turn a day.
CVector CWorldClient::SunDirectionAt(float hour)
{
    float elevation;
    if (hour < 4.0f)
        elevation = (4.0f - hour) / 4.0f * 45.0f + 30.0f;
    else if (hour > 20.0f)
        elevation = (hour - 20.0f) / 4.0f * 45.0f + 30.0f;
    else
        elevation = (2.0f - std::fabs(hour - 12.0f) / 8.0f) * 30.0f;
    const float azimuth = hour / 24.0f * 2.0f * kLightPi;
    const float e = elevation * kLightPi / 180.0f;
    return {std::cos(e) * std::cos(azimuth), std::cos(e) * std::sin(azimuth), -std::sin(e)};
}

// Sets the renderer's light, ambient, fog and background on every call, but the terrain at most
// once per hour of the world. Returns 0 when the terrain's turn has not come, otherwise 1, also
// when there is no renderer to light.
int CWorldClient::ApplyDaylight()
{
    CD3DVisualizator* renderer = m_visualizator;
    if (renderer == nullptr || !renderer->IsCreated())
        return 1;
    const CSettings& settings = g_settings;
    // The tables hold the hours 0 to 23: the hour is read within the day.
    const float hour = GetWrappedHour();
    // Past midnight the hour is smaller than the remembered one. Going back to -1 makes the
    // difference below at least 1, so the terrain is lit again at once instead of waiting for the
    // old hour to be passed.
    if (lastDaylightHour > hour)
        lastDaylightHour = -1.0f;
    CVector direction;
    std::array<float, 4> sky;
    float fogStart;
    // A cave has no time of day: it takes entry 0 of each table, a fixed direction and the fog
    // distance of the day.
    if (caveFlag == 1) {
        fogStart = settings.fogDayStartDistance;
        sunColour = sunlightTable[0];
        ambientColour = IsBlack(ambientTable[0]) ? ScaledColour(sunColour, 0.8f) : ambientTable[0];
        direction = kCaveLightDirection;
        sky = skyTable[0];
    } else {
        fogStart = FogStartAt(hour, settings);
        lightingState = 128;
        direction = SunDirectionAt(hour);
        // The next hour wraps, so 23.25 mixes three quarters of hour 23 with one quarter of hour
        // 0.
        const int i = static_cast<int>(hour) % 24, j = (i + 1) % 24;
        const float f = hour - std::floor(hour);
        sunColour = Blend(sunlightTable[static_cast<size_t>(i)], sunlightTable[static_cast<size_t>(j)], f);
        // A black ambient entry means none was given, and 80 percent of the sun's colour stands
        // in. The entry of the starting hour decides this for the whole hour.
        ambientColour = IsBlack(ambientTable[static_cast<size_t>(i)])
                            ? ScaledColour(sunColour, 0.8f)
                            : Blend(ambientTable[static_cast<size_t>(i)], ambientTable[static_cast<size_t>(j)], f);
        sky = Blend(skyTable[static_cast<size_t>(i)], skyTable[static_cast<size_t>(j)], f);
    }
    ambientCopy = ambientColour;
    skyColour = sky;
    if (CTransformPipeline* pipeline = renderer->GetPipeline(); pipeline != nullptr && pipeline->pipeline != nullptr)
        pipeline->pipeline->SetFogRange(fogStart, settings.farClipDistance);
    // The light is made on the first call and kept with a reference of its own; later calls only
    // change its direction and colour.
    if (m_sunLight == nullptr) {
        m_sunLight = new CLight;
        m_sunLight->AddRef();
        m_sunLight->Init();
    }
    if (m_sunLight != nullptr) {
        m_sunLight->SetDirection({sunColour[0], sunColour[1], sunColour[2]}, direction);
        renderer->SetLight(m_sunLight);
    }
    renderer->SetAmbientColor(ColourToArgb(ambientColour));
    // The colour behind the world is also the colour the distance fades into.
    renderer->clearColor = ColourToArgb(sky);
    renderer->SetFogColor(ColourToArgb(sky));
    if (m_sky) {
        static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (caveFlag == 1)
            m_sky->Relight(direction, kBlack, kBlack, kBlack);
        else
            m_sky->Relight(direction, ambientCopy.data(), sunColour.data(), sky.data());
    }
    // The exit markers take their tint from the zones the player knows.
    UpdateExitMarkers();
    if (hour - lastDaylightHour < 1.0f)
        return 0;
    // The whole hour is remembered, not the exact time: lit at 7.4, the terrain is due again at
    // 8.0 and not at 8.4.
    lastDaylightHour = std::floor(hour);
    if (m_terrain && m_terrain->IsLoaded())
        m_terrain->SetLighting(renderer->GetLight(), ambientColour.data());
    return 1;
}

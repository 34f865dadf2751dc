/*
 * Moves the program's settings between the fields of CSettings and a registry key. A single list,
 * VisitKeys, pairs each stored name with its field and is run with either a reader or a writer, so
 * loading and saving cannot drift apart in names or sections. The reader offers each field's
 * current value as the fallback, which makes the constructed values the defaults. Fields that are
 * stored in another form than they are held, such as colours, flips and the resolution, have their
 * own visitor method, and its two halves must stay inverse to each other.
 */
#include "runtime/Settings.h"

#include <cmath>
#include <cstdio>

#include "core/resources/IniFile.h"
#include "core/resources/WinRegistry.h"

CSettings g_settings;

namespace {

// Colour channels are held as floats in [0, 1] and stored as 0..255. Rounding (rather than cutting
// off the fraction) keeps a stored 236 at 236 through any number of runs.
int ChannelToInt(float channel) { return static_cast<int>(std::lround(channel * 255.0f)); }
// The inverse of ChannelToInt. 236 becomes about 0.9255, and multiplying by 255 again may land a
// hair below 236; rounding brings it back, where a plain cast could give 235.
float IntToChannel(int value) { return static_cast<float>(value) * (1.0f / 255.0f); }

// Visitor for loading. It has the same method names and argument lists as SettingsWriter, because
// VisitKeys is a template that compiles against both; a new kind of value needs a method in each.
class SettingsReader {
public:
    // Only a reference is kept, so the registry object must outlive the reader.
    explicit SettingsReader(const CWinRegistry& registry) : m_registry(registry) {}

    void Int(const std::string& section, const char* key, int& field)
    {
        // The casts carry negative numbers through the unsigned registry type: -1 goes in as
        // 0xFFFFFFFF and comes back as -1.
        field = static_cast<int>(m_registry.GetDWordInt(section, key, static_cast<uint32_t>(field)));
    }
    void Float(const std::string& section, const char* key, float& field) { field = m_registry.GetBinInt(section, key, field); }
    void String(const std::string& section, const char* key, std::string& field) { field = m_registry.GetStringInt(section, key, field); }
    void Resolution(const std::string& section, const char* key, int& width, int& height)
    {
        std::string value = m_registry.GetStringInt(section, key, "");
        size_t x = value.find('x');
        // Text without an 'x' leaves both width and height as they were, so the pair is never half
        // replaced.
        if (x == std::string::npos)
            return;
        // For "1024x768" the 'x' is at index 4: the first four characters give the width 1024 and
        // the text from index 5 gives the height 768.
        width = AtoI(value.substr(0, x));
        height = AtoI(value.substr(x + 1));
    }
    void Flip(const std::string& section, const char* key, float& factor)
    {
        // The factor is held as 1.0 or -1.0 but stored as 0 or 1. Any stored number other than 0
        // reads as flipped, so the field always ends up as exactly one of the two factors.
        uint32_t stored = m_registry.GetDWordInt(section, key, factor == -1.0f ? 1 : 0);
        factor = stored != 0 ? -1.0f : 1.0f;
    }
    void Colour(const std::string& section, const char* key, float& channel)
    {
        // The fallback passes through the same conversion, so even a missing key moves the channel
        // to the nearest step of 1/255: 0.5 becomes 128 and comes back as about 0.502.
        channel = IntToChannel(static_cast<int>(m_registry.GetDWordInt(section, key, static_cast<uint32_t>(ChannelToInt(channel)))));
    }
    void Radius(const std::string& section, const char* key, float& radius)
    {
        // Radii are stored in whole units. The fallback is cut as well, so a default of 7.9 would
        // become 7.0 after a load that does not find the key.
        radius = static_cast<float>(static_cast<int>(m_registry.GetDWordInt(section, key, static_cast<uint32_t>(static_cast<int>(radius)))));
    }
    void Difficulty(const std::string& section, const char* key, int& stored, int& inForce)
    {
        // Loading sets both values: the stored one, which is saved again later, and the one in
        // force, which can then change without altering the saved choice.
        Int(section, key, stored);
        inForce = stored;
    }

private:
    const CWinRegistry& m_registry;
};

// Visitor for saving, the counterpart of SettingsReader. Its parameters are non-const references
// only to match the reader's calls in VisitKeys; the methods read the fields and do not change
// them.
class SettingsWriter {
public:
    explicit SettingsWriter(CWinRegistry& registry) : m_registry(registry) {}

    void Int(const std::string& section, const char* key, int& field) { m_registry.SetDWordInt(section, key, static_cast<uint32_t>(field)); }
    void Float(const std::string& section, const char* key, float& field) { m_registry.SetBinInt(section, key, field); }
    void String(const std::string& section, const char* key, std::string& field) { m_registry.SetStringInt(section, key, field); }
    void Resolution(const std::string& section, const char* key, int& width, int& height)
    {
        // Two ints take at most 11 characters each, so with the 'x' and the terminating zero 24
        // bytes are enough.
        char text[32];
        std::snprintf(text, sizeof text, "%dx%d", width, height);
        m_registry.SetStringInt(section, key, text);
    }
    // The exact comparison works because -1.0 has an exact float form and the reader assigns just
    // that value. Any other factor is saved as not flipped.
    void Flip(const std::string& section, const char* key, float& factor) { m_registry.SetDWordInt(section, key, factor == -1.0f ? 1 : 0); }
    void Colour(const std::string& section, const char* key, float& channel)
    {
        m_registry.SetDWordInt(section, key, static_cast<uint32_t>(ChannelToInt(channel)));
    }
    void Radius(const std::string& section, const char* key, float& radius)
    {
        // The cast goes through int first, since converting a negative float straight to an
        // unsigned type is undefined. The fraction is cut off, matching the reader.
        m_registry.SetDWordInt(section, key, static_cast<uint32_t>(static_cast<int>(radius)));
    }
    // The value in force is left unnamed and unsaved: only the stored level reaches the registry.
    void Difficulty(const std::string& section, const char* key, int& stored, int&) { Int(section, key, stored); }

private:
    CWinRegistry& m_registry;
};

} // namespace

CSettings::CSettings()
{
    // The default distance is copied once, at construction. A different
    // CameraDefaultDistanceToCarrier read later does not carry over to the shortcuts, which have
    // distance keys of their own.
    for (CCameraShortcut& shortcut : cameraShortcuts)
        shortcut = {cameraDefaultDistanceToCarrier, 0.0f, 0.0f, 1.0f, 0.0f, 45.0f};
}

// Every key in the order of reading and writing.
template <class Visitor>
void CSettings::VisitKeys(Visitor& v)
{
    // The quoted names from here on are the stored value names. Changing one, even to mend its
    // spelling, cuts users off from the value they saved: the reader would fall back to the
    // default and the writer would start a second value.
    const std::string& path = pathSection;
    v.String(path, "Work path", workPath);
    v.String(path, "Resources path", resourcesPath);
    v.String(path, "CD-ROM Path", cdromPath);

    const std::string& general = generalSection;
    v.Int(general, "DrawingTarget", drawingTarget);
    // Two fields share one text value here, so they are read and written together.
    v.Resolution(general, "VideoResolution", videoWidth, videoHeight);
    v.Int(general, "VideoColorDepthInBits", videoColorDepthInBits);
    v.Int(general, "VideoZBufferDepthInBits", videoZBufferDepthInBits);
    v.Int(general, "VideoRefreshRate", videoRefreshRate);
    v.Int(general, "FullScreen", fullScreen);
    v.Int(general, "Joystick", joystick);
    v.Int(general, "Video", video);
    v.Int(general, "Audio", audio);
    v.Int(general, "AudioStreaming", audioStreaming);
    v.Int(general, "AudioSFX", audioSFX);
    v.Int(general, "AudioSpeech", audioSpeech);
    v.Int(general, "Antialiasing", antialiasing);
    v.Int(general, "Dithering", dithering);
    v.Int(general, "Specular", specular);
    v.Int(general, "TextureQuality", textureQuality);
    v.Int(general, "Mipmapping", mipmapping);
    v.Int(general, "Filtering", filtering);
    v.Int(general, "PerspectiveCorrection", perspectiveCorrection);
    v.Int(general, "ShowParticles", showParticles);
    v.Int(general, "FPSIndependentCursor", fpsIndependentCursor);
    v.Int(general, "AutomaticQuantization", automaticQuantization);
    v.Int(general, "MovieCapturingFPS", movieCapturingFPS);
    v.Float(general, "Brightness", brightness);
    v.Float(general, "Contrast", contrast);
    v.Float(general, "Gamma", gamma);
    v.Int(general, "Reverse Stereo", reverseStereo);

    const std::string& shadow = shadowSection;
    v.Int(shadow, "ShadowQuality", shadowQuality);
    v.Int(shadow, "HeroShadow", heroShadow);
    v.Int(shadow, "UnitShadow", unitShadow);
    v.Int(shadow, "BuildingShadow", buildingShadow);
    v.Int(shadow, "FloraShadow", floraShadow);
    v.Int(shadow, "OtherShadow", otherShadow);
    // The name "LightingFreq" is used again in the terrain section. The section keeps the two
    // values apart, while the fields need different names.
    v.Int(shadow, "LightingFreq", shadowLightingFreq);
    v.Int(shadow, "FloraSpecialLight", floraSpecialLight);

    const std::string& terrain = terrainSection;
    v.Float(terrain, "LOD1", lod1);
    v.Float(terrain, "LOD2", lod2);
    v.Float(terrain, "BorderFogDistance", borderFogDistance);
    v.Int(terrain, "EnableWaterWaves", enableWaterWaves);
    v.Int(terrain, "EnableDynamicLights", enableDynamicLights);
    v.Int(terrain, "EnableSelfShadowing", enableSelfShadowing);
    v.Int(terrain, "LightingFreq", terrainLightingFreq);
    v.Int(terrain, "ShadowingFreq", shadowingFreq);
    v.Int(terrain, "EnableFootprints", enableFootprints);
    v.Int(terrain, "EnableBloodprints", enableBloodprints);
    v.Int(terrain, "EnableFireprints", enableFireprints);
    v.Int(terrain, "EnableBloodprintsRelight", enableBloodprintsRelight);

    v.Int(statisticsSection, "CreateOutputInfo", createOutputInfo);
    v.Int(statisticsSection, "NumberOfFrames", numberOfFrames);

    const std::string& camera = cameraSection;
    // These two are floats in memory but 0 or 1 in the registry, so they must go through Flip;
    // Float would store them in a different form from the one existing values have.
    v.Flip(camera, "CameraFlipXAxis", cameraFlipXAxis);
    v.Flip(camera, "CameraFlipYAxis", cameraFlipYAxis);
    v.Float(camera, "CameraMinHeight", cameraMinHeight);
    v.Float(camera, "CameraMaxHeight", cameraMaxHeight);
    v.Float(camera, "CameraDefaultHeight", cameraDefaultHeight);
    v.Float(camera, "CameraDefaultXDeploy", cameraDefaultXDeploy);
    v.Float(camera, "CameraDefaultYDeploy", cameraDefaultYDeploy);
    v.Float(camera, "CameraMinDistanceToCarrier", cameraMinDistanceToCarrier);
    v.Float(camera, "CameraMaxDistanceToCarrier", cameraMaxDistanceToCarrier);
    v.Float(camera, "CameraMinLimitDistanceToCarrier", cameraMinLimitDistanceToCarrier);
    v.Float(camera, "CameraMaxLimitDistanceToCarrier", cameraMaxLimitDistanceToCarrier);
    v.Float(camera, "CameraDefaultDistanceToCarrier", cameraDefaultDistanceToCarrier);
    v.Float(camera, "NearClipDistance", nearClipDistance);
    v.Float(camera, "FarClipDistance", farClipDistance);
    v.Float(camera, "CameraDefaultMinPitch", cameraDefaultMinPitch);
    v.Float(camera, "CameraDefaultMaxPitch", cameraDefaultMaxPitch);
    v.Float(camera, "CameraBriefingMinDistanceToCarrier", cameraBriefingMinDistanceToCarrier);
    v.Float(camera, "CameraBriefingMaxDistanceToCarrier", cameraBriefingMaxDistanceToCarrier);
    v.Float(camera, "CameraBriefingMinLimitDistanceToCarrier", cameraBriefingMinLimitDistanceToCarrier);
    v.Float(camera, "CameraBriefingMaxLimitDistanceToCarrier", cameraBriefingMaxLimitDistanceToCarrier);
    v.Float(camera, "CameraBriefingMinPitch", cameraBriefingMinPitch);
    v.Float(camera, "CameraBriefingMaxPitch", cameraBriefingMaxPitch);
    v.Int(camera, "CameraBorderScrollArea", cameraBorderScrollArea);
    v.Int(camera, "CameraFrameSelectionSensetiveArea", cameraFrameSelectionSensetiveArea);
    v.Float(camera, "CameraTerrainSensetiveArea", cameraTerrainSensetiveArea);
    v.Float(camera, "CameraDefaultScrollSpeed", cameraDefaultScrollSpeed);
    v.Float(camera, "CameraDefaultScrollPowerMouse", cameraDefaultScrollPowerMouse);
    v.Float(camera, "CameraDefaultScrollPowerKeyboard", cameraDefaultScrollPowerKeyboard);
    v.Float(camera, "CameraDefaultRotateSpeed", cameraDefaultRotateSpeed);
    v.Float(camera, "CameraDefaultRotatePowerMouse", cameraDefaultRotatePowerMouse);
    v.Float(camera, "CameraDefaultRotatePowerKeyboard", cameraDefaultRotatePowerKeyboard);
    v.Float(camera, "CameraDefaultPitchSpeed", cameraDefaultPitchSpeed);
    v.Float(camera, "CameraDefaultPitchPowerMouse", cameraDefaultPitchPowerMouse);
    v.Float(camera, "CameraDefaultPitchPowerKeyboard", cameraDefaultPitchPowerKeyboard);
    v.Float(camera, "CameraDefaultZoomSpeed", cameraDefaultZoomSpeed);
    v.Float(camera, "CameraDefaultZoomPowerMouse", cameraDefaultZoomPowerMouse);
    v.Float(camera, "CameraDefaultZoomPowerKeyboard", cameraDefaultZoomPowerKeyboard);
    // Each of the four shortcuts has six values, with its index from 0 to 3 inside the name, such
    // as "CameraShortcut 2 AxisX". The bound has to agree with the size of cameraShortcuts.
    for (int i = 0; i < 4; ++i) {
        CCameraShortcut& s = cameraShortcuts[i];
        char key[64];
        // One buffer is refilled for each name, so a visitor must use the name during the call and
        // not keep the pointer. The longest, "CameraShortcut 3 Distance", has 25 characters.
        std::snprintf(key, sizeof key, "CameraShortcut %d AxisX", i);
        v.Float(camera, key, s.axisX);
        std::snprintf(key, sizeof key, "CameraShortcut %d AxisY", i);
        v.Float(camera, key, s.axisY);
        std::snprintf(key, sizeof key, "CameraShortcut %d AxisZ", i);
        v.Float(camera, key, s.axisZ);
        std::snprintf(key, sizeof key, "CameraShortcut %d Angle", i);
        v.Float(camera, key, s.angle);
        std::snprintf(key, sizeof key, "CameraShortcut %d Distance", i);
        v.Float(camera, key, s.distance);
        std::snprintf(key, sizeof key, "CameraShortcut %d Pitch", i);
        v.Float(camera, key, s.pitch);
    }

    const std::string& game = gameSection;
    v.Float(game, "DefaultWindForce", defaultWindForce);
    v.Int(game, "DefaultTimeScale", defaultTimeScale);
    v.Int(game, "UseSWCursors", useSWCursors);
    v.Int(game, "SelectionType", selectionType);
    v.Float(game, "CornerSize", cornerSize);
    v.Int(game, "DrawVisibleOnly", drawVisibleOnly);
    v.Int(game, "DrawPath", drawPath);
    v.Int(game, "DrawFlyingHP", drawFlyingHP);
    v.Int(game, "ShowTutorial", showTutorial);
    v.Int(game, "Autosave", autosave);
    v.Float(game, "ToolTip Time", toolTipTime);
    v.Int(game, "SwitchFilters", switchFilters);
    v.String(game, "Font CharSet", fontCharSet);
    v.Int(game, "Keyboard Layout", keyboardLayout);
    v.Float(game, "ObjectsLightingCoeff", objectsLightingCoeff);
    // Each colour channel is a separate value from 0 to 255, while the field holds a fraction from
    // 0 to 1.
    v.Colour(game, "Hero Light R", heroLight[0]);
    v.Colour(game, "Hero Light G", heroLight[1]);
    v.Colour(game, "Hero Light B", heroLight[2]);
    v.Radius(game, "Hero Light Radius", heroLightRadius);
    v.Colour(game, "Quest Light R", questLight[0]);
    v.Colour(game, "Quest Light G", questLight[1]);
    v.Colour(game, "Quest Light B", questLight[2]);
    v.Radius(game, "Quest Light Radius", questLightRadius);
    // Passes two fields for one key: the saved level and the level in force. Only the reader
    // touches the second.
    v.Difficulty(game, "Difficulty Level", difficultyLevel, difficulty);
    v.String(game, "DefaultMapName", defaultMapName);
    v.String(game, "DefaultStreamingSound", defaultStreamingSound);
    v.Float(game, "FogNightStartDistance", fogNightStartDistance);
    v.Float(game, "FogDayStartDistance", fogDayStartDistance);

    v.String(networkSection, "Master Server Name", masterServerName);
    // The developer console's unlock word (not part of the game's own settings).
    v.String(game, "Console Unlock Word", consoleUnlockWord);
    v.Int(game, "Console Unlock Key", consoleUnlockKey);
}

void CSettings::Load(const std::string& keyPath)
{
    CWinRegistry registry;
    // If the key cannot be opened, every field keeps the value it had, which on a first run means
    // the constructed defaults.
    if (!registry.Open(keyPath))
        return;
    SettingsReader reader(registry);
    // Fields are overwritten one by one as the list is walked, so values changed in memory but not
    // yet saved are lost wherever the registry holds a value.
    VisitKeys(reader);
    registry.Close();
}

bool CSettings::Save(const std::string& keyPath) const
{
    CWinRegistry registry;
    // Reports failure before anything is written.
    if (!registry.Open(keyPath))
        return false;
    SettingsWriter writer(registry);
    // Writing reads every field through the same table; nothing is changed.
    const_cast<CSettings*>(this)->VisitKeys(writer);
    // The answer rests on Close alone, so the registry is closed explicitly here instead of being
    // left to its destructor.
    return registry.Close() != 0;
}

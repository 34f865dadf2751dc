// The user's settings: paths, video, audio, shadows, terrain, camera, interface, difficulty and the
// master server. The constructor gives the defaults; Load reads every key from the settings store,
// keeping the current value of a key that is missing or of another type; Save writes them back in
// the same order.
#pragma once
#include <cstdint>
#include <string>

struct CCameraShortcut {
    float distance, axisX, axisY, axisZ, angle, pitch;
};

class CSettings {
public:
    CSettings();
    void Load(const std::string& keyPath);
    // False when the store could not be written.
    bool Save(const std::string& keyPath) const;

    std::string statisticsSection = "Statistics Output Settings";
    std::string gameSection = "Game Specific Settings";
    std::string terrainSection = "Terrain Settings";
    std::string generalSection = "General Settings";
    std::string cameraSection = "Camera Settings";
    std::string shadowSection = "Shadow Settings";
    std::string pathSection = "Path Settings";
    std::string networkSection = "Network Settings";

    std::string workPath = ".\\";
    std::string resourcesPath = ".\\res\\";
    std::string cdromPath = ".\\";

    // General Settings
    int drawingTarget = 0;
    int videoWidth = 800, videoHeight = 600;
    int videoColorDepthInBits = 16;
    int videoZBufferDepthInBits = 16;
    int videoRefreshRate = 0;
    int fullScreen = 1;
    int joystick = 0;
    int video = 0;
    int audio = 1;
    int audioStreaming = 100;
    int audioSFX = 100;
    int audioSpeech = 100;
    int antialiasing = 0;
    int dithering = 0;
    int specular = 0;
    int textureQuality = 1;
    int mipmapping = 0;
    int filtering = 1;
    int perspectiveCorrection = 1;
    int showParticles = 1;
    int fpsIndependentCursor = 1;
    int automaticQuantization = 0;
    int movieCapturingFPS = 15;
    float brightness = 0.0f;
    float contrast = 0.0f;
    float gamma = 0.0f;
    int reverseStereo = 0;

    // Shadow Settings
    int shadowQuality = 0;
    int heroShadow = 1;
    int unitShadow = 1;
    int buildingShadow = 0;
    int floraShadow = 0;
    int otherShadow = 0;
    int shadowLightingFreq = 10000;
    int floraSpecialLight = 0;

    // Terrain Settings
    float lod1 = 40.0f;
    float lod2 = 75.0f;
    // The band along the map border that the ground and the objects on it fade into the fog over.
    // The screens that show the world behind them (the main menu, a conversation) narrow it while
    // they are shown and put it back.
    float borderFogDistance = 32.0f;
    int enableWaterWaves = 1;
    int enableDynamicLights = 1;
    int enableSelfShadowing = 0;
    int terrainLightingFreq = 1000;
    int shadowingFreq = 6000;
    int enableFootprints = 1;
    int enableBloodprints = 1;
    int enableFireprints = 1;
    int enableBloodprintsRelight = 0;

    // Statistics Output Settings
    int createOutputInfo = 0;
    int numberOfFrames = -1;

    // Camera Settings (the flips are factors: -1.0 flipped, 1.0 not)
    float cameraFlipXAxis = 1.0f;
    float cameraFlipYAxis = 1.0f;
    float cameraMinHeight = 4.0f;
    float cameraMaxHeight = 100.0f;
    float cameraDefaultHeight = 30.0f;
    float cameraDefaultXDeploy = 0.0f;
    float cameraDefaultYDeploy = 0.0f;
    float cameraMinDistanceToCarrier = 4.0f;
    float cameraMaxDistanceToCarrier = 100.0f;
    float cameraMinLimitDistanceToCarrier = 3.0f;
    float cameraMaxLimitDistanceToCarrier = 80.0f;
    float cameraDefaultDistanceToCarrier = 30.0f;
    float nearClipDistance = 2.0f;
    float farClipDistance = 100.0f;
    float cameraDefaultMinPitch = 20.0f;
    float cameraDefaultMaxPitch = 80.0f;
    float cameraBriefingMinDistanceToCarrier = 4.0f;
    float cameraBriefingMaxDistanceToCarrier = 100.0f;
    float cameraBriefingMinLimitDistanceToCarrier = 3.0f;
    float cameraBriefingMaxLimitDistanceToCarrier = 80.0f;
    float cameraBriefingMinPitch = 30.0f;
    float cameraBriefingMaxPitch = 60.0f;
    int cameraBorderScrollArea = 5;
    int cameraFrameSelectionSensetiveArea = 20;
    float cameraTerrainSensetiveArea = 10.0f;
    float cameraDefaultScrollSpeed = 1.0f;
    float cameraDefaultScrollPowerMouse = 1.0f;
    float cameraDefaultScrollPowerKeyboard = 0.5f;
    float cameraDefaultRotateSpeed = 1.0f;
    float cameraDefaultRotatePowerMouse = 1.0f;
    float cameraDefaultRotatePowerKeyboard = 0.5f;
    float cameraDefaultPitchSpeed = 1.0f;
    float cameraDefaultPitchPowerMouse = 1.0f;
    float cameraDefaultPitchPowerKeyboard = 0.5f;
    float cameraDefaultZoomSpeed = 1.0f;
    float cameraDefaultZoomPowerMouse = 1.0f;
    float cameraDefaultZoomPowerKeyboard = 0.5f;
    CCameraShortcut cameraShortcuts[4];

    // Game Specific Settings
    float defaultWindForce = 0.4f;
    int defaultTimeScale = 60;
    int useSWCursors = 1;
    int selectionType = 0;
    float cornerSize = 0.5f;
    int drawVisibleOnly = 1;
    int drawPath = 1;
    int drawFlyingHP = 1;
    int showTutorial = 1;
    int autosave = 1;
    float toolTipTime = 0.5f;
    int switchFilters = 1;
    std::string fontCharSet = "english";
    int keyboardLayout = 1033;
    float objectsLightingCoeff = 1.0f;
    float heroLight[3] = {255 / 255.0f, 236 / 255.0f, 170 / 255.0f};
    float heroLightRadius = 10.0f;
    float questLight[3] = {200 / 255.0f, 1.0f, 1.0f};
    float questLightRadius = 10.0f;
    int difficultyLevel = 0; // stored
    int difficulty = 0;      // in force
    std::string defaultMapName = "none";
    std::string defaultStreamingSound = "none";
    float fogNightStartDistance = 50.0f;
    float fogDayStartDistance = 90.0f;

    // Key bindings: the action (1 to 59, 0 for none) of each scan code, 0x100 added for extended
    // keys. Filled from "config\\keyboard.ini" (runtime/KeyBindings), not from the settings store.
    int8_t keyMap[512] = {};
    // The developer console's unlock word, scrambled with its one-byte key and written as hex
    // digits; empty (the default) leaves the developer commands locked.
    std::string consoleUnlockWord;
    int consoleUnlockKey = 0;

    // Network Settings
    std::string masterServerName;

private:
    template <class Visitor>
    void VisitKeys(Visitor& visitor);
};

// The single global settings object.
extern CSettings g_settings;

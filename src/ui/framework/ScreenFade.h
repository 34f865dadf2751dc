// Darkens the picture to black, or brings it back from black, over a given time. The root draws it
// at the end of every 3D pass, so it covers the world and the interface figures but not the sprites.
#pragma once
#include <cstdint>

class CD3DVisualizator;

class CScreenFade {
public:
    // Negative milliseconds start from black and clear the picture.
    void Start(int milliseconds);
    void Draw(CD3DVisualizator* visualizator);
    // One step at the given time; answers the alpha to draw, or -1 for nothing.
    int Step(uint32_t now);

    float rate = 0.0f;  // alpha units per millisecond; positive darkens
    float alpha = 0.0f; // 0 clear to 255 black
    bool active = false;
    uint32_t lastTime = 0;
};

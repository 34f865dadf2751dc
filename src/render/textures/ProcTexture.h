// Animated square pictures: key frames of value noise are built a little at a time and the last two
// are blended over time; the blended bytes index a palette of 4-4-4-4 pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CIsaacRandom;

class CProcTexture {
public:
    // The side must be a positive multiple of 8 (the noise grids have a cell per 8 pixels).
    explicit CProcTexture(int side);
    CProcTexture(const CProcTexture&) = delete;
    CProcTexture& operator=(const CProcTexture&) = delete;

    // Fills a (side / 8)² byte grid with smoothed noise.
    virtual void GenerateNoise(uint8_t* grid) = 0;
    // Does step 0 to 15 of the work of building one key frame.
    virtual void GenerateStep(uint8_t* frame, int step) = 0;
    virtual ~CProcTexture();

    // Builds both key frames in full.
    void Start();
    void SetPalette(int threshold, int base, float speed);
    // Advances the animation by the elapsed time and writes side x side pixels.
    void Update(uint16_t* destination, float elapsed);

    int GetSide() const { return m_Side; }

    static constexpr int kStepsPerFrame = 16;
    static constexpr int kOctaves = 4;

protected:
    int GridSide() const { return m_Side / 8; }
    uint8_t* Octave(int index) { return m_Octaves.data() + static_cast<size_t>(index) * GridSide() * GridSide(); }

    int32_t m_Threshold = 0;
    int32_t m_Base = 0;
    float m_Speed = 0.0f;
    uint16_t m_Palette[256] = {};
    std::vector<uint32_t> m_NoiseScratch;
    std::vector<uint8_t> m_Octaves;
    std::vector<uint8_t> m_FrameA;
    std::vector<uint8_t> m_FrameB;
    std::vector<uint8_t> m_NextFrame;
    float m_Phase = 0.0f;
    int32_t m_Step = 0;
    int32_t m_Side = 0;
};

// Four octaves of value noise, summed into key frames of side 256.
class CNoiseTexture : public CProcTexture {
public:
    static constexpr int kSide = 256;

    // The noise draws from the given generator; the game uses the process's one.
    explicit CNoiseTexture(int side);
    CNoiseTexture(int side, CIsaacRandom& random);

    void GenerateNoise(uint8_t* grid) override;
    void GenerateStep(uint8_t* frame, int step) override;

private:
    CIsaacRandom& m_Random;
};

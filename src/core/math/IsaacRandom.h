// The game's single source of random words: the published ISAAC generator with 256 words of state.
// Seeded once from the operating system's entropy when the first world is created; tests and
// replays seed it explicitly. Callers reduce the 32-bit words themselves.
#pragma once
#include <array>
#include <cstdint>

class CIsaacRandom {
public:
    static constexpr int kSize = 256;
    using Words = std::array<uint32_t, kSize>;

    // Seeds and initialises once; later calls return at once.
    void Init();
    // The same with the given seed words in place of the entropy (tests, replays). Also only once.
    void InitSeeded(const Words& seed);
    bool IsInitialized() const { return m_Initialized != 0; }

    uint32_t Next();
    // One ISAAC step: 256 new results.
    void Refill();
    // Fills the results with seed material from the operating system.
    void Seed();

private:
    void Start();
    void Initialize();

    int m_Initialized = 0;
    int m_Countdown = 0;
    Words m_Results{};
    Words m_Memory{};
    uint32_t m_A = 0;
    uint32_t m_B = 0;
    uint32_t m_C = 0;
};

// The generator of the process.
CIsaacRandom& GetIsaacRandom();

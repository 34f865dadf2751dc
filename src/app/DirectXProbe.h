// Which generation of the display and input services the system offers. The probe tests, step by
// step, for what each generation introduced and stops at the first test that fails.
#pragma once
#include <cstdint>

// What the system offers, one answer per test of the probe. Our own renderer offers everything up
// to the seventh generation and nothing of the eighth.
struct CDirectXSystem {
    bool displayLibrary = true;
    bool displayCreateEntry = true;
    bool displayObjectCreated = true;
    bool displayInterface2 = true;
    bool inputLibrary = true;
    bool inputCreateEntry = true;
    bool cooperativeLevelSet = true;
    bool primarySurfaceCreated = true;
    bool surfaceInterface3 = true;
    bool surfaceInterface4 = true;
    bool musicObjectCreated = true;
    bool displayCreateExEntry = true;
    bool displayObject7Created = true;
    bool eighthGenerationLibrary = false;
};

// 0 (no usable display), 0x100, 0x200, 0x300, 0x500, 0x600, 0x601, 0x700 or 0x800.
uint32_t GetDirectXVersion(const CDirectXSystem& system = CDirectXSystem());

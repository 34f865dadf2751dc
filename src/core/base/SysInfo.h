// What the program knows of the machine it runs on: the system's name and version, the computer
// and user names, the memory and the processor's features. Collected once at start-up; only the
// processor words are read by the rest of the game, the rest is kept for diagnostics.
#pragma once
#include <cstdint>
#include <string>

#include "core/objects/BaseObject.h"

// The EAX, EBX, ECX and EDX results of processor identification leaf 1; 0 without it.
extern uint32_t g_cpuidEax, g_cpuidEbx, g_cpuidEcx, g_cpuidEdx;

class CSysInfo : public CBaseObject {
public:
    CSysInfo() { Collect(); }
    int Init() override
    {
        Collect();
        return 1;
    }
    void Done() override {}
    const char* GetClassName() const override { return "CSysInfo"; }
    ClassId GetClassId() const override { return ClassId::CSysInfo; }

    void Collect();
    // Fills the process-wide processor words; false when the processor cannot be asked.
    static bool ProbeCpu();
    static bool HasMmx() { return (g_cpuidEdx & (1u << 23)) != 0; }
    static bool HasSse() { return (g_cpuidEdx & (1u << 25)) != 0; }

    // The system's name and its version as "major.minor.build" of the kernel release.
    static void NameSystem(const std::string& systemName, const std::string& release, std::string& osName,
                           std::string& version);

    std::string computerName;
    std::string userName;
    std::string osName;
    std::string versionText;
    std::string servicePackText;
    // The memory status: total and free physical memory and swap, in bytes.
    uint64_t totalPhysical = 0, availablePhysical = 0, totalSwap = 0, availableSwap = 0;
    // The processors and the memory page size.
    int processorCount = 0;
    int pageSize = 0;
};

extern CSysInfo g_sysInfo;

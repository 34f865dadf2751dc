/*
 * Asks the Linux system calls about the machine and stores the answers in CSysInfo, with the
 * processor words kept in process-wide variables. The global g_sysInfo collects while it is
 * constructed, and Init runs the same Collect again over the old values. When a call for the user
 * name or the memory fails, those members keep what they held.
 */
#include "core/base/SysInfo.h"

#include <cstdio>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// Constant initialisation sets these before any constructor runs, so the words that g_sysInfo
// stores while being built are not reset afterwards.
uint32_t g_cpuidEax = 0, g_cpuidEbx = 0, g_cpuidEcx = 0, g_cpuidEdx = 0;

namespace {

// The names as the system's own calls cut them: 15 characters of the computer name, 256 of the
// user name.
constexpr size_t kComputerNameLength = 15;
constexpr size_t kUserNameLength = 256;

} // namespace

bool CSysInfo::ProbeCpu()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    g_cpuidEax = eax;
    g_cpuidEbx = ebx;
    g_cpuidEcx = ecx;
    g_cpuidEdx = edx;
    return true;
#else
    return false;
#endif
}

void CSysInfo::NameSystem(const std::string& systemName, const std::string& release, std::string& osName,
                          std::string& version)
{
    int major = 0, minor = 0, build = 0;
    // One number is enough and missing parts stay 0: "6.1-rc2" gives "6.1.0".
    if (systemName.empty() || std::sscanf(release.c_str(), "%d.%d.%d", &major, &minor, &build) < 1) {
        osName = "UNKNOWN OS";
        version = "UNKNOWN VERSION";
        return;
    }
    osName = systemName;
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d", major, minor, build);
    version = text;
}

void CSysInfo::Collect()
{
    utsname names{};
    if (uname(&names) == 0) {
        NameSystem(names.sysname, names.release, osName, versionText);
        // The kernel's build text stands where a service pack would.
        servicePackText = names.version;
        computerName = std::string(names.nodename).substr(0, kComputerNameLength);
    } else {
        NameSystem("", "", osName, versionText);
    }
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_name != nullptr)
        userName = std::string(user->pw_name).substr(0, kUserNameLength);

    struct sysinfo memory{};
    if (sysinfo(&memory) == 0) {
        // The counts are in units of mem_unit bytes; widening before the product keeps it from
        // overflowing where the fields are 32 bits wide.
        totalPhysical = static_cast<uint64_t>(memory.totalram) * memory.mem_unit;
        availablePhysical = static_cast<uint64_t>(memory.freeram) * memory.mem_unit;
        totalSwap = static_cast<uint64_t>(memory.totalswap) * memory.mem_unit;
        availableSwap = static_cast<uint64_t>(memory.freeswap) * memory.mem_unit;
    }
    processorCount = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    pageSize = static_cast<int>(sysconf(_SC_PAGESIZE));
    ProbeCpu();
}

CSysInfo g_sysInfo;

// While one lives, fatal reports throw CFatalReport for the test to catch, and error boxes answer at
// once without showing anything. A test fixture holds one as a member.
#pragma once
#include <cstdint>

#include "core/base/ReportError.h"

class CQuietFatalReports {
public:
    CQuietFatalReports()
    {
        SetFatalReportsThrow(true);
        SetErrorBoxFunction(&Quiet);
    }
    ~CQuietFatalReports()
    {
        SetFatalReportsThrow(false);
        SetErrorBoxFunction(nullptr);
    }
    CQuietFatalReports(const CQuietFatalReports&) = delete;
    CQuietFatalReports& operator=(const CQuietFatalReports&) = delete;

private:
    static int Quiet(const char*, uint32_t) { return 0; }
};

// The entry points of a libFuzzer binary: it is linked with exactly one target file.
#include <cstdio>
#include <cstdlib>

#include "FuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (CFuzzTarget::All().size() != 1) {
        std::fprintf(stderr, "a fuzzer needs exactly one target, not %zu\n", CFuzzTarget::All().size());
        std::abort();
    }
    CFuzzTarget::PrepareProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzTarget::All().front()->Run(data, size);
    return 0;
}

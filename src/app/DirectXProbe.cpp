/*
 * Turns the answers of the probe into one number: the tests run in a fixed order and the first
 * that fails ends them, giving the generation reached so far, or 0 when the display itself cannot
 * be used.
 */
#include "app/DirectXProbe.h"

#include "runtime/ConsoleStream.h"

namespace {

uint32_t Fail(const char* text, uint32_t version)
{
    if (text)
        GraphicsOut() << text << std::flush;
    return version;
}

} // namespace

uint32_t GetDirectXVersion(const CDirectXSystem& s)
{
    if (!s.displayLibrary)
        return 0;
    if (!s.displayCreateEntry)
        return Fail("Couldn't LoadLibrary DDraw\r\n", 0);
    if (!s.displayObjectCreated)
        return Fail("Couldn't create DDraw\r\n", 0);
    if (!s.displayInterface2)
        return Fail("Couldn't QI DDraw2\r\n", 0x100);
    if (!s.inputLibrary)
        return Fail("Couldn't LoadLibrary DInput\r\n", 0x200);
    if (!s.inputCreateEntry)
        return Fail("Couldn't GetProcAddress DInputCreate\r\n", 0x200);
    // A failure here means no usable display at all, not the generation reached so far.
    if (!s.cooperativeLevelSet)
        return Fail("Couldn't Set coop level\r\n", 0);
    if (!s.primarySurfaceCreated)
        return Fail("Couldn't CreateSurface\r\n", 0);
    if (!s.surfaceInterface3)
        return 0x300;
    if (!s.surfaceInterface4)
        return 0x500;
    if (!s.musicObjectCreated)
        return Fail("Couldn't create CLSID_DirectMusic\r\n", 0x600);
    // Both answers are needed to pass. With either one false the result is 0x601, which keeps this
    // case apart from the 0x600 of a failed music object.
    if (!s.displayCreateExEntry || !s.displayObject7Created)
        return 0x601;
    return s.eighthGenerationLibrary ? 0x800 : 0x700;
}

#include "ui/framework/MouseCursor.h"

CMouseCursor g_mouseCursor;

void CMouseCursor::Init(bool, CDirectInputMouse*, int, bool) { running = true; }
void CMouseCursor::Restart(bool threaded, CDirectInputMouse* mouse, int reserved, bool primaryTarget)
{
    Init(threaded, mouse, reserved, primaryTarget);
}

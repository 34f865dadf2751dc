// Only the thread that installed the presenter (the one that owns the window) shows frames. A frame
// that another thread puts on the primary surface, the cursor's thread between two flips, is copied
// and waits; the window's thread shows the latest one when it next reads its messages, unless a
// frame of its own has replaced it by then.
#pragma once

namespace platform {

// Shows the waiting frame, if any; only on the presenter's thread (elsewhere nothing happens).
void PresentDeferredFrame();

} // namespace platform

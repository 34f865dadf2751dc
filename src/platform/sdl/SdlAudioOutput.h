// The SDL2 output of the sound driver: the sound card (SDL's dummy driver headless) pulls the mix
// on SDL's audio thread.
#pragma once

namespace platform {

// Makes every sound driver that opens from now on play through SDL audio.
void InstallSdlAudioOutput();

} // namespace platform

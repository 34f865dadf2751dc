/*
 * Plays a CAudioDriver through SDL. The installed opener creates an output and opens its device;
 * from then on SDL's audio thread calls Pull, which has the driver mix straight into SDL's buffer.
 */
#include "platform/sdl/SdlAudioOutput.h"

#include <SDL.h>

#include "platform/audio/AudioMixer.h"

namespace platform {

namespace {

class CSdlAudioOutput : public IAudioOutput {
public:
    ~CSdlAudioOutput() override
    {
        // Closing ends the callbacks, which use the driver by raw pointer, so the driver has to
        // outlive this output.
        if (m_device != 0)
            SDL_CloseAudioDevice(m_device);
    }

    bool Open(CAudioDriver& driver, int device, std::string& error)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        SDL_AudioSpec wanted{};
        wanted.freq = static_cast<int>(driver.GetFormat().rate);
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        wanted.samples = 1024;
        wanted.callback = Pull;
        wanted.userdata = &driver;
        // Device 0 is the first, primary device, which on this system is SDL's default (-1 as well);
        // a later one is taken by its place in SDL's list.
        const char* name = nullptr;
        if (device > 0 && device < SDL_GetNumAudioDevices(0))
            name = SDL_GetAudioDeviceName(device, 0);
        SDL_AudioSpec obtained{};
        // The final 0 allows no format changes: SDL converts for the card, and Pull can rely on
        // 16-bit stereo.
        m_device = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
        if (m_device == 0) {
            error = SDL_GetError();
            return false;
        }
        // SDL opens devices paused; no callback comes before this.
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

private:
    static void Pull(void* user, Uint8* stream, int length)
    {
        // A stereo frame is 4 bytes: 4096 bytes ask for 1024 frames.
        static_cast<CAudioDriver*>(user)->Mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 4);
    }

    SDL_AudioDeviceID m_device = 0;
};

} // namespace

void InstallSdlAudioOutput()
{
    CAudioDriver::SetOutputOpener([](CAudioDriver& driver, int device, std::string& error) -> std::unique_ptr<IAudioOutput> {
        auto output = std::make_unique<CSdlAudioOutput>();
        if (!output->Open(driver, device, error))
            return nullptr;
        return output;
    });
}

} // namespace platform

// An audio output that pulls the mix as a sound card would, 10 ms every 10 ms on a thread of its
// own, so that the music's feeder runs as in the game.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/audio/AudioMixer.h"

class CPullingOutput : public platform::IAudioOutput {
public:
    explicit CPullingOutput(platform::CAudioDriver& driver) : m_driver(driver), m_thread([this] { Run(); }) {}
    ~CPullingOutput() override
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void Run()
    {
        std::vector<int16_t> mix(441 * 2);
        while (!m_stop) {
            m_driver.Mix(mix.data(), 441);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    platform::CAudioDriver& m_driver;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

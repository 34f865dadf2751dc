// Writes movies that the game's movie layer plays: frames of 32-bit pixels (0x00RRGGBB) encoded
// losslessly (FFV1) in an AVI container, whatever the file is named.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class CMovieWriter {
public:
    CMovieWriter();
    ~CMovieWriter();
    CMovieWriter(const CMovieWriter&) = delete;
    CMovieWriter& operator=(const CMovieWriter&) = delete;

    // False with the reason in GetError.
    bool Open(const std::string& path, int width, int height, int framesPerSecond);
    // width x height pixels, rows top down.
    bool AddFrame(const uint32_t* pixels);
    // Writes what is left and closes the file.
    bool Finish();
    const std::string& GetError() const { return m_error; }

private:
    struct SState;
    bool Drain();

    std::unique_ptr<SState> m_state;
    std::string m_error;
};

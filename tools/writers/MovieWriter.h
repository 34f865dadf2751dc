// Writes movies that the game's movie layer plays: frames of 32-bit pixels (0x00RRGGBB) encoded
// losslessly (FFV1) in an AVI container, whatever the file is named, with an optional sound track of
// 16-bit stereo PCM.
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

    // False with the reason in GetError. A sound rate above 0 gives the movie a sound track.
    bool Open(const std::string& path, int width, int height, int framesPerSecond, int soundRate = 0);
    // width x height pixels, rows top down.
    bool AddFrame(const uint32_t* pixels);
    // Stereo frames (left, right interleaved) appended to the sound track; the caller hands each
    // picture's share after the picture, so that the two stay interleaved in the file.
    bool AddSound(const int16_t* frames, size_t count);
    // Writes what is left and closes the file.
    bool Finish();
    const std::string& GetError() const { return m_error; }

private:
    struct SState;
    bool Drain();

    std::unique_ptr<SState> m_state;
    std::string m_error;
};

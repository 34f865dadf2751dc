// Movie decoding, standing in for the movie library the game was made with: open a file, wait for
// the time of the next frame, decode it, copy it into a surface's pixels in the surface's format
// (scaled to the size asked), step to the next frame or go to one, close. Frames are numbered from 1.
// Any container and codec FFmpeg reads will do; the file's name does not matter.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVPacket;

namespace platform {

// The pixel layouts a movie frame can be copied into.
enum class MoviePixels { Rgb565, Rgb555, Xrgb8888 };

class CMovieDecoder {
public:
    CMovieDecoder();
    ~CMovieDecoder();
    CMovieDecoder(const CMovieDecoder&) = delete;
    CMovieDecoder& operator=(const CMovieDecoder&) = delete;

    // False (with the reason in GetError) when the file is missing, no movie, or has no frames.
    bool Open(const std::string& gamePath);
    void Close();
    bool IsOpen() const;
    const std::string& GetError() const { return m_error; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int FrameCount() const { return m_frameCount; }
    // The frame the next DoFrame decodes (1-based) and the frame decoded last (0 before the first).
    int CurrentFrame() const { return m_currentFrame; }
    int LastDecodedFrame() const { return m_lastDecoded; }
    // Milliseconds a frame stays on the screen.
    double FrameDuration() const { return m_frameDuration; }

    // True while it is not yet time to show the current frame (the clock starts with the first frame).
    bool Wait(uint32_t now) const;
    // Decodes the current frame; false when it cannot be decoded (the last good picture stays).
    bool DoFrame(uint32_t now);
    // Steps to the next frame.
    void NextFrame();
    // Makes the given frame the current one (clamped to the movie).
    void GoTo(int frame);
    // Copies the last decoded picture, scaled to width x height, into the pixels.
    void CopyToBuffer(uint8_t* pixels, int pitch, int width, int height, MoviePixels layout);
    // The sound track: 16-bit stereo frames at kSoundRate, interleaved left/right, decoded whole
    // when the movie opened; empty for a movie without sound.
    static constexpr int kSoundRate = 44100;
    const std::vector<int16_t>& GetSound() const { return m_sound; }
    // The sound's volume 0..32768, which the player of the sound track applies.
    void SetVolume(int volume) { m_volume = volume; }
    int GetVolume() const { return m_volume; }

private:
    struct SState;
    static void OpenSoundTrack(SState& state);
    static void DecodeSound(SState& state, AVPacket* packet, std::vector<int16_t>& sound);
    bool DecodeNextPicture();
    bool Rewind();

    std::unique_ptr<SState> m_state;
    std::string m_error;
    int m_width = 0, m_height = 0;
    int m_frameCount = 0;
    int m_currentFrame = 1;
    int m_lastDecoded = 0;
    int m_decodedIndex = 0; // pictures taken from the decoder since the start
    double m_frameDuration = 40.0;
    uint32_t m_startTime = 0;
    bool m_started = false;
    int m_volume = 32768;
    std::vector<int16_t> m_sound;
};

} // namespace platform

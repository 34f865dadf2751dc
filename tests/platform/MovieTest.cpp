// The movie decoder on small movies made by the movie writer: frames come back exact (the writer
// is lossless), in order and out of order, scaled and in the screen's pixel formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Movie.h"
#include "support/TempDir.h"
#include "writers/MovieWriter.h"

namespace {

constexpr int kWidth = 8, kHeight = 6;

// Red tells the frame, green the column and blue the row, so a wrong frame, a shifted row or
// swapped channels each show up. In this 8 by 6 picture green reaches 210 and blue 200. Red fits
// its byte only for frames 0 to 3 (3 * 80 = 240); from frame 4 on it spills past bit 23, and a
// masked pixel can no longer match.
uint32_t PixelOf(int frame, int x, int y)
{
    return static_cast<uint32_t>((frame * 80) << 16 | (x * 30) << 8 | (y * 40));
}

// Failures are reported with EXPECT because ASSERT needs a function returning void, so the path
// comes back even when writing failed.
std::string WriteMovie(const TempDir& dir, const std::string& name, int frames, int fps)
{
    const std::string path = dir.File(name);
    CMovieWriter writer;
    EXPECT_TRUE(writer.Open(path, kWidth, kHeight, fps)) << writer.GetError();
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels[static_cast<size_t>(y * kWidth + x)] = PixelOf(f, x, y);
        EXPECT_TRUE(writer.AddFrame(pixels.data()));
    }
    EXPECT_TRUE(writer.Finish()) << writer.GetError();
    return path;
}

// Expects an open 8 by 6 movie with a decoded frame. The top byte of Xrgb8888 carries no colour,
// so it is masked off before pixels are compared with PixelOf.
std::vector<uint32_t> Copy(platform::CMovieDecoder& movie)
{
    std::vector<uint32_t> pixels(kWidth * kHeight);
    movie.CopyToBuffer(reinterpret_cast<uint8_t*>(pixels.data()), kWidth * 4, kWidth, kHeight,
                       platform::MoviePixels::Xrgb8888);
    for (uint32_t& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

// Counts frames from 0 as PixelOf does, while the decoder counts from 1: after GoTo(3) the picture
// to expect is frame 2.
bool IsFrame(const std::vector<uint32_t>& pixels, int frame)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (pixels[static_cast<size_t>(y * kWidth + x)] != PixelOf(frame, x, y))
                return false;
    return true;
}

TEST(MovieDecoder, FramesComeBackExactInAnyOrder)
{
    TempDir dir;
    // The name is the game's; the content is what counts.
    const std::string path = WriteMovie(dir, "Test.bik", 3, 10);
    platform::CMovieDecoder movie;
    ASSERT_TRUE(movie.Open(path)) << movie.GetError();
    EXPECT_EQ(kWidth, movie.Width());
    EXPECT_EQ(kHeight, movie.Height());
    EXPECT_EQ(3, movie.FrameCount());
    // In milliseconds: 1000 / 10 frames a second.
    EXPECT_DOUBLE_EQ(100.0, movie.FrameDuration());
    EXPECT_EQ(1, movie.CurrentFrame());
    // Zero means that nothing has been decoded yet, since the first frame is number 1.
    EXPECT_EQ(0, movie.LastDecodedFrame());

    ASSERT_TRUE(movie.DoFrame(1000));
    EXPECT_TRUE(IsFrame(Copy(movie), 0));
    movie.NextFrame();
    // Frame 1 was done at 1000 and lasts 100 ms, so at 1050 the next one must still wait and at
    // 1100 it is due.
    EXPECT_TRUE(movie.Wait(1050));
    EXPECT_FALSE(movie.Wait(1100));
    movie.GoTo(3);
    ASSERT_TRUE(movie.DoFrame(1200));
    EXPECT_EQ(3, movie.LastDecodedFrame());
    EXPECT_TRUE(IsFrame(Copy(movie), 2));
    movie.NextFrame(); // stays on the last frame
    EXPECT_EQ(3, movie.CurrentFrame());
    movie.GoTo(2); // backwards: decoded again from the start
    ASSERT_TRUE(movie.DoFrame(1300));
    EXPECT_TRUE(IsFrame(Copy(movie), 1));
    // Targets outside the movie are clamped to its first or last frame.
    movie.GoTo(-4);
    EXPECT_EQ(1, movie.CurrentFrame());
    movie.GoTo(99);
    EXPECT_EQ(3, movie.CurrentFrame());
}

TEST(MovieDecoder, CopiesScaleAndConvertToTheSurfaceFormat)
{
    TempDir dir;
    platform::CMovieDecoder movie;
    ASSERT_TRUE(movie.Open(WriteMovie(dir, "m.avi", 1, 15)));
    ASSERT_TRUE(movie.DoFrame(0));
    // Twice the size: the corners keep their colours.
    std::vector<uint32_t> big(kWidth * 2 * kHeight * 2);
    // The pitch is in bytes: 16 pixels of 4 bytes make 64, which is kWidth * 8.
    movie.CopyToBuffer(reinterpret_cast<uint8_t*>(big.data()), kWidth * 8, kWidth * 2, kHeight * 2,
                       platform::MoviePixels::Xrgb8888);
    EXPECT_EQ(PixelOf(0, 0, 0), big[0] & 0xFFFFFF);
    EXPECT_EQ(PixelOf(0, kWidth - 1, kHeight - 1), big.back() & 0xFFFFFF);
    // 5-6-5: pixel (7, 5) is 0x00D2C8 -> red 0, green 210 >> 2, blue 200 >> 3.
    std::vector<uint16_t> small(kWidth * kHeight);
    movie.CopyToBuffer(reinterpret_cast<uint8_t*>(small.data()), kWidth * 2, kWidth, kHeight,
                       platform::MoviePixels::Rgb565);
    // 52 << 5 | 25 gives 0x0699.
    EXPECT_EQ(static_cast<uint16_t>((210 >> 2) << 5 | (200 >> 3)), small.back());
    movie.CopyToBuffer(reinterpret_cast<uint8_t*>(small.data()), kWidth * 2, kWidth, kHeight,
                       platform::MoviePixels::Rgb555);
    // Green loses one more bit here: 26 << 5 | 25 gives 0x0359.
    EXPECT_EQ(static_cast<uint16_t>((210 >> 3) << 5 | (200 >> 3)), small.back());
}

TEST(MovieDecoder, BadFilesAreRefusedOrEndEarlyWithoutHarm)
{
    TempDir dir;
    platform::CMovieDecoder movie;
    // One decoder takes all the refused files in turn, so a failed Open must also leave it closed
    // and fit for another try.
    EXPECT_FALSE(movie.Open(dir.File("missing.bik")));
    EXPECT_FALSE(movie.GetError().empty());
    EXPECT_FALSE(movie.Open(dir.Write("noise.bik", std::string(4096, '\x5A'))));
    EXPECT_FALSE(movie.Open(dir.Write("empty.bik", "")));
    EXPECT_FALSE(movie.IsOpen());
    EXPECT_FALSE(movie.DoFrame(0));

    // A movie cut in half or with damaged bytes opens or not, but never crashes or hangs.
    const std::string path = WriteMovie(dir, "whole.bik", 6, 10);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string damaged = bytes;
    // Damage starts a third of the way in and hits every seventh byte; XOR with a nonzero value
    // changes each byte it touches.
    for (size_t i = bytes.size() / 3; i < bytes.size(); i += 7)
        damaged[i] = static_cast<char>(damaged[i] ^ 0xA5);
    for (const std::string& broken : {bytes.substr(0, bytes.size() / 2), damaged}) {
        platform::CMovieDecoder cut;
        if (!cut.Open(dir.Write("broken.bik", broken)))
            continue;
        // The frame count comes from the broken file itself, and a frame that fails to decode is
        // passed over so that later ones are still tried.
        for (int frame = 1; frame <= cut.FrameCount(); ++frame) {
            cut.GoTo(frame);
            if (cut.DoFrame(0))
                Copy(cut);
        }
    }
}

} // namespace

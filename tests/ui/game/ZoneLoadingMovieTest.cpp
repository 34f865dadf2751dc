// The loading movie of a zone change, played with the real server world, the in-process client
// world, the game flow and the interface root, with the movies and the cursor connected as the
// application connects them: the server's load opens the movie its zone chose, the client's load
// carries it on and closes it, so the pointer shows again and the next zone opens its own movie.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NewGameFixture.h"

#include "app/Application.h"
#include "platform/DDraw.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "sound/Movie.h"
#include "writers/MovieWriter.h"

namespace {

// The two loading movies of the test, the beach's red and the island's blue; the green of a frame
// counts its number up (16 a frame), so that the picture tells the last step shown.
constexpr uint32_t kBeachColour = 0xD00020;
constexpr uint32_t kIslandColour = 0x2000D0;
constexpr uint32_t kGreenPerFrame = 16;
// The client's last progress step, 11, shows the eleventh frame (the first is number 0).
constexpr uint32_t kLastStepGreen = 10 * kGreenPerFrame << 8;

class ZoneLoadingMovieTest : public NewGameFixture {
protected:
    ZoneLoadingMovieTest() : NewGameFixture(0) {}

    void SetUp() override
    {
        NewGameFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_OldServices = GetMovieServices();
        m_OldMovieName = g_loadingMovieName;
        // The movies connected to the cursor and the server's zone loads, as the application does.
        ConnectMovies(g_worldServer);
        g_mouseCursor.Init(false, nullptr, 0, true);
        g_mouseCursor.x = 400, g_mouseCursor.y = 300;
        std::filesystem::create_directories(work.File("Movies"));
        WriteMovie("Movies/progres1.bik", kBeachColour);
        WriteMovie("Movies/progres2.bik", kIslandColour);
    }
    void TearDown() override
    {
        CloseLoadingMovie();
        g_mouseCursor.Stop();
        g_worldServer.loadingProgress = nullptr;
        g_worldServer.loadingMovie = nullptr;
        g_worldServer.hideLoadingMovie = nullptr;
        g_loadingMovieName = m_OldMovieName;
        GetMovieServices() = m_OldServices;
        NewGameFixture::TearDown();
    }

    void WriteMovie(const std::string& name, uint32_t colour)
    {
        constexpr int kWidth = 64, kHeight = 48;
        CMovieWriter writer;
        ASSERT_TRUE(writer.Open(work.File(name), kWidth, kHeight, 10)) << writer.GetError();
        for (uint32_t i = 0; i < 16; ++i) {
            const std::vector<uint32_t> frame(kWidth * kHeight, colour | (i * kGreenPerFrame) << 8);
            ASSERT_TRUE(writer.AddFrame(frame.data())) << writer.GetError();
        }
        ASSERT_TRUE(writer.Finish()) << writer.GetError();
    }

    // The middle of the front surface, where the loading movie's last frame stays after a load
    // while no frame of the game is drawn.
    static uint32_t FrontPixel()
    {
        // The front surface is the desktop's; the game's window is its client rectangle there.
        const CDXDirect3DDevice* display = GetVisualizator()->GetDevice();
        IDirectDrawSurface7* front = display->m_Primary->m_Surface;
        const RECT& window = display->m_ClientRect;
        const PixelLayout layout(front->Format());
        const uint8_t* row = front->Bits() + static_cast<size_t>((window.top + window.bottom) / 2) * front->Pitch();
        uint32_t pixel = 0;
        std::memcpy(&pixel, row + static_cast<size_t>((window.left + window.right) / 2) * layout.bytes,
                    static_cast<size_t>(layout.bytes));
        return layout.ToArgb(pixel) & 0xFFFFFFu;
    }
    static bool Near(uint32_t a, uint32_t b)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8)
                return false;
        return true;
    }

private:
    CMovieServices m_OldServices;
    std::string m_OldMovieName;
};

TEST_F(ZoneLoadingMovieTest, EachZoneLoadShowsItsOwnMovieAndGivesThePointerBack)
{
    ASSERT_NE(GetVisualizator()->GetDevice()->m_Primary, nullptr);
    ASSERT_NE(StartNewGame(), nullptr);
    ASSERT_EQ(g_worldServer.zoneName, "Tz1T");
    EXPECT_TRUE(g_mouseCursor.visible) << "the pointer shows after a new game";
    EXPECT_FALSE(IsLoadingMovieOpen());
    EXPECT_TRUE(Near(FrontPixel(), kBeachColour | kLastStepGreen)) << std::hex << FrontPixel();

    // The way up to the hills: the island's movie this time.
    TravelWithParty("Tz2T");
    ASSERT_EQ(g_worldServer.zoneName, "Tz2T");
    EXPECT_TRUE(g_mouseCursor.visible) << "the pointer shows after a zone change";
    EXPECT_FALSE(IsLoadingMovieOpen());
    EXPECT_TRUE(Near(FrontPixel(), kIslandColour | kLastStepGreen)) << std::hex << FrontPixel();
}

} // namespace

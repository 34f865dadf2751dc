// Rain and snow: the cosine ramp of a transition, the field of drops and flakes that follows from the
// client time alone (the same time, the same field and the same picture), the band the drops wrap
// around, the wind's lean, the drift curves, and frames of the island in the rain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "client/Camera.h"
#include "client/WorldClient.h"
#include "client/terrain/Terrain.h"
#include "client/weather/SnowCurves.h"
#include "client/weather/Weather.h"
#include "render/FrameCapture.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "support/IslandClientView.h"
#include "support/QuietFatalReports.h"
#include "support/WorldFrame.h"

namespace {


// The particles of the last field as points.
std::vector<CVector> Points(const CWeather& weather)
{
    std::vector<CVector> points;
    for (int i = 0; i < weather.GetParticleCount(); ++i) {
        const CPositionBlock& b = weather.GetParticles()[static_cast<size_t>(i / 4)];
        points.push_back({b.x[i % 4], b.y[i % 4], b.z[i % 4]});
    }
    return points;
}

bool SameField(const CWeather& a, const CWeather& b)
{
    if (a.GetParticleCount() != b.GetParticleCount() || a.GetVariants() != b.GetVariants())
        return false;
    const std::vector<CVector> p = Points(a), q = Points(b);
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i].x != q[i].x || p[i].y != q[i].y || p[i].z != q[i].z)
            return false;
    return true;
}

} // namespace

TEST(WeatherTest, TransitionsFollowACosineRampAndTheModeChangesAtTheirEnd)
{
    CWeather weather;
    EXPECT_EQ(weather.GetIntensity(), 64);
    // From none the new mode shows at once, fading in.
    weather.SetPrecipitation(1, 100.0f);
    EXPECT_EQ(weather.currentMode, 1);
    struct Step {
        float time;
        int intensity;
    } in[] = {{0.0f, 0}, {25.0f, 9}, {50.0f, 32}, {75.0f, 55}, {100.0f, 64}};
    for (const Step& s : in) {
        weather.UpdateIntensity(s.time);
        EXPECT_EQ(weather.GetIntensity(), s.intensity) << s.time;
    }
    weather.UpdateIntensity(101.0f);
    EXPECT_EQ(weather.GetIntensity(), 64);
    EXPECT_EQ(weather.currentMode, 1);
    // Rain to snow shows rain fading in from nothing and turns to full snow at the end.
    weather.SetPrecipitation(2, 10.0f);
    weather.UpdateIntensity(5.0f);
    EXPECT_EQ(weather.currentMode, 1);
    EXPECT_EQ(weather.GetIntensity(), 32);
    weather.UpdateIntensity(10.5f);
    EXPECT_EQ(weather.currentMode, 2);
    EXPECT_EQ(weather.GetIntensity(), 64);
    // Fading out keeps the mode until the ramp is over.
    weather.SetPrecipitation(0, 100.0f);
    weather.UpdateIntensity(25.0f);
    EXPECT_EQ(weather.currentMode, 2);
    EXPECT_EQ(weather.GetIntensity(), 55);
    weather.UpdateIntensity(100.5f);
    EXPECT_EQ(weather.currentMode, 0);
    // No transition: the next update takes the mode at full intensity.
    weather.SetPrecipitation(1, 0.0f);
    weather.UpdateIntensity(0.0f);
    EXPECT_EQ(weather.currentMode, 1);
    EXPECT_EQ(weather.GetIntensity(), 64);
}

TEST(WeatherTest, TheSameClientTimeGivesTheSameFieldAndIntensityPicksTheColumns)
{
    const CVector camera{100.0f, 80.0f, 20.0f};
    CWeather a, b;
    a.SetPrecipitation(1, 0.0f);
    b.SetPrecipitation(1, 0.0f);
    const int drops = a.Generate(camera, 1234.5f);
    b.Generate(camera, 1234.5f);
    ASSERT_GT(drops, 0);
    EXPECT_EQ(drops % 3, 0) << "three points a drop";
    EXPECT_TRUE(SameField(a, b));
    b.Generate(camera, 1240.0f);
    EXPECT_FALSE(SameField(a, b));
    // Every column is active at full intensity; at 32 about half; at 0 none.
    EXPECT_EQ(drops / 3, 81 * 81);
    a.SetPrecipitation(1, 64.0f);
    a.UpdateIntensity(32.0f);
    ASSERT_EQ(a.GetIntensity(), 32);
    const int half = a.Generate(camera, 1234.5f) / 3;
    EXPECT_GT(half, 81 * 81 * 4 / 10);
    EXPECT_LT(half, 81 * 81 * 6 / 10);
    a.UpdateIntensity(0.0f);
    EXPECT_EQ(a.GetIntensity(), 0);
    EXPECT_EQ(a.Generate(camera, 1234.5f), 0);
}

TEST(WeatherTest, DropsWrapAroundTheBandAndFlakesOutsideItAreLeftOut)
{
    const CVector camera{50.0f, 50.0f, 45.0f};
    CWeather rain;
    rain.SetPrecipitation(1, 0.0f);
    const std::vector<CVector> points = (rain.Generate(camera, 77.0f), Points(rain));
    for (size_t i = 0; i < points.size(); i += 3) {
        // The base lies in the band (before the jitter of at most 10 either way).
        EXPECT_GE(points[i].z, camera.z - 30.0f - 10.0f);
        EXPECT_LE(points[i].z, camera.z + 30.0f + 10.0f);
        // Without wind the streak stands upright, one unit high.
        EXPECT_FLOAT_EQ(points[i + 2].z - points[i].z, 1.0f);
    }
    CWeather snow;
    snow.SetPrecipitation(2, 0.0f);
    const int flakes = snow.Generate(camera, 77.0f);
    EXPECT_GT(flakes, 0);
    EXPECT_LT(flakes, 81 * 81) << "flakes whose height leaves the band are not drawn";
    for (const CVector& p : Points(snow)) {
        EXPECT_GE(p.z, camera.z - 30.0f - 10.0f - 2.0f);
        EXPECT_LE(p.z, camera.z + 30.0f + 10.0f + 2.0f);
    }
}

TEST(WeatherTest, WindLeansTheStreaksAndMovesTheFieldUpwind)
{
    const CVector camera{100.0f, 100.0f, 25.0f};
    CWeather calm, windy;
    calm.SetPrecipitation(1, 0.0f);
    windy.SetPrecipitation(1, 0.0f);
    windy.SetWind({1.0f, 0.0f, 0.0f}, 2.0f);
    EXPECT_FLOAT_EQ(windy.GetWind().x, 2.0f);
    calm.Generate(camera, 10.0f);
    windy.Generate(camera, 10.0f);
    const std::vector<CVector> p = Points(windy);
    // The streak trails up and against the wind: -(2, 0) / |(2, 0, -0.5)|.
    const float lean = -2.0f / std::sqrt(4.0f + 0.25f);
    ASSERT_FALSE(p.empty());
    EXPECT_NEAR(p[2].x - (p[0].x + p[1].x) / 2.0f, lean, 1e-4f);
    // The grid's centre moves upwind so that drops at the camera's height drift onto it:
    // e = (25 - 40) / -0.5 = 30, the centre x by -2 x 30 = -60. The drops' own drift over their
    // cycle averages out.
    auto meanX = [](const std::vector<CVector>& points) {
        double sum = 0.0;
        for (const CVector& point : points)
            sum += point.x;
        return sum / static_cast<double>(points.size());
    };
    EXPECT_NEAR(meanX(Points(calm)), camera.x, 0.5);
    EXPECT_NEAR(meanX(p) - meanX(Points(calm)), -60.0, 5.0);
}

TEST(WeatherTest, TheDriftCurvesAreSmoothWithTheirAmplitude)
{
    const auto& curves = GetSnowCurves();
    for (const CSnowCurve& curve : curves) {
        float sum = 0.0f;
        for (float v : curve.values)
            sum += v * v;
        EXPECT_NEAR(std::sqrt(sum / 128.0f), 0.5f, 1e-3f);
        for (int k = 0; k < CSnowCurve::kSegments; ++k) {
            EXPECT_NEAR(curve.At(k, 0.0f), curve.values[static_cast<size_t>(k)], 1e-5f);
            EXPECT_NEAR(curve.At(k, 1.0f), curve.values[static_cast<size_t>(k) + 1], 1e-4f) << k;
        }
    }
    EXPECT_NE(curves[0].values[5], curves[1].values[5]);
}

class RainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.Open());
        ASSERT_TRUE(view.LoadZone());
        const CTerrain& terrain = *client.GetTerrain();
        camera.SetLookAt({terrain.GetWidth() * 0.5f, terrain.GetHeightExtent() * 0.6f, 0.0f});
        camera.distance = 14.0f;
        camera.pitch = 0.3f;
        camera.SetYaw(0.0f);
        client.SetTimeOfDay(12.0f);
    }
    CFramePicture Frame(float fraction)
    {
        client.interpolationFraction = fraction;
        return DrawWorldFrame(client, display);
    }

    CQuietFatalReports quiet;
    CIslandClientView view;
    CD3DVisualizator& display = view.display;
    CCamera& camera = view.camera;
    CWorldClient& client = view.client;
};

// How a weather picture differs from the dry one: the pixels changed, those made lighter and those
// grey (channels within 40 levels), and how many changed neighbours the changed pixels have above
// or below them against beside them.
struct SWeatherChange {
    int changed = 0, lighter = 0, grey = 0, verticalNeighbours = 0, sideNeighbours = 0;
};

SWeatherChange CompareWithDry(const CFramePicture& dry, const CFramePicture& wet)
{
    SWeatherChange change;
    auto differs = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < dry.width && y < dry.height && (dry.At(x, y) != wet.At(x, y));
    };
    auto brightness = [](uint32_t argb) { return (argb >> 16 & 0xFF) + (argb >> 8 & 0xFF) + (argb & 0xFF); };
    for (int y = 0; y < dry.height; ++y)
        for (int x = 0; x < dry.width; ++x) {
            if (!differs(x, y))
                continue;
            const uint32_t p = wet.At(x, y);
            const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            ++change.changed;
            change.lighter += brightness(p) > brightness(dry.At(x, y)) ? 1 : 0;
            change.grey += std::max({r, g, b}) - std::min({r, g, b}) <= 40 ? 1 : 0;
            change.verticalNeighbours += (differs(x, y - 1) ? 1 : 0) + (differs(x, y + 1) ? 1 : 0);
            change.sideNeighbours += (differs(x - 1, y) ? 1 : 0) + (differs(x + 1, y) ? 1 : 0);
        }
    return change;
}

TEST_F(RainFrameTest, TheSameClientTimeDrawsTheSamePicture)
{
    const CFramePicture dry = Frame(0.25f);
    // The server's weather packet: rain at once.
    client.SetRain(1, 0.0f);
    const CFramePicture first = Frame(0.25f);
    const CFramePicture again = Frame(0.25f);
    const CFramePicture later = Frame(0.75f);
    EXPECT_EQ(first.Checksum(), again.Checksum());
    EXPECT_NE(first.Checksum(), dry.Checksum()) << "the rain shows";
    EXPECT_NE(first.Checksum(), later.Checksum()) << "the drops fall on";
    if (const char* folder = std::getenv("BRANTOVELLE_FRAME_DIR"))
        WriteFramePicture(std::string(folder) + "/rain.bmp", first);
    // What the rain adds to the dry picture: thin light streaks that fall straight down, over a
    // few per cent of the view; the rest of the picture is the dry one.
    const SWeatherChange rain = CompareWithDry(dry, first);
    EXPECT_GT(rain.changed, 40);
    EXPECT_LT(rain.changed, dry.width * dry.height / 10);
    EXPECT_GT(rain.lighter * 10, rain.changed * 9) << "drops are lighter than what lies behind them";
    EXPECT_GT(rain.grey * 4, rain.changed * 3) << "drops are grey-blue (the faintest take the grass's green)";
    EXPECT_GT(rain.verticalNeighbours, 3 * rain.sideNeighbours) << "streaks fall straight down";
    // Snow, then none again: the dry picture returns once the fade is over.
    client.SetRain(2, 0.0f);
    const CFramePicture snow = Frame(0.25f);
    EXPECT_NE(snow.Checksum(), first.Checksum());
    if (const char* folder = std::getenv("BRANTOVELLE_FRAME_DIR"))
        WriteFramePicture(std::string(folder) + "/snow.bmp", snow);
    client.SetRain(0, 0.0f);
    EXPECT_EQ(Frame(0.25f).Checksum(), dry.Checksum());
}

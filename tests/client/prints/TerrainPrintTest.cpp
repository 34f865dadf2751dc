// The print objects: life and fade, the blood pool's spread and turn, the atlas cells and texture
// names of the three kinds, their stream form, and their textures in a client world.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/WorldClient.h"
#include "client/prints/BloodPrint.h"
#include "client/prints/FirePrint.h"
#include "client/prints/FootPrint.h"
#include "core/math/CrtRand.h"
#include "core/streams/MemoryStream.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManager.h"
#include "runtime/Settings.h"
#include "support/QuietFatalReports.h"

namespace {

// The alpha after every update of a print, and the update that answered 0.
struct SPrintLifeTrace {
    std::vector<float> alpha;
    // Stays 0 if no update within the bound below answers 0, so a print that is never removed
    // fails the comparison with its life.
    int removedAt = 0;
};

SPrintLifeTrace TracePrintLife(CTerrainPrint& print)
{
    SPrintLifeTrace trace;
    // Counting from 1 makes removedAt the number of updates made; the bound ends the loop for a
    // print that never expires.
    for (int update = 1; update <= 1000; ++update) {
        const int left = print.Update();
        // The alpha is kept before the answer is looked at, so the trace also holds the removing
        // update's alpha, and alpha[n - 1] belongs to update n.
        trace.alpha.push_back(print.alpha);
        if (left == 0) {
            trace.removedAt = update;
            break;
        }
    }
    return trace;
}

} // namespace

TEST(TerrainPrintTest, APrintKeepsItsAlphaThenFadesOverItsLastTicksAndIsRemoved)
{
    struct Case {
        int16_t life;
        int32_t fade;
        float base;
    } cases[] = {{100, 40, 0.8f}, {10, 10, 1.0f}, {50, 1, 0.5f}, {30, 60, 1.0f}};
    // The last two cases are the extremes. A fade of 1 keeps the full alpha until the removing
    // update. A fade of 60 on a life of 30 starts partly faded: after the first update 29 ticks
    // are left, so f is 31 / 60 and the alpha about 0.48.
    for (const Case& c : cases) {
        CFootPrint print(nullptr, 1.0f, 2.0f, 0.1f, 0.2f, 0.0f, c.base, c.life, c.fade, 0, 1.0f, true, -1);
        const SPrintLifeTrace trace = TracePrintLife(print);
        // This must stop the test on failure, because the loop below reads one alpha for each tick
        // of the life.
        ASSERT_EQ(trace.removedAt, c.life) << c.life << "/" << c.fade;
        for (int update = 1; update <= c.life; ++update) {
            const int left = c.life - update;
            // Negative until the fade begins, hence the clamp in the next step. With life 100 and
            // fade 40, update 80 leaves 20 ticks, so f is 0.5 and the alpha 0.4.
            const float f = static_cast<float>(c.fade - left) / static_cast<float>(c.fade);
            const float expected = (1.0f - std::max(f, 0.0f)) * c.base;
            EXPECT_NEAR(trace.alpha[static_cast<size_t>(update - 1)], expected, 1e-5f) << c.life << " update " << update;
        }
    }
    // Life 100, fade 40: the base alpha for 60 updates, then down to 0 at the 100th.
    CFirePrint fire(nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.6f, 100, 40);
    const SPrintLifeTrace trace = TracePrintLife(fire);
    // Index 59 is update 60: exactly 40 ticks are left, so f is still 0. The next update leaves 39
    // and takes off the first fortieth.
    EXPECT_FLOAT_EQ(trace.alpha[59], 0.6f);
    EXPECT_LT(trace.alpha[60], 0.6f);
    EXPECT_FLOAT_EQ(trace.alpha[99], 0.0f);
    EXPECT_EQ(trace.removedAt, 100);
}

TEST(TerrainPrintTest, ABloodPoolSpreadsToItsEndSizeForAtMost45TicksWhileItTurns)
{
    struct Case {
        int16_t life;
        int spread;
    } cases[] = {{200, 45}, {60, 30}, {91, 45}, {3, 1}, {1, 0}};
    // The expected spreads are half the life, rounded down and held to 45: 200 gives 100 and so
    // 45, 91 gives 45, 3 gives 1, and 1 gives no spread at all.
    for (const Case& c : cases) {
        CBloodPrint pool(nullptr, 5.0f, 5.0f, 0.2f, 0.8f, 1.0f, c.life, 10, 0, 0x01FFFFFF, 0);
        EXPECT_EQ(pool.spreadTicks, c.spread) << c.life;
        // The starting angle is random, so the turn is checked as a difference from it.
        const float start = pool.angle;
        for (int update = 1; update <= c.spread; ++update) {
            // Set again before each update, so that every single spreading update has to clear it.
            pool.built = true;
            pool.Update();
            EXPECT_FALSE(pool.built) << "a spreading pool is fitted again";
        }
        // A pool with a life of 1 has no spreading update and stays at its starting half size of
        // 0.2.
        EXPECT_NEAR(pool.halfSizeX, c.spread > 0 ? 0.8f : 0.2f, 1e-5f) << c.life;
        EXPECT_FLOAT_EQ(pool.halfSizeX, pool.halfSizeY);
        // Two more updates must fit into the life after the spread. A life of 3 just allows them
        // (1 + 2), a life of 1 does not.
        if (c.life > c.spread + 1) {
            pool.built = true;
            pool.Update();
            pool.Update();
            EXPECT_TRUE(pool.built);
            // The turn checked next counts the spreading updates too: for life 200 it is 45 + 2
            // updates of 0.15 degrees, 7.05 degrees in all.
            EXPECT_NEAR(pool.halfSizeX, 0.8f, 1e-5f) << "the pool keeps its size";
            // 30 degrees over the whole life.
            EXPECT_NEAR(pool.angle - start, (c.spread + 2) * (30.0f / c.life) * 3.14159265f / 180.0f, 1e-4f);
        }
    }
}

TEST(TerrainPrintTest, EachKindTakesItsAtlasCellAndTexture)
{
    // Blood: the splat (low half) in a quadrant chosen by the blood kind (high half).
    struct BloodCase {
        int32_t variant;
        float u, v;
    } blood[] = {{0, 0.0f, 0.0f}, {1, 0.25f, 0.0f}, {3, 0.25f, 0.25f}, {2 | 1 << 16, 0.5f, 0.25f},
                 {1 | 3 << 16, 0.75f, 0.5f}};
    // Bit 0 of the splat picks the column and bit 1 the row, in steps of 0.25; the kind picks the
    // quadrant the same way in steps of 0.5. Splat 1 of kind 3 is at u 0.25 + 0.5 and v 0 + 0.5.
    for (const BloodCase& c : blood) {
        CBloodPrint pool(nullptr, 0, 0, 1, 1, 1, 100, 10, c.variant, 0x01FFFFFF, 0);
        EXPECT_FLOAT_EQ(pool.cellU, c.u) << c.variant;
        EXPECT_FLOAT_EQ(pool.cellV, c.v) << c.variant;
        EXPECT_FLOAT_EQ(pool.cellWidth, 0.25f);
        EXPECT_EQ(pool.bloodKind, c.variant >> 16);
        EXPECT_EQ(pool.textureName, "bloodprints");
        // A random quarter turn of the texture, a random angle in steps of 0.001.
        const float quarters = pool.textureTurn / (3.14159265f / 2.0f);
        EXPECT_NEAR(quarters, std::round(quarters), 1e-4f);
        EXPECT_LE(quarters, 3.0001f);
        EXPECT_LT(pool.angle, 6.2831f);
    }
    // Feet: the cell of an 8 x 8 grid and the half of the cell for the foot.
    struct FootCase {
        int32_t variant, number;
        float u, v;
        const char* name;
    } feet[] = {{0, -1, 0.0f, 0.0f, "footprints"}, {9 | 1 << 16, 2, 0.1875f, 0.125f, "footprints3"},
                {63, 0, 0.875f, 0.875f, "footprints1"}};
    // Cell 9 is column 1, row 1; its high half of 1 adds half a cell, so u is 0.125 + 0.0625. The
    // texture number is written one higher in the name, 2 giving footprints3, and -1 adds no
    // number.
    for (const FootCase& c : feet) {
        CFootPrint foot(nullptr, 0, 0, 0.1f, 0.2f, 0.5f, 1, 100, 10, c.variant, 1.0f, false, c.number);
        EXPECT_FLOAT_EQ(foot.cellU, c.u) << c.variant;
        EXPECT_FLOAT_EQ(foot.cellV, c.v) << c.variant;
        EXPECT_FLOAT_EQ(foot.cellWidth, 0.0625f);
        EXPECT_FLOAT_EQ(foot.cellHeight, 0.125f);
        EXPECT_EQ(foot.textureName, c.name);
        EXPECT_EQ(foot.textureTurn, 0.0f);
        EXPECT_FALSE(foot.visible);
    }
    // Fire: one of four cells, turned as many quarter turns as its number.
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        // The seed makes each random pick repeatable; the checks hold for whichever cell comes up.
        CrtSrand(seed);
        CFirePrint fire(nullptr, 0, 0, 1, 1, 0.25f, 1, 100, 10);
        // The cell number is read back from the turn, then its low bit must give the column and
        // its high bit the row: 2 means u 0 and v 0.5.
        const int k = static_cast<int>(std::lround(fire.textureTurn / (3.14159265f / 2.0f)));
        EXPECT_FLOAT_EQ(fire.cellU, (k & 1) * 0.5f);
        EXPECT_FLOAT_EQ(fire.cellV, (k >> 1) * 0.5f);
        EXPECT_EQ(fire.textureName, "fireprints");
        EXPECT_FLOAT_EQ(fire.angle, 0.25f);
    }
}

TEST(TerrainPrintTest, AStreamHoldsTheCommonFieldsThenThoseOfTheKind)
{
    CFirePrint fire(nullptr, 1.5f, 2.5f, 0.5f, 0.25f, 1.0f, 0.75f, 300, 40);
    // The constructor picks the cell and turn at random, so they are overwritten with known values
    // before saving.
    fire.cellU = 0.5f;
    fire.cellV = 0.0f;
    fire.textureTurn = 1.5f;
    fire.borderFog = 200;
    fire.colour = 0x11223344;
    CMemoryStream stream;
    fire.Save(stream);
    // x, y, half sizes, growth, life (2 bytes), "fireprints" and its zero, the cell (4 floats), the
    // turn, the angle, border fog (1 byte), base alpha, fade ticks, colour.
    ASSERT_EQ(stream.GetSize(), 5 * 4 + 2 + 11 + 4 * 4 + 4 + 4 + 1 + 4 + 4 + 4);
    const uint8_t* b = stream.GetBuffer();
    const uint8_t head[] = {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x20, 0x40, 0x00, 0x00, 0x00, 0x3F,
                            0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x01, 'f',  'i'};
    for (size_t i = 0; i < sizeof head; ++i)
        EXPECT_EQ(b[i], head[i]) << i;
    // The name starts at byte 22, after five floats and the 2-byte life, and its ten letters end
    // at byte 31.
    EXPECT_EQ(b[32], 0) << "the name ends with its zero";
    // From byte 33, the cell's four floats, the turn and the angle take 24 bytes.
    EXPECT_EQ(b[33 + 24], 200) << "border fog";
    const uint8_t tail[] = {0x28, 0, 0, 0, 0x44, 0x33, 0x22, 0x11};
    for (size_t i = 0; i < sizeof tail; ++i)
        EXPECT_EQ(b[static_cast<size_t>(stream.GetSize()) - 8 + i], tail[i]) << i;

    // Blood and foot prints add their own fields; a load clears built and keeps the texture's name.
    CBloodPrint pool(nullptr, 3, 4, 0.5f, 1.0f, 0.9f, 200, 30, 1 | 2 << 16, 0x01804020, 1);
    CMemoryStream poolStream;
    pool.Save(poolStream);
    // The fire print's 70 bytes, with the longer name swapped in, plus 11 bytes of the blood
    // print's own: 82.
    EXPECT_EQ(poolStream.GetSize(), 70 - 11 + 12 + 4 + 2 + 4 + 1);
    poolStream.Seek(0);
    CBloodPrint loaded(nullptr);
    // Set beforehand so that the load is seen to clear it.
    loaded.built = true;
    ASSERT_TRUE(loaded.Load(poolStream));
    EXPECT_FALSE(loaded.built);
    EXPECT_EQ(loaded.textureName, "bloodprints");
    EXPECT_EQ(loaded.life, 200);
    EXPECT_EQ(loaded.spreadTicks, 45);
    EXPECT_EQ(loaded.bloodKind, 2);
    EXPECT_EQ(loaded.marker, 1);
    EXPECT_FLOAT_EQ(loaded.spin, pool.spin);
    EXPECT_FLOAT_EQ(loaded.angle, pool.angle);
    EXPECT_EQ(loaded.colour, 0x01804020u);

    CFootPrint foot(nullptr, 3, 4, 0.1f, 0.2f, 0.3f, 0.5f, 77, 7, 5, 2.5f, true, 1);
    CMemoryStream footStream;
    foot.Save(footStream);
    footStream.Seek(0);
    CFootPrint again(nullptr);
    ASSERT_TRUE(again.Load(footStream));
    EXPECT_EQ(again.textureName, "footprints2");
    EXPECT_FLOAT_EQ(again.noticeDistance, 2.5f);
    EXPECT_EQ(again.textureNumber, 1);

    // A stream cut short loads nothing.
    CMemoryStream cut;
    // Twenty bytes hold the first five floats whole but end before the life. That x stays 9 and
    // not 3 shows that even fields which did arrive are not taken over.
    cut.Write(footStream.GetBuffer(), 20);
    cut.Seek(0);
    CFootPrint broken(nullptr, 9, 9, 1, 1, 0, 1, 5, 5, 0, 1, true, -1);
    EXPECT_FALSE(broken.Load(cut));
    EXPECT_FLOAT_EQ(broken.x, 9.0f);
}

TEST(TerrainPrintTest, APrintTakesItsTextureByNameAndCopiesHoldTheirOwnCount)
{
    CQuietFatalReports quiet;
    CSettings settings;
    settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
    settings.workPath = std::string(BRANTOVELLE_GAME_DIR) + "/";
    const std::string oldResources = g_settings.resourcesPath;
    g_settings.resourcesPath = settings.resourcesPath;
    CWorldClient client;
    ASSERT_TRUE(client.Create(settings));
    CTextureManager& textures = *client.GetTextureManager();
    // Nothing may have loaded the texture yet, or finding it later would not show that the print's
    // constructor did.
    ASSERT_EQ(textures.FindTexture("bloodprints"), nullptr);
    {
        CBloodPrint pool(&client, 1, 1, 1, 2, 1, 100, 10, 0, 0x01FFFFFF, 0);
        CTexture* texture = textures.FindTexture("bloodprints");
        ASSERT_NE(texture, nullptr) << "a fresh texture of type 6, loaded by name";
        EXPECT_EQ(pool.GetTexture(), texture);
        EXPECT_EQ(texture->GetType(), CTerrainPrint::kTextureType);
        // Taken as a baseline, so the checks rest only on the change that one copy makes.
        const int32_t held = texture->GetRefCount();
        {
            CBloodPrint copy(pool);
            EXPECT_EQ(texture->GetRefCount(), held + 1);
            EXPECT_TRUE(copy.meshIndices.empty());
        }
        // The copy's destructor has given back the one reference it took.
        EXPECT_EQ(texture->GetRefCount(), held);
        // A second print finds the same texture.
        CBloodPrint second(&client, 2, 2, 1, 2, 1, 100, 10, 0, 0x01FFFFFF, 0);
        EXPECT_EQ(second.GetTexture(), texture);
    }
    // The block above has ended, so the prints have released their texture before the client goes.
    client.Destroy();
    g_settings.resourcesPath = oldResources;
}

// An interface element's figure and texture lists over the sample installation's interface figures:
// a figure replaced in place as it stood, figures and textures removed by their place, and the mark
// of the textures an element makes for its own pictures.
#include <gtest/gtest.h>

#include "models/interface/I3DFigure.h"
#include "render/textures/Texture.h"
#include "support/SampleHarness.h"
#include "ui/framework/InterfaceElement.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <filesystem>
#include <fstream>

#include "runtime/Settings.h"
#include "support/TempDir.h"

using InterfaceElementTest = SampleHarnessTest;

TEST_F(InterfaceElementTest, AFigureIsReplacedInItsPlaceAsItStood)
{
    CInterfaceElement element(&harness.Root());
    CTexture* canvas = element.CreateTexture(256, 256, 32);
    ASSERT_NE(canvas, nullptr);
    EXPECT_NE(canvas->GetState() & 0x40000u, 0u) << "the element's own canvas is marked";

    CI3DFigure* first = element.AddEmptyFigure();
    CI3DFigure* card = element.AddFigure("initqi1item");
    CI3DFigure* last = element.AddEmptyFigure();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(card, nullptr);
    ASSERT_NE(last, nullptr);
    card->SetScreenPosition(300.0f, 200.0f, 12.0f);
    card->m_LocalOrientation = CQuaternion{0.5f, 0.5f, 0.5f, 0.5f};
    card->m_TexOffsetU = 0.25f;
    card->m_TexOffsetV = 0.75f;
    card->SetScale(0.65f);

    EXPECT_EQ(element.ReplaceFigure(card, "no such figure"), nullptr);
    ASSERT_EQ(element.GetFigures()[1], card) << "a figure that cannot be loaded leaves the old one";
    CI3DFigure* key = element.ReplaceFigure(card, "initqu1item");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(element.GetFigures(), (std::vector<CI3DFigure*>{first, key, last}));
    EXPECT_EQ(key->m_LocalPosition.x, card->m_LocalPosition.x);
    EXPECT_EQ(key->m_LocalPosition.y, card->m_LocalPosition.y);
    EXPECT_EQ(key->m_LocalPosition.z, card->m_LocalPosition.z);
    EXPECT_EQ(key->m_LocalOrientation.w, 0.5f);
    EXPECT_EQ(key->m_TexOffsetU, 0.25f);
    EXPECT_EQ(key->m_TexOffsetV, 0.75f);
    EXPECT_EQ(key->m_Texture, canvas);
    EXPECT_FLOAT_EQ(key->GetScale(), 0.65f);
    EXPECT_EQ(element.ReplaceFigure(card, "initqu1item"), nullptr) << "the old figure is no longer in the list";

    element.RemoveFigureAt(0);
    element.RemoveFigureAt(5);
    EXPECT_EQ(element.GetFigures(), (std::vector<CI3DFigure*>{key, last}));
    element.LoadTexture("battle00", 3, nullptr);
    ASSERT_EQ(element.GetTextures().size(), 2u);
    element.RemoveTexture(0);
    element.RemoveTexture(-1);
    ASSERT_EQ(element.GetTextures().size(), 1u);
    EXPECT_NE(element.GetTextures()[0], canvas);
}

namespace {

// A 24-bit picture of one colour, as a content person might leave it in the textures folder.
void WriteFlatBmp(const std::string& path, int side, uint8_t r, uint8_t g, uint8_t b)
{
    const uint32_t row = static_cast<uint32_t>(side) * 3, size = 54 + row * static_cast<uint32_t>(side);
    std::vector<uint8_t> bytes(size, 0);
    auto put32 = [&bytes](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    bytes[0] = 'B', bytes[1] = 'M';
    put32(2, size), put32(10, 54), put32(14, 40), put32(18, static_cast<uint32_t>(side)), put32(22, static_cast<uint32_t>(side));
    bytes[26] = 1, bytes[28] = 24;
    put32(34, row * static_cast<uint32_t>(side));
    for (size_t at = 54; at + 2 < size; at += 3)
        bytes[at] = b, bytes[at + 1] = g, bytes[at + 2] = r;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
}

// The 16-bit pixels of a texture's rectangle.
std::vector<uint16_t> TexturePixels(CTexture* texture, int side)
{
    std::vector<uint16_t> pixels;
    DDSURFACEDESC2 desc;
    if (texture->GetSurface()->Lock(nullptr, &desc, 0) != DD_OK)
        return pixels;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint16_t p = 0;
            std::memcpy(&p, static_cast<const uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * 2, 2);
            pixels.push_back(p);
        }
    texture->GetSurface()->Unlock(nullptr);
    return pixels;
}

} // namespace

// A picture copied into an atlas is the ".mmp" of the installation: a loose ".bmp" of the same name
// in the work folder's textures, which the texture manager would take for a texture, is not used.
TEST_F(InterfaceElementTest, APictureCopiedIntoAnAtlasIsItsMmpEvenBesideALooseBmp)
{
    TempDir work;
    std::filesystem::create_directories(work.Path() + "/textures");
    g_settings.workPath = work.Path() + "/";
    WriteFlatBmp(work.Path() + "/textures/spell0000.bmp", 64, 255, 0, 255);
    CInterfaceElement element(&harness.Root());
    CTexture* atlas = element.CreateTexture(256, 256, 32);
    ASSERT_NE(atlas, nullptr);
    ASSERT_TRUE(element.LoadMmpToTexture(atlas, "spell0000", 64, 64, 64, 64, 0, 0));
    const std::vector<uint16_t> picture = TexturePixels(atlas, 64);
    ASSERT_EQ(picture.size(), 64u * 64u);
    // The icon's own colours, not the flat magenta (opaque, full red and blue) of the loose file.
    const auto magenta = std::count(picture.begin(), picture.end(), static_cast<uint16_t>(0xFC1F));
    EXPECT_LT(magenta, 64 * 64 / 4);
    EXPECT_GT(std::set<uint16_t>(picture.begin(), picture.end()).size(), 8u);
}

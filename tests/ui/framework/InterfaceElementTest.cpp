// An interface element's figure and texture lists over the sample installation's interface figures:
// a figure replaced in place as it stood, figures and textures removed by their place, and the mark
// of the textures an element makes for its own pictures.
#include <gtest/gtest.h>

#include "models/interface/I3DFigure.h"
#include "render/textures/Texture.h"
#include "support/SampleHarness.h"
#include "ui/framework/InterfaceElement.h"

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

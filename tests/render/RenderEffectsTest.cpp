// Render effects recorded as state blocks: one pass with texture stages where the device can, more
// passes with their own blends where it cannot or is told not to.
#include "render/DXDirect3DDevice.h"
#include "render/RenderEffects.h"
#include "DisplayTestSupport.h"

namespace {

// Fixture for effects built over a software device. SetUp makes neither object, so a test calls
// Create first with the operation caps and pass mode it wants, then applies an effect's state
// blocks and reads the device's states back.
class RenderEffectsTest : public DisplayTest {
protected:
    void SetUp() override { DisplayTest::SetUp(); }
    void TearDown() override
    {
        // The effects go first because they were built on the device's m_Device. Either pointer is
        // still null if a test ends before Create has set it.
        if (effects_ != nullptr)
            effects_->Release();
        if (device_ != nullptr)
            device_->Release();
        DisplayTest::TearDown();
    }

    // A textureOpCaps of 0 keeps the driver description's own caps; any other value replaces them.
    // If the device can't be created, the assertion returns early and effects_ stays null.
    void Create(uint32_t textureOpCaps, bool forceMultiPass)
    {
        DisplayDriverInfo d = MakeSoftwareDriverInfo();
        // Two textures at once are what lets effect 1 fit in a single pass of two stages.
        d.devices[0].desc.wMaxSimultaneousTextures = 2;
        if (textureOpCaps != 0)
            d.devices[0].desc.dwTextureOpCaps = textureOpCaps;
        SetDisplayDrivers({d});
        device_ = new CDXDirect3DDevice();
        device_->AddRef();
        ASSERT_TRUE(device_->Create(&window_, nullptr, false, 32, 32, 32, 0, 1, 16, 0));
        effects_ = new CRenderEffects(device_->m_Device, forceMultiPass);
        effects_->AddRef();
    }

    uint32_t Stage(uint32_t stage, uint32_t state)
    {
        uint32_t value = 0;
        device_->m_Device->GetTextureStageState(stage, state, &value);
        return value;
    }
    uint32_t Render(uint32_t state)
    {
        uint32_t value = 0;
        device_->m_Device->GetRenderState(state, &value);
        return value;
    }
    // Marks every state the effect might touch, then applies one of its blocks.
    void ApplyOnMarkedStates(uint32_t block)
    {
        // 99 is a marker: a state that still reads 99 after the block is applied was not recorded
        // in it. Three stages are marked so that the one after a two-stage pass can be checked
        // too.
        for (uint32_t stage = 0; stage < 3; ++stage) {
            device_->m_Device->SetTextureStageState(stage, D3DTSS_COLOROP, 99);
            device_->m_Device->SetTextureStageState(stage, D3DTSS_ALPHAOP, 99);
        }
        device_->m_Device->SetRenderState(D3DRENDERSTATE_SRCBLEND, 99);
        device_->m_Device->SetRenderState(D3DRENDERSTATE_DESTBLEND, 99);
        ASSERT_EQ(device_->m_Device->ApplyStateBlock(block), DD_OK);
    }

    CDXDirect3DDevice* device_ = nullptr;
    CRenderEffects* effects_ = nullptr;
};

TEST_F(RenderEffectsTest, SecondTextureMultipliedInOnePassOrTwo)
{
    Create(0, false);
    CRenderEffect* one = effects_->GetDefaultEffect(1);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->m_StateBlocks.size(), 1u);
    EXPECT_EQ(one->m_StageCount, 2);
    EXPECT_EQ(one->GetId(), 1);
    ApplyOnMarkedStates(one->m_StateBlocks[0]);
    EXPECT_EQ(Stage(0, D3DTSS_COLOROP), 99u); // layer 0 sets no operations
    EXPECT_EQ(Stage(1, D3DTSS_COLOROP), D3DTOP_MODULATE);
    EXPECT_EQ(Stage(1, D3DTSS_COLORARG1), D3DTA_TEXTURE);
    EXPECT_EQ(Stage(1, D3DTSS_COLORARG2), D3DTA_CURRENT);
    EXPECT_EQ(Stage(2, D3DTSS_COLOROP), D3DTOP_DISABLE);
    EXPECT_EQ(Stage(2, D3DTSS_ALPHAOP), D3DTOP_DISABLE);

    // A second set of effects on the same device, with the same caps, so the forced flag alone
    // accounts for the extra pass.
    auto* forced = new CRenderEffects(device_->m_Device, true);
    forced->AddRef();
    CRenderEffect* two = forced->GetDefaultEffect(1);
    ASSERT_EQ(two->m_StateBlocks.size(), 2u);
    EXPECT_EQ(two->m_StageCount, 1);
    ApplyOnMarkedStates(two->m_StateBlocks[0]);
    EXPECT_EQ(Stage(1, D3DTSS_COLOROP), D3DTOP_DISABLE);
    EXPECT_EQ(Render(D3DRENDERSTATE_SRCBLEND), 99u);
    ApplyOnMarkedStates(two->m_StateBlocks[1]);
    // Source times destination plus nothing gives the same product as MODULATE in one pass: 0.5
    // drawn over 0.5 leaves 0.25.
    EXPECT_EQ(Render(D3DRENDERSTATE_SRCBLEND), D3DBLEND_DESTCOLOR);
    EXPECT_EQ(Render(D3DRENDERSTATE_DESTBLEND), D3DBLEND_ZERO);
    EXPECT_EQ(Stage(0, D3DTSS_COLOROP), 99u); // further passes set blends only
    forced->Release();
}

TEST_F(RenderEffectsTest, OperationsTheDeviceLacksMoveToFurtherPasses)
{
    const uint32_t caps = MakeSoftwareDriverInfo().devices[0].desc.dwTextureOpCaps;
    // The test rests on this operation being absent, so it stops here if the software driver ever
    // reports it.
    ASSERT_EQ(caps & TextureOpCap(D3DTOP_BUMPENVMAP), 0u);
    Create(caps, false);
    CRenderEffect* bump = effects_->GetDefaultEffect(6);
    EXPECT_EQ(bump->m_StageCount, 1);
    ASSERT_EQ(bump->m_StateBlocks.size(), 3u);
    // Block 0 is the first pass, so the loop starts at 1. The marker surviving shows that these
    // passes record no source blend.
    for (size_t k = 1; k < 3; ++k) {
        ApplyOnMarkedStates(bump->m_StateBlocks[k]);
        EXPECT_EQ(Render(D3DRENDERSTATE_SRCBLEND), 99u);
    }

    CRenderEffect* none = effects_->GetDefaultEffect(0);
    ASSERT_EQ(none->m_StateBlocks.size(), 1u);
    ApplyOnMarkedStates(none->m_StateBlocks[0]);
    EXPECT_EQ(Stage(0, D3DTSS_COLOROP), D3DTOP_DISABLE);
    EXPECT_EQ(Stage(0, D3DTSS_ALPHAOP), D3DTOP_DISABLE);
}

TEST_F(RenderEffectsTest, RegistryAndDefaultSlots)
{
    Create(0, false);
    EXPECT_EQ(effects_->GetDefaultEffect(9), nullptr);
    std::vector<SRenderLayer> layers;
    EXPECT_FALSE(effects_->GetDefaultEffectLayers(9, layers));
    ASSERT_TRUE(effects_->GetDefaultEffectLayers(5, layers));
    ASSERT_EQ(layers.size(), 3u);
    // These two factors add source times destination to itself, doubling the product: 0.5 over 0.5
    // stays 0.5.
    EXPECT_EQ(layers[2].srcBlend, D3DBLEND_DESTCOLOR);
    EXPECT_EQ(layers[2].destBlend, D3DBLEND_SRCCOLOR);

    // Counted after Create, so that only blocks made by the registrations below can change the
    // number.
    const int blocksBefore = device_->m_Device->StateBlockCount();
    CRenderEffect* custom = effects_->RegisterEffect(CRenderEffects::DefaultLayers(3), 12, false);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(effects_->FindEffect(custom), custom);
    // Borrowing the layers of default effect 3 must not put the custom effect in any default slot.
    for (int id = 0; id < kDefaultEffectCount; ++id)
        EXPECT_NE(effects_->GetDefaultEffect(id), custom);
    effects_->UnregisterEffect(custom);
    EXPECT_EQ(effects_->FindEffect(custom), nullptr);
    EXPECT_EQ(device_->m_Device->StateBlockCount(), blocksBefore);
    effects_->UnregisterEffect(custom); // unknown now: nothing happens

    // Id 4 already belongs to a default effect, so registering it again ends in a fatal error,
    // whose text is compared here.
    EXPECT_EQ(FatalText([&] { effects_->RegisterEffect(CRenderEffects::DefaultLayers(4), 4, false); }),
              "Can't register default effect 4\n Already exist");
    // The refused registration must leave no state block behind on the device.
    EXPECT_EQ(device_->m_Device->StateBlockCount(), blocksBefore);
}

} // namespace

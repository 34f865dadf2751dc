// The 3D device: the choice of device, z-buffer and texture formats from what the driver reports,
// texture binding, batches, and the mesh draws through the transform pipeline.
#include <algorithm>
#include <cmath>

#include "core/base/GameException.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/MMPHeader.h"
#include "render/TransformPipeline.h"
#include "rendertest/RenderScenes.h"
#include "DisplayTestSupport.h"

namespace {

// device_ carries the one reference that Create takes. A test that releases it early must set it
// to null or call Create again, or TearDown would release it a second time.
class DeviceTest : public DisplayTest {
protected:
    void TearDown() override
    {
        if (device_ != nullptr)
            device_->Release();
        DisplayTest::TearDown();
    }

    // A full-screen device on the software display as described by the driver.
    bool Create(const DisplayDriverInfo& driver, int bits, int zDepth, int stencil)
    {
        SetDisplayDrivers({driver});
        // Stored and referenced before the device's own Create runs, so that when that call
        // throws, TearDown or the test can still release the object. An earlier device is
        // overwritten here, so it has to be released first.
        device_ = new CDXDirect3DDevice();
        device_->AddRef();
        // The primary display is asked for with a null GUID, any other driver by its own.
        return device_->Create(&window_, driver.primaryDisplay ? nullptr : &driver.guid, true, 640, 480, bits, 0, 1,
                               zDepth, stencil);
    }

    static D3DDeviceInfo Device(const GUID& guid, uint32_t renderDepths)
    {
        D3DDeviceInfo info = MakeSoftwareDriverInfo().devices[0];
        info.desc.deviceGUID = guid;
        info.desc.dwDeviceRenderBitDepth = renderDepths;
        return info;
    }

    CDXDirect3DDevice* device_ = nullptr;
};

TEST_F(DeviceTest, HalDeviceIsChosenOverTheTnLOne)
{
    DisplayDriverInfo d = MakeSoftwareDriverInfo();
    // The HAL device is neither first nor last in the list, so picking by position would not find
    // it.
    d.devices = {Device(IID_IDirect3DRGBDevice, DDBD_16), Device(IID_IDirect3DHALDevice, DDBD_16 | DDBD_32),
                 Device(IID_IDirect3DTnLHalDevice, DDBD_16 | DDBD_32)};
    ASSERT_TRUE(Create(d, 16, 16, 0));
    EXPECT_EQ(device_->m_DeviceGuid, IID_IDirect3DHALDevice);
    EXPECT_EQ(device_->m_ZBufferMode, D3DZB_TRUE);
}

TEST_F(DeviceTest, RenderDepthTheDeviceLacksIsRefused)
{
    DisplayDriverInfo d = MakeSoftwareDriverInfo();
    d.devices = {Device(IID_IDirect3DHALDevice, DDBD_16)};
    const std::string text = FatalText([&] { Create(d, 32, 16, 0); });
    EXPECT_NE(text.find("Can't create HW IDirect3DDevice# interface - unsupported render bit depth.\n"),
              std::string::npos);
    d.devices = {Device(IID_IDirect3DTnLHalDevice, DDBD_32)};
    // The refused device is still held after the throw, so it is released before the next Create
    // replaces the pointer.
    device_->Release();
    device_ = nullptr;
    EXPECT_NE(FatalText([&] { Create(d, 32, 16, 0); }).find("(w/ or w/o T&L)"), std::string::npos);
}

TEST_F(DeviceTest, ZBufferFormatFollowsTheRenderTargetThenTheRequest)
{
    DisplayDriverInfo d = MakeSoftwareDriverInfo();
    d.zBufferFormats = {MakeZBufferFormat(32, 24, 0), MakeZBufferFormat(16, 16, 0), MakeZBufferFormat(32, 24, 8)};
    ASSERT_TRUE(Create(d, 16, 24, 0));
    // A depth of 24 is asked for and offered, yet the 16-bit format wins because it matches the
    // 16-bit render target.
    EXPECT_EQ(device_->m_ZBufferFormat.ZBufferBitDepth(), 16u); // the render target's depth first
    ASSERT_NE(device_->m_ZBuffer, nullptr);
    EXPECT_EQ(device_->m_ZBuffer->m_Width, 640);
    EXPECT_EQ(device_->m_SmallZBuffer->m_Width, 1);
    device_->Release();

    ASSERT_TRUE(Create(d, 16, 24, 8));
    // The format of 24 depth and 8 stencil bits is the only one listed with a stencil, so it is
    // taken although a 16-bit format would match the render target.
    EXPECT_EQ(device_->m_ZBufferFormat.ZBufferBitDepth(), 24u); // a stencil asks for the stencil formats only
    EXPECT_EQ(device_->m_ZBufferFormat.StencilBitDepth(), 8u);
    EXPECT_NE(device_->m_ZBufferFormat.dwFlags & DDPF_STENCILBUFFER, 0u);
    device_->Release();
    device_ = nullptr;

    // The only format offered has 32 depth bits, which fits neither the render target's 16 nor the
    // requested 24, so Create ends in a fatal report.
    d.zBufferFormats = {MakeZBufferFormat(32, 32, 0)};
    EXPECT_NE(FatalText([&] { Create(d, 16, 24, 0); }).find("Can't find acceptable z-buffer format 24:0.\n"),
              std::string::npos);
}

TEST_F(DeviceTest, TextureFormatTableTakesDxtAndTheKnownChannelLayouts)
{
    DisplayDriverInfo d = MakeSoftwareDriverInfo();
    d.textureFormats = {MakeFourCCFormat(MakeFourCC('D', 'X', 'T', '1')), MakeFourCCFormat(MakeFourCC('D', 'X', 'T', '3')),
                        MakeFourCCFormat(MakeFourCC('U', 'Y', 'V', 'Y')), MakeRGBFormat(16, 0x8000, 0x7C00, 0x3E0, 0x1F),
                        MakeRGBFormat(16, 0, 0xF800, 0x7E0, 0x1F), MakeRGBFormat(8, 0, 0xE0, 0x1C, 0x3)};
    ASSERT_TRUE(Create(d, 16, 16, 0));
    // Four of the six formats are kept: DXT1, DXT3 and the two 16-bit layouts. UYVY and the 8-bit
    // layout are left out.
    EXPECT_EQ(device_->m_FormatTable.size(), 4u);
    EXPECT_TRUE(device_->LookupFormat(MakeFourCC('D', 'X', 'T', '1'), nullptr));
    EXPECT_TRUE(device_->LookupFormat(MakeFourCC('D', 'X', 'T', '3'), nullptr));
    EXPECT_FALSE(device_->LookupFormat(MakeFourCC('U', 'Y', 'V', 'Y'), nullptr));
    DDPIXELFORMAT f;
    // This code finds the layout with one alpha bit and five bits for each colour.
    ASSERT_TRUE(device_->LookupFormat(0x5551, &f));
    EXPECT_EQ(f.dwRGBAlphaBitMask, 0x8000u);
    // The last letter of a four-character code lands in the highest byte, so DXT3 is above DXT1.
    // UYVY would be higher still, but it was not taken into the table.
    EXPECT_EQ(device_->m_HighestFormatCode, MakeFourCC('D', 'X', 'T', '3'));
    device_->Release();

    // Without DXT1 a DXT1 picture takes the 16-bit format of its channel table.
    d.textureFormats = {MakeRGBFormat(16, 0, 0xF800, 0x7E0, 0x1F)};
    ASSERT_TRUE(Create(d, 16, 16, 0));
    CMMPHeader header;
    header.formatTag = MakeFourCC('D', 'X', 'T', '1');
    // Five, six and five bits match the masks 0xF800, 0x7E0 and 0x1F, the one format this driver
    // offers.
    header.red.bits = 5;
    header.green.bits = 6;
    header.blue.bits = 5;
    ASSERT_EQ(device_->FindTextureFormat(header, &f), 1);
    EXPECT_EQ(f.dwRBitMask, 0xF800u);
    header.formatTag = 0x4444;
    // The channel bits still describe the 16-bit format, but a tag of this kind that is not in the
    // table finds nothing; the fallback seen above was for a DXT1 picture.
    EXPECT_EQ(device_->FindTextureFormat(header, &f), 0);

    d.textureSupport = false;
    device_->Release();
    device_ = nullptr;
    EXPECT_NE(FatalText([&] { Create(d, 16, 16, 0); }).find("Choosen HW device have no texture support.\n"),
              std::string::npos);
}

TEST_F(DeviceTest, RebindingTheSameSurfaceIsNotAChange)
{
    ASSERT_TRUE(Create(MakeSoftwareDriverInfo(), 16, 16, 0));
    device_->ResetStatistics();
    // The z-buffer serves only as a surface that is at hand. The first bind counts as a change,
    // the second of the same surface does not, and unbinding counts again.
    device_->BindSurface(0, device_->m_ZBuffer);
    device_->BindSurface(0, device_->m_ZBuffer);
    EXPECT_EQ(device_->m_TextureChanges, 1u);
    device_->BindSurface(0, nullptr);
    EXPECT_EQ(device_->m_TextureChanges, 2u);
    device_->FlushBatch(); // no buffer: nothing drawn
    device_->FlushSecondBatch();
    EXPECT_EQ(device_->m_DrawCalls, 0u);
    EXPECT_FALSE(device_->ReserveBatch(3, 3));
    // The default stage blocks were recorded.
    for (uint32_t block : CDXDirect3DDevice::s_DefaultStateBlocks)
        EXPECT_NE(block, 0u);
}

// mesh_ points at the fixture's own arrays, so a test changes the mesh by changing block_ and can
// read back the colours that a draw writes. The four corners form one rectangle, cut into the
// triangles 0-1-2 and 0-2-3.
class MeshDrawTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        device_ = rendertest::CreateSceneDevice();
        ASSERT_NE(device_, nullptr);
        mesh_.positions = &block_;
        mesh_.positionBlockCount = 1;
        mesh_.normalBlockCount = 1;
        mesh_.diffuse = diffuse_;
        mesh_.specular = specular_;
        mesh_.texCoords = uv_;
        mesh_.corners = corners_;
        mesh_.cornerCount = 4;
        mesh_.indices = indices_;
        mesh_.indexCount = 6;
        mesh_.flags = MESH_CLIP | MESH_DRAWN_BOUNDS;
    }
    void TearDown() override
    {
        device_->Release();
        DisplayTest::TearDown();
    }
    // Sets an upright rectangle from x0 to x1 and from -1 to 1 in y, at depth z. A block keeps its
    // four x values together, then the y, z and w values.
    void Place(float x0, float x1, float z)
    {
        block_ = {{x0, x1, x1, x0}, {-1, -1, 1, 1}, {z, z, z, z}, {1, 1, 1, 1}};
    }

    CDXDirect3DDevice* device_ = nullptr;
    CPositionBlock block_{};
    uint32_t diffuse_[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t specular_[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    CTexCoord uv_[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    CCorner corners_[4] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    uint16_t indices_[6] = {0, 1, 2, 0, 2, 3};
    CMeshRecord mesh_;
};

TEST_F(MeshDrawTest, PartlyVisibleMeshDrawsClippedAndInvisibleOneNothing)
{
    // At depth 10 the view spans -10 to 10 in x, so the corners at -20 lie outside and those at 2
    // inside. The latter land right of the screen's middle, 48.
    Place(-20, 2, 10); // reaches far out to the left
    device_->ResetStatistics();
    EXPECT_EQ(device_->DrawMesh(mesh_), 1);
    EXPECT_EQ(device_->m_DrawCalls, 1u);
    EXPECT_GT(device_->m_Triangles, 2u);   // the clipper made more triangles
    EXPECT_EQ(device_->m_DrawnBounds.left, 0); // the bounds of the vertices inside
    EXPECT_GT(device_->m_DrawnBounds.right, 48);

    Place(30, 40, 10); // wholly right of the view
    device_->ResetStatistics();
    // The result 2 means that nothing was visible, against 1 for a mesh that was drawn.
    EXPECT_EQ(device_->DrawMesh(mesh_), 2);
    EXPECT_EQ(device_->m_DrawCalls, 0u);
    EXPECT_EQ(device_->m_Vertices, 0u);

    // Without clipping the mesh goes straight to the screen through stack 1.
    Place(-2, 2, 10);
    // Leaving out MESH_CLIP skips the clipper, so the two triangles stay two. MESH_REPLACE_COLOURS
    // makes the draw overwrite the mesh's own colours: diffuse takes the ambient colour, and
    // specular takes specularAlpha in its top byte.
    mesh_.flags = MESH_DRAWN_BOUNDS | MESH_REPLACE_COLOURS;
    mesh_.specularAlpha = 0x40;
    device_->m_AmbientColor = 0xFF102030;
    device_->ResetStatistics();
    EXPECT_EQ(device_->DrawMesh(mesh_), 1);
    EXPECT_EQ(device_->m_Triangles, 2u);
    EXPECT_EQ(diffuse_[3], 0xFF102030u);
    EXPECT_EQ(specular_[0], 0x40000000u);
    // The exact place is 48 - 48 * 2 / 10 = 38.4 and on the right 57.6; the bounds are rounded
    // outwards to 38 and 58.
    EXPECT_EQ(device_->m_DrawnBounds.left, 48 - 10); // x = -2 at depth 10 with a 90-degree view
    EXPECT_EQ(device_->m_DrawnBounds.right, 48 + 10);
}

TEST_F(MeshDrawTest, QuadMeshesScaleTheirDepthAndSkipWhatIsOutside)
{
    Place(-2, 2, 10);
    CQuadMeshRecord quads;
    quads.positions = &block_;
    quads.texCoords = uv_;
    quads.blockCount = 1;
    quads.indices = indices_;
    quads.indexCount = 6;
    device_->ResetStatistics();
    // Here a drawn mesh gives 0, unlike DrawMesh, which gives 1; 2 means skipped in both.
    EXPECT_EQ(device_->DrawMeshQuads(quads), 0);
    EXPECT_EQ(device_->m_Triangles, 2u);
    CBoundingVolume outside;
    outside.flags = BOUNDING_SPHERE;
    // The sphere lies behind the viewer while the vertices are still in view, so it is the volume
    // alone that makes the draw skip them.
    outside.centre = {0, 0, -50};
    outside.radius = 1;
    quads.volume = &outside;
    EXPECT_EQ(device_->DrawMeshQuads(quads), 2);
}

// A mesh's drawn bounds are those of all its vertices, however many: the bounds of eleven equal the
// union of those of its first six and its last six, the sides found in different vertices (one in the
// last three), and a vertex that is not a number left out.
TEST_F(MeshDrawTest, DrawnBoundsOfManyVerticesAreTheUnionOfTheirParts)
{
    CPositionBlock blocks[3] = {};
    // The smallest x, -3, is vertex 9 and the largest, 3.5, is vertex 6. The one that is not a
    // number is vertex 7, so it falls in the second part.
    const float xs[11] = {0.5f, -1.0f, 1.5f, 0.0f, 2.0f, -0.5f, 3.5f, std::nanf(""), 1.0f, -3.0f, 0.25f};
    const float ys[11] = {0.0f, -2.5f, 1.0f, 0.5f, -1.0f, 2.0f, 0.0f, 1.5f, -2.0f, 0.75f, 3.0f};
    for (int i = 0; i < 11; ++i) {
        // A block holds four vertices, so vertex 6 goes to block 1, place 2. Eleven vertices fill
        // two blocks and three places of the third.
        blocks[i / 4].x[i % 4] = xs[i];
        blocks[i / 4].y[i % 4] = ys[i];
        blocks[i / 4].z[i % 4] = 10.0f;
        blocks[i / 4].w[i % 4] = 1.0f;
    }
    CCorner corners[11];
    for (int i = 0; i < 11; ++i)
        corners[i] = {static_cast<uint16_t>(i), 0, 0};
    mesh_.positions = blocks;
    mesh_.positionBlockCount = 3;
    mesh_.flags = MESH_DRAWN_BOUNDS;
    const auto boundsOf = [&](int first, int count) {
        mesh_.corners = corners + first;
        mesh_.cornerCount = count;
        // One triangle is enough to get the mesh drawn; the bounds still have to cover all count
        // corners, not just the three that are indexed.
        mesh_.indexCount = 3;
        EXPECT_EQ(device_->DrawMesh(mesh_), 1);
        return device_->m_DrawnBounds;
    };
    // The parts are vertices 0 to 5 and 5 to 10. Counts of 11 and 6 leave three and two vertices
    // over after groups of four, so the handling of a remainder is covered as well.
    const RECT all = boundsOf(0, 11), head = boundsOf(0, 6), tail = boundsOf(5, 6);
    EXPECT_EQ(all.left, std::min(head.left, tail.left));
    EXPECT_EQ(all.right, std::max(head.right, tail.right));
    EXPECT_EQ(all.top, std::min(head.top, tail.top));
    EXPECT_EQ(all.bottom, std::max(head.bottom, tail.bottom));
    EXPECT_LT(tail.left, head.left); // the leftmost vertex is among the last three
    EXPECT_LT(all.left, all.right);
}

} // namespace

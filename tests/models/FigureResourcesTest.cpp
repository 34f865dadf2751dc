// The mesh cache: models from their part lists or model sets, shared while the morph parameters are
// close, re-blended in place while only the cache and one holder use them.
#include "core/base/ReportError.h"
#include "models/manager/ModelSet.h"
#include "models/mesh/FigureMesh.h"
#include "models/resources/FigureResources.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "MeshTestSupport.h"

namespace {

class FigureResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device_ = CreateMeshTestDevice();
        ASSERT_NE(device_, nullptr);
        // "hero": a FIG8 head, a six-variant body and a tail without entry. "knight": a model set
        // whose mesh archive holds its part list and its one part.
        std::vector<uint8_t> truncated = WriteTestFig(MakeQuadAtDepth(1, '1', 5));
        truncated.resize(truncated.size() - 1);
        WriteTestArchive(dir_.File("figures.res"),
                         {{"hero.lnk", WriteTestLink({{"head", ""}, {"body", "head"}, {"tail", "body"}, {"arm", "body"}})},
                          {"herohead.fig", WriteTestFig(MakeQuadAtDepth(8, '8', 5))},
                          {"herobody.fig", WriteTestMesh6(MakeQuadAtDepth(6, '1', 5))},
                          {"heroarm.fig", truncated},
                          {"knight.mod", TestArchiveImage({{"knight", WriteTestLink({{"shield", ""}})},
                                                      {"shield", WriteTestFig(MakeQuadAtDepth(1, '1', 7))}})},
                          {"knight.anm", TestArchiveImage({{"walk", TestArchiveImage({{"shield", {1, 2, 3}}})}})},
                          {"shared.fig", WriteTestFig(MakeQuadAtDepth(1, '1', 1))}});
        WriteTestArchive(dir_.File("menus.res"), {{"shared.fig", WriteTestFig(MakeQuadAtDepth(1, '1', 2))},
                                                  {"icon.lnk", WriteTestLink({{"", ""}})},
                                                  {"icon.fig", WriteTestFig(MakeQuadAtDepth(1, '1', 3))}});
        resources_ = new CFigureResources(device_, dir_.Path() + "/");
        resources_->AddRef();
    }
    void TearDown() override
    {
        if (resources_ != nullptr)
            resources_->Release();
        if (device_ != nullptr)
            device_->Release();
    }

    // The z of the first vertex of a part.
    float FirstZ(CFigureMesh* mesh, const std::string& part)
    {
        const CPositionBlock* positions = nullptr;
        int blocks = 0;
        if (!mesh->GetPartArrays(part, &positions, nullptr, nullptr, &blocks, nullptr) || blocks == 0)
            return -1.0f;
        return positions[0].z[0];
    }

    CQuietFatalReports quiet_;
    TempDir dir_;
    CDXDirect3DDevice* device_ = nullptr;
    CFigureResources* resources_ = nullptr;
};

TEST_F(FigureResourcesTest, ModelsAreReadFromTheirPartListsAndMissingPartsAreSkipped)
{
    const int reports = GetReportCount();
    CFigureMesh* hero = resources_->GetFigure("hero", 1, 0, 0, false);
    ASSERT_NE(hero, nullptr);
    std::vector<std::string> names;
    hero->GetPartNames(names);
    // No tail entry, and the arm's entry is one byte short: both are left out without a word.
    EXPECT_EQ(names, (std::vector<std::string>{"body", "head"}));
    EXPECT_EQ(GetReportCount(), reports);
    // Variant 1 of the quads: x + 1, y + 10, z + 100, in both layouts.
    EXPECT_FLOAT_EQ(FirstZ(hero, "head"), 105.25f);
    EXPECT_FLOAT_EQ(FirstZ(hero, "body"), 105.25f);
    const CFigureMesh::SPartRecord* head = hero->FindPartRecord("head");
    EXPECT_EQ(head->textureType, 3u);
    EXPECT_EQ(head->materialType, 17u);
    // The volume is fitted to the blended positions, not taken from the entry's bounds.
    EXPECT_NE(head->volume.flags & BOUNDING_SPHERE, 0u);
    EXPECT_FLOAT_EQ(head->volume.centre.z, 105.25f);
    EXPECT_EQ(resources_->GetMemorySize(), hero->GetMemorySize());

    // A part asked for later comes from its entry; a missing one stays missing.
    EXPECT_FALSE(hero->LoadPart("tail"));
    EXPECT_TRUE(hero->LoadPart("head"));
    EXPECT_EQ(resources_->GetCachedCount(), 1);
}

TEST_F(FigureResourcesTest, MeshesAreSharedWhileTheParametersAreClose)
{
    CFigureMesh* a = resources_->GetFigure("hero", 0.5f, 0.5f, 0.5f, false);
    EXPECT_EQ(resources_->GetFigure("hero", 0.5f, 0.5f, 0.5f, false), a);
    EXPECT_EQ(resources_->GetFigure("hero", 0.5f, 0.5f, 0.501f, false), a); // squared distance 0.000001
    CFigureMesh* b = resources_->GetFigure("hero", 0.5f, 0.5f, 0.51f, false);
    EXPECT_NE(b, a);
    EXPECT_EQ(resources_->GetCachedCount(), 2);
    // A fresh request always loads, and keeps the new mesh under the same name.
    CFigureMesh* c = resources_->GetFigure("hero", 0.5f, 0.5f, 0.5f, true);
    EXPECT_NE(c, a);
    EXPECT_EQ(resources_->GetCachedCount(), 3);
    EXPECT_EQ(resources_->GetFigure("hero", 0.5f, 0.5f, 0.5f, false), a); // the first in the cache
    EXPECT_EQ(resources_->GetMemorySize(), a->GetMemorySize() + b->GetMemorySize() + c->GetMemorySize());
    EXPECT_EQ(a->GetCount(), 1); // the cache's own reference

    // Parts by list: the cached mesh gets what it lacks.
    CFigureMesh* parts = resources_->GetFigureParts("hero", {"head", "arm", "tail"}, 0.5f, 0.5f, 0.5f, false);
    EXPECT_EQ(parts, a);
    CFigureMesh* only = resources_->GetFigureParts("hero", {"head"}, 0.7f, 0, 0, false);
    std::vector<std::string> names;
    only->GetPartNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"head"});
    only = resources_->GetFigureParts("hero", {"body"}, 0.7f, 0, 0, false);
    names.clear();
    only->GetPartNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"body", "head"}));

    a->AddRef();
    resources_->ClearCache();
    EXPECT_EQ(resources_->GetCachedCount(), 0);
    EXPECT_EQ(a->GetCount(), 1); // still held by its figure
    EXPECT_TRUE(a->HasPart("head"));
    a->Release();
}

TEST_F(FigureResourcesTest, SetMorphReblendsInPlaceOnlyForOneHolder)
{
    CFigureMesh* mesh = resources_->GetFigure("hero", 0, 0, 0, false);
    mesh->AddRef(); // the cache and one figure: count 2
    EXPECT_FLOAT_EQ(FirstZ(mesh, "head"), 5.25f);
    ASSERT_EQ(resources_->SetMorph(mesh, 0, 0, 1), mesh);
    // FIG8 corner (0, 0, 1) is variant 4; the six-variant corner (0, 0, 1) is variant 3.
    EXPECT_FLOAT_EQ(FirstZ(mesh, "head"), 405.25f);
    EXPECT_FLOAT_EQ(FirstZ(mesh, "body"), 305.25f);
    EXPECT_FLOAT_EQ(mesh->FindPartRecord("head")->volume.centre.z, 405.25f);
    EXPECT_EQ(mesh->GetMorph().p3, 1.0f);
    EXPECT_EQ(resources_->GetCachedCount(), 1);

    // A second holder: the others keep their mesh, the caller gets another.
    mesh->AddRef();
    CFigureMesh* other = resources_->SetMorph(mesh, 1, 1, 1);
    EXPECT_NE(other, mesh);
    EXPECT_FLOAT_EQ(FirstZ(other, "head"), 705.25f); // FIG8 variant 7
    EXPECT_FLOAT_EQ(FirstZ(other, "body"), 505.25f); // six-variant variant 5
    EXPECT_FLOAT_EQ(FirstZ(mesh, "head"), 405.25f);
    mesh->Release();
    mesh->Release();
}

TEST_F(FigureResourcesTest, ModelSetsAreFoundOnceAndLookedForAgainWhenMissing)
{
    CModelSet* knight = resources_->GetModelSet("knight");
    ASSERT_NE(knight, nullptr);
    EXPECT_EQ(resources_->GetModelSet("knight"), knight);
    EXPECT_EQ(knight->GetBoneArchive().GetResource("shield", nullptr), nullptr); // no ".bon": empty
    CMappedViewResource* walk = knight->FindAnimation("walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(knight->FindAnimation("walk"), walk);
    EXPECT_EQ(knight->FindAnimation("run"), nullptr);
    uint32_t size = 0;
    EXPECT_NE(walk->GetResource("shield", &size), nullptr);
    EXPECT_EQ(size, 3u);

    // The model's parts come from its set.
    CFigureMesh* mesh = resources_->GetFigure("knight", 0, 0, 0, false);
    EXPECT_FLOAT_EQ(FirstZ(mesh, "shield"), 7.25f);

    // Without a ".mod" nothing is kept: an archive added later is searched on the next call.
    EXPECT_EQ(resources_->GetModelSet("squire"), nullptr);
    WriteTestArchive(dir_.File("more.res"), {{"squire.mod", TestArchiveImage({{"squire", WriteTestLink({})}})}});
    EXPECT_EQ(resources_->AddArchive(dir_.File("more.res")), 1);
    EXPECT_NE(resources_->GetModelSet("squire"), nullptr);
}

TEST_F(FigureResourcesTest, ArchivesAreAskedInOrderAndOpenedOnce)
{
    // "shared.fig" is in both; the one of "figures.res" (z 1) wins over "menus.res" (z 2). The part
    // name "" makes the entry name the model name plus ".fig".
    CFigureMesh* shared = resources_->GetFigureParts("shared", {""}, 0, 0, 0, false);
    EXPECT_FLOAT_EQ(FirstZ(shared, ""), 1.25f);
    CFigureMesh* icon = resources_->GetFigure("icon", 0, 0, 0, false);
    EXPECT_FLOAT_EQ(FirstZ(icon, ""), 3.25f);

    EXPECT_EQ(resources_->GetArchiveCount(), 2);
    EXPECT_EQ(resources_->AddArchive(dir_.File("figures.res")), 1);
    EXPECT_EQ(resources_->GetArchiveCount(), 2);
    EXPECT_EQ(resources_->AddArchive(dir_.File("nothing.res")), 0);
    EXPECT_EQ(resources_->GetArchiveCount(), 2);
}

TEST_F(FigureResourcesTest, AMissingPartListIsFatal)
{
    try {
        resources_->GetFigure("nobody", 0, 0, 0, false);
        ADD_FAILURE() << "no report";
    } catch (const CFatalReport& report) {
        EXPECT_NE(std::string(report.what()).find("Can't find link file for \"nobody\"\n"), std::string::npos);
    }
    EXPECT_EQ(resources_->GetCachedCount(), 0);
}

TEST_F(FigureResourcesTest, AMeshHeldAfterTheCacheIsGoneNoLongerReachesIt)
{
    CFigureMesh* mesh = resources_->GetFigure("hero", 0, 0, 0, false);
    mesh->AddRef();
    resources_->Release();
    resources_ = nullptr;
    ASSERT_EQ(mesh->GetCount(), 1);
    EXPECT_EQ(mesh->GetOwner(), nullptr);
    EXPECT_FALSE(mesh->LoadPart("tail"));
    CAlignedArray<uint32_t> diffuse, specular;
    mesh->FillPartColours("head", 0xFFFFFFFF, 0, diffuse, specular);
    SFigurePartDraw draw;
    draw.diffuse = diffuse.GetData();
    draw.specular = specular.GetData();
    EXPECT_EQ(mesh->DrawPart("head", draw), VISIBLE_OUTSIDE);
    mesh->Release();
}

} // namespace

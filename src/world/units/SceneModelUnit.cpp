#include "world/units/SceneModelUnit.h"

#include "core/objects/BaseManager.h"
#include "core/objects/HalfKind.h"
#include "models/figures/FigureClientSpecific.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/client/Object3DClientSpecific.h"

CFakeUnit::~CFakeUnit()
{
    scene.Destroy();
    scene.SetOwner(nullptr);
    ReleaseScene();
}

void CFakeUnit::ReleaseScene()
{
    // The figures drawn as the unit's parts leave its part lists before they go.
    for (const std::unique_ptr<CMorphFigure>& figure : sceneFigures)
        RemovePart(figure.get());
    // The nodes point at the figures: the tree goes first.
    scene.Destroy();
    sceneFigures.clear();
    sceneArray2.clear();
    sceneArray3.clear();
    sceneArray4.clear();
    sceneTextureSlots.clear();
    sceneMaterialSlots.clear();
}

int CFakeUnit::Init()
{
    scene.Clear();
    scene.SetOwner(this);
    return CUnit::Init();
}

void CFakeUnit::Done()
{
    for (const std::unique_ptr<CMorphFigure>& figure : sceneFigures)
        RemovePart(figure.get());
    scene.Destroy();
    scene.SetOwner(nullptr);
    CUnit::Done();
    sceneFigures.clear();
}

int CFakeUnit::LoadScene(const char* path, const char* mappingPath)
{
    // The unit lets go of its scene first: a load that fails leaves it without one.
    CBaseObject* owner = scene.GetOwner();
    ReleaseScene();
    scene.SetOwner(owner);
    CLoadedScene loaded;
    if (LoadAMFScene(path != nullptr ? path : "", mappingPath != nullptr ? mappingPath : "", loaded) == 0)
        return 0;

    scene.TakeTree(loaded.hierarchy);
    sceneFigures = std::move(loaded.figures);
    sceneArray2 = std::move(loaded.objects);
    sceneArray3 = std::move(loaded.materials);
    sceneArray4 = std::move(loaded.frames);
    sceneTextureSlots = std::move(loaded.textureSlots);
    sceneMaterialSlots = std::move(loaded.materialSlots);
    m_LocalPosition = {0.0f, 0.0f, 2000.0f};

    // The halves come from the world that draws: a world without figure halves gives none.
    auto* world = GetManager() != nullptr ? dynamic_cast<CMapObjectWorld*>(GetOwner()) : nullptr;
    CBaseManager* halves = world != nullptr ? world->GetSpecificManager() : nullptr;
    auto* clientWorld = GetManager() != nullptr ? dynamic_cast<IFigureClientWorld*>(GetOwner()) : nullptr;
    if (halves != nullptr) {
        for (const std::unique_ptr<CMorphFigure>& figure : sceneFigures) {
            CBaseObject* instance = halves->RegisterInstant(TypeNumber(HalfKind::Figure), -1);
            auto* half = dynamic_cast<CFigureClientSpecific*>(instance);
            if (half == nullptr) {
                if (instance != nullptr)
                    instance->Release();
                continue;
            }
            half->SetClientWorld(clientWorld);
            figure->SetClientSpecific(half);
            // A figure that can be drawn is one of the unit's parts.
            AddPart(figure.get());
        }
    }
    // The texture sets of the unit's half take the textures the mapping file names, and their
    // material groups the parameters of their material types.
    if (auto* half = dynamic_cast<CObject3DClientSpecific*>(GetHalf3D())) {
        for (const CSceneTextureSlot& slot : sceneTextureSlots) {
            half->NameTextureSlot(slot.textureType, slot.name.c_str());
            for (const CSceneMaterialSlot& material : sceneMaterialSlots)
                if (material.textureType == slot.textureType)
                    half->FillMaterialSlot(material.textureType, material.materialType);
        }
    }
    return 1;
}

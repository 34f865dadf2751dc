// The manager of the figures of a world and the keeper of the figure archives "figures.res" and
// "menus.res" (asked in that order): it makes figures by type key and gives each a client half,
// finds figure files, bounds and model sets in the archives, loads interface figures and reads the
// menu rectangles.
//
//   CFigureManager figures;
//   figures.SetFigureWorld(&clientWorld);             // the maker of the figures' client halves
//   figures.Create(&clientWorld);                     // opens the archives, reads "menus.reg"
//   CFigure* arm = figures.CreateFigure("hero", "arm", 0, 0, 0, 0, 1);
//   figures.LoadFigureFile(arm, nullptr, 0.5f, 0.5f, 0.0f);
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/resources/ResourceManager.h"
#include "models/animation/AnimationResources.h"
#include "models/figures/Figure.h"
#include "models/manager/MenuRects.h"

class CI3DFigure;
class CMappedViewResource;
class CModelSet;
class IFigureWorld;
struct CBoundingVolume;

// The type of a figure's client half in the world's specific manager.
constexpr int32_t FIGURE_TYPE_CLIENT_HALF = 69;

// Type keys of the animation objects (the figures' keys are FigureTypeKey).
enum AnimationTypeKey : int32_t {
    ANIMATION_TYPE_TRACK = 12299,
    ANIMATION_TYPE_NODE = 12300,
    ANIMATION_TYPE_SYSTEM = 12301,
};

// A new figure or animation object of a type key (65 to 68, 12299 to 12301); null for any other key.
CBaseObject* CreateFigureInstance(int32_t type);

class CFigureManager : public CResourceManager, public CAnimationResources {
public:
    static constexpr const char* kFiguresArchive = "figures.res";
    static constexpr const char* kMenusArchive = "menus.res";
    // Names joined for a look-up hold at most this many characters; a longer one finds nothing.
    static constexpr size_t kMaxJoinedName = 511;

    CFigureManager() = default;
    ~CFigureManager() override;

    // The base Init, then the two archives from the resources path and the menu rectangles; 1.
    int Init() override;
    // The model sets read in place from the archives, so they go before the archives close.
    void Done() override;
    const char* GetClassName() const override { return "CFigureManager"; }
    ClassId GetClassId() const override { return ClassId::CFigureManager; }
    const char* GetTableName() const override { return "figures"; }
    // The figure classes by type key, the key written into the instance; null for any other key.
    CBaseObject* CreateInstance(int32_t type) override;
    // 1 always; an archive of exactly that name is opened once, one that does not open finds nothing.
    int AddResource(const char* path) override;
    // Figures of types 65 to 68 get a client half from the world.
    CBaseObject* RegisterInstant(int32_t type, int32_t key) override;

    // The world that makes the client halves; null: none are made.
    void SetFigureWorld(IFigureWorld* world) { m_FigureWorld = world; }
    // The folder whose archives Init opens; empty: the settings' resources folder.
    void SetResourcesPath(const std::string& path) { m_ResourcesPath = path; }
    IFigureWorld* GetFigureWorld() const { return m_FigureWorld; }

    // An unloaded figure (type 66 with the morph flag, else 65) named prefix + name's entry.
    CFigure* CreateFigure(const char* prefix, const char* name, int, int, int, int, int morph);
    // Loads the figure's entry (the set's mesh archive under its name, else "<prefix><name>.fig");
    // a missing one is fatal. Answers 1.
    int LoadFigureFile(CFigure* figure, CMappedViewResource* meshArchive, float p1, float p2, float p3);
    // An interface figure loaded from "<name>.fig" and never culled; empty for a null name; null
    // (and nothing kept) when the entry is missing.
    CI3DFigure* LoadInterfaceFigure(const char* name);
    // The blended bounds of "<prefix><name>.fig" without loading the mesh; 0 when it is missing.
    int ComputeBounds(CBoundingVolume& out, CMappedViewResource* meshArchive, const char* prefix, const char* name,
                      float p1, float p2, float p3);
    // The model set of the name, opened once and kept; null (nothing kept) without a ".mod" entry.
    CModelSet* GetModelSet(const char* name) override;
    // Skeletons, bone records and animation tracks of the animation classes (FigureManagerAnimation.cpp).
    int LoadSkeleton(CAnimationSystem2& system, const char* modelName) override;
    int BindBones(CModelSet* modelSet, CAnimationNode& node) override;
    int BindTrack(CAnimationNode& node, CAnimationTrack& track, const CAnimationRecord* animation) override;
    int BindModelAnimation(CAnimationSystem2& system, const char* modelName, const CAnimationRecord* animation) override;
    // Reads the eleven rectangles of "menus.reg" into the table; anything missing is fatal. Answers 1.
    int LoadMenuRects(RECT* table);

private:
    // The entry in the archives, or null; a joined name that is too long finds nothing.
    const uint8_t* FindEntry(const std::string& name, uint32_t* size);

    std::unordered_map<std::string, std::unique_ptr<CModelSet>> m_ModelSets;
    IFigureWorld* m_FigureWorld = nullptr;
    std::string m_ResourcesPath;
};

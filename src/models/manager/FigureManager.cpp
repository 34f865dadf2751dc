/*
 * Opens the figure and menu archives and turns named entries in them into figures, bounds, model
 * sets and menu rectangles. Init runs the base set-up, adds both archives and then reads the menu
 * table, which is itself an archive entry. Entries are pointers into the mapped archives, so the
 * cached model sets built on them are dropped before the base closes anything. New figures pass
 * through RegisterInstant, which also pairs them with a client half when a world is set.
 */
#include "models/manager/FigureManager.h"

#include <vector>

#include "core/base/ReportError.h"
#include "core/resources/FileRegistry.h"
#include "core/resources/MappedViewResource.h"
#include "models/animation/AnimationTypes.h"
#include "models/fig/FigEntry.h"
#include "models/figures/Figure.h"
#include "models/figures/FigureClientSpecific.h"
#include "models/interface/I3DFigure.h"
#include "models/manager/FigureWorld.h"
#include "models/manager/ModelSet.h"
#include "runtime/Settings.h"

RECT g_MenuRects[MENU_RECT_COUNT];

namespace {

struct SMenuRectKey {
    const char* section;
    const char* key;
    // Index into the rectangle table, kept apart from the reading order: the escape menu's Options
    // is read ninth but fills row 10.
    int row;
    const char* message;
};

// In the order they are read; the escape menu's Options goes to the last row.
constexpr SMenuRectKey kMenuRectKeys[] = {
    {"MainMenu", "NewGame", MENU_RECT_MM_NEW_GAME, "Can't get rect for MM NewGame\n"},
    {"MainMenu", "LoadGame", MENU_RECT_MM_LOAD_GAME, "Can't get rect for MM LoadGame\n"},
    {"MainMenu", "ExitGame", MENU_RECT_MM_EXIT_GAME, "Can't get rect for MM ExitGame\n"},
    {"MainMenu", "Options", MENU_RECT_MM_OPTIONS, "Can't get rect for MM Options\n"},
    {"MainMenu", "Credits", MENU_RECT_MM_CREDITS, "Can't get rect for MM Credits\n"},
    {"MainMenu", "Multiplayer", MENU_RECT_MM_MULTIPLAYER, "Can't get rect for MM Multiplayer\n"},
    {"EscMenu", "SaveGame", MENU_RECT_EM_SAVE_GAME, "Can't get rect for EM SaveGame\n"},
    {"EscMenu", "LoadGame", MENU_RECT_EM_LOAD_GAME, "Can't get rect for EM LoadGame\n"},
    {"EscMenu", "Options", MENU_RECT_EM_OPTIONS, "Can't get rect for EM Options\n"},
    {"EscMenu", "ResumeGame", MENU_RECT_EM_RESUME_GAME, "Can't get rect for EM ResumeGame\n"},
    {"EscMenu", "ExitMM", MENU_RECT_EM_EXIT_MM, "Can't get rect for EM ExitMM\n"},
};

} // namespace

CFigureManager::~CFigureManager()
{
    m_ModelSets.clear();
}

void CFigureManager::Done()
{
    m_ModelSets.clear();
    CResourceManager::Done();
}

int CFigureManager::Init()
{
    // The base comes first; if it fails, no archive is added and the menu table stays untouched.
    if (!CResourceManager::Init())
        return 0;
    // Folder and archive name are joined as they stand, so the folder must end in its separator:
    // "data/" gives "data/figures.res".
    const std::string& path = m_ResourcesPath.empty() ? g_settings.resourcesPath : m_ResourcesPath;
    AddResource((path + kFiguresArchive).c_str());
    AddResource((path + kMenusArchive).c_str());
    LoadMenuRects(g_MenuRects);
    return 1;
}

CBaseObject* CFigureManager::CreateInstance(int32_t type) { return CreateFigureInstance(type); }

CBaseObject* CreateFigureInstance(int32_t type)
{
    switch (type) {
    case FIGURE_TYPE_SIMPLE:
        return new CSimpleFigure;
    case FIGURE_TYPE_MORPH:
        return new CMorphFigure;
    case FIGURE_TYPE_INTERFACE:
        return new CI3DFigure;
    case FIGURE_TYPE_SKY:
        return new CSkyObject;
    default:
        // The animation objects (12299 to 12301); any other key makes nothing.
        return CreateAnimationInstance(type);
    }
}

CBaseObject* CFigureManager::RegisterInstant(int32_t type, int32_t key)
{
    CBaseObject* instance = CResourceManager::RegisterInstant(type, key);
    // The range test relies on the figure keys being consecutive, 65 to 68; an animation object
    // such as 12300 goes back without a half.
    if (instance == nullptr || type < FIGURE_TYPE_SIMPLE || type > FIGURE_TYPE_SKY || m_FigureWorld == nullptr)
        return instance;
    // A null answer and an object of another class both come out of the cast as null, and the
    // figure then simply stays without a half.
    auto* half = dynamic_cast<CFigureClientSpecific*>(m_FigureWorld->RegisterSpecificInstance(FIGURE_TYPE_CLIENT_HALF));
    if (half != nullptr) {
        half->SetClientWorld(m_FigureWorld);
        static_cast<CFigure*>(instance)->SetClientSpecific(half);
    }
    return instance;
}

CFigure* CFigureManager::CreateFigure(const char* prefix, const char* name, int, int, int, int, int morph)
{
    auto* figure = static_cast<CFigure*>(RegisterInstant(morph != 0 ? FIGURE_TYPE_MORPH : FIGURE_TYPE_SIMPLE, -1));
    if (figure == nullptr)
        return nullptr;
    // Null strings become empty ones. LoadFigureFile later finds the entry by this name and
    // prefix.
    figure->SetName(name != nullptr ? name : "");
    figure->SetPrefix(prefix != nullptr ? prefix : "");
    return figure;
}

int CFigureManager::LoadFigureFile(CFigure* figure, CMappedViewResource* meshArchive, float p1, float p2, float p3)
{
    if (figure == nullptr)
        return 0;
    uint32_t size = 0;
    // Inside a model set a part goes by its bare name; a loose file carries prefix and extension,
    // so "hero" and "arm" give "heroarm.fig".
    const uint8_t* entry = meshArchive != nullptr ? meshArchive->GetResource(figure->GetName(), &size)
                                                  : FindEntry(figure->GetEntryName(), &size);
    if (entry == nullptr) {
        ReportError("Can't open file \"%s%s.fig\"\n", figure->GetPrefix().c_str(), figure->GetName());
        return 0;
    }
    // A figure of a model keeps pointing into the entry (the archive stays open), so it is not
    // given back.
    const uint8_t* cursor = entry;
    figure->LoadMesh(cursor, size, CMorphParams{p1, p2, p3});
    return 1;
}

CI3DFigure* CFigureManager::LoadInterfaceFigure(const char* name)
{
    auto* figure = static_cast<CI3DFigure*>(RegisterInstant(FIGURE_TYPE_INTERFACE, -1));
    if (figure == nullptr || name == nullptr)
        return figure;
    figure->SetName(name);
    figure->SetPrefix("");
    uint32_t size = 0;
    const uint8_t* entry = FindEntry(std::string(name) + ".fig", &size);
    if (entry == nullptr) {
        // The figure was registered before the entry was looked for, so a miss has to take it out
        // again.
        UnregisterInstant(figure);
        return nullptr;
    }
    const uint8_t* cursor = entry;
    figure->LoadMesh(cursor, size, CMorphParams{});
    // An interface figure is always drawn, with clipping: it is never culled.
    figure->m_Volume.flags = 0;
    // Given back only after LoadMesh has read from it; the pointer must not be used below.
    CloseFile(entry);
    return figure;
}

int CFigureManager::AddResource(const char* path)
{
    if (path == nullptr || FindResource(path) >= 0)
        return 1;
    // Entries handed out are pointers into the mapped file, valid while the archive is open.
    m_Resources.push_back({path, std::make_unique<CMappedViewResource>()});
    m_Resources.back().Reader->OpenResource(path, false);
    return 1;
}

const uint8_t* CFigureManager::FindEntry(const std::string& name, uint32_t* size)
{
    // This exit leaves size unwritten, so callers start theirs at 0. A joined name of 511
    // characters still passes, one of 512 does not.
    if (name.size() > kMaxJoinedName)
        return nullptr;
    int found = 0;
    const void* entry = GetResource(name.c_str(), &found);
    if (size != nullptr)
        *size = entry != nullptr ? static_cast<uint32_t>(found) : 0;
    return static_cast<const uint8_t*>(entry);
}

int CFigureManager::ComputeBounds(CBoundingVolume& out, CMappedViewResource* meshArchive, const char* prefix,
                                  const char* name, float p1, float p2, float p3)
{
    if (name == nullptr)
        return 0;
    uint32_t size = 0;
    const uint8_t* entry = meshArchive != nullptr
                               ? meshArchive->GetResource(name, &size)
                               : FindEntry(std::string(prefix != nullptr ? prefix : "") + name + ".fig", &size);
    if (entry == nullptr)
        return 0;
    // An entry too short for its header and bounds has none.
    CBoundingVolume volume = out;
    // The read works on a copy, so a failure leaves the caller's volume as it was.
    if (!ReadMeshEntryBounds(entry, size, CMorphParams{p1, p2, p3}, volume))
        return 0;
    // Flags add up while the other fields are replaced: a caller's 4 and an entry's 1 give 5.
    out.flags |= volume.flags;
    out.centre = volume.centre;
    out.radius = volume.radius;
    out.boxMin = volume.boxMin;
    out.boxMax = volume.boxMax;
    return 1;
}

CModelSet* CFigureManager::GetModelSet(const char* name)
{
    if (name == nullptr)
        return nullptr;
    auto it = m_ModelSets.find(name);
    if (it != m_ModelSets.end())
        return it->second.get();
    uint32_t meshSize = 0, bonesSize = 0, animationsSize = 0;
    const uint8_t* mesh = FindEntry(std::string(name) + ".mod", &meshSize);
    // Only the mesh entry is required. A miss is not remembered, so the next call for the name
    // searches again.
    if (mesh == nullptr)
        return nullptr;
    const uint8_t* bones = FindEntry(std::string(name) + ".bon", &bonesSize);
    const uint8_t* animations = FindEntry(std::string(name) + ".anm", &animationsSize);
    auto set = std::make_unique<CModelSet>();
    set->Attach(mesh, meshSize, bones, bonesSize, animations, animationsSize);
    // The map holds the set through a pointer, so the address returned stays good when further
    // sets are added.
    return m_ModelSets.emplace(name, std::move(set)).first->second.get();
}

int CFigureManager::LoadMenuRects(RECT* table)
{
    uint32_t size = 0;
    const uint8_t* entry = FindEntry("menus.reg", &size);
    if (entry == nullptr) {
        ReportError("Can't open file \"menus.reg\" with the main/esc menu rects\n");
        return 0;
    }
    CFileRegistry registry;
    if (!registry.OpenFromMemory(entry, size)) {
        ReportError("Can't open \"menus.reg\" as .reg with the main/esc menu rects\n");
        return 0;
    }
    std::vector<int> values;
    for (const SMenuRectKey& key : kMenuRectKeys) {
        // Exactly four numbers are accepted, in the order left, top, right, bottom: 10, 20, 110,
        // 60 is 100 wide and 40 high. Rows filled before a failing key keep their new values.
        if (!registry.GetIntArray(key.section, key.key, values) || values.size() != 4) {
            ReportError("%s", key.message);
            return 0;
        }
        table[key.row] = RECT{values[0], values[1], values[2], values[3]};
    }
    return 1;
}

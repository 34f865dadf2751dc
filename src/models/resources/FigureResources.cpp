/*
 * Finds model data in a list of archives, builds meshes from it and keeps them in a cache that
 * holds one reference to each. Requests look for a cached mesh of the same name and nearly the
 * same morph, and otherwise build one part by part. A model is stored either as a set with its own
 * inner archive or as loose entries, and the set pointer, null for loose entries, selects the path
 * through the part readers. Meshes are handed out without a reference for the caller, who must add
 * one to keep a mesh beyond the cache's own.
 */
#include "models/resources/FigureResources.h"

#include "core/base/ReportError.h"
#include "models/fig/LinkEntry.h"
#include "models/manager/ModelSet.h"
#include "models/mesh/FigureMesh.h"
#include "render/DXDirect3DDevice.h"
#include "render/TransformPipeline.h"

namespace {

bool CloseEnough(const CMorphParams& m, float p1, float p2, float p3)
{
    // The squared distance is compared without a root, so the tolerance is in squared units: a
    // difference of 0.1 in one parameter counts as 0.01.
    const float d1 = m.p1 - p1, d2 = m.p2 - p2, d3 = m.p3 - p3;
    return d1 * d1 + d2 * d2 + d3 * d3 < CFigureResources::kMorphTolerance;
}

} // namespace

CFigureResources::CFigureResources(CDXDirect3DDevice* device, const std::string& folder) : m_Device(device)
{
    if (m_Device != nullptr) {
        // The device is kept referenced for as long as the cache lives, since the pipeline pointer
        // is borrowed from it and gets no reference of its own.
        m_Device->AddRef();
        m_Pipeline = m_Device->m_Pipeline;
    }
    // The first prime of the table's list not below 100.
    m_ModelSets.reserve(101);
    // Archives are searched in the order they are added, so an entry present in both comes from
    // the first. A failed open isn't reported here; that archive is just absent from the search.
    AddArchive(folder + "figures.res");
    AddArchive(folder + "menus.res");
}

CFigureResources::~CFigureResources()
{
    for (SArchive& archive : m_Archives)
        archive.reader->Close();
    m_Archives.clear();
    m_ModelSets.clear();
    if (m_Device != nullptr)
        m_Device->Release();
    m_Device = nullptr;
    // Meshes that figures still hold outlive the cache; they must not reach back into it.
    for (auto& entry : m_Cache) {
        CFigureMesh* mesh = entry.second.mesh;
        // The cache accounts for one reference, so a count above 1 means someone else holds the
        // mesh. This must run before the cache releases its references, while every listed mesh
        // still exists.
        if (mesh->GetCount() > 1)
            mesh->ForgetOwner();
    }
    ClearCache();
}

int CFigureResources::Release()
{
    // The new count is kept in a local because the member is gone once the object has deleted
    // itself.
    const int count = --m_Count;
    if (count <= 0)
        delete this;
    return count;
}

int CFigureResources::AddArchive(const std::string& path)
{
    for (const SArchive& archive : m_Archives) {
        // A path already in the list counts as success and isn't opened again, so repeated calls
        // don't lengthen the search.
        if (archive.path == path)
            return 1;
    }
    auto reader = std::make_unique<CMappedViewResource>();
    if (!reader->Open(path.c_str(), false))
        return 0;
    m_Archives.push_back({path, std::move(reader)});
    return 1;
}

const uint8_t* CFigureResources::FindEntry(const std::string& name, uint32_t* size)
{
    for (SArchive& archive : m_Archives) {
        if (const uint8_t* entry = archive.reader->GetResource(name.c_str(), size))
            return entry;
    }
    return nullptr;
}

CModelSet* CFigureResources::GetModelSet(const std::string& name)
{
    auto it = m_ModelSets.find(name);
    if (it != m_ModelSets.end())
        return it->second.get();
    uint32_t meshSize = 0, bonesSize = 0, animationsSize = 0;
    // Only the mesh entry decides whether the model is a set; bones and animations may be missing
    // and are then attached as null. A failed lookup isn't remembered, so a model of loose entries
    // is searched for again on each call, and an archive added later can still supply the set.
    const uint8_t* mesh = FindEntry(name + ".mod", &meshSize);
    if (mesh == nullptr)
        return nullptr;
    const uint8_t* bones = FindEntry(name + ".bon", &bonesSize);
    const uint8_t* animations = FindEntry(name + ".anm", &animationsSize);
    auto set = std::make_unique<CModelSet>();
    set->Attach(mesh, meshSize, bones, bonesSize, animations, animationsSize);
    return m_ModelSets.emplace(name, std::move(set)).first->second.get();
}

const uint8_t* CFigureResources::FindPartEntry(CModelSet* set, const std::string& model, const std::string& part,
                                               uint32_t* size)
{
    // A set is the sole source for its model's parts, with no fall back to loose entries. Without
    // one, the names are joined directly: model "hero" and part "torso" give "herotorso.fig".
    if (set != nullptr)
        return set->GetMeshArchive().GetResource(part.c_str(), size);
    return FindEntry(model + part + ".fig", size);
}

bool CFigureResources::ReadPartEntry(CFigureMesh* mesh, const std::string& part, const uint8_t* entry, uint32_t size)
{
    // Either layout; a truncated entry, or one whose counts or references do not fit its bytes,
    // leaves the mesh without the part.
    CMeshPartData data;
    if (!ReadMeshEntry(entry, size, mesh->GetMorph(), data, EMeshSections::Copy))
        return false;
    // AddPart refuses a name the mesh already has, and returning here leaves the existing part's
    // type codes and volume as they were. After a success the record lookup below can't come back
    // null.
    if (!mesh->AddPart(part, data.positions.GetData(), data.positions.GetSize(), data.normals.GetData(),
                       data.normals.GetSize(), data.texCoords.data, data.texCoords.count, data.corners.data,
                       data.corners.count, data.extras.data, data.extras.count, data.indices.data,
                       data.indices.count))
        return false;
    CFigureMesh::SPartRecord* record = mesh->FindPartRecord(part);
    record->textureType = data.textureType;
    record->materialType = data.materialType;
    // The entry's own bounds are not used: the volume is fitted to the blended positions.
    if (data.positions.GetSize() > 0 && m_Pipeline != nullptr)
        m_Pipeline->pipeline->FitBoundingVolume(record->volume, data.positions.GetData(), data.positions.GetSize());
    return true;
}

bool CFigureResources::ReadPart(CFigureMesh* mesh, CModelSet* set, const std::string& part)
{
    uint32_t size = 0;
    const uint8_t* entry = FindPartEntry(set, mesh->GetName(), part, &size);
    return entry != nullptr && ReadPartEntry(mesh, part, entry, size);
}

CFigureMesh* CFigureResources::AddToCache(CFigureMesh* mesh)
{
    // A new mesh starts at 0, so this first reference is the cache's own. The cache is keyed by
    // name alone and allows duplicates, which lets meshes with different morphs share a name.
    mesh->AddRef();
    m_Cache.emplace(mesh->GetName(), SCacheEntry{mesh->GetName(), mesh});
    return mesh;
}

CFigureMesh* CFigureResources::LoadFigure(const std::string& name, float p1, float p2, float p3)
{
    CModelSet* set = GetModelSet(name);
    uint32_t size = 0;
    // Inside a set the part list is stored under the bare model name; as a loose entry it carries
    // the ".lnk" suffix.
    const uint8_t* link = set != nullptr ? set->GetMeshArchive().GetResource(name.c_str(), &size)
                                         : FindEntry(name + ".lnk", &size);
    if (link == nullptr) {
        ReportError("Can't find link file for \"%s\"\n", name.c_str());
        return nullptr;
    }
    // A part list that runs past its entry is read as far as it is whole: no parts.
    std::vector<CLinkPair> pairs;
    ReadLinkEntry(link, size, pairs);
    auto* mesh = new CFigureMesh(this, name, p1, p2, p3);
    // Results are ignored on purpose of the loop: a part that can't be read is left out, and the
    // mesh is cached with the rest.
    for (const CLinkPair& pair : pairs)
        ReadPart(mesh, set, pair.part);
    return AddToCache(mesh);
}

CFigureMesh* CFigureResources::CreateFigure(const std::string& name, const std::vector<std::string>& parts, float p1,
                                            float p2, float p3)
{
    CModelSet* set = GetModelSet(name);
    auto* mesh = new CFigureMesh(this, name, p1, p2, p3);
    // The caller's list stands in for the link entry, so no link is looked up, and a mesh is
    // returned even when none of the parts could be read.
    for (const std::string& part : parts)
        ReadPart(mesh, set, part);
    return AddToCache(mesh);
}

CFigureMesh* CFigureResources::FindCached(const std::string& name, float p1, float p2, float p3)
{
    auto [first, last] = m_Cache.equal_range(name);
    for (auto it = first; it != last; ++it) {
        if (CloseEnough(it->second.mesh->GetMorph(), p1, p2, p3))
            return it->second.mesh;
    }
    return nullptr;
}

CFigureMesh* CFigureResources::GetFigure(const std::string& name, float p1, float p2, float p3, bool fresh)
{
    // A fresh mesh is cached beside any older match. Equal keys keep their insertion order, so
    // later requests that accept a cached mesh still find the older one first.
    if (!fresh) {
        if (CFigureMesh* mesh = FindCached(name, p1, p2, p3))
            return mesh;
    }
    return LoadFigure(name, p1, p2, p3);
}

CFigureMesh* CFigureResources::GetFigureParts(const std::string& name, const std::vector<std::string>& parts, float p1,
                                              float p2, float p3, bool fresh)
{
    if (!fresh) {
        if (CFigureMesh* mesh = FindCached(name, p1, p2, p3)) {
            CModelSet* set = GetModelSet(name);
            for (const std::string& part : parts) {
                // Missing parts are added to the shared mesh itself, so its other holders gain
                // them too, and the result may have more parts than were asked for.
                if (!mesh->HasPart(part))
                    ReadPart(mesh, set, part);
            }
            return mesh;
        }
    }
    return CreateFigure(name, parts, p1, p2, p3);
}

bool CFigureResources::LoadPart(CFigureMesh* mesh, const std::string& part)
{
    if (mesh == nullptr)
        return false;
    if (mesh->HasPart(part))
        return true;
    // The answer comes from asking the mesh afterwards, so a missing or unreadable entry simply
    // gives false.
    ReadPart(mesh, GetModelSet(mesh->GetName()), part);
    return mesh->HasPart(part);
}

CFigureMesh* CFigureResources::SetMorph(CFigureMesh* mesh, float p1, float p2, float p3)
{
    if (mesh == nullptr)
        return nullptr;
    // Held by more than the cache and the caller: others keep the mesh they have.
    if (mesh->GetCount() > 2)
        return GetFigure(mesh->GetName(), p1, p2, p3, false);
    const CMorphParams morph{p1, p2, p3};
    // The cache entry needs no update, because lookups compare against the morph stored in the
    // mesh, not a copy in the key.
    mesh->SetMorph(morph);
    CModelSet* set = GetModelSet(mesh->GetName());
    std::vector<std::string> parts;
    mesh->GetPartNames(parts);
    CAlignedArray<CPositionBlock> positions;
    for (const std::string& part : parts) {
        uint32_t size = 0;
        const uint8_t* entry = FindPartEntry(set, mesh->GetName(), part, &size);
        // A part whose entry can't be found or read keeps its previous positions and volume, while
        // the remaining parts still move to the new morph.
        if (entry == nullptr || !ReadMeshEntryPositions(entry, size, morph, positions))
            continue;
        CFigureMesh::SPartRecord* record = mesh->FindPartRecord(part);
        if (positions.GetSize() > 0 && m_Pipeline != nullptr)
            m_Pipeline->pipeline->FitBoundingVolume(record->volume, positions.GetData(), positions.GetSize());
        mesh->SetPartPositions(part, positions.GetData(), positions.GetSize());
    }
    return mesh;
}

void CFigureResources::ClearCache()
{
    // Taken out first: a mesh deleted here must not find itself still listed.
    std::multimap<std::string, SCacheEntry> cache;
    cache.swap(m_Cache);
    // This gives up only the cache's reference: a mesh with no other holder is deleted, and the
    // others live on until their last holder releases them.
    for (auto& entry : cache)
        entry.second.mesh->Release();
}

size_t CFigureResources::GetMemorySize() const
{
    size_t total = 0;
    // Counts cached meshes only; archives and model sets are not included.
    for (const auto& entry : m_Cache)
        total += entry.second.mesh->GetMemorySize();
    return total;
}

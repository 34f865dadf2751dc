// The cache of model meshes: a model is found by name in its model set (the ".mod", ".bon" and
// ".anm" archives of that name) or as loose entries of the figure archives, where its ".lnk" entry
// lists the parts and each part is a mesh entry. Every mesh built is kept under the model's name and
// handed out again while the morph parameters asked for are within a squared distance of 0.00001 of
// those it was blended for. The cache holds one reference per mesh; figures add their own.
//
//   CFigureResources* resources = new CFigureResources(device, ".\\res\\");
//   resources->AddRef();
//   CFigureMesh* hero = resources->GetFigure("hero", 0.2f, 0.5f, 0.0f, false);
//   hero->AddRef();
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/resources/MappedViewResource.h"
#include "models/fig/FigEntry.h"
#include "models/resources/IFigureResources.h"

class CDXDirect3DDevice;
class CFigureMesh;
class CModelSet;
class CTransformPipeline;

class CFigureResources : public IFigureResources {
public:
    static constexpr float kMorphTolerance = 0.00001f;

    // Holds the device (may be null: nothing is drawn and no volumes are fitted) and opens the
    // folder's "figures.res", then its "menus.res".
    CFigureResources(CDXDirect3DDevice* device, const std::string& folder);
    ~CFigureResources() override;
    CFigureResources(const CFigureResources&) = delete;
    CFigureResources& operator=(const CFigureResources&) = delete;

    // The count starts at 0; Release deletes the cache when it reaches 0.
    int AddRef() { return ++m_Count; }
    int Release();

    // 1 when the archive is (or already was) open; 0, without a word, when it cannot be opened.
    int AddArchive(const std::string& path);
    int GetArchiveCount() const { return static_cast<int>(m_Archives.size()); }

    int GetCachedCount() const override { return static_cast<int>(m_Cache.size()); }
    size_t GetMemorySize() const override;
    CFigureMesh* GetFigureParts(const std::string& name, const std::vector<std::string>& parts, float p1, float p2,
                                float p3, bool fresh) override;
    CFigureMesh* GetFigure(const std::string& name, float p1, float p2, float p3, bool fresh) override;
    void ClearCache() override;
    CFigureMesh* SetMorph(CFigureMesh* mesh, float p1, float p2, float p3) override;

    // True when the mesh has the part afterwards.
    bool LoadPart(CFigureMesh* mesh, const std::string& part);
    // The model set of the name, opened once and kept; null (nothing kept) without a ".mod" entry.
    CModelSet* GetModelSet(const std::string& name);

    CDXDirect3DDevice* GetDevice() const { return m_Device; }
    CTransformPipeline* GetPipeline() const { return m_Pipeline; }

private:
    struct SArchive {
        std::string path;
        std::unique_ptr<CMappedViewResource> reader;
    };
    struct SCacheEntry {
        std::string name;
        CFigureMesh* mesh = nullptr; // one reference
    };

    // The entry of the name in the first archive that has it.
    const uint8_t* FindEntry(const std::string& name, uint32_t* size);
    // The entry of a model's part: in its model set's mesh archive, else model + part + ".fig".
    const uint8_t* FindPartEntry(CModelSet* set, const std::string& model, const std::string& part, uint32_t* size);
    CFigureMesh* FindCached(const std::string& name, float p1, float p2, float p3);
    CFigureMesh* LoadFigure(const std::string& name, float p1, float p2, float p3);
    CFigureMesh* CreateFigure(const std::string& name, const std::vector<std::string>& parts, float p1, float p2,
                              float p3);
    CFigureMesh* AddToCache(CFigureMesh* mesh);
    // Reads the part's entry into the mesh; a missing or broken entry is skipped (false).
    bool ReadPart(CFigureMesh* mesh, CModelSet* set, const std::string& part);
    bool ReadPartEntry(CFigureMesh* mesh, const std::string& part, const uint8_t* entry, uint32_t size);

    int m_Count = 0;
    CTransformPipeline* m_Pipeline = nullptr;
    std::vector<SArchive> m_Archives;
    std::unordered_map<std::string, std::unique_ptr<CModelSet>> m_ModelSets;
    CDXDirect3DDevice* m_Device = nullptr; // counted
    std::multimap<std::string, SCacheEntry> m_Cache;
};

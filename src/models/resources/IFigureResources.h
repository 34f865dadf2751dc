// The client world's loader and cache of model meshes, as the world and the figures use it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

class CFigureMesh;

class IFigureResources {
public:
    virtual ~IFigureResources() = default;

    virtual int GetCachedCount() const = 0;
    // The sum of the cached meshes' sizes.
    virtual size_t GetMemorySize() const = 0;
    // A mesh with at least the listed parts (those whose entries exist).
    virtual CFigureMesh* GetFigureParts(const std::string& name, const std::vector<std::string>& parts, float p1,
                                        float p2, float p3, bool fresh) = 0;
    // A mesh with every part of the model's part list.
    virtual CFigureMesh* GetFigure(const std::string& name, float p1, float p2, float p3, bool fresh) = 0;
    virtual void ClearCache() = 0;
    // The mesh to use for new morph parameters: the same one re-blended when only the cache and the
    // caller hold it, else a cached or new one.
    virtual CFigureMesh* SetMorph(CFigureMesh* mesh, float p1, float p2, float p3) = 0;
};

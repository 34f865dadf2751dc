// A model packed as three nested archives named after it: ".mod" (the meshes of its parts and its
// skeleton), ".bon" (its bone records) and ".anm" (its animations, each itself an archive whose
// entries are named after the nodes). The images are entries of the figure archives and stay valid
// while those are open; the set only reads them in place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/resources/MappedViewResource.h"

class CModelSet {
public:
    CModelSet() = default;
    ~CModelSet();
    CModelSet(const CModelSet&) = delete;
    CModelSet& operator=(const CModelSet&) = delete;

    // Attaches the three images; a missing ".bon" or ".anm" (null) leaves its archive empty.
    void Attach(const uint8_t* mesh, size_t meshSize, const uint8_t* bones, size_t bonesSize,
                const uint8_t* animations, size_t animationsSize);
    // The archive of the named animation, attached on first use and kept; null when the set has none.
    CMappedViewResource* FindAnimation(const std::string& name);

    CMappedViewResource& GetMeshArchive() { return m_Mesh; }
    CMappedViewResource& GetBoneArchive() { return m_Bones; }
    CMappedViewResource& GetAnimationArchive() { return m_AnimationArchive; }
    int GetCachedAnimationCount() const { return static_cast<int>(m_Animations.size()); }

private:
    CMappedViewResource m_Mesh;
    CMappedViewResource m_Bones;
    CMappedViewResource m_AnimationArchive;
    std::unordered_map<std::string, std::unique_ptr<CMappedViewResource>> m_Animations;
};

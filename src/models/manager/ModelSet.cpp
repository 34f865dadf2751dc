/*
 * Opens a model's nested archives over images it does not own, and opens single animations out of
 * the third one on first demand.
 */
#include "models/manager/ModelSet.h"

CModelSet::~CModelSet()
{
    // The cached animation archives lie inside the animation image, so they are closed before the
    // archive that holds them.
    for (auto& entry : m_Animations)
        entry.second->Close();
    m_Animations.clear();
    m_AnimationArchive.Close();
    m_Bones.Close();
    m_Mesh.Close();
}

void CModelSet::Attach(const uint8_t* mesh, size_t meshSize, const uint8_t* bones, size_t bonesSize,
                       const uint8_t* animations, size_t animationsSize)
{
    if (mesh != nullptr)
        m_Mesh.Attach(mesh, meshSize);
    if (bones != nullptr)
        m_Bones.Attach(bones, bonesSize);
    if (animations != nullptr)
        m_AnimationArchive.Attach(animations, animationsSize);
}

CMappedViewResource* CModelSet::FindAnimation(const std::string& name)
{
    auto it = m_Animations.find(name);
    if (it != m_Animations.end())
        return it->second.get();
    uint32_t size = 0;
    const uint8_t* entry = m_AnimationArchive.GetResource(name.c_str(), &size);
    // A miss is not cached, so a later call searches again.
    if (entry == nullptr)
        return nullptr;
    auto archive = std::make_unique<CMappedViewResource>();
    archive->Attach(entry, size);
    return m_Animations.emplace(name, std::move(archive)).first->second.get();
}

#include "models/manager/LinkResource.h"

#include <algorithm>

#include "models/fig/LinkEntry.h"
#include "models/manager/FigureManager.h"
#include "models/manager/ModelSet.h"

CLinkResource::CLinkResource(std::vector<std::string> names, const float morph[3]) : m_Names(std::move(names))
{
    m_Entries.resize(m_Names.size());
    if (morph != nullptr)
        std::copy(morph, morph + 3, m_Morph);
}

const CLinkEntry* CLinkResource::GetEntry(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    auto found = std::find(m_Names.begin(), m_Names.end(), name);
    return found != m_Names.end() ? &m_Entries[static_cast<size_t>(found - m_Names.begin())] : nullptr;
}

namespace {

// The model's part list: the skeleton entry of its model set, or "<model>.lnk" for a loose model.
// False when the model has neither or its list does not read.
bool ReadModelLinkPairs(CFigureManager& figures, const char* model, std::vector<CLinkPair>& pairs)
{
    if (model == nullptr || *model == '\0')
        return false;
    // A model set keeps its skeleton under the model's own name; a loose model has "<model>.lnk".
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (CModelSet* set = figures.GetModelSet(model)) {
        data = set->GetMeshArchive().GetResource(model, &size);
    } else {
        int looseSize = 0;
        data = static_cast<const uint8_t*>(figures.GetResource((std::string(model) + ".lnk").c_str(), &looseSize));
        size = looseSize > 0 ? static_cast<uint32_t>(looseSize) : 0;
    }
    return data != nullptr && ReadLinkEntry(data, size, pairs);
}

} // namespace

bool HasLinkData(CFigureManager& figures, const char* model)
{
    std::vector<CLinkPair> pairs;
    return ReadModelLinkPairs(figures, model, pairs);
}

CLinkResource* BuildLinkResource(CFigureManager& figures, const char* model, const std::vector<std::string>* parts,
                                 const float morph[3])
{
    std::vector<CLinkPair> pairs;
    if (!ReadModelLinkPairs(figures, model, pairs))
        return nullptr;
    std::vector<std::string> names;
    for (const CLinkPair& pair : pairs)
        if (parts == nullptr || parts->empty() || std::find(parts->begin(), parts->end(), pair.part) != parts->end())
            names.push_back(pair.part);
    return new CLinkResource(std::move(names), morph);
}

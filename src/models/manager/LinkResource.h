// The link resource of a model: its part list as the model's link data gives it (the ".lnk" entry,
// or the skeleton entry of its model set), built for one set of morph parameters, with the
// attachment data that a world object copies into each part it loads. The world's link factory
// builds it through the figure manager; objects hold it by count.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/objects/RefCounted.h"

class CFigureManager;

// The attachment data of one part.
struct CLinkEntry {
    float values[2] = {};
    // Word 0 is the part's flag word, words 1-3 its local offset, words 4-12 three vectors and
    // word 13 one further value; the last ten follow the morph parameters.
    uint32_t attachment[14] = {};
};

class CLinkResource : public CRefCounted {
public:
    CLinkResource(std::vector<std::string> names, const float morph[3]);

    bool HasEntry(const char* name) const { return GetEntry(name) != nullptr; }
    // Null when the model has no part of that name.
    const CLinkEntry* GetEntry(const char* name) const;
    // The names of the model's parts in their order.
    void GetPartNames(std::vector<std::string>& names) const { names = m_Names; }
    const float* GetMorphParameters() const { return m_Morph; }

private:
    std::vector<std::string> m_Names;
    std::vector<CLinkEntry> m_Entries;
    float m_Morph[3] = {};
};

// The link factory: a new (uncounted) link resource for the model's named parts, or for all of them
// when no names are given; null when the model has no link data. A named part that the model lacks
// gets no entry. The parts of the sample models are given in their model's frame (or about their
// node, which the animation places), so every entry's offset is zero and its flag word clear.
CLinkResource* BuildLinkResource(CFigureManager& figures, const char* model, const std::vector<std::string>* parts,
                                 const float morph[3]);
// True when the model has link data that reads: a skeleton can be loaded for it (from its model
// set, or from the part list of a loose model).
bool HasLinkData(CFigureManager& figures, const char* model);

// What a scene-model unit holds of a loaded ".amf" scene: the node tree with its owner, and the
// figure records the scene brings. The models subsystem builds and fills the tree when it loads a
// scene; here it is only owned, cleared and destroyed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CBaseObject;

// One 136-byte figure record of a loaded scene; its second word is the record's reference count.
struct CSceneFigureRecord {
    uint32_t words[34] = {};
    uint32_t& RefCount() { return words[1]; }
};
static_assert(sizeof(CSceneFigureRecord) == 136);

// A further table entry of a loaded scene (materials, frames); released element by element.
struct CSceneRecord {
    std::vector<uint8_t> bytes;
};

class CSceneHierarchy {
public:
    // Forgets the tree: no nodes, no root, the name "none".
    void Clear()
    {
        nodeCount = 0;
        root = -1;
        name = "none";
    }
    // Forgets the tree and everything it named.
    void Destroy()
    {
        Clear();
        name.clear();
    }
    void SetOwner(CBaseObject* newOwner) { owner = newOwner; }
    CBaseObject* GetOwner() const { return owner; }

    CBaseObject* owner = nullptr;
    int nodeCount = 0;
    int root = -1;
    std::string name;
};

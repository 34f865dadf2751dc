// The links between point lights and the ground vertices they reach. One vertex can be reached by
// several lights and a light reaches many vertices, so the links are taken from one process-wide
// pool of blocks of 1000 instead of being allocated one by one.
#pragma once
#include <cstddef>

class CLight;
struct SLightLinkBlock;

struct SLightLink {
    SLightLink* next = nullptr;
    SLightLink* previous = nullptr;
    SLightLinkBlock* block = nullptr;
    CLight* light = nullptr;
};

class CLightLinkPool {
public:
    static constexpr int kBlockLinks = 1000;

    static CLightLinkPool& Get();
    ~CLightLinkPool();

    // A link with its light set and its list pointers cleared.
    SLightLink* Take(CLight* light);
    void Give(SLightLink* link);

    // For tests and diagnostics.
    size_t GetBlockCount() const;
    size_t GetLinksInUse() const { return m_InUse; }

private:
    // Blocks with free links (the one that gives out links first at the front), and full blocks.
    SLightLinkBlock* m_Free = nullptr;
    SLightLinkBlock* m_Full = nullptr;
    size_t m_InUse = 0;
};

/*
 * Hands out light links from fixed-size blocks, so that most calls move a few pointers instead of
 * allocating. Blocks with a free link stand in one list and full ones in another; Take and Give
 * move a block across when its last link goes or its first comes back. A block with all its links
 * back is deleted at once. Nothing is locked, so calls must not overlap.
 */
#include "client/terrain/LightLinkPool.h"

struct SLightLinkBlock {
    int freeCount = CLightLinkPool::kBlockLinks;
    SLightLinkBlock* next = nullptr;
    SLightLinkBlock* previous = nullptr;
    SLightLink* freeHead = nullptr;
    SLightLink links[CLightLinkPool::kBlockLinks];

    SLightLinkBlock()
    {
        // Each link remembers its block, which lets Give find it without a search. The pointers
        // lead into the block itself, so it must never be copied or moved.
        for (int i = 0; i < CLightLinkPool::kBlockLinks; ++i) {
            links[i].block = this;
            links[i].next = i + 1 < CLightLinkPool::kBlockLinks ? &links[i + 1] : nullptr;
        }
        freeHead = &links[0];
    }
};

namespace {

// A block without a predecessor is taken for the head, so the list passed must be the one that
// holds it.
void Unhook(SLightLinkBlock*& list, SLightLinkBlock* block)
{
    if (block->previous != nullptr)
        block->previous->next = block->next;
    else
        list = block->next;
    if (block->next != nullptr)
        block->next->previous = block->previous;
    block->next = block->previous = nullptr;
}

void PushFront(SLightLinkBlock*& list, SLightLinkBlock* block)
{
    block->previous = nullptr;
    block->next = list;
    if (list != nullptr)
        list->previous = block;
    list = block;
}

void DeleteList(SLightLinkBlock* block)
{
    while (block != nullptr) {
        SLightLinkBlock* next = block->next;
        delete block;
        block = next;
    }
}

} // namespace

CLightLinkPool& CLightLinkPool::Get()
{
    static CLightLinkPool pool;
    return pool;
}

CLightLinkPool::~CLightLinkPool()
{
    // Links still in use die with their blocks.
    DeleteList(m_Free);
    DeleteList(m_Full);
}

SLightLink* CLightLinkPool::Take(CLight* light)
{
    if (m_Free == nullptr)
        PushFront(m_Free, new SLightLinkBlock);
    SLightLinkBlock* block = m_Free;
    SLightLink* link = block->freeHead;
    // The free chain runs through next, so the head must move on before the link's pointers are
    // cleared.
    block->freeHead = link->next;
    if (--block->freeCount == 0) {
        Unhook(m_Free, block);
        PushFront(m_Full, block);
    }
    link->next = link->previous = nullptr;
    link->light = light;
    ++m_InUse;
    return link;
}

void CLightLinkPool::Give(SLightLink* link)
{
    if (link == nullptr)
        return;
    SLightLinkBlock* block = link->block;
    link->light = nullptr;
    link->previous = nullptr;
    link->next = block->freeHead;
    block->freeHead = link;
    --m_InUse;
    // A count of 0 before the increment means the block was full. It must move to the free list
    // before the next test, which unhooks from there.
    if (block->freeCount++ == 0) {
        Unhook(m_Full, block);
        PushFront(m_Free, block);
    }
    if (block->freeCount == kBlockLinks) {
        Unhook(m_Free, block);
        // The link just given back goes with the block, so the caller must not touch it
        // afterwards.
        delete block;
    }
}

size_t CLightLinkPool::GetBlockCount() const
{
    size_t n = 0;
    for (SLightLinkBlock* b = m_Free; b != nullptr; b = b->next)
        ++n;
    for (SLightLinkBlock* b = m_Full; b != nullptr; b = b->next)
        ++n;
    return n;
}

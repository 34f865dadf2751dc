// The replication state of one object: up to 16 update channels, the mask of the channels that
// changed, and the two ready update blocks that the last delta write packed: the block against
// the creation state (for clients that see the object for the first time) and the block against
// the state last sent (for clients that already see it).
//
// The sender writes every channel in full at creation (both baselines then hold the creation
// state and nothing is to be sent), then each tick a delta of the marked channels, then packs.
// A receiver builds the object from the same kind and prototype, writes it in full itself, reads
// the first block against A and every later block against B, channel by channel in the order and
// with the lengths in which the sender wrote them, and packs to close the read.
#pragma once
#include <cstdint>
#include <vector>

#include "core/streams/MemoryStream.h"
#include "net/UpdateChannel.h"

class CUpdateState {
public:
    enum class Mode { FullWrite = 0, DeltaWrite = 1, ReadA = 2, ReadB = 3, Idle = 4 };
    // Only channels 0 to 15 travel in an update block.
    static constexpr int kMaxChannels = 16;

    CUpdateState() { Reset(); }

    // The owner sizes the state; channels beyond 16 cannot be marked.
    void SetChannelCount(int count);
    int GetChannelCount() const { return static_cast<int>(m_Channels.size()); }
    CUpdateChannel& GetChannel(int n) { return m_Channels[static_cast<size_t>(n)]; }

    // Empties every stream of every channel and both packed blocks, clears the masks; idle.
    void Reset();
    // Marks channel n as changed; a negative number (or one beyond the mask) marks nothing.
    void Mark(int n);
    // Delta: write the marked channels against the kept creation state. Otherwise a full write of
    // every channel that sets up both baselines.
    void SetDeltaMode(bool delta);
    // Reads the block's 16-bit mask and starts reading against baseline B or A.
    void BeginRead(bool againstB, CMemoryStream& input);
    // The channel prepared for the current mode, or null when its bit is clear (or it does not
    // exist). The owner writes or reads its content and ends it.
    CUpdateChannel* BeginChannel(int n);
    // After a delta write: rebuilds both packed blocks and moves the marks into the accumulated
    // and last masks. After a full write: empties both blocks and clears all masks. Every mode ends
    // idle with no input.
    void Pack();

    Mode GetMode() const { return m_Mode; }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    uint16_t GetAccumulatedMask() const { return m_AccumulatedMask; }
    uint16_t GetLastMask() const { return m_LastMask; }
    CMemoryStream& GetPackedA() { return m_PackedA; }
    CMemoryStream& GetPackedB() { return m_PackedB; }

private:
    void PackChannels(CMemoryStream& packed, uint16_t mask, bool againstA);

    std::vector<CUpdateChannel> m_Channels;
    uint16_t m_AccumulatedMask = 0;
    uint16_t m_LastMask = 0;
    uint32_t m_DirtyMask = 0;
    CMemoryStream* m_Input = nullptr;
    Mode m_Mode = Mode::Idle;
    CMemoryStream m_PackedA;
    CMemoryStream m_PackedB;
};

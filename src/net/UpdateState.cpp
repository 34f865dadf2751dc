/*
 * Steers an object's channels through a full write, a delta write or a read, using one mask to
 * decide which channels open. SetDeltaMode or BeginRead chooses the mode, BeginChannel then hands
 * out the channels to fill or read, and Pack joins their finished outputs and returns to idle.
 * Each opened channel must be ended before Pack, which copies outputs as they stand.
 */
#include "net/UpdateState.h"

#include <algorithm>

void CUpdateState::SetChannelCount(int count)
{
    m_Channels.resize(static_cast<size_t>(std::max(count, 0)));
}

void CUpdateState::Reset()
{
    for (CUpdateChannel& channel : m_Channels)
        channel.Reset();
    m_AccumulatedMask = 0;
    m_LastMask = 0;
    m_DirtyMask = 0;
    m_Input = nullptr;
    m_Mode = Mode::Idle;
    m_PackedA.Reset();
    m_PackedB.Reset();
}

void CUpdateState::Mark(int n)
{
    if (n >= 0 && n < kMaxChannels)
        m_DirtyMask |= 1u << n;
}

void CUpdateState::SetDeltaMode(bool delta)
{
    if (delta) {
        m_Mode = Mode::DeltaWrite;
    } else {
        m_Mode = Mode::FullWrite;
        // All 32 bits are set, so a full write also opens channels 16 to 31, which never enter a
        // packed block.
        m_DirtyMask = 0xFFFFFFFF;
    }
}

void CUpdateState::BeginRead(bool againstB, CMemoryStream& input)
{
    // Each update block starts on a fresh bit group.
    input.FlushBits();
    m_Input = &input;
    // Replaces the marks of channels 0 to 15 by the received mask: 0x0005 opens channels 0 and 2.
    m_DirtyMask = (m_DirtyMask & 0xFFFF0000) | input.ReadUInt16();
    m_Mode = againstB ? Mode::ReadB : Mode::ReadA;
}

CUpdateChannel* CUpdateState::BeginChannel(int n)
{
    if (n < 0 || n >= GetChannelCount() || n >= 32 || !(m_DirtyMask & (1u << n)))
        return nullptr;
    CUpdateChannel& channel = GetChannel(n);
    switch (m_Mode) {
    case Mode::FullWrite:
        channel.BeginWrite(false);
        break;
    case Mode::DeltaWrite:
        channel.BeginWrite(true);
        break;
    case Mode::ReadA:
    case Mode::ReadB:
        if (m_Input == nullptr)
            return nullptr;
        channel.BeginRead(m_Mode == Mode::ReadB, *m_Input);
        break;
    case Mode::Idle:
        break;
    }
    return &channel;
}

// Writes the mask, then the outputs by rising channel number, the order in which a receiver must
// open them.
void CUpdateState::PackChannels(CMemoryStream& packed, uint16_t mask, bool againstA)
{
    packed.FlushBits();
    packed.SetSize(0);
    packed.WriteUInt16(mask);
    int count = std::min(GetChannelCount(), kMaxChannels);
    for (int n = 0; n < count; ++n) {
        if (!(mask & (1u << n)))
            continue;
        CMemoryStream& output = againstA ? GetChannel(n).GetOutputA() : GetChannel(n).GetOutputB();
        packed.Write(output.GetBuffer(), output.GetSize());
    }
}

void CUpdateState::Pack()
{
    if (m_Mode == Mode::DeltaWrite) {
        // Marks of channels the object does not have are dropped, so a block names only channels
        // that follow in it.
        uint32_t existing = (1u << std::min(GetChannelCount(), kMaxChannels)) - 1;
        // If channel 0 is marked in one delta and channel 3 in the next, block A then carries mask
        // 0x0009 and block B 0x0008. Channel 0's output A is still there from its own last write.
        m_AccumulatedMask = static_cast<uint16_t>(m_AccumulatedMask | (m_DirtyMask & existing));
        m_LastMask = static_cast<uint16_t>(m_DirtyMask & existing);
        m_DirtyMask = 0;
        PackChannels(m_PackedA, m_AccumulatedMask, true);
        PackChannels(m_PackedB, m_LastMask, false);
    } else if (m_Mode == Mode::FullWrite) {
        m_PackedA.FlushBits();
        m_PackedA.SetSize(0);
        m_PackedB.FlushBits();
        m_PackedB.SetSize(0);
        m_AccumulatedMask = 0;
        m_LastMask = 0;
        m_DirtyMask = 0;
    }
    // After a read only these resets happen, so GetDirtyMask still tells which channels arrived.
    m_Mode = Mode::Idle;
    m_Input = nullptr;
}

/*
 * Ties a torch to its counted half and carries the half's flame, light and sound through saves and
 * update channel 4. A half has to be attached before setup or channel reading, as neither stores
 * anything without one. The channel holds a fixed block of 52 bytes and then the sound name, and
 * writer and reader must keep the same field order. Where no half is attached, a default one
 * stands in, so the saved or sent layout stays the same.
 */
#include "world/objects/statics/TorchObject.h"

#include <bit>

#include "core/objects/HalfKind.h"
#include "world/objects/statics/TorchObjectSpecific.h"
#include "world/objects/records/MobObjectRecords.h"

namespace {

// Flame kind, flame size, light range, colour, flame offset, light offset.
constexpr int kTorchChannelBytes = 4 + 4 + 4 + 16 + 12 + 12;

// What the server world gives every torch of a zone.
constexpr int32_t kTorchFlame = 0x2001;
constexpr float kLightReachPerSize = 10.0f;
constexpr CTorchColour kTorchLight{0.8f, 0.8f, 0.8f, 1.0f};

// Puts the low byte first whatever the host's byte order and moves the pointer on: 1.0f, which is
// 0x3F800000, goes out as 00 00 80 3F.
void PutFloat(uint8_t*& out, float value)
{
    uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int b = 0; b < 4; ++b)
        *out++ = static_cast<uint8_t>(bits >> (8 * b));
}

float GetFloat(const uint8_t*& in)
{
    // The top byte is widened to unsigned before its shift; as a promoted int, 0x80 or more would
    // run into the sign bit.
    uint32_t bits = in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(in[3]) << 24;
    in += 4;
    return std::bit_cast<float>(bits);
}

} // namespace

CTorchObject::~CTorchObject()
{
    ReleaseTorchHalf();
}

void CTorchObject::ReleaseTorchHalf()
{
    // Others may still hold a count on the half, so its back pointer is cleared before this torch
    // drops its own.
    if (m_TorchHalf != nullptr)
        m_TorchHalf->SetObject(nullptr);
    ReleaseObjectRef(m_TorchHalf);
}

int CTorchObject::Init()
{
    CMapObject::Init();
    ReleaseTorchHalf();
    GetUpdateState().SetChannelCount(kChannelCount);
    GetUpdateState().Reset();
    return 1;
}

void CTorchObject::Done()
{
    ReleaseTorchHalf();
    GetUpdateState().Reset();
    CMapObject::Done();
}

void CTorchObject::AttachHalf(CBaseObject* half)
{
    auto* torch = dynamic_cast<CTorchObjectSpecific*>(half);
    if (half == nullptr || half->GetType() != TypeNumber(HalfKind::Torch) || torch == nullptr) {
        CMapObject::AttachHalf(half);
        return;
    }
    // The new count is taken before the old half is let go, so attaching the same half again
    // cannot destroy it. The back pointer is set last because the release clears it.
    torch->AddRef();
    ReleaseTorchHalf();
    m_TorchHalf = torch;
    m_TorchHalf->SetObject(this);
}

void CTorchObject::SetupFromRecord(const CMobTorchRecord& record)
{
    if (m_TorchHalf == nullptr)
        return;
    m_TorchHalf->SetFlame(kTorchFlame, record.flameOffset, record.flameSize);
    // The light sits at the flame's offset; a flame size of 1.5 gives a range of 15.
    m_TorchHalf->SetLight(record.flameOffset, record.flameSize * kLightReachPerSize, kTorchLight);
    m_TorchHalf->SetSound(record.soundName);
}

void CTorchObject::WriteChannels()
{
    CMapObject::WriteChannels();
    CUpdateChannel* channel = GetUpdateState().BeginChannel(kChannelTorch);
    if (channel == nullptr)
        return;
    CTorchObjectSpecific defaults;
    const CTorchObjectSpecific& half = m_TorchHalf != nullptr ? *m_TorchHalf : defaults;
    uint8_t bytes[kTorchChannelBytes];
    uint8_t* out = bytes;
    // The kind travels as raw bits in a float's place and is cast back on reading, so its value is
    // not converted.
    PutFloat(out, std::bit_cast<float>(half.flameKind));
    PutFloat(out, half.flameSize);
    PutFloat(out, half.lightRange);
    for (float value : {half.lightColour.red, half.lightColour.green, half.lightColour.blue, half.lightColour.alpha})
        PutFloat(out, value);
    for (const CVector& v : {half.flameOffset, half.lightOffset})
        for (float value : {v.x, v.y, v.z})
            PutFloat(out, value);
    channel->Write(bytes, kTorchChannelBytes);
    channel->WriteString(half.soundName.c_str());
    channel->End();
}

int CTorchObject::ReadChannels(int baseline)
{
    int result = CMapObject::ReadChannels(baseline);
    CUpdateChannel* channel = GetUpdateState().BeginChannel(kChannelTorch);
    if (channel == nullptr)
        return result;
    uint8_t bytes[kTorchChannelBytes];
    channel->Read(bytes, kTorchChannelBytes);
    std::string sound = channel->ReadString();
    bool whole = channel->End();
    if (m_TorchHalf != nullptr) {
        const uint8_t* in = bytes;
        int32_t kind = std::bit_cast<int32_t>(GetFloat(in));
        float size = GetFloat(in);
        float range = GetFloat(in);
        CTorchColour colour;
        colour.red = GetFloat(in);
        colour.green = GetFloat(in);
        colour.blue = GetFloat(in);
        colour.alpha = GetFloat(in);
        // Braces make the three reads run left to right, so x, y and z come in channel order;
        // constructor parentheses would leave that order open.
        CVector flame{GetFloat(in), GetFloat(in), GetFloat(in)};
        CVector light{GetFloat(in), GetFloat(in), GetFloat(in)};
        m_TorchHalf->SetFlame(kind, flame, size);
        m_TorchHalf->SetLight(light, range, colour);
        m_TorchHalf->SetSound(sound);
        m_TorchHalf->Ignite();
        m_TorchHalf->Prewarm();
    }
    return whole ? result : 0;
}

void CTorchObject::Save(CDataStream& stream)
{
    CMapObject::Save(stream);
    CTorchObjectSpecific defaults;
    (m_TorchHalf != nullptr ? *m_TorchHalf : defaults).Save(stream);
}

void CTorchObject::Load(CDataStream& stream)
{
    CMapObject::Load(stream);
    if (!stream.IsOk())
        return;
    // Without a half the fields go into a throwaway, which still moves the stream past them.
    CTorchObjectSpecific defaults;
    (m_TorchHalf != nullptr ? *m_TorchHalf : defaults).Load(stream);
}

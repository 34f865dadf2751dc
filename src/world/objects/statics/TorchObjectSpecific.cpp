/*
 * Holds a torch's flame, light and sound values and reports their changes to the torch it belongs
 * to. The setters store first and then mark the torch's channel; loading assigns the fields
 * directly and marks nothing. The link to the torch is a plain pointer without a count, which the
 * torch sets and clears.
 */
#include "world/objects/statics/TorchObjectSpecific.h"

#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "world/objects/statics/TorchObject.h"

int CTorchObjectSpecific::Init()
{
    // This drops the link to the torch, so a half has to be initialised before it is attached, not
    // after.
    m_Object = nullptr;
    flameKind = 0;
    soundName.clear();
    flameSize = 1.0f;
    lightRange = 10.0f;
    lightColour = CTorchColour();
    flameOffset = CVector();
    lightOffset = CVector();
    return 1;
}

void CTorchObjectSpecific::Done()
{
    m_Object = nullptr;
    soundName.clear();
}

void CTorchObjectSpecific::SetFlame(int32_t kind, const CVector& offset, float size)
{
    flameKind = kind;
    flameOffset = offset;
    flameSize = size;
    MarkChanged();
}

void CTorchObjectSpecific::SetLight(const CVector& offset, float range, const CTorchColour& colour)
{
    lightOffset = offset;
    lightRange = range;
    lightColour = colour;
    MarkChanged();
}

void CTorchObjectSpecific::SetSound(const std::string& name)
{
    soundName = name;
    MarkChanged();
}

void CTorchObjectSpecific::MarkChanged()
{
    if (m_Object != nullptr)
        m_Object->SetChanged(CTorchObject::kChannelTorch);
}

// Load reads in this same order. The name comes second here, while the update channel puts it
// last.
void CTorchObjectSpecific::Save(CDataStream& stream)
{
    stream.WriteInt32(flameKind);
    stream.WriteString(soundName.c_str());
    stream.WriteFloat(flameSize);
    stream.WriteFloat(lightRange);
    stream.WriteFloat(lightColour.red);
    stream.WriteFloat(lightColour.green);
    stream.WriteFloat(lightColour.blue);
    stream.WriteFloat(lightColour.alpha);
    WriteVector(stream, flameOffset);
    WriteVector(stream, lightOffset);
}

void CTorchObjectSpecific::Load(CDataStream& stream)
{
    int32_t kind = stream.ReadInt32();
    std::string sound;
    ReadCString(stream, sound);
    float size = stream.ReadFloat();
    float range = stream.ReadFloat();
    CTorchColour colour;
    colour.red = stream.ReadFloat();
    colour.green = stream.ReadFloat();
    colour.blue = stream.ReadFloat();
    colour.alpha = stream.ReadFloat();
    CVector flame = ReadVector(stream);
    CVector light = ReadVector(stream);
    // Everything is read into locals first, so a stream that fails midway leaves the old values
    // whole.
    if (!stream.IsOk())
        return;
    flameKind = kind;
    soundName = std::move(sound);
    flameSize = size;
    lightRange = range;
    lightColour = colour;
    flameOffset = flame;
    lightOffset = light;
}

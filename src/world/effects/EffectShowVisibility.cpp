#include "world/effects/EffectShowVisibility.h"

#include "core/streams/DataStream.h"
#include "core/streams/MemoryStream.h"
#include "world/units/Unit.h"

void CEffectShowVisibility::Reset()
{
    CEffect::Reset();
    grid.Reset();
    casterKey = -1;
    watchedKey = -1;
}

void CEffectShowVisibility::SetUnits(int32_t caster, int32_t watched)
{
    casterKey = caster;
    watchedKey = watched;
}

int CEffectShowVisibility::Segment()
{
    CEffectWorld* world = GetEffectWorld();
    if (world == nullptr || !world->IsServer())
        return 1;
    auto* caster = dynamic_cast<CUnit*>(casterKey != -1 ? world->GetObject(casterKey) : nullptr);
    auto* watched = dynamic_cast<CUnit*>(watchedKey != -1 ? world->GetObject(watchedKey) : nullptr);
    if (caster == nullptr || watched == nullptr)
        return 0;
    m_LocalPosition = watched->m_LocalPosition;
    world->ComputeViewGrid(*watched, *caster, grid);
    SetChanged();
    return 1;
}

void CEffectShowVisibility::WriteChannels(CUpdateChannel& ch)
{
    CMemoryStream block;
    grid.Save(block);
    block.Seek(0);
    ch.WriteBlock(block);
}

int CEffectShowVisibility::ReadChannels(int mode, CUpdateChannel& ch)
{
    CMemoryStream block;
    if (!ch.ReadBlock(block))
        return 0;
    block.Seek(0);
    CVisibleCellGrid received;
    // The block holds the grid and nothing else.
    if (!received.Load(block) || block.GetRemaining() != 0)
        return 0;
    grid = std::move(received);
    ApplyState(mode);
    return 1;
}

void CEffectShowVisibility::Save(CDataStream& stream)
{
    stream.WriteInt32(casterKey);
    stream.WriteInt32(watchedKey);
}

void CEffectShowVisibility::Load(CDataStream& stream)
{
    int32_t caster = stream.ReadInt32();
    int32_t watched = stream.ReadInt32();
    if (!stream.IsOk())
        return;
    casterKey = caster;
    watchedKey = watched;
}

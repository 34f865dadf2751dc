/*
 * Carries one unit's view from the server to a fog on each client. On the server Segment
 * recomputes the grid and marks the effect changed, and WriteChannels sends the grid as one block.
 * On the client ReadChannels replaces the grid as a whole, and ApplyState passes it to the fog
 * through ShowGrid. The effect lasts as long as both its units can be found.
 */
#include "world/effects/EffectShowVisibility.h"

#include "core/streams/DataStream.h"
#include "core/streams/MemoryStream.h"
#include "effects/fog/VisibilityFog.h"
#include "world/effects/EffectPresentation.h"
#include "world/units/Unit.h"

void CEffectShowVisibility::Reset()
{
    CEffect::Reset();
    // The grid is cleared before ShowGrid, so the fog's last update holds no visible cells. The
    // reference must still be held for that call.
    grid.Reset();
    // The fog fades out what it showed and lives on until its last puff is gone.
    if (fog != nullptr)
        ShowGrid();
    ReleaseEffectRef(fog);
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
    // Only the server ends the effect or computes the grid; a client just waits for updates.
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
    // Saving leaves the stream at its end, so it is rewound before the block is handed on.
    block.Seek(0);
    ch.WriteBlock(block);
}

int CEffectShowVisibility::ReadChannels(int mode, CUpdateChannel& ch)
{
    CMemoryStream block;
    if (!ch.ReadBlock(block))
        return 0;
    block.Seek(0);
    // Loaded into a separate grid first, so that a bad block leaves the shown one as it was.
    CVisibleCellGrid received;
    // The block holds the grid and nothing else.
    if (!received.Load(block) || block.GetRemaining() != 0)
        return 0;
    grid = std::move(received);
    ApplyState(mode);
    return 1;
}

void CEffectShowVisibility::ShowGrid()
{
    const int32_t width = grid.GetWidth();
    const int32_t height = grid.GetHeight();
    // Cells are laid out row by row: in a grid 4 wide with its origin at (10, 20), row 2 and
    // column 1 go to index 9 and come from cell (11, 22). The array lives only until this method
    // returns. Callers make sure that there is a fog.
    std::vector<uint8_t> cells(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            cells[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)] =
                grid.Get(grid.GetOriginX() + column, grid.GetOriginY() + row);
    fog->UpdateFromGrid({grid.GetOriginX(), grid.GetOriginY(), width, height, cells.data()});
}

void CEffectShowVisibility::ApplyState(int mode)
{
    // A fog is made only on an appearance and only if there is none, so an effect that appears
    // again keeps its fog. Without a fog manager the grid is still stored but nothing is shown.
    if (mode == kAppeared && fog == nullptr) {
        IEffectClientWorld* client = GetEffectClient();
        CVisFogManager* fogs = client != nullptr ? client->GetEffectFogs() : nullptr;
        fog = fogs != nullptr ? fogs->CreateFog() : nullptr;
        if (fog != nullptr)
            fog->AddRef();
    }
    if (fog != nullptr)
        ShowGrid();
}

void CEffectShowVisibility::Save(CDataStream& stream)
{
    // The grid is not saved, since the next server tick computes it again from these two units.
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

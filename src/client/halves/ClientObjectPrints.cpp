// What the client halves of units ask of the client world's prints.
#include "client/WorldClient.h"
#include "client/halves/ClientObjectServices.h"

// The client world's prints.
int32_t CClientObjectServices::AddFootPrint(float x, float y, float halfSizeX, float halfSizeY, float angle,
                                            int32_t variant, float noticeDistance, bool seenByLocalSide,
                                            int32_t bloodKind)
{
    // Until the local player has entered the game every print shows.
    const bool revealed = seenByLocalSide || !m_World.IsLocalPlayerInWorld();
    return m_World.SpawnFootPrint(x, y, halfSizeX, halfSizeY, angle, variant, noticeDistance, revealed ? 1 : 0,
                                  bloodKind);
}

void CClientObjectServices::AddBloodPrint(const CVector& at, float size, float endSize, int32_t variant)
{
    m_World.SpawnBloodPrint(at.x, at.y, size, endSize, variant, 0);
}

void CClientObjectServices::RevealFootPrints(const CVector& point, float rangeFactor)
{
    m_World.RevealFootPrints(point, rangeFactor);
}

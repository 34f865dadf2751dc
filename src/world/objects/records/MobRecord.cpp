/*
 * Reads the fields common to the records and moves a record by an offset, applying the result at
 * once.
 */
#include "world/objects/records/MobRecord.h"

#include "world/objects/records/MobServices.h"

void CMobRecord::Read(CChunk& recordChunk)
{
    SetParent(&recordChunk);
    SkipToEnd();
}

void CMobRecord::ReadField()
{
    // The tags differ between record families and are known only at run time, so a switch cannot
    // be used here.
    uint32_t tag = GetId();
    if (tag == m_Tags.key)
        objectKey = ReadInt();
    else if (tag == m_Tags.position)
        position = ReadVector();
    else if (tag == m_Tags.firstLabel)
        firstLabel = ReadCString();
    else if (tag == m_Tags.secondLabel)
        secondLabel = ReadCString();
}

CBaseObject* CMobRecord::FindClientObject()
{
    return m_World != nullptr ? m_World->FindClientObject(objectKey) : nullptr;
}

void CMobRecord::MoveBy(float dx, float dy, float dz)
{
    position.x += dx;
    position.y += dy;
    position.z += dz;
    Apply();
}

/*
 * Resets the back pointer and answers a query with 0.
 */
#include "world/objects/MapObjectSpecific.h"

int CMapObjectSpecific::Init()
{
    m_Object = nullptr;
    return 1;
}

int CMapObjectSpecific::Query(int, int)
{
    return 0;
}

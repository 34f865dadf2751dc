/*
 * Starts the half without an object, until SetObject supplies one.
 */
#include "world/objects/Object3DServer.h"

int CObject3DServer::Init()
{
    m_Object = nullptr;
    return 1;
}

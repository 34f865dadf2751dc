// The zone start of a player: the zone's description (files, exits, sky, the looks of its units),
// the camera of a played-back game and the player's held items, sent in one block before anything
// else of the zone.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "game/players/MapList.h"
#include "game/players/Party.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServer.h"
#include "game/server/ZoneStartBlock.h"
#include "runtime/ConsoleStream.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "world/units/MapObjectLookSource.h"

int CWorldServer::SendZoneStart(CPlayer& player, CPlayerServer& end)
{
    if (end.state != CPlayerServer::kInWorld)
        return 1;
    CStateStream block;
    CZoneStartBlock::WriteHead(block, tick - 1, mapFile, objectsFile, zoneExits, skyKind);
    // The client prepares every look of the zone's units before its first frame.
    CUnitAppearanceRegistry looks({g_itemDatabase.armors.Size(), g_itemDatabase.weapons.Size(),
                                   g_itemDatabase.materials.Size()});
    for (auto& [key, object] : dynamicObjects)
        if (object->GetClassId() == ClassId::CUnit)
            looks.Add(CMapObjectLookSource(*object));
    looks.Write(block);
    end.SendZoneBlock(block);
    if (autoplay && !player.ownedUnits.empty()) {
        CVector at = player.ownedUnits.begin()->second->m_LocalPosition;
        at.z = GetHeight(at.x, at.y);
        end.SendCameraSetup(at, 0.0f, gameMode);
    }
    // The client forgot the player's items with the zone; they come again.
    std::vector<CItem*> held;
    for (const auto& item : player.items)
        if (item)
            held.push_back(item.Get());
    end.OnItemsAdded(held, 0);
    return 1;
}

bool CWorldServer::StartMapZone(const std::string& name)
{
    const CMapZone* zone = g_mapList.FindZone(name);
    if (zone == nullptr || zone->mapFile.empty()) {
        EventOut() << "The zone \"" << name << "\" " << (zone == nullptr ? "is not in the map list" : "has no map")
                   << "; it is not started.\n";
        EventOut().flush();
        return false;
    }
    if (!NewZone(zone->mapFile + ".mpr", zone->objectsFile + ".mob", zone->name.c_str())) {
        EventOut() << "The zone \"" << name << "\" is not started: its map or objects file does not exist.\n";
        EventOut().flush();
        return false;
    }
    SetTimeOfDay(4.0f);
    std::vector<SZoneExit> exits;
    for (const CMapExit& from : zone->exits) {
        SZoneExit exit;
        exit.passTime = from.passTime;
        std::copy(std::begin(from.deploy), std::end(from.deploy), exit.deployRect);
        std::copy(std::begin(from.remove), std::end(from.remove), exit.removeRect);
        exit.rectAngle = from.rectangleAngle;
        exit.zoneName = from.targetZone;
        exit.entrance = from.entrance;
        exit.viewAngle = from.viewAngle;
        exit.deployAngleGiven = from.deployAngleGiven;
        exit.deployAngle = from.deployAngle;
        exits.push_back(std::move(exit));
    }
    SetZoneExits(exits);
    SetWeatherKind(zone->weatherKind);
    SetSkyKind(zone->skyKind);
    return true;
}

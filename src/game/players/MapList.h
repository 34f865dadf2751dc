// The catalogue of the game world: the tolvis (the world's top-level regions) and their zones, with
// each zone's map and objects files, kind, weather, sky and exits. Read at start-up from the text
// entries "map.txt" and "map-LMP.txt"; quest packs append their own later. Records are only ever
// appended, and look-ups answer the first record of a name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CTextManager;

enum class ZoneKind : int32_t { Game = 0, Edge = 1, Briefing = 2 };

struct CMapExit {
    float passTime = 0;
    float deploy[4] = {};  // x1, y1, x2, y2
    float remove[4] = {};  // x1, y1, x2, y2
    float rectangleAngle = 0; // radians
    std::string targetZone;
    int32_t entrance = 0;  // counted from 0; the file counts from 1
    float viewAngle = 0;   // radians
    uint8_t deployAngleGiven = 0;
    float deployAngle = 0; // radians
};

struct CMapZone {
    std::string name;
    std::string tolvi;
    std::string objectsFile; // ".mob" is appended when used
    std::string mapFile;     // ".mpr" is appended when used
    std::string figure;
    std::string secondMapPicture; // the battle screen's minimap picture
    std::string mapPicture;       // the quest log's map picture
    std::string camera;
    int32_t mapWidth = 0;
    int32_t mapHeight = 0;
    ZoneKind kind = ZoneKind::Game;
    int32_t weatherKind = 1; // 0 none, 1 rain, 2 snow, 3 tornado
    int32_t skyKind = 0;     // 1 cave
    uint8_t restricted = 0;
    float restriction[3] = {};
    uint8_t caged = 0;
    std::vector<CMapExit> exits;
};

struct CMapTolvi {
    std::string name;
    std::string names[5]; // pictures of the global-map screen
    std::vector<int32_t> zones;
};

class CMapList {
public:
    // "map.txt", then "map-LMP.txt".
    void Load(CTextManager& texts);
    // Appends the records of one text entry; false when the entry does not exist.
    bool LoadFile(CTextManager& texts, const std::string& entryName);
    void Clear();

    const CMapZone* FindZone(const std::string& name) const;
    const CMapTolvi* FindTolvi(const std::string& name) const;
    const std::vector<CMapZone>& Zones() const { return m_Zones; }
    const std::vector<CMapTolvi>& Tolvis() const { return m_Tolvis; }

private:
    std::vector<CMapTolvi> m_Tolvis;
    std::vector<CMapZone> m_Zones;
};

extern CMapList g_mapList;

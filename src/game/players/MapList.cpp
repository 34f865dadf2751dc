/*
 * Builds the zone list from two text entries and answers lookups by name. A reader walks each
 * entry line by line: the first word selects a handler, which takes its value lines from the same
 * cursor and writes to the current tolvi, zone or exit. Both entries append to the same vectors,
 * so the second can extend what the first began. Tolvis refer to their zones by index.
 */
#include "game/players/MapList.h"

#include "core/base/StringHelpers.h"
#include "core/resources/TextManager.h"

CMapList g_mapList;

namespace {

constexpr float kRadiansPerDegree = 3.14159265358979f * (1.0f / 180.0f);

ZoneKind KindOf(const std::string& word)
{
    if (word == "edge")
        return ZoneKind::Edge;
    if (word == "brief")
        return ZoneKind::Briefing;
    // An unknown word counts as a game zone.
    return ZoneKind::Game;
}

int32_t WeatherOf(const std::string& word)
{
    if (word == "none")
        return 0;
    if (word == "snow")
        return 2;
    if (word == "tornado")
        return 3;
    // Any other word, including a misspelt one, gives kind 1.
    return 1;
}

float Number(const CStringArray& words, size_t i) { return ParseDecimalFloat(words[i]); }

// One entry being read: the cursor of the text base and the records it changes.
class CMapListReader {
public:
    CMapListReader(CTextManager& texts, std::vector<CMapTolvi>& tolvis, std::vector<CMapZone>& zones)
        : m_Texts(texts), m_Tolvis(tolvis), m_Zones(zones)
    {
        // Keywords before the entry's first "#zone" go on with the last zone read so far.
        m_Zone = m_Zones.empty() ? nullptr : &m_Zones.back();
    }

    void Run()
    {
        CStringArray words;
        // Blank lines are skipped because Keyword reads words[0] without a check.
        while (m_Texts.ReadWords(words, true) != 0) {
            if (!words.empty())
                Keyword(words);
        }
    }

private:
    // The value line after a keyword (empty at the end of the entry).
    CStringArray Values()
    {
        CStringArray values;
        m_Texts.ReadWords(values, true);
        return values;
    }

    void Keyword(const CStringArray& words)
    {
        // The order matters: zone keywords are tried before exit keywords, and the latter need an
        // "#exit" in the current zone. ZoneKeyword does its work inside the condition, which is
        // why that branch is empty. Unknown keywords are ignored.
        const std::string& keyword = words[0];
        if (keyword == "#tolvi") {
            if (words.size() >= 2)
                Tolvi(words[1]);
        } else if (keyword == "#zone") {
            if (words.size() >= 4)
                Zone(words[1], words[2], words[3]);
        } else if (m_Zone != nullptr && ZoneKeyword(keyword)) {
        } else if (m_Exit >= 0 && m_Zone != nullptr) {
            ExitKeyword(keyword);
        }
    }

    void Tolvi(const std::string& name)
    {
        CMapTolvi tolvi;
        tolvi.name = name;
        // Takes one line for each element of names, even if a line is empty, so the cursor ends up
        // after the block.
        for (std::string& further : tolvi.names) {
            CStringArray line = Values();
            if (!line.empty())
                further = line[0];
        }
        m_Tolvis.push_back(std::move(tolvi));
    }

    void Zone(const std::string& name, const std::string& tolviName, const std::string& kind)
    {
        CMapZone zone;
        zone.name = name;
        zone.tolvi = tolviName;
        zone.kind = KindOf(kind);
        // Only a tolvi read earlier can receive the zone, and the first match wins. The index is
        // taken before the zone is added: with three zones present the new one gets 3. An unknown
        // tolvi name still leaves the zone in the list.
        for (CMapTolvi& tolvi : m_Tolvis) {
            if (tolvi.name == tolviName) {
                tolvi.zones.push_back(static_cast<int32_t>(m_Zones.size()));
                break;
            }
        }
        m_Zones.push_back(std::move(zone));
        // Adding to the vector may move its elements, so the pointer is taken again. Resetting the
        // exit keeps exit keywords from reaching into the previous zone's numbering.
        m_Zone = &m_Zones.back();
        m_Exit = -1;
    }

    // False for a keyword that is not a zone's.
    bool ZoneKeyword(const std::string& keyword)
    {
        CMapZone& zone = *m_Zone;
        if (keyword == "#res") {
            CStringArray v = Values();
            if (v.size() >= 2)
                zone.mapFile = v[0], zone.objectsFile = v[1];
        } else if (keyword == "#camera") {
            CStringArray v = Values();
            if (!v.empty())
                zone.camera = v[0];
        } else if (keyword == "#maps") {
            // Both lines are read before either is checked; otherwise a short first line would
            // leave the second to be taken as a keyword.
            CStringArray size = Values();
            CStringArray pictures = Values();
            if (size.size() >= 2)
                zone.mapWidth = ParseDecimalInt(size[0]), zone.mapHeight = ParseDecimalInt(size[1]);
            if (pictures.size() >= 2)
                zone.mapPicture = pictures[0], zone.secondMapPicture = pictures[1];
        } else if (keyword == "#figure") {
            CStringArray v = Values();
            if (!v.empty())
                zone.figure = v[0];
        } else if (keyword == "#weather") {
            CStringArray v = Values();
            if (!v.empty())
                zone.weatherKind = WeatherOf(v[0]);
        } else if (keyword == "#cage") {
            // Has no value line, so none is read.
            zone.caged = 1;
        } else if (keyword == "#restrict") {
            CStringArray v = Values();
            if (v.size() >= 3) {
                zone.restricted = 1;
                for (size_t i = 0; i < 3; ++i)
                    zone.restriction[i] = Number(v, i);
            }
        } else if (keyword == "#sky") {
            CStringArray v = Values();
            if (!v.empty())
                zone.skyKind = v[0] == "cave" ? 1 : 0;
        } else if (keyword == "#exit") {
            zone.exits.emplace_back();
            // An index stays valid when the exits vector grows. The exit exists even if its value
            // line is too short.
            m_Exit = static_cast<int>(zone.exits.size()) - 1;
            CStringArray v = Values();
            // Entrances count from 1 in the text and from 0 in memory.
            if (v.size() >= 2)
                zone.exits.back().targetZone = v[0], zone.exits.back().entrance = ParseDecimalInt(v[1]) - 1;
        } else {
            return false;
        }
        return true;
    }

    void ExitKeyword(const std::string& keyword)
    {
        CMapExit& exit = m_Zone->exits[static_cast<size_t>(m_Exit)];
        // "#deploy" fills both rectangles and "#remove" just its own, so a separate removal
        // rectangle must come after "#deploy" or it is overwritten. Fewer than four values change
        // nothing.
        if (keyword == "#deploy" || keyword == "#remove") {
            CStringArray v = Values();
            if (v.size() < 4)
                return;
            for (size_t i = 0; i < 4; ++i) {
                exit.remove[i] = Number(v, i);
                if (keyword == "#deploy")
                    exit.deploy[i] = exit.remove[i];
            }
            // Both keywords write this angle: a fifth value of 90 becomes about 1.571, and a later
            // line without one resets it to 0.
            exit.rectangleAngle = v.size() >= 5 ? Number(v, 4) * kRadiansPerDegree : 0.0f;
        } else if (keyword == "#passtime") {
            CStringArray v = Values();
            if (!v.empty())
                exit.passTime = Number(v, 0);
        } else if (keyword == "#view") {
            CStringArray v = Values();
            exit.viewAngle = v.empty() ? 0.0f : Number(v, 0) * kRadiansPerDegree;
        } else if (keyword == "#deployangle") {
            // Set even without a value, which tells a given angle of 0 from no angle at all.
            exit.deployAngleGiven = 1;
            CStringArray v = Values();
            exit.deployAngle = v.empty() ? 0.0f : Number(v, 0) * kRadiansPerDegree;
        }
    }

    CTextManager& m_Texts;
    std::vector<CMapTolvi>& m_Tolvis;
    std::vector<CMapZone>& m_Zones;
    CMapZone* m_Zone = nullptr;
    int m_Exit = -1;
};

} // namespace

void CMapList::Load(CTextManager& texts)
{
    // Nothing is cleared first, so a second Load without Clear adds the zones again. An entry that
    // cannot be opened is passed over.
    LoadFile(texts, "map.txt");
    LoadFile(texts, "map-LMP.txt");
}

bool CMapList::LoadFile(CTextManager& texts, const std::string& entryName)
{
    if (texts.OpenEntry(entryName) == 0)
        return false;
    CMapListReader(texts, m_Tolvis, m_Zones).Run();
    texts.CloseEntry();
    return true;
}

void CMapList::Clear()
{
    m_Tolvis.clear();
    m_Zones.clear();
}

// Returns the first zone of that name, or null. The pointer refers into the vector, so a later
// Load or Clear can invalidate it.
const CMapZone* CMapList::FindZone(const std::string& name) const
{
    for (const CMapZone& zone : m_Zones)
        if (zone.name == name)
            return &zone;
    return nullptr;
}

const CMapTolvi* CMapList::FindTolvi(const std::string& name) const
{
    for (const CMapTolvi& tolvi : m_Tolvis)
        if (tolvi.name == name)
            return &tolvi;
    return nullptr;
}

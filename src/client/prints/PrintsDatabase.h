// The print parameters of every terrain tile class: how strong and how long-lived the blood pools,
// footprints and scorch marks are that units and fire leave on that ground, in dry weather and
// while it rains or snows. The entry "prints.db" of "database.res", loaded once at start-up; the
// record at position c of a table describes tile class c.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CTagArchive;

// Opacity (the print's base alpha), life in ticks (a print keeps the low 16 bits) and fade ticks.
struct SPrintParameters {
    float opacity = 0.0f;
    int32_t life = 0;
    int32_t fadeTicks = 0;

    // A print is made only when all three are above 0.
    bool IsValid() const { return opacity > 0.0f && life >= 1 && fadeTicks >= 1; }
};

class CPrintRecord {
public:
    virtual ~CPrintRecord() = default;
    // Reads or writes the record: field 1 the name, chunk 2 the dry triple, chunk 3 the wet one.
    virtual void Serialize(CTagArchive& archive);

    std::string name;
    SPrintParameters dry;
    SPrintParameters wet;

    const SPrintParameters& ForWeather(int32_t precipitation) const { return precipitation != 0 ? wet : dry; }
};

// The plain footprints' record carries a third triple (chunk 10) that is read and kept.
class CFootPrintRecord : public CPrintRecord {
public:
    void Serialize(CTagArchive& archive) override;

    SPrintParameters third;
};

class CPrintsDatabase {
public:
    // The tables by their chunk tag: 1 blood (and bloody feet), 2 plain footprints, 3 fire.
    std::vector<CPrintRecord> bloodTable;
    std::vector<CFootPrintRecord> footTable;
    std::vector<CPrintRecord> fireTable;

    // Reads the three tables from the bytes of "prints.db"; a table whose chunk is missing stays
    // as it was. False (with the reason) on bytes that are no tagged-field archive or a table that
    // holds more records than a table may; nothing is changed then.
    bool Read(const uint8_t* data, size_t size, std::string& error);
    // Loads "prints.db" from the folder's "database.res": 1. A missing archive or entry is fatal
    // ("Can't open database file ..." and "Can't open terrain prints database").
    int Load(const std::string& folder);
    void Clear();

    // The record of the tile class, or null when the class lies beyond the table.
    const CPrintRecord* FindBlood(int tileClass) const { return Find(bloodTable, tileClass); }
    const CFootPrintRecord* FindFoot(int tileClass) const { return Find(footTable, tileClass); }
    const CPrintRecord* FindFire(int tileClass) const { return Find(fireTable, tileClass); }

private:
    template <class Record>
    static const Record* Find(const std::vector<Record>& table, int tileClass)
    {
        return tileClass >= 0 && static_cast<size_t>(tileClass) < table.size() ? &table[static_cast<size_t>(tileClass)]
                                                                              : nullptr;
    }
};

extern CPrintsDatabase g_printsDatabase;
// The game database step: g_printsDatabase from the resources folder, last of the databases.
int LoadPrintsDatabase(const std::string& folder);

// Levers, gates and other objects with switchable positions take the geometry and the sound of
// their movement from the levers database: one record per lever model, found by the object's model
// name. It is the entry "Levers.ldb" of the game's database archive, loaded once at start-up.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct CLeverRecord {
    static constexpr int kMaxPoints = 2;

    std::string name;
    // Offsets (x, y) in the object's horizontal frame.
    float points[kMaxPoints][2] = {};
    // How many of the points are used (never more than there are).
    int32_t pointCount = 0;
    // At position fraction h an offset's length is multiplied by h x factor + (1 - h).
    float travelFactor = 0.0f;
    // Ticks a state change takes when it is asked for without a duration.
    uint32_t defaultDuration = 0;
    std::string textA;
    std::string moveSound;
    std::string textB;
};

class CLeversDatabase {
public:
    // The record with exactly that name (the later of two alike), or null.
    const CLeverRecord* Find(const std::string& name) const;
    void Clear();
    const std::vector<CLeverRecord>& GetRecords() const { return m_Records; }
    // Replaces the records (the loader and the fixtures of tests).
    void SetRecords(std::vector<CLeverRecord> records);

private:
    std::vector<CLeverRecord> m_Records;
    std::unordered_map<std::string, size_t> m_ByName;
};

extern CLeversDatabase g_leversDatabase;

// Fills the database from "Levers.ldb" in the archive; a missing archive or entry is fatal. Returns 1.
int LoadLeversDatabase(CLeversDatabase& database, const std::string& archivePath);
// The same from the entry's bytes; false with a reason when they are not a levers database.
bool ReadLeversDatabase(CLeversDatabase& database, const uint8_t* data, size_t size, std::string& error);

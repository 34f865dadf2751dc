// Named float variables (the game flow's, the players' and the scripts'): a variable that is 0
// does not exist. The map saves itself as name, zero byte, 4-byte value per variable and ends the
// list with an empty name.
#pragma once
#include <map>
#include <string>

class CDataStream;

class CVarMap {
public:
    // 0 when there is no such variable.
    float Get(const std::string& name) const;
    // A value other than 0 (and not NaN) stores the variable; 0, -0 and NaN remove it. An empty
    // name does nothing.
    void Set(const std::string& name, float value);
    void Remove(const std::string& name);
    void Clear() { m_Values.clear(); }
    int GetCount() const { return static_cast<int>(m_Values.size()); }
    // Empties the out map, then copies every variable whose name begins with the prefix.
    void CollectByPrefix(const std::string& prefix, CVarMap& out) const;

    void Save(CDataStream& stream) const;
    // Reads variables up to the empty name; a stream that ends first keeps the whole entries read
    // before its end. A stored 0 becomes a variable of value 0.
    void Load(CDataStream& stream);

    const std::map<std::string, float>& GetValues() const { return m_Values; }

private:
    // Names compare byte for byte; the order is the order of a saved stream.
    std::map<std::string, float> m_Values;
};

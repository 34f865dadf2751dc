// The process-wide registry of named statistics lines: the renderer, the interface and the client
// world write their figures into it as texts, and the statistics panel lists them in name order.
#pragma once
#include <map>
#include <string>

class CStatistics {
public:
    virtual ~CStatistics() = default;
    // Inserts the name or replaces its value.
    virtual void Set(const std::string& name, const std::string& value);
    // Removes the name's line; nothing when there is none.
    virtual void Remove(const std::string& name);

    // Ordered by byte comparison of the names.
    const std::map<std::string, std::string>& GetEntries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

private:
    std::map<std::string, std::string> m_entries;
};

CStatistics& GetStatistics();

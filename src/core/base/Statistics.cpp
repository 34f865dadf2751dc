/*
 * Keeps one process-wide map of named texts, built on the first call of GetStatistics.
 */
#include "core/base/Statistics.h"

void CStatistics::Set(const std::string& name, const std::string& value) { m_entries[name] = value; }

void CStatistics::Remove(const std::string& name) { m_entries.erase(name); }

CStatistics& GetStatistics()
{
    static CStatistics statistics;
    return statistics;
}

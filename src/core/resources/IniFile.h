// Reader of text INI files with the semantics of the Windows profile functions: sections and keys
// are found in any letter case, values are trimmed, and every failure gives the default or 0.
#pragma once
#include <string>
#include <vector>

#include "core/base/StringHelpers.h"

class CIniFile {
public:
    int SetFileName(const std::string& path);
    // The keys of a section (for lines without '=', the whole line). 0 for an empty or missing
    // section, or a section larger than the 20480-byte buffer (with the lines read so far).
    int ReadSectionKeys(const std::string& section, CStringArray& out);
    // At most 1022 characters of the value.
    std::string GetString(const std::string& section, const std::string& key, const std::string& def);
    int GetList(const std::string& section, const std::string& key, char separator, CStringArray& out);
    int GetIntList(const std::string& section, const std::string& key, std::vector<int>& out);

    const std::string& GetFileName() const { return m_path; }

private:
    std::string m_path;
};

// atoi of the C runtime: leading blanks, a sign and digits; 0 when there are none.
int AtoI(const std::string& text);

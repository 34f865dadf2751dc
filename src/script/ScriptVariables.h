// One scope of typed script variables: four tables (float, string, object, group), each of values
// and names of equal length; a variable's index is its place in its table.
#pragma once
#include <string>
#include <vector>

#include "script/ObjectGroup.h"

class CScriptVariables {
public:
    std::vector<float> floats;
    std::vector<std::string> floatNames;
    std::vector<std::string> strings;
    std::vector<std::string> stringNames;
    std::vector<CInstanceRef<CBaseObject>> objects;
    std::vector<std::string> objectNames;
    std::vector<CObjectGroup> groups;
    std::vector<std::string> groupNames;

    // Empties all four tables, names included.
    void Clear();
    // Every value back to its default (0, empty, none, empty group); names stay.
    void Reset();
    bool Exists(const std::string& name) const;
    // Type (1 to 4, tables searched float, string, object, group) and index of a name; false when absent.
    bool Find(const std::string& name, int& type, int& index) const;
    // Index of a name in one table by exact comparison, or -1.
    int IndexOf(int type, const std::string& name) const;
    // Appends a variable with its default value; false when the table already holds the name.
    bool Add(int type, const std::string& name);
    // Appends all four tables of another set behind these.
    void Append(const CScriptVariables& other);
    // Lets go of removed objects in the object table and the groups.
    void PurgeRemovedObjects()
    {
        if (!objects.empty() || !groups.empty())
            PurgeObjectsAndGroups();
    }
    int Count(int type) const;
    bool IsEmpty() const { return floats.empty() && strings.empty() && objects.empty() && groups.empty(); }

private:
    const std::vector<std::string>& Names(int type) const;
    void PurgeObjectsAndGroups();
};

/*
 * Finds, adds and resets script variables by type and name. Lookups go through Names, which picks
 * the name table of a type, and then a linear scan by IndexIn. The position found among the names
 * also addresses the value, so Add and Append must grow both vectors together. Reset and the purge
 * work on values in place and leave the tables' lengths alone, so indices handed out earlier still
 * fit.
 */
#include "script/ScriptVariables.h"

#include "script/KeywordTable.h"

namespace {

int IndexIn(const std::vector<std::string>& names, const std::string& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int>(i);
    return -1;
}

template <class T>
void AppendTo(std::vector<T>& to, const std::vector<T>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

void CScriptVariables::Clear()
{
    *this = CScriptVariables();
}

void CScriptVariables::Reset()
{
    for (float& value : floats)
        value = 0.0f;
    for (std::string& value : strings)
        value.clear();
    for (auto& value : objects)
        value.Reset();
    for (CObjectGroup& value : groups)
        value.Clear();
}

const std::vector<std::string>& CScriptVariables::Names(int type) const
{
    switch (type) {
    case SCRIPT_FLOAT: return floatNames;
    case SCRIPT_STRING: return stringNames;
    case SCRIPT_OBJECT: return objectNames;
    // Any type outside the first three lands here, so Count(0) gives the number of groups; IndexOf
    // checks the range before it asks.
    default: return groupNames;
    }
}

bool CScriptVariables::Exists(const std::string& name) const
{
    int type = 0, index = 0;
    return Find(name, type, index);
}

bool CScriptVariables::Find(const std::string& name, int& type, int& index) const
{
    // Add checks a name within its own table only, so two tables may share one; the lower type
    // then wins.
    for (int t = SCRIPT_FLOAT; t <= SCRIPT_GROUP; ++t) {
        int i = IndexIn(Names(t), name);
        if (i >= 0) {
            type = t;
            index = i;
            return true;
        }
    }
    type = 0;
    index = -1;
    return false;
}

int CScriptVariables::IndexOf(int type, const std::string& name) const
{
    if (type < SCRIPT_FLOAT || type > SCRIPT_GROUP)
        return -1;
    return IndexIn(Names(type), name);
}

bool CScriptVariables::Add(int type, const std::string& name)
{
    // An invalid type also gives -1 here and is turned down by the switch below.
    if (IndexOf(type, name) >= 0)
        return false;
    switch (type) {
    case SCRIPT_FLOAT:
        floats.push_back(0.0f);
        floatNames.push_back(name);
        return true;
    case SCRIPT_STRING:
        strings.emplace_back();
        stringNames.push_back(name);
        return true;
    case SCRIPT_OBJECT:
        objects.emplace_back();
        objectNames.push_back(name);
        return true;
    case SCRIPT_GROUP:
        groups.emplace_back();
        groupNames.push_back(name);
        return true;
    default:
        return false;
    }
}

// Names are not checked for duplicates. Floats A, B followed by B, C become A, B, B, C: a search
// for B still gives 1, and C moves from 1 to 3.
void CScriptVariables::Append(const CScriptVariables& other)
{
    AppendTo(floats, other.floats);
    AppendTo(floatNames, other.floatNames);
    AppendTo(strings, other.strings);
    AppendTo(stringNames, other.stringNames);
    AppendTo(objects, other.objects);
    AppendTo(objectNames, other.objectNames);
    AppendTo(groups, other.groups);
    AppendTo(groupNames, other.groupNames);
}

void CScriptVariables::PurgeObjectsAndGroups()
{
    for (auto& value : objects)
        DropIfRemoved(value);
    for (CObjectGroup& value : groups)
        value.PurgeRemoved();
}

int CScriptVariables::Count(int type) const
{
    return static_cast<int>(Names(type).size());
}

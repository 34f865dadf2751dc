/*
 * Wraps one CScript and turns its numeric load results into booleans. A failed load is reported on
 * the event stream before false is returned, and GetError reads the details from the same script.
 */
#include "game/server/zone/ZoneScriptMachine.h"

#include "runtime/ConsoleStream.h"
#include "script/KeywordTable.h"

bool CZoneScriptMachine::LoadFile(const std::string& path)
{
    if (m_Script.LoadFile(path) != 0)
        return true;
    ReportFailure(path.c_str());
    return false;
}

void CZoneScriptMachine::GetError(CScriptError& error) const
{
    m_Script.GetError(error.message, error.code, error.line);
}

bool CZoneScriptMachine::Load(const std::string& text, int startWorldScript)
{
    if (m_Script.Load(text, startWorldScript) != 0)
        return true;
    ReportFailure("the zone script");
    return false;
}

void CZoneScriptMachine::ReportFailure(const char* what)
{
    EventOut() << "Script error in " << what << ", line " << m_Script.GetErrorLine() << ": "
               << m_Script.GetErrorText() << "\n";
    // Flushed at once so the message does not linger in a buffer.
    EventOut().flush();
}

const CObjectGroup* CZoneScriptMachine::FindGroup(const std::string& name) const
{
    // A negative index means no such group; otherwise the pointer refers into the script's own
    // storage.
    const int index = m_Script.globals.IndexOf(SCRIPT_GROUP, name);
    return index >= 0 ? &m_Script.globals.groups[static_cast<size_t>(index)] : nullptr;
}

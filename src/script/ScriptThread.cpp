// The executor: a thread runs the commands of its list from its program counter until one waits.
#include <cstdint>
#include <ostream>
#include <utility>

#include "script/KeywordTable.h"
#include "script/Script.h"
#include "script/ScriptFault.h"

namespace {

// Commands that compile but do nothing when run, and never wait.
bool HasNoCase(int32_t id)
{
    switch (id) {
    case ScriptWord::SetSunLight:
    case ScriptWord::StartAnimation:
    case ScriptWord::SetDirectionToObject:
    case ScriptWord::WaitEndAnimation:
    case ScriptWord::SetCameraPosition:
    case ScriptWord::SetCameraOrientation:
    case ScriptWord::PlayFX:
    case ScriptWord::ShowBitmap:
    case ScriptWord::ShowCredits:
    case ScriptWord::SetPlayerAggression:
        return true;
    default:
        // Ids that the keyword table lacks, or whose entry has no command, also pass without a
        // report and without reaching the world.
        return FindScriptKeyword(id) == nullptr || FindScriptKeyword(id)->command == nullptr;
    }
}

// Writes to the script's globals, not the thread's locals. Float(0) is the index and Float(1)
// picks the table, 0 to 3 for float, string, object and group; other types write nothing.
void Assign(CScript& script, const SSCCmd& cmd)
{
    // A negative index turns into a huge unsigned value, so the upper bound test in each case
    // rejects it too.
    auto index = static_cast<size_t>(ScriptTrunc(cmd.Float(0)));
    CScriptVariables& globals = script.globals;
    switch (ScriptTrunc(cmd.Float(1))) {
    case 0:
        if (index < globals.floats.size())
            globals.floats[index] = cmd.Float(2);
        break;
    case 1:
        if (index < globals.strings.size())
            globals.strings[index] = cmd.String(0);
        break;
    case 2:
        if (index < globals.objects.size())
            globals.objects[index] = cmd.Object(0);
        break;
    case 3:
        // The bound test must come first, as the last test takes the element's address. A null
        // source leaves the target as it was.
        if (index < globals.groups.size() && cmd.Group(0) != nullptr && cmd.Group(0) != &globals.groups[index])
            globals.groups[index] = *cmd.Group(0);
        break;
    default:
        break;
    }
}

} // namespace

// Returns 0 when nothing was left to run at entry and 1 otherwise, so the execution that finishes
// the last command still returns 1 and the next one returns 0.
int CScriptThread::Execute(CScript& script)
{
    ++steps;
    if (commands == nullptr || static_cast<size_t>(pc) >= commands->commands.size())
        return 0;
    locals.PurgeRemovedObjects();
    while (static_cast<size_t>(pc) < commands->commands.size()) {
        // Out of the tick's steps the command is tried again at the next execution.
        if (!script.CountStep())
            return 1;
        SSCCmd& cmd = commands->commands[static_cast<size_t>(pc)];
        // Arguments are worked out anew at each try, which is how a waiting SleepUntil comes to
        // see a changed condition.
        cmd.Prepare(script, locals);
        bool waits = script.IsOutOfSteps() || RunCommand(script, cmd);
        script.ClearStacks();
        if (waits)
            break;
        ++pc;
    }
    return 1;
}

bool CScriptThread::RunCommand(CScript& script, SSCCmd& cmd)
{
    switch (cmd.id) {
    case ScriptWord::Sleep: {
        int32_t ticks = ScriptRound(cmd.Float(0));
        // -1 means no sleep is under way. Sleep 3 first tried at steps 10 waits at 10, 11 and 12
        // and passes at 13, where 13 - 10 is no longer below 3.
        if (sleepStart == -1)
            sleepStart = steps;
        if (static_cast<int64_t>(steps) - sleepStart < ticks)
            return true;
        sleepStart = -1;
        return false;
    }
    case ScriptWord::ScriptCall:
        script.CallScript(cmd);
        return false;
    case ScriptWord::WaitSegment:
        // Measured on the thread's own count, not from when the command was reached: WaitSegment 5
        // passes at once if steps is already 8.
        return steps < ScriptRound(cmd.Float(0));
    case ScriptWord::For:
    case ScriptWord::ForIf:
        RunLoop(script, cmd);
        // A loop never waits, unless the tick's steps ran out inside it: then it starts again.
        return script.IsOutOfSteps();
    case ScriptWord::Assignment:
        Assign(script, cmd);
        return false;
    case ScriptWord::KillScript:
        if (doneFlag == nullptr)
            throw CScriptFault("KillScript command not allowed here");
        *doneFlag = 1;
        return false;
    case ScriptWord::SleepUntil:
        return !IsScriptTrue(cmd.Float(0));
    case ScriptWord::ConsoleFloat:
        script.Output() << cmd.Float(0) << std::endl;
        return false;
    case ScriptWord::ConsoleString:
        script.Output() << cmd.String(0) << std::endl;
        return false;
    case ScriptWord::AddRectToArea:
        script.GetArea(ScriptRound(cmd.Float(0))).AddRect(cmd.Float(1), cmd.Float(2), cmd.Float(3), cmd.Float(4));
        return false;
    case ScriptWord::AddRoundToArea:
        script.GetArea(ScriptRound(cmd.Float(0))).AddRound(cmd.Float(1), cmd.Float(2), cmd.Float(3));
        return false;
    case ScriptWord::DeleteArea:
        script.DeleteArea(ScriptRound(cmd.Float(0)));
        return false;
    case ScriptWord::AddObject:
        if (cmd.Group(0) != nullptr)
            cmd.Group(0)->Insert(cmd.Object(0));
        return false;
    case ScriptWord::RemoveObject:
        if (cmd.Group(0) != nullptr && cmd.Object(0) != nullptr)
            cmd.Group(0)->RemoveObject(cmd.Object(0));
        return false;
    case ScriptWord::SleepUntilIdle:
        return script.GetWorld() != nullptr && script.GetWorld()->GetBrainState(cmd.Object(0)) != 0;
    default:
        // The first handler that takes the command ends the search, so the world gets only what
        // the others left.
        if (HasNoCase(cmd.id) || script.RunEffectCommand(cmd) || script.RunQuestCommand(cmd))
            return false;
        if (script.GetWorld() != nullptr)
            script.GetWorld()->RunCommand(script, cmd);
        else
            script.ReportOnce(cmd.id,
                              std::string("Script command ") + GetKeywordText(cmd.id) + " has no world to act on");
        return false;
    }
}

// Lends this thread to the body: list, pc, steps and sleep start are swapped out for each pass and
// Execute is called again, while the locals stay shared with the loop.
void CScriptThread::RunLoop(CScript& script, SSCCmd& cmd)
{
    CInstanceRef<CBaseObject>* counter = cmd.ObjectSlot(0);
    CObjectGroup* group = cmd.Group(0);
    if (counter == nullptr || group == nullptr || cmd.body == nullptr)
        return;
    // Held while the loop runs, and given back when a fault in the body ends the thread.
    struct SNesting {
        explicit SNesting(int32_t& depth) : depth(depth) { ++depth; }
        ~SNesting() { --depth; }
        int32_t& depth;
    } nesting(script.nesting);
    SSCFuncCall* condition = cmd.id == ScriptWord::ForIf ? cmd.FindConditionCall() : nullptr;
    // Walks down from the last member. With 5 members, if the pass at 4 leaves only 2, passes 3
    // and 2 are skipped and the loop goes on at 1.
    for (int k = group->Size() - 1; k >= 0; --k) {
        // A body that removed members below the current one leaves fewer than the loop counted.
        if (k >= group->Size())
            continue;
        // Must precede the condition, which a ForIf calculates again for each member and which may
        // read the counter.
        counter->Assign(group->At(k));
        if (cmd.id == ScriptWord::ForIf) {
            if (condition != nullptr)
                cmd.CalcParameters(script, locals, *condition);
            if (!IsScriptTrue(cmd.Float(0)))
                continue;
        }
        CScriptCmdList* savedCommands = std::exchange(commands, cmd.body);
        int32_t savedPc = std::exchange(pc, 0);
        int32_t savedSteps = std::exchange(steps, 0);
        int32_t savedSleep = std::exchange(sleepStart, -1);
        // A wait in the body ends this member's pass: the result is ignored and the saved state
        // comes back, so the rest of the body is not resumed later.
        Execute(script);
        commands = savedCommands;
        pc = savedPc;
        steps = savedSteps;
        sleepStart = savedSleep;
        if (script.IsOutOfSteps())
            break;
    }
}

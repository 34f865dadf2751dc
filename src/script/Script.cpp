/*
 * Runs the scripts of a world: it holds their command lists, declarations, running instances,
 * pending threads, areas and effects. CallScript turns a declaration into an instance, and
 * StartSection turns a section's statements into a thread that runs at once and stays pending if
 * it does not end. Run is the tick: it recounts what scripts hold, runs pending threads, checks
 * the sections of instances, drops removed objects from the globals and then advances the effects.
 * Threads and sections draw on a shared budget of steps, and cursors remember where it ran out so
 * that the next tick starts there.
 */
#include "script/Script.h"

#include <algorithm>
#include <ostream>

#include "runtime/ConsoleStream.h"
#include "core/math/IsaacRandom.h"
#include "script/ScriptFault.h"

namespace {

// Stops at the lowest value, since decrementing it would overflow a signed integer.
void CountDown(int32_t& value)
{
    if (value > INT32_MIN)
        --value;
}

} // namespace

// The effect is removed by its key while the reference still gives access to it. Without an
// effects interface only the reference is dropped.
void SScriptEffectRef::Release(CScriptEffects* effects)
{
    if (!effect)
        return;
    if (effects != nullptr)
        effects->RemoveEffect(effect.GetKey());
    effect.Reset();
}

// The corners are stored as given, and Contains matches only where x1 <= x and x <= x2, and
// likewise for y, so the lower corner has to come first.
void SScriptArea::AddRect(float x1, float y1, float x2, float y2)
{
    SScriptAreaShape& shape = shapes.emplace_back();
    shape.kind = 1;
    shape.values[0] = x1;
    shape.values[1] = y1;
    shape.values[2] = x2;
    shape.values[3] = y2;
}

// The squared radius is stored so that Contains needs no square root. With radius 5 it is 25, and
// a point 3 and 4 away gives 9 + 16 = 25, which is not below 25: the circle's edge is outside,
// while a rectangle's border is inside.
void SScriptArea::AddRound(float x, float y, float radius)
{
    SScriptAreaShape& shape = shapes.emplace_back();
    shape.kind = 0;
    shape.values[0] = x;
    shape.values[1] = y;
    shape.values[2] = radius * radius;
}

bool SScriptArea::Contains(float x, float y) const
{
    for (const SScriptAreaShape& shape : shapes) {
        const float* v = shape.values;
        if (shape.kind == 1) {
            if (v[0] <= x && x <= v[2] && v[1] <= y && y <= v[3])
                return true;
        } else {
            float dx = x - v[0];
            float dy = y - v[1];
            if (dx * dx + dy * dy < v[2])
                return true;
        }
    }
    return false;
}

// An unknown key gets a new area without shapes, so asking about it changes the list.
SScriptArea& CScript::GetArea(int32_t key)
{
    for (SScriptArea& area : areas)
        if (area.key == key)
            return area;
    SScriptArea& area = areas.emplace_back();
    area.key = key;
    return area;
}

void CScript::DeleteArea(int32_t key)
{
    std::erase_if(areas, [key](const SScriptArea& area) { return area.key == key; });
}

CScript::CScript()
{
    pointLights.resize(kPointLightSlots);
    // PopStacks keeps this first entry of both stacks and only empties it.
    m_GroupStack.emplace_back();
    m_ObjectStack.emplace_back();
    Reset();
}

CScript::~CScript()
{
    ClearEffects();
}

std::ostream& CScript::Output() const
{
    return m_Output != nullptr ? *m_Output : UnfilteredOut();
}

// The key stays remembered until Reset, so repeating the same condition writes nothing more, even
// if the text differs.
void CScript::ReportOnce(int32_t key, const std::string& text)
{
    if (std::find(m_Reported.begin(), m_Reported.end(), key) != m_Reported.end())
        return;
    m_Reported.push_back(key);
    Output() << text << std::endl;
}

void CScript::ReportOnce(const std::string& text)
{
    if (std::find(m_ReportedTexts.begin(), m_ReportedTexts.end(), text) != m_ReportedTexts.end())
        return;
    m_ReportedTexts.push_back(text);
    Output() << text << std::endl;
}

// Takes one step from the budget and says whether it was granted. With one step left the call
// reports the script, leaves 0 and still returns true; the next call returns false.
bool CScript::CountLastStep()
{
    if (m_StepsLeft <= 0)
        return false;
    if (--m_StepsLeft == 0)
        ReportOnce("Script: " + ScriptName(m_Running) + " used up the steps of a tick (" +
                   std::to_string(ScriptLimits::kStepsPerRun) + "); the rest waits for the next tick");
    return true;
}

std::string CScript::ScriptName(int32_t index) const
{
    if (index >= 0 && static_cast<size_t>(index) < declared.size())
        return "script " + declared[static_cast<size_t>(index)].name;
    return index == CScriptThread::kWorldScript ? "the world script" : "a script of the save";
}

// Counts group members only, as these are what can grow large when locals are copied. Groups of
// 10, 0 and 5 members count as 15 references.
int64_t CScript::GroupBytes(const CScriptVariables& locals)
{
    int64_t members = 0;
    for (const CObjectGroup& group : locals.groups)
        members += group.Size();
    return members * static_cast<int64_t>(sizeof(CObjectGroup::Ref));
}

// Rebuilds the counts from the lists themselves. The thread counts are shifted by one, so slot 0
// is for script -1 and slot 1 for script 0. An index outside the declared scripts has no slot, but
// its group copies still count.
void CScript::CountHoldings()
{
    m_InstancesOf.assign(declared.size(), 0);
    m_ThreadsOf.assign(declared.size() + 1, 0);
    m_GroupBytesKept = 0;
    for (const CScriptDecl& instance : running) {
        if (instance.index >= 0 && static_cast<size_t>(instance.index) < m_InstancesOf.size())
            ++m_InstancesOf[static_cast<size_t>(instance.index)];
        m_GroupBytesKept += GroupBytes(instance.locals);
    }
    for (const CScriptThread& thread : threads) {
        if (thread.script >= -1 && static_cast<size_t>(thread.script + 1) < m_ThreadsOf.size())
            ++m_ThreadsOf[static_cast<size_t>(thread.script + 1)];
        m_GroupBytesKept += GroupBytes(thread.locals);
    }
}

bool CScript::MayStartInstance(int32_t index, const CScriptVariables& locals)
{
    // The sizes differ when scripts were declared after the last count, and the index below would
    // then lie outside the vector.
    if (m_InstancesOf.size() != declared.size())
        CountHoldings();
    if (running.size() >= static_cast<size_t>(ScriptLimits::kRunningInstances)) {
        ReportOnce("Script: too many running scripts; " + ScriptName(index) + " is not started");
        return false;
    }
    if (m_InstancesOf[static_cast<size_t>(index)] >= ScriptLimits::kInstancesPerScript) {
        ReportOnce("Script: " + ScriptName(index) + " runs " + std::to_string(ScriptLimits::kInstancesPerScript) +
                   " times; no more of it are started");
        return false;
    }
    const int64_t bytes = GroupBytes(locals);
    if (m_GroupBytesKept + bytes > ScriptLimits::kGroupCopyBytes) {
        ReportOnce("Script: the group copies that running scripts keep reached " +
                   std::to_string(ScriptLimits::kGroupCopyBytes) + " bytes; " + ScriptName(index) + " is not started");
        return false;
    }
    // Booked at once, so that several starts within a tick see each other. RunThreads and
    // RunInstances do not lower the counts when they erase something; the recount at the start of
    // the next Run does.
    ++m_InstancesOf[static_cast<size_t>(index)];
    m_GroupBytesKept += bytes;
    return true;
}

bool CScript::MayStartThread(int32_t index, const CScriptVariables& locals)
{
    if (m_ThreadsOf.size() != declared.size() + 1)
        CountHoldings();
    // An index below -1 becomes a very large slot number and fails the size tests, so such a
    // thread is held only to the limits on all threads and on group bytes.
    const size_t slot = static_cast<size_t>(index + 1);
    if (threads.size() >= static_cast<size_t>(ScriptLimits::kPendingThreads)) {
        ReportOnce("Script: too many threads; " + ScriptName(index) + " starts no more");
        return false;
    }
    if (slot < m_ThreadsOf.size() && m_ThreadsOf[slot] >= ScriptLimits::kThreadsPerScript) {
        ReportOnce("Script: " + ScriptName(index) + " has " + std::to_string(ScriptLimits::kThreadsPerScript) +
                   " threads; it starts no more");
        return false;
    }
    const int64_t bytes = GroupBytes(locals);
    if (m_GroupBytesKept + bytes > ScriptLimits::kGroupCopyBytes) {
        ReportOnce("Script: the group copies that threads keep reached " +
                   std::to_string(ScriptLimits::kGroupCopyBytes) + " bytes; " + ScriptName(index) + " starts no more");
        return false;
    }
    if (slot < m_ThreadsOf.size())
        ++m_ThreadsOf[slot];
    m_GroupBytesKept += bytes;
    return true;
}

// Threads point to command lists that worldLists and cmdLists own, so threads and instances are
// emptied before those lists are freed.
void CScript::Reset()
{
    enabled = 0;
    textCounter = 0;
    m_ErrorText = "Unknown error";
    m_ErrorLine = 0;
    running.clear();
    threads.clear();
    worldLists.clear();
    globals.Clear();
    nesting = 0;
    ClearStacks();
    ClearEffects();
    areas.clear();
    nextAutoId = -2;
    nextAutoFXId = -2;
    declared.clear();
    cmdLists.clear();
    m_Reported.clear();
    m_ReportedTexts.clear();
    m_ThreadCursor = 0;
    m_InstanceCursor = 0;
    m_InstancesOf.clear();
    m_ThreadsOf.clear();
    m_StepsLeft = ScriptLimits::kStepsPerRun;
}

// Unlike Reset, this keeps the command lists, the declarations and the areas, and starts one new
// thread for every world list that the limits admit.
void CScript::Restart()
{
    running.clear();
    threads.clear();
    nesting = 0;
    ClearStacks();
    ClearEffects();
    globals.Reset();
    for (auto& list : worldLists)
        StartWorldScript(list.get());
}

void CScript::ClearEffects()
{
    for (SScriptPointLight& light : pointLights) {
        // Release must come before the slot is overwritten: the assignment alone would drop the
        // reference without removing the effect. The slots themselves stay, whereas the other
        // sources are erased.
        light.effect.Release(m_Effects);
        light = SScriptPointLight();
    }
    for (SScriptFXSource& source : fxSources)
        source.effect.Release(m_Effects);
    fxSources.clear();
    for (SScriptParticleSource& source : particleSources)
        source.effect.Release(m_Effects);
    particleSources.clear();
    for (SScriptLightning& lightning : lightnings)
        lightning.effect.Release(m_Effects);
    lightnings.clear();
}

void CScript::PopStacks()
{
    m_GroupStack.resize(1);
    m_GroupStack.front().Clear();
    m_ObjectStack.resize(1);
    m_ObjectStack.front().Reset();
}

CInstanceRef<CBaseObject>& CScript::PushObjectSlot()
{
    return m_ObjectStack.emplace_back();
}

CObjectGroup& CScript::PushGroupSlot()
{
    return m_GroupStack.emplace_back();
}

CScriptCmdList* CScript::NewCmdList()
{
    auto& list = cmdLists.emplace_back(std::make_unique<CScriptCmdList>());
    // The id is the size after insertion, so the first list gets 1, and 0 is never given out.
    list->id = static_cast<int32_t>(cmdLists.size());
    return list.get();
}

CScriptCmdList* CScript::NewWorldCmdList()
{
    auto& list = worldLists.emplace_back(std::make_unique<CScriptCmdList>());
    // The top bit makes the id negative, which tells FindCmdList which store to search. The second
    // world list gets 0x80000002, or -2147483646.
    list->id = static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(worldLists.size()));
    return list.get();
}

CScriptCmdList* CScript::FindCmdList(int32_t id) const
{
    const auto& store = id < 0 ? worldLists : cmdLists;
    for (const auto& list : store)
        if (list->id == id)
            return list.get();
    return nullptr;
}

void CScript::StartWorldScript(CScriptCmdList* list)
{
    if (!MayStartThread(CScriptThread::kWorldScript, CScriptVariables()))
        return;
    CScriptThread& thread = threads.emplace_back();
    thread.commands = list;
}

void CScript::StartSection(CScriptCmdList* statements, CScriptDecl& instance)
{
    if (!MayStartThread(instance.index, instance.locals))
        return;
    // Built in place at the end of the pending threads: it runs once at once and stays when it
    // did not end (or fault) in that run. Threads that its commands append (world scripts of texts
    // they compile) come after it, so it is taken out by its own place.
    auto thread = threads.emplace(threads.end());
    thread->commands = statements;
    thread->doneFlag = &instance.done;
    thread->instance = instance.serial;
    thread->script = instance.index;
    thread->locals = instance.locals;
    // The flag pointer is good for this first run only, because the instance may be erased while
    // the thread is still pending. From then on EndInstanceOf finds the instance by its serial, or
    // finds nothing if it is gone.
    if (ExecuteThread(*thread) == 1)
        thread->doneFlag = nullptr;
    else
        threads.erase(thread);
}

// A fault returns 0 like a normal end, so both callers erase the thread.
int CScript::ExecuteThread(CScriptThread& thread)
{
    try {
        return thread.Execute(*this);
    } catch (const CScriptFault& fault) {
        ReportFault(fault);
        EndInstanceOf(thread);
        return 0;
    }
}

void CScript::EndInstanceOf(const CScriptThread& thread)
{
    // A section fires again in every tick its conditions hold, and its new thread would meet the
    // same fault: the script ends, so that the fault is written once.
    if (thread.doneFlag != nullptr) {
        *thread.doneFlag = 1;
        return;
    }
    // Serial 0 means that the thread belongs to no instance, so nothing but the thread itself
    // ends.
    if (thread.instance == 0)
        return;
    auto found = std::find_if(running.begin(), running.end(),
                              [&thread](const CScriptDecl& instance) { return instance.serial == thread.instance; });
    // Marked rather than erased; RunInstances takes it out of the list when it gets there.
    if (found != running.end())
        found->done = 1;
}

void CScript::ReportFault(const CScriptFault& fault)
{
    Output() << "Script error: " << fault.what() << std::endl;
    // What the faulted command had pushed; no loop is running at this level.
    ClearStacks();
}

void CScript::CallScript(const SSCCmd& call)
{
    int32_t index = ScriptTrunc(call.Float(0));
    if (index < 0 || static_cast<size_t>(index) >= declared.size())
        return;
    // Bound aside, so that a call whose arguments do not fit the script starts nothing.
    std::list<CScriptDecl> started{declared[static_cast<size_t>(index)]};
    started.front().BindArguments(call);
    // Tested after binding, since the arguments may bring groups whose size counts towards the
    // limit.
    if (!MayStartInstance(index, started.front().locals))
        return;
    started.front().index = index;
    started.front().done = 0;
    started.front().serial = ++m_LastSerial;
    // The splice moves the finished node without copying it. It lands at the end of the list, so a
    // script called during RunInstances is still reached in the same tick if steps remain.
    running.splice(running.end(), started);
}

void CScript::Run()
{
    if (!enabled)
        return;
    CountHoldings();
    // The threads' share of the tick, while there are sections to check; what they leave of it
    // goes to the sections.
    m_StepsLeft = running.empty() ? ScriptLimits::kStepsPerRun : ScriptLimits::kThreadShare;
    RunThreads();
    // If a tick had 100 steps and the threads' share were 60, threads that leave 20 would give the
    // sections 20 + 40 = 60.
    m_StepsLeft = std::max(m_StepsLeft, 0) + (running.empty() ? 0 : ScriptLimits::kStepsPerRun - ScriptLimits::kThreadShare);
    RunInstances();

    // Done after threads and sections, so that objects removed by this tick's commands are let go
    // of as well.
    for (auto& object : globals.objects)
        DropIfRemoved(object);
    for (CObjectGroup& group : globals.groups)
        group.PurgeRemoved();

    RunFXSources();
    RunPointLights();
    RunParticleSources();
    ClearStacks();
}

void CScript::RunThreads()
{
    // Round from where the last tick's steps ran out: the threads before that place go last.
    if (m_ThreadCursor > 0 && m_ThreadCursor < threads.size())
        threads.splice(threads.end(), threads, threads.begin(), std::next(threads.begin(), static_cast<long>(m_ThreadCursor)));
    m_ThreadCursor = 0;
    // Threads appended while this runs (world scripts of texts compiled by a command) start next time.
    size_t count = threads.size();
    // Counts only the threads that were kept, so it stays a valid place in the list after
    // erasures. If the steps run out before C in A B C D, the cursor is 2 and the next tick runs C
    // D A B.
    size_t position = 0;
    for (auto it = threads.begin(); count > 0 && it != threads.end(); --count) {
        if (IsOutOfSteps()) {
            m_ThreadCursor = position;
            break;
        }
        m_Running = it->script;
        if (ExecuteThread(*it) == 0) {
            it = threads.erase(it);
        } else {
            ++it;
            ++position;
        }
    }
}

void CScript::RunInstances()
{
    // A cursor equal to the size means that the last script was the one that ran out; the order is
    // then already right and nothing moves.
    if (m_InstanceCursor > 0 && m_InstanceCursor < running.size())
        running.splice(running.end(), running, running.begin(), std::next(running.begin(), static_cast<long>(m_InstanceCursor)));
    m_InstanceCursor = 0;
    size_t position = 0;
    for (auto it = running.begin(); it != running.end();) {
        if (IsOutOfSteps()) {
            m_InstanceCursor = position;
            break;
        }
        m_Running = it->index;
        // Conditions and the threads started from them copy these locals, so removed objects go
        // first.
        it->locals.PurgeRemovedObjects();
        for (SSCSection& section : it->sections) {
            // A section can end its own script, and the sections after it must then not be
            // checked.
            if (it->done || IsOutOfSteps())
                break;
            try {
                section.Check(*this, *it);
            } catch (const CScriptFault& fault) {
                // A condition that faults would fault at every tick: the script ends.
                ReportFault(fault);
                it->done = 1;
            }
        }
        if (it->done) {
            it = running.erase(it);
        } else {
            // The steps ran out in this script's sections: the scripts after it go first next time.
            if (IsOutOfSteps()) {
                // One past this script, which has had its turn, so that a costly script cannot
                // keep the others waiting.
                m_InstanceCursor = position + 1;
                break;
            }
            ++it;
            ++position;
        }
    }
}

void CScript::RunFXSources()
{
    CIsaacRandom& random = GetIsaacRandom();
    for (SScriptFXSource& source : fxSources) {
        if (!source.randomized)
            continue;
        CountDown(source.counter);
        // The counter is reduced before this test, so a counter of 1 fires in this very tick.
        if (source.counter > 0)
            continue;
        // A maximum below the minimum has no interval; the wait is then the minimum.
        uint32_t span = source.maximum >= source.minimum
                            ? static_cast<uint32_t>(source.maximum) - static_cast<uint32_t>(source.minimum) + 1u
                            : 1u;
        uint32_t word = random.Next();
        // With minimum 10 and maximum 14 the span is 5, and a word of 13 gives 10 + 3 = 13. The
        // span wraps to 0 when the interval covers every 32-bit value, and the word is then used
        // whole to avoid dividing by zero.
        source.counter = static_cast<int32_t>(static_cast<uint32_t>(source.minimum) + (span != 0 ? word % span : word));
        source.effect.Release(m_Effects);
        float radius = source.radius;
        // Both words are drawn before the test for an effects interface, so the shared generator
        // advances equally with or without one. The separate statements fix the order, y before x.
        float offsetY = -radius + ScaleRandomWord(random.Next(), 2.0f * radius);
        float offsetX = -radius + ScaleRandomWord(random.Next(), 2.0f * radius);
        if (m_Effects == nullptr)
            continue;
        CBaseObject* effect = m_Effects->CreateEffect(ClassId::CEffectSound);
        if (effect == nullptr)
            continue;
        source.effect.effect = effect;
        float position[3] = {source.position[0] + offsetX, source.position[1] + offsetY, source.position[2]};
        m_Effects->SetSound(effect, position, source.sound, source.value1, source.value2);
    }
}

// Returns true while the movement lasts. With 3 ticks the effect moves in three calls; the fourth
// clears the moving flag and returns false.
bool CScript::MoveEffect(SScriptMovingEffect& source)
{
    int32_t before = source.ticks;
    CountDown(source.ticks);
    if (before > 0) {
        if (m_Effects != nullptr && source.effect.effect)
            m_Effects->MoveEffect(source.effect.effect.Get(), source.velocity);
        return true;
    }
    source.moving = 0;
    return false;
}

void CScript::RunPointLights()
{
    for (SScriptPointLight& light : pointLights) {
        if (!light.effect.effect || !light.moving)
            continue;
        // Without deleteAtEnd the light stays where its movement ended. A released light keeps its
        // slot and is skipped from then on because its reference is empty.
        if (!MoveEffect(light) && light.deleteAtEnd)
            light.effect.Release(m_Effects);
    }
}

void CScript::RunParticleSources()
{
    for (auto it = particleSources.begin(); it != particleSources.end();) {
        // A lifetime of 3 lasts three passes and the source goes in the fourth. A negative
        // lifetime is never counted down, so such a source goes only when its movement ends with
        // deleteAtEnd set.
        bool remove = it->lifetime == 0;
        if (it->lifetime > 0)
            --it->lifetime;
        if (it->moving && !MoveEffect(*it) && it->deleteAtEnd)
            remove = true;
        if (remove) {
            it->effect.Release(m_Effects);
            it = particleSources.erase(it);
        } else {
            ++it;
        }
    }
}

// Covers the locals of pending threads too, which Run does not purge itself, and clears the stacks
// in case they still hold removed objects.
void CScript::PurgeRemovedObjects()
{
    for (CScriptThread& thread : threads)
        thread.locals.PurgeRemovedObjects();
    for (CScriptDecl& instance : running)
        instance.locals.PurgeRemovedObjects();
    globals.PurgeRemovedObjects();
    ClearStacks();
}

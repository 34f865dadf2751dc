#include "script/Script.h"

#include <algorithm>
#include <ostream>

#include "runtime/ConsoleStream.h"
#include "core/math/IsaacRandom.h"
#include "script/ScriptFault.h"

namespace {

// Keys of ReportOnce for the limits; command and function ids are positive.
constexpr int32_t kReportSteps = -1;
constexpr int32_t kReportInstances = -2;
constexpr int32_t kReportThreads = -3;

void CountDown(int32_t& value)
{
    if (value > INT32_MIN)
        --value;
}

} // namespace

void SScriptEffectRef::Release(CScriptEffects* effects)
{
    if (!effect)
        return;
    if (effects != nullptr)
        effects->RemoveEffect(effect.GetKey());
    effect.Reset();
}

void SScriptArea::AddRect(float x1, float y1, float x2, float y2)
{
    SScriptAreaShape& shape = shapes.emplace_back();
    shape.kind = 1;
    shape.values[0] = x1;
    shape.values[1] = y1;
    shape.values[2] = x2;
    shape.values[3] = y2;
}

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

void CScript::ReportOnce(int32_t key, const std::string& text)
{
    if (std::find(m_Reported.begin(), m_Reported.end(), key) != m_Reported.end())
        return;
    m_Reported.push_back(key);
    Output() << text << std::endl;
}

bool CScript::CountLastStep()
{
    if (m_StepsLeft <= 0)
        return false;
    if (--m_StepsLeft == 0)
        ReportOnce(kReportSteps, "Script: more than " + std::to_string(ScriptLimits::kStepsPerRun) +
                                     " steps in one tick; the rest waits for the next tick");
    return true;
}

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
    m_StepsLeft = ScriptLimits::kStepsPerRun;
}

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
    list->id = static_cast<int32_t>(cmdLists.size());
    return list.get();
}

CScriptCmdList* CScript::NewWorldCmdList()
{
    auto& list = worldLists.emplace_back(std::make_unique<CScriptCmdList>());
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
    if (threads.size() >= static_cast<size_t>(ScriptLimits::kPendingThreads)) {
        ReportOnce(kReportThreads, "Script: too many threads; no more are started");
        return;
    }
    CScriptThread& thread = threads.emplace_back();
    thread.commands = list;
}

void CScript::StartSection(CScriptCmdList* statements, CScriptDecl& instance)
{
    if (threads.size() >= static_cast<size_t>(ScriptLimits::kPendingThreads)) {
        ReportOnce(kReportThreads, "Script: too many threads; no more are started");
        return;
    }
    // Built in place at the end of the pending threads: it runs once at once and stays when it
    // did not end (or fault) in that run. Threads that its commands append (world scripts of texts
    // they compile) come after it, so it is taken out by its own place.
    auto thread = threads.emplace(threads.end());
    thread->commands = statements;
    thread->doneFlag = &instance.done;
    thread->instance = instance.serial;
    thread->locals = instance.locals;
    if (ExecuteThread(*thread) == 1)
        thread->doneFlag = nullptr;
    else
        threads.erase(thread);
}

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
    if (thread.instance == 0)
        return;
    auto found = std::find_if(running.begin(), running.end(),
                              [&thread](const CScriptDecl& instance) { return instance.serial == thread.instance; });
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
    if (running.size() >= static_cast<size_t>(ScriptLimits::kRunningInstances)) {
        ReportOnce(kReportInstances, "Script: too many running scripts; no more are started");
        return;
    }
    // Bound aside, so that a call whose arguments do not fit the script starts nothing.
    std::list<CScriptDecl> started{declared[static_cast<size_t>(index)]};
    started.front().BindArguments(call);
    started.front().done = 0;
    started.front().serial = ++m_LastSerial;
    running.splice(running.end(), started);
}

void CScript::Run()
{
    if (!enabled)
        return;
    m_StepsLeft = ScriptLimits::kStepsPerRun;

    // Threads appended while this runs (world scripts of texts compiled by a command) start next time.
    size_t count = threads.size();
    for (auto it = threads.begin(); count > 0 && it != threads.end() && !IsOutOfSteps(); --count) {
        if (ExecuteThread(*it) == 0)
            it = threads.erase(it);
        else
            ++it;
    }

    for (auto it = running.begin(); it != running.end() && !IsOutOfSteps();) {
        it->locals.PurgeRemovedObjects();
        for (SSCSection& section : it->sections) {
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
        if (it->done)
            it = running.erase(it);
        else
            ++it;
    }

    for (auto& object : globals.objects)
        DropIfRemoved(object);
    for (CObjectGroup& group : globals.groups)
        group.PurgeRemoved();

    RunFXSources();
    RunPointLights();
    RunParticleSources();
    ClearStacks();
}

void CScript::RunFXSources()
{
    CIsaacRandom& random = GetIsaacRandom();
    for (SScriptFXSource& source : fxSources) {
        if (!source.randomized)
            continue;
        CountDown(source.counter);
        if (source.counter > 0)
            continue;
        // A maximum below the minimum has no interval; the wait is then the minimum.
        uint32_t span = source.maximum >= source.minimum
                            ? static_cast<uint32_t>(source.maximum) - static_cast<uint32_t>(source.minimum) + 1u
                            : 1u;
        uint32_t word = random.Next();
        source.counter = static_cast<int32_t>(static_cast<uint32_t>(source.minimum) + (span != 0 ? word % span : word));
        source.effect.Release(m_Effects);
        float radius = source.radius;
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
        if (!MoveEffect(light) && light.deleteAtEnd)
            light.effect.Release(m_Effects);
    }
}

void CScript::RunParticleSources()
{
    for (auto it = particleSources.begin(); it != particleSources.end();) {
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

void CScript::PurgeRemovedObjects()
{
    for (CScriptThread& thread : threads)
        thread.locals.PurgeRemovedObjects();
    for (CScriptDecl& instance : running)
        instance.locals.PurgeRemovedObjects();
    globals.PurgeRemovedObjects();
    ClearStacks();
}

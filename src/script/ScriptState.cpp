// The saved form of a script machine: its effects, its compiled stores, its variables, the scripts
// and threads that run, and its areas. Objects and effects are saved by their keys and found again
// in the world when the state is read; a key that names nothing comes back as none.
//
// A load reads into a machine of its own and takes its content over only when the whole state was
// read: a state cut short or with a count beyond what the stream holds changes nothing.
#include <iterator>
#include <utility>

#include "core/streams/DataStream.h"
#include "script/Script.h"

namespace {

// Areas are part of saves from this format version on.
constexpr int32_t kAreasVersion = 87;
// A saved text never reaches this; a longer one is a broken save.
constexpr int kMaxSavedString = 65536;

// Writes the text up to its first zero byte, since it passes a C string. CStateReader::Text reads
// up to a zero byte as well. The format has no field tags or lengths, so each writer here and its
// reader must keep the same fields in the same order.
void WriteText(CDataStream& stream, const std::string& text)
{
    stream.WriteString(text.c_str());
}

// Stands for no object with -1, which Object() and Effect() turn back into null without asking the
// world.
void WriteKey(CDataStream& stream, const CBaseObject* object)
{
    stream.WriteInt32(object != nullptr ? object->GetKey() : -1);
}

// Reads the state; every failure clears the stream's ok flag and is seen by the caller.
class CStateReader {
public:
    // The machine being filled is needed to turn saved list ids back into pointers, the world to
    // turn keys back into objects. The world may be null; every key then reads as none.
    CStateReader(CDataStream& stream, CScript& into, CScriptWorld* world)
        : m_stream(stream), m_script(into), m_world(world)
    {
    }

    // Joins two sources of failure: the stream's own state, and m_ok, which Fail() clears when a
    // value was read but cannot be right. Nothing sets m_ok again, so one failure stops all later
    // loops.
    bool Ok() const { return m_ok && m_stream.IsOk(); }
    int32_t Int() { return m_stream.ReadInt32(); }
    float Float() { return m_stream.ReadFloat(); }
    // A count of records of at least minBytes each; -1 when the stream cannot hold that many.
    int32_t Count(int minBytes)
    {
        // The product is formed in 64 bits so that a huge count cannot wrap round to a small one.
        // With 100 bytes left and records of 12, a count of 8 passes (96) and 9 fails (108). On -1
        // the callers' loops run zero times, and nothing is allocated for a count the stream
        // cannot back.
        const int32_t count = Int();
        if (!Ok() || count < 0 || static_cast<int64_t>(count) * minBytes > m_stream.GetRemaining())
            return Fail();
        return count;
    }
    std::string Text()
    {
        std::string text;
        for (;;) {
            // Both tests come before the read, so a text without its zero byte ends at the end of
            // the stream or at the size limit. The longest text accepted has 65535 characters.
            if (m_stream.GetRemaining() <= 0 || static_cast<int>(text.size()) >= kMaxSavedString) {
                Fail();
                return text;
            }
            const char c = static_cast<char>(m_stream.ReadUInt8());
            if (c == '\0')
                return text;
            text.push_back(c);
        }
    }
    CBaseObject* Object()
    {
        const int32_t key = Int();
        return key != -1 && m_world != nullptr ? m_world->FindObject(key) : nullptr;
    }
    void Effect(SScriptEffectRef& ref)
    {
        const int32_t key = Int();
        ref.effect = key != -1 && m_world != nullptr ? m_world->FindEffect(key) : nullptr;
    }
    int32_t Fail()
    {
        m_ok = false;
        return -1;
    }

    // Mirrors WriteMoving: a key, four integers and three floats, 32 bytes in all. LoadState uses
    // this size as the least size of a light, and adds 4 for the lifetime of a particle source.
    void Moving(SScriptMovingEffect& source)
    {
        Effect(source.effect);
        source.id = Int();
        source.deleteAtEnd = Int();
        source.moving = Int();
        source.ticks = Int();
        for (float& v : source.velocity)
            v = Float();
    }
    void Variables(CScriptVariables& set);
    void Command(SSCCmd& cmd, int depth);
    void CommandList(CScriptCmdList& list);
    void Declared(CScriptDecl& decl);

private:
    CDataStream& m_stream;
    CScript& m_script;
    CScriptWorld* m_world;
    bool m_ok = true;
};

void CStateReader::Variables(CScriptVariables& set)
{
    // The least size of an entry is the value plus the zero byte of an empty name: 4 + 1 for a
    // float, and likewise for an object key or a group's member count. A string variable can be as
    // short as 2 bytes, two empty texts.
    int32_t n = Count(5);
    for (int32_t i = 0; i < n && Ok(); ++i) {
        set.floats.push_back(Float());
        set.floatNames.push_back(Text());
    }
    n = Count(2);
    for (int32_t i = 0; i < n && Ok(); ++i) {
        set.strings.push_back(Text());
        set.stringNames.push_back(Text());
    }
    n = Count(5);
    for (int32_t i = 0; i < n && Ok(); ++i) {
        set.objects.emplace_back(Object());
        set.objectNames.push_back(Text());
    }
    n = Count(5);
    for (int32_t i = 0; i < n && Ok(); ++i) {
        CObjectGroup& group = set.groups.emplace_back();
        const int32_t members = Count(4);
        for (int32_t k = 0; k < members && Ok(); ++k)
            group.Append(Object());
        group.Sort();
        set.groupNames.push_back(Text());
    }
}

// Fills an empty command from what WriteCommand wrote. Function calls among the arguments are
// whole commands stored in place, so the method calls itself for them, one level deeper each time.
void CStateReader::Command(SSCCmd& cmd, int depth)
{
    // Calls nest no deeper than a compile can make them.
    if (depth > ScriptLimits::kNesting) {
        Fail();
        return;
    }
    cmd.id = Int();
    int32_t n = Count(4);
    for (int32_t i = 0; i < n && Ok(); ++i)
        cmd.floats.push_back(Float());
    n = Count(1);
    for (int32_t i = 0; i < n && Ok(); ++i)
        cmd.strings.push_back(Text());
    // Only the counts of the object and group slots: they point at values while the command runs.
    n = Count(0);
    // Count(0) refuses only negative counts, because the slots themselves take no bytes in the
    // stream. This limit is therefore what keeps a broken count from allocating a huge vector.
    if (Ok() && n > ScriptLimits::kMaxSlots)
        Fail();
    // The test also keeps the -1 of a failed count from being cast to an enormous size.
    if (Ok())
        cmd.objects.assign(static_cast<size_t>(n), nullptr);
    n = Count(0);
    if (Ok() && n > ScriptLimits::kMaxSlots)
        Fail();
    if (Ok())
        cmd.groups.assign(static_cast<size_t>(n), nullptr);
    for (auto* bindings : {&cmd.localBindings, &cmd.globalBindings}) {
        n = Count(12);
        for (int32_t i = 0; i < n && Ok(); ++i) {
            SSCBinding& binding = bindings->emplace_back();
            binding.type = Int();
            binding.argument = Int();
            binding.variable = Int();
        }
    }
    // Count needs only a lower bound: a call holds its type, its argument and at least the id of
    // the nested command, so 12 bytes is never too much to ask.
    n = Count(12);
    for (int32_t i = 0; i < n && Ok(); ++i) {
        SSCFuncCall& call = cmd.calls.emplace_back();
        call.type = Int();
        call.argument = Int();
        Command(*call.call, depth + 1);
    }
    // The body is saved as a list id, not as commands. The pointer can be found here only because
    // LoadState creates the lists of a store before it reads any of them.
    const int32_t body = Int();
    cmd.body = body != -1 ? m_script.FindCmdList(body) : nullptr;
}

void CStateReader::CommandList(CScriptCmdList& list)
{
    list.id = Int();
    const int32_t n = Count(4);
    for (int32_t i = 0; i < n && Ok(); ++i)
        Command(list.commands.emplace_back(), 0);
}

// Serves both declared and running scripts. The sections refer to command lists by id, so the
// lists must be in the machine before this is called.
void CStateReader::Declared(CScriptDecl& decl)
{
    decl.done = Int();
    decl.name = Text();
    decl.signature = Text();
    const int32_t n = Count(8);
    for (int32_t i = 0; i < n && Ok(); ++i) {
        SSCSection& section = decl.sections.emplace_back();
        section.conditions = m_script.FindCmdList(Int());
        section.statements = m_script.FindCmdList(Int());
    }
    Variables(decl.locals);
}

// Writes each value followed by its name. Where the list of names is shorter than that of the
// values an empty name is written, because the reader expects one per value; after a load both
// lists have the same length.
void WriteVariables(CDataStream& stream, const CScriptVariables& set)
{
    stream.WriteInt32(static_cast<int32_t>(set.floats.size()));
    for (size_t i = 0; i < set.floats.size(); ++i) {
        stream.WriteFloat(set.floats[i]);
        WriteText(stream, i < set.floatNames.size() ? set.floatNames[i] : std::string());
    }
    stream.WriteInt32(static_cast<int32_t>(set.strings.size()));
    for (size_t i = 0; i < set.strings.size(); ++i) {
        WriteText(stream, set.strings[i]);
        WriteText(stream, i < set.stringNames.size() ? set.stringNames[i] : std::string());
    }
    stream.WriteInt32(static_cast<int32_t>(set.objects.size()));
    for (size_t i = 0; i < set.objects.size(); ++i) {
        WriteKey(stream, set.objects[i].Get());
        WriteText(stream, i < set.objectNames.size() ? set.objectNames[i] : std::string());
    }
    stream.WriteInt32(static_cast<int32_t>(set.groups.size()));
    for (size_t i = 0; i < set.groups.size(); ++i) {
        const CObjectGroup& group = set.groups[i];
        stream.WriteInt32(group.Size());
        for (int k = 0; k < group.Size(); ++k)
            WriteKey(stream, group.At(k));
        WriteText(stream, i < set.groupNames.size() ? set.groupNames[i] : std::string());
    }
}

// Object and group slots go out as counts only, while the floats and strings go out with their
// current values. Nested calls are written in full inside the command, in the order that
// CStateReader::Command reads them.
void WriteCommand(CDataStream& stream, const SSCCmd& cmd)
{
    stream.WriteInt32(cmd.id);
    stream.WriteInt32(static_cast<int32_t>(cmd.floats.size()));
    for (float value : cmd.floats)
        stream.WriteFloat(value);
    stream.WriteInt32(static_cast<int32_t>(cmd.strings.size()));
    for (const std::string& text : cmd.strings)
        WriteText(stream, text);
    stream.WriteInt32(static_cast<int32_t>(cmd.objects.size()));
    stream.WriteInt32(static_cast<int32_t>(cmd.groups.size()));
    for (const auto* bindings : {&cmd.localBindings, &cmd.globalBindings}) {
        stream.WriteInt32(static_cast<int32_t>(bindings->size()));
        for (const SSCBinding& binding : *bindings) {
            stream.WriteInt32(binding.type);
            stream.WriteInt32(binding.argument);
            stream.WriteInt32(binding.variable);
        }
    }
    stream.WriteInt32(static_cast<int32_t>(cmd.calls.size()));
    for (const SSCFuncCall& call : cmd.calls) {
        stream.WriteInt32(call.type);
        stream.WriteInt32(call.argument);
        WriteCommand(stream, *call.call);
    }
    stream.WriteInt32(cmd.body != nullptr ? cmd.body->id : -1);
}

void WriteCommandList(CDataStream& stream, const CScriptCmdList& list)
{
    stream.WriteInt32(list.id);
    stream.WriteInt32(static_cast<int32_t>(list.commands.size()));
    for (const SSCCmd& cmd : list.commands)
        WriteCommand(stream, cmd);
}

// Only the fields written here survive a save. The serial and index of a running script are not
// among them; LoadState works them out again.
void WriteDeclared(CDataStream& stream, const CScriptDecl& decl)
{
    stream.WriteInt32(decl.done);
    WriteText(stream, decl.name);
    WriteText(stream, decl.signature);
    stream.WriteInt32(static_cast<int32_t>(decl.sections.size()));
    for (const SSCSection& section : decl.sections) {
        stream.WriteInt32(section.conditions != nullptr ? section.conditions->id : -1);
        stream.WriteInt32(section.statements != nullptr ? section.statements->id : -1);
    }
    WriteVariables(stream, decl.locals);
}

void WriteMoving(CDataStream& stream, const SScriptMovingEffect& source)
{
    WriteKey(stream, source.effect.effect.Get());
    stream.WriteInt32(source.id);
    stream.WriteInt32(source.deleteAtEnd);
    stream.WriteInt32(source.moving);
    stream.WriteInt32(source.ticks);
    for (float v : source.velocity)
        stream.WriteFloat(v);
}

} // namespace

// The order of the parts matters for reading: command lists come before the scripts and threads
// that name them by id, declared scripts before the running ones that are matched to them by name,
// and running scripts before the threads that refer to them by position.
void CScript::SaveState(CDataStream& stream) const
{
    // Free slots are written too, with -1 as their key, so a light keeps its slot number over a
    // save.
    stream.WriteInt32(static_cast<int32_t>(pointLights.size()));
    for (const SScriptPointLight& light : pointLights)
        WriteMoving(stream, light);
    stream.WriteInt32(static_cast<int32_t>(particleSources.size()));
    for (const SScriptParticleSource& source : particleSources) {
        WriteMoving(stream, source);
        stream.WriteInt32(source.lifetime);
    }
    stream.WriteInt32(static_cast<int32_t>(fxSources.size()));
    for (const SScriptFXSource& source : fxSources) {
        WriteKey(stream, source.effect.effect.Get());
        stream.WriteInt32(source.id);
        WriteText(stream, source.sound);
        for (float v : source.position)
            stream.WriteFloat(v);
        stream.WriteInt32(source.value1);
        stream.WriteInt32(source.value2);
        stream.WriteInt32(source.randomized);
        stream.WriteFloat(source.radius);
        stream.WriteInt32(source.minimum);
        stream.WriteInt32(source.maximum);
        stream.WriteInt32(source.counter);
    }
    stream.WriteInt32(static_cast<int32_t>(lightnings.size()));
    for (const SScriptLightning& lightning : lightnings) {
        WriteKey(stream, lightning.effect.effect.Get());
        stream.WriteInt32(lightning.id);
    }
    stream.WriteInt32(nextAutoId);
    stream.WriteInt32(nextAutoFXId);
    for (const auto* store : {&cmdLists, &worldLists}) {
        stream.WriteInt32(static_cast<int32_t>(store->size()));
        for (const auto& list : *store)
            WriteCommandList(stream, *list);
    }
    stream.WriteInt32(static_cast<int32_t>(declared.size()));
    for (const CScriptDecl& decl : declared)
        WriteDeclared(stream, decl);
    WriteVariables(stream, globals);
    stream.WriteInt32(static_cast<int32_t>(running.size()));
    for (const CScriptDecl& instance : running)
        WriteDeclared(stream, instance);
    stream.WriteInt32(static_cast<int32_t>(threads.size()));
    for (const CScriptThread& thread : threads) {
        stream.WriteInt32(thread.commands != nullptr ? thread.commands->id : -1);
        stream.WriteInt32(thread.pc);
        stream.WriteInt32(thread.steps);
        stream.WriteInt32(thread.sleepStart);
        // The position of the running script whose done flag the thread holds.
        int32_t position = -1;
        // A pointer cannot be saved, so the flag's address is compared with that of each running
        // script. A thread that holds the flag of the third one gets 2; a thread whose flag
        // matches none keeps -1.
        int32_t index = 0;
        for (const CScriptDecl& instance : running) {
            if (thread.doneFlag == &instance.done)
                position = index;
            ++index;
        }
        stream.WriteInt32(position);
        WriteVariables(stream, thread.locals);
    }
    stream.WriteInt32(enabled);
    stream.WriteInt32(textCounter);
    stream.WriteInt32(static_cast<int32_t>(areas.size()));
    for (const SScriptArea& area : areas) {
        stream.WriteInt32(area.key);
        stream.WriteInt32(static_cast<int32_t>(area.shapes.size()));
        for (const SScriptAreaShape& shape : area.shapes) {
            // The kind is padded with three zero bytes to four, which makes a shape 20 bytes with
            // its four floats. LoadState counts with that size and uses only the first byte of the
            // four.
            const uint8_t head[4] = {shape.kind, 0, 0, 0};
            stream.Write(head, 4);
            for (float v : shape.values)
                stream.WriteFloat(v);
        }
    }
}

// Returns false with this machine unchanged, though the stream has been read from. On success the
// old content is let go and the loaded content takes its place.
bool CScript::LoadState(CDataStream& stream)
{
    CScript loaded;
    loaded.SetWorld(m_World);
    CStateReader in(stream, loaded, m_World);

    // A save with fewer lights than the machine has slots is accepted; the slots it does not name
    // are added as free ones after the reading.
    int32_t n = in.Count(32);
    // The machine's light slots are a fixed array; a save names no more of them.
    if (n > kPointLightSlots)
        in.Fail();
    if (in.Ok())
        loaded.pointLights.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n && in.Ok(); ++i)
        in.Moving(loaded.pointLights[static_cast<size_t>(i)]);
    if (in.Ok())
        loaded.pointLights.resize(kPointLightSlots);
    n = in.Count(36);
    for (int32_t i = 0; i < n && in.Ok(); ++i) {
        SScriptParticleSource& source = loaded.particleSources.emplace_back();
        in.Moving(source);
        source.lifetime = in.Int();
    }
    // The least size is key and id (8), an empty sound name (1), the position (12) and seven more
    // values (28), together 49 bytes.
    n = in.Count(49);
    for (int32_t i = 0; i < n && in.Ok(); ++i) {
        SScriptFXSource& source = loaded.fxSources.emplace_back();
        in.Effect(source.effect);
        source.id = in.Int();
        source.sound = in.Text();
        for (float& v : source.position)
            v = in.Float();
        source.value1 = in.Int();
        source.value2 = in.Int();
        source.randomized = in.Int();
        source.radius = in.Float();
        source.minimum = in.Int();
        source.maximum = in.Int();
        source.counter = in.Int();
    }
    n = in.Count(8);
    for (int32_t i = 0; i < n && in.Ok(); ++i) {
        SScriptLightning& lightning = loaded.lightnings.emplace_back();
        in.Effect(lightning.effect);
        lightning.id = in.Int();
    }
    loaded.nextAutoId = in.Int();
    loaded.nextAutoFXId = in.Int();
    // Every list of a store exists before any is read, so that a loop body may name a later one.
    for (bool world : {false, true}) {
        // The ordinary lists are complete before the world lists are created, so a body in a world
        // list can name a list of either store.
        n = in.Count(8);
        for (int32_t i = 0; i < n && in.Ok(); ++i)
            world ? loaded.NewWorldCmdList() : loaded.NewCmdList();
        auto& store = world ? loaded.worldLists : loaded.cmdLists;
        for (int32_t i = 0; i < n && in.Ok(); ++i)
            in.CommandList(*store[static_cast<size_t>(i)]);
    }
    // The done flag, the ends of two empty texts and two counts already make 14 bytes. A real
    // record is longer, which Count allows. The same bound is used for the running scripts below.
    n = in.Count(14);
    for (int32_t i = 0; i < n && in.Ok(); ++i)
        in.Declared(loaded.declared.emplace_back());
    in.Variables(loaded.globals);
    n = in.Count(14);
    for (int32_t i = 0; i < n && in.Ok(); ++i) {
        CScriptDecl& instance = loaded.running.emplace_back();
        in.Declared(instance);
        // Serials are given anew in saved order. The threads read below copy them from here, and
        // m_LastSerial is taken over at the end, so scripts started later continue the numbering.
        // The index loop does not stop at a match: with two declared scripts of one name, the
        // later counts.
        instance.serial = ++loaded.m_LastSerial;
        // The save keeps a running script's name; the limits count it under its declared script.
        for (size_t k = 0; k < loaded.declared.size(); ++k)
            if (loaded.declared[k].name == instance.name)
                instance.index = static_cast<int32_t>(k);
    }
    // Five integers and the four counts of an empty set of variables: 36 bytes.
    n = in.Count(36);
    for (int32_t i = 0; i < n && in.Ok(); ++i) {
        CScriptThread& thread = loaded.threads.emplace_back();
        thread.script = CScriptThread::kUnknown;
        thread.commands = loaded.FindCmdList(in.Int());
        // A list with a negative id marks the thread as one of a world script. This stands only
        // until a valid position is found below, which replaces it with the index of the running
        // script.
        if (thread.commands != nullptr && thread.commands->id < 0)
            thread.script = CScriptThread::kWorldScript;
        thread.pc = in.Int();
        thread.steps = in.Int();
        thread.sleepStart = in.Int();
        const int32_t position = in.Int();
        // Also turns away the -1 of a thread without a running script; such a thread keeps no done
        // flag.
        if (position >= 0 && static_cast<size_t>(position) < loaded.running.size()) {
            CScriptDecl& instance = *std::next(loaded.running.begin(), position);
            // Points into the list of running scripts, which is why all of them are read before
            // the first thread: the container must not change while these addresses are taken.
            thread.doneFlag = &instance.done;
            thread.instance = instance.serial;
            thread.script = instance.index;
        }
        in.Variables(thread.locals);
    }
    loaded.enabled = in.Int();
    loaded.textCounter = in.Int();
    // A save of version 86 or lower ends before the areas. The loaded machine then has none, and
    // the areas this machine held are dropped with the rest.
    if (stream.GetVersion() >= kAreasVersion) {
        n = in.Count(8);
        for (int32_t i = 0; i < n && in.Ok(); ++i) {
            SScriptArea& area = loaded.areas.emplace_back();
            area.key = in.Int();
            const int32_t shapes = in.Count(20);
            for (int32_t k = 0; k < shapes && in.Ok(); ++k) {
                SScriptAreaShape& shape = area.shapes.emplace_back();
                uint8_t head[4] = {0, 0, 0, 0};
                stream.Read(head, 4);
                shape.kind = head[0];
                for (float& v : shape.values)
                    v = in.Float();
            }
        }
    }
    // The loaded machine has no effect manager: what it holds when it goes is let go without
    // taking anything out of the world.
    if (!in.Ok())
        return false;

    // The machine as it was goes, its effects with it, except those the loaded state holds too.
    auto heldByLoaded = [&loaded](const SScriptEffectRef& ref) {
        // An empty reference has nothing to keep, and would otherwise match the free light slots
        // of the loaded state.
        if (!ref.effect)
            return false;
        for (const SScriptPointLight& light : loaded.pointLights)
            if (light.effect.effect.Get() == ref.effect.Get())
                return true;
        for (const SScriptParticleSource& source : loaded.particleSources)
            if (source.effect.effect.Get() == ref.effect.Get())
                return true;
        for (const SScriptFXSource& source : loaded.fxSources)
            if (source.effect.effect.Get() == ref.effect.Get())
                return true;
        for (const SScriptLightning& lightning : loaded.lightnings)
            if (lightning.effect.effect.Get() == ref.effect.Get())
                return true;
        return false;
    };
    // Drops this machine's hold on a shared effect without Release, so that Reset finds nothing
    // there to take out of the world. The loaded state's own reference still holds the effect.
    // This must happen for all four kinds before Reset runs; otherwise an effect that the loaded
    // state uses would vanish from the world.
    auto keepInWorld = [&heldByLoaded](SScriptEffectRef& ref) {
        if (heldByLoaded(ref))
            ref.effect.Reset();
    };
    for (SScriptPointLight& light : pointLights)
        keepInWorld(light.effect);
    for (SScriptParticleSource& source : particleSources)
        keepInWorld(source.effect);
    for (SScriptFXSource& source : fxSources)
        keepInWorld(source.effect);
    for (SScriptLightning& lightning : lightnings)
        keepInWorld(lightning.effect);
    Reset();
    // Swapping hands the containers over whole instead of copying their elements. The threads'
    // pointers to command lists and done flags, taken while loading, therefore still point at the
    // same elements afterwards. What Reset left in this machine ends with the local one.
    std::swap(pointLights, loaded.pointLights);
    std::swap(particleSources, loaded.particleSources);
    std::swap(fxSources, loaded.fxSources);
    std::swap(lightnings, loaded.lightnings);
    nextAutoId = loaded.nextAutoId;
    nextAutoFXId = loaded.nextAutoFXId;
    std::swap(cmdLists, loaded.cmdLists);
    std::swap(worldLists, loaded.worldLists);
    std::swap(declared, loaded.declared);
    std::swap(globals, loaded.globals);
    std::swap(running, loaded.running);
    std::swap(threads, loaded.threads);
    enabled = loaded.enabled;
    textCounter = loaded.textCounter;
    std::swap(areas, loaded.areas);
    // Without this, a script started after the load could get a serial that a loaded running
    // script already has.
    m_LastSerial = loaded.m_LastSerial;
    return true;
}

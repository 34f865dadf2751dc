// The script machine of the server world: it compiles script texts into command lists, declared
// scripts and global variables, and runs them once per server tick: pending threads, running script
// instances with their if sections, the purge of removed objects, and the script's own effects.
#pragma once
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "script/ScriptCmd.h"
#include "script/ScriptDecl.h"
#include "script/ScriptEffects.h"
#include "script/ScriptVariables.h"
#include "script/ScriptWorld.h"

class CScriptFault;
class CDataStream;

// One lexeme of a compile: its text, the line on which it starts and its class (a keyword's id,
// 122 number, 123 string, 0 name).
struct SScriptLexeme {
    std::string text = "None";
    int32_t line = -1;
    int32_t id = 0;
};

// Limits that keep a hostile or broken text from stalling or exhausting the game.
namespace ScriptLimits {
// Commands, function evaluations and section checks of one Run. Nothing in the language loops by itself, but one
// tick's work is still unbounded: a section that calls its own script starts an instance that is
// checked in the same tick, and loops over large groups nest. Past this budget the rest of the
// tick's threads and sections wait for the next tick (the command that met the limit is tried
// again), so a runaway text costs a bounded slice of every tick and the game goes on. A step costs
// well under 100 ns, so the budget stays under about a fifth of the 55 ms tick, while a large zone
// script (hundreds of running scripts, each testing a few conditions) needs some thousands of steps.
constexpr int kStepsPerRun = 100000;
// While scripts are running, the pending threads may use no more than this part of a tick's steps:
// the rest is the running scripts' sections' share. Each side goes round from where its last tick
// stopped, so every thread and every section gets its turn.
constexpr int kThreadShare = kStepsPerRun / 2;
// Running instances and pending threads of one machine. A section that calls its own script on
// every tick doubles its instances each tick; the cap bounds the memory and the time it can take.
// Zone scripts run tens to hundreds of each.
constexpr int kRunningInstances = 16384;
constexpr int kPendingThreads = 16384;
// One script (a declared script, or the world scripts together) may fill no more than this part
// of the caps above, so that a runaway script leaves room for the others.
constexpr int kInstancesPerScript = kRunningInstances / 8;
constexpr int kThreadsPerScript = kPendingThreads / 8;
// Group values that running scripts and threads keep as copies (a call with a group argument, the
// locals of a started section) hold one reference per member. A loop that starts scripts for the
// members of a large group multiplies them; the copies a machine keeps are bounded by their bytes.
constexpr int64_t kGroupCopyBytes = 64 * 1024 * 1024;
// Calls nested in calls and loop bodies nested in loop bodies; the compiler and the executor recurse
// once per level.
constexpr int kNesting = 128;
// Object or group slots of one command: no signature has more than a handful; a saved state that
// names more is broken.
constexpr int kMaxSlots = 64;
// Characters searched and copied while macros are replaced in one text; a macro whose value holds
// other macros' names can otherwise grow a line without end.
constexpr int64_t kMacroWork = 256 * 1024 * 1024;
} // namespace ScriptLimits

// The compile error code of the limits above (the language's own errors are 1 to 17).
constexpr int kScriptLimitError = 18;

// One objective of the quest builder: the id of the command that added it, its text and number.
struct SQuestObjectiveText {
    int32_t kind = 0;
    std::string text;
    float number = 0.0f;
};
// The trigger scripts of a quest: one declared script per objective and a last one that completes
// the quest, started by a world script.
std::string BuildQuestScript(const std::string& quest, const std::vector<SQuestObjectiveText>& objectives);

class CScript {
public:
    CScript();
    ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Compiling. Load answers 1 when the whole text compiled, else 0 with the error state set.
    int Load(const std::string& text, int startWorldScript);
    int LoadFile(const std::string& path);
    void GetError(std::string& text, int& code, int& line) const;
    const std::string& GetErrorText() const { return m_ErrorText; }
    int GetErrorCode() const { return m_ErrorCode; }
    int GetErrorLine() const { return m_ErrorLine; }

    // The front end, also used on its own by tools and tests.
    int Preprocess(std::string& text);
    int Tokenize(const std::string& text, std::vector<SScriptLexeme>& lexemes);
    static int32_t ClassifyLexeme(const char* text, size_t length, int& rest);
    // Stores a compile error and answers 0.
    int ReportError(int line, int code, const char* format, ...);

    // The saved state (effects, compiled stores, variables, running scripts and threads, areas).
    // A load that fails (a state cut short, a count beyond the stream) answers false and changes
    // nothing; areas are read only from streams of format version 87 on.
    void SaveState(CDataStream& stream) const;
    bool LoadState(CDataStream& stream);

    // Running.
    void Reset();
    void Run();
    void Restart();
    void PurgeRemovedObjects();
    void ClearStacks()
    {
        if (nesting > 0 || (m_GroupStack.size() == 1 && m_GroupStack.front().Empty() && m_ObjectStack.size() == 1 &&
                            !m_ObjectStack.front()))
            return;
        PopStacks();
    }
    void StartWorldScript(CScriptCmdList* list);
    // Builds a thread for a section's statements, runs it once and keeps it when it waits.
    void StartSection(CScriptCmdList* statements, CScriptDecl& instance);
    // Result slots of object and group functions, valid until ClearStacks.
    CInstanceRef<CBaseObject>& PushObjectSlot();
    CObjectGroup& PushGroupSlot();

    // The area with the key, made empty when there is none; DeleteArea removes every area of the key.
    SScriptArea& GetArea(int32_t key);
    void DeleteArea(int32_t key);

    CScriptCmdList* NewCmdList();
    CScriptCmdList* NewWorldCmdList();
    CScriptCmdList* FindCmdList(int32_t id) const;
    int FindScript(const std::string& name) const;
    std::string QualifyName(const std::string& name) const;

    // Where the machine's effects live and where console commands and diagnostics write.
    void SetEffects(CScriptEffects* effects) { m_Effects = effects; }
    CScriptEffects* GetEffects() const { return m_Effects; }
    // The world that the world's commands and functions act on; without one they do nothing and
    // say so once.
    void SetWorld(CScriptWorld* world) { m_World = world; }
    CScriptWorld* GetWorld() const { return m_World; }
    void SetOutput(std::ostream* output) { m_Output = output; }
    std::ostream& Output() const;

    // The step budget of the current Run (see ScriptLimits).
    bool CountStep()
    {
        if (m_StepsLeft > 1) {
            --m_StepsLeft;
            return true;
        }
        return CountLastStep();
    }
    bool IsOutOfSteps() const { return m_StepsLeft <= 0; }
    // Writes a diagnostic line once per key until the next Reset (commands not yet available, limits).
    void ReportOnce(int32_t key, const std::string& text);
    // The same, once per text.
    void ReportOnce(const std::string& text);
    // A script call: appends a running instance of declared script number index.
    void CallScript(const SSCCmd& call);
    // The commands of the machine's own effects and of the quest builder; false for other ids.
    bool RunEffectCommand(SSCCmd& cmd);
    bool RunQuestCommand(SSCCmd& cmd);

    // State, read by the executor, the world and tests.
    int32_t enabled = 0;
    int32_t textCounter = 0;
    std::vector<SScriptPointLight> pointLights;
    std::list<SScriptParticleSource> particleSources;
    std::list<SScriptFXSource> fxSources;
    std::list<SScriptLightning> lightnings;
    int32_t nextAutoId = -2;
    int32_t nextAutoFXId = -2;
    std::vector<std::unique_ptr<CScriptCmdList>> cmdLists;
    std::vector<CScriptDecl> declared;
    CScriptVariables globals;
    std::list<CScriptDecl> running;
    std::list<CScriptThread> threads;
    std::vector<std::unique_ptr<CScriptCmdList>> worldLists;
    std::vector<SScriptArea> areas;
    int32_t nesting = 0;

    static constexpr int kPointLightSlots = 256;

private:
    // The parser (recursive descent over m_Lexemes).
    bool TakeLexeme(SScriptLexeme& lexeme);
    // Takes the next lexeme; at the end of the text, error 1.
    int TakeRequired(SScriptLexeme& lexeme);
    bool AtEnd() const { return m_Next >= m_Lexemes.size(); }
    int LastLine() const;
    // The next lexeme must have the id: else error 2 "Wrong lexeme", or 4 with the message.
    int ExpectLexeme(int32_t id);
    int RequireLexeme(int32_t id, const char* message);
    int LoadBlock();
    int LoadWorldScript(int line);
    int LoadScript(int line);
    int LoadDeclareScript();
    int LoadGlobalVars();
    int LoadParameters(CScriptDecl& decl, bool qualify);
    int LoadSections(CScriptDecl& decl);
    int LoadConditions(CScriptCmdList& list, CScriptVariables& locals);
    int LoadStatements(CScriptCmdList& list, CScriptVariables& locals);
    int LoadAssignOperator(SSCCmd& cmd, const std::string& name, CScriptVariables& locals);
    enum class CallMode { Plain, Value, ScriptCall };
    int LoadFunction(SSCCmd& cmd, int32_t id, CScriptVariables& locals, const char* signature, CallMode mode);
    int LoadArgument(SSCCmd& cmd, CScriptVariables& locals, char letter, const SScriptLexeme& argument,
                     int slots[5]);
    int FindDeclaredScript(const std::string& lexeme) const;

    bool CountLastStep();
    // The name of a declared script for the lines about limits ("the world script" for -1).
    std::string ScriptName(int32_t index) const;
    // Recounts, at the start of a tick, the running scripts and threads of each script and the
    // bytes of the group copies they keep.
    void CountHoldings();
    // Whether the script may start one more running instance or thread keeping the groups of the
    // locals; false after writing the limit's line.
    bool MayStartInstance(int32_t index, const CScriptVariables& locals);
    bool MayStartThread(int32_t index, const CScriptVariables& locals);
    static int64_t GroupBytes(const CScriptVariables& locals);
    void RunThreads();
    void RunInstances();
    // The id itself when it is not negative, else the next automatic one of the counter.
    static int32_t TakeId(int32_t id, int32_t& counter);
    CBaseObject* MakeEffect(ClassId classId);
    void StartMotion(SScriptMovingEffect& source, const float target[3], float ticks, float deleteFlag);
    // Runs the thread once (CScriptThread::Execute); a fault ends it and the script that started
    // it, answering 0, after its line is written.
    int ExecuteThread(CScriptThread& thread);
    // Ends the running script whose section started the thread, when it still runs.
    void EndInstanceOf(const CScriptThread& thread);
    void ReportFault(const CScriptFault& fault);
    void PopStacks();
    void ClearEffects();
    void RunFXSources();
    void RunPointLights();
    void RunParticleSources();
    // One motion step of a light or particle source; false when its motion ended.
    bool MoveEffect(SScriptMovingEffect& source);

    std::vector<SScriptLexeme> m_Lexemes;
    size_t m_Next = 0;
    CScriptCmdList* m_TextWorldScript = nullptr;
    int m_Depth = 0;

    std::deque<CObjectGroup> m_GroupStack;
    std::deque<CInstanceRef<CBaseObject>> m_ObjectStack;

    std::string m_ErrorText = "Unknown error";
    int m_ErrorCode = 0;
    int m_ErrorLine = 0;

    CScriptEffects* m_Effects = nullptr;
    CScriptWorld* m_World = nullptr;
    std::ostream* m_Output = nullptr;
    int m_StepsLeft = 0;
    std::vector<int32_t> m_Reported;
    std::vector<std::string> m_ReportedTexts;
    // The declared script of the thread or section that runs (for the line of the step limit).
    int32_t m_Running = CScriptThread::kWorldScript;
    // Where the last tick's steps ran out in the threads and in the running scripts.
    size_t m_ThreadCursor = 0;
    size_t m_InstanceCursor = 0;
    std::vector<int32_t> m_InstancesOf;
    std::vector<int32_t> m_ThreadsOf; // [index + 1]; 0 the world scripts
    int64_t m_GroupBytesKept = 0;
    uint64_t m_LastSerial = 0; // of the last running instance started
};

// The compiler of CScript: recursive descent over the lexemes of one text into the command lists,
// declared scripts and global variables of the machine. The first error ends the compile.
#include <cstdarg>
#include <cstdio>

#include "core/base/ReportError.h"
#include "script/KeywordTable.h"
#include "script/Script.h"
#include "script/ScriptLexer.h"

namespace {

// Counts one level of calls or loop bodies for as long as it lives.
class CDepthGuard {
public:
    // The counter is held by reference, so the destructor gives the level back on whichever early
    // return LoadStatements or LoadFunction takes.
    explicit CDepthGuard(int& depth) : m_Depth(depth) { ++m_Depth; }
    ~CDepthGuard() { --m_Depth; }
    // A copy would lower the counter a second time for a single increment, so copying is ruled
    // out.
    CDepthGuard(const CDepthGuard&) = delete;
    CDepthGuard& operator=(const CDepthGuard&) = delete;

private:
    int& m_Depth;
};

// LoadStatements reads the keyword's command signature without a null test once this has returned
// true.
bool IsCommand(int32_t id)
{
    const SScriptKeyword* keyword = FindScriptKeyword(id);
    return keyword != nullptr && keyword->command != nullptr;
}

// LoadFunction sizes a command's argument arrays with this. With b left at 0 one letter is
// counted: "fsf" gives 2 for 'f'. Passing 'o' and 'O' counts both kinds of object parameter
// together.
int CountLetters(const char* signature, char a, char b = 0)
{
    int count = 0;
    for (const char* c = signature; *c != 0; ++c)
        if (*c == a || (b != 0 && *c == b))
            ++count;
    return count;
}

// The comparison is case-sensitive, and 0 means an unknown type. The other results index the
// signature tables, where f, s, o and g stand at 1 to 4.
int TypeOfName(const std::string& text)
{
    if (text == "float")
        return SCRIPT_FLOAT;
    if (text == "string")
        return SCRIPT_STRING;
    if (text == "object")
        return SCRIPT_OBJECT;
    if (text == "group")
        return SCRIPT_GROUP;
    return 0;
}

} // namespace

// Returns 0, the failure value of the compile methods, so a caller can report and fail in one
// return statement. A later report replaces an earlier one. The calls written ::ReportError go to
// a different, global function and leave these fields alone.
int CScript::ReportError(int line, int code, const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // A message longer than the buffer is cut to 1023 characters plus the terminating zero.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    m_ErrorText = buffer;
    m_ErrorCode = code;
    m_ErrorLine = line;
    return 0;
}

void CScript::GetError(std::string& text, int& code, int& line) const
{
    text = m_ErrorText;
    code = m_ErrorCode;
    line = m_ErrorLine;
}

int CScript::LoadFile(const std::string& path)
{
    std::string text;
    if (!ReadScriptFile(path, text))
        return ReportError(0, 17, "Unable to read file \"%s\"", path.c_str());
    return Load(text, 1);
}

// Compiles one text block by block and starts its world script, if wanted, after the last block
// has succeeded. On failure enabled and textCounter keep their values, while scripts and globals
// from blocks finished before the error remain in the machine.
int CScript::Load(const std::string& source, int startWorldScript)
{
    // Clears what an earlier text reported, so GetError does not return a stale error after a good
    // compile.
    ReportError(0, 0, "No errors found");
    std::string text = source;
    m_Depth = 0;
    m_Next = 0;
    m_TextWorldScript = nullptr;
    int ok = Preprocess(text) && Tokenize(text, m_Lexemes);
    while (ok && !AtEnd())
        ok = LoadBlock();
    m_Lexemes.clear();
    m_Next = 0;
    if (!ok)
        return 0;
    // LoadWorldScript merely records the list. Starting it here means that no statement runs from
    // a text that fails further down.
    if (m_TextWorldScript != nullptr && startWorldScript)
        StartWorldScript(m_TextWorldScript);
    m_TextWorldScript = nullptr;
    enabled = 1;
    // Raised last, because QualifyName uses the current value throughout the compile. The next
    // text then gets a prefix of its own.
    ++textCounter;
    return 1;
}

// At the end of the text the lexeme passed in is left untouched and false is returned.
bool CScript::TakeLexeme(SScriptLexeme& lexeme)
{
    if (AtEnd())
        return false;
    lexeme = m_Lexemes[m_Next++];
    return true;
}

int CScript::TakeRequired(SScriptLexeme& lexeme)
{
    if (!TakeLexeme(lexeme))
        return ReportError(LastLine(), 1, "Unexpected end of file");
    return 1;
}

// Gives end-of-text errors a line to point at; a text without lexemes yields 0.
int CScript::LastLine() const
{
    return m_Lexemes.empty() ? 0 : m_Lexemes.back().line;
}

// The lexeme is consumed even when it is the wrong one, which does no harm because a mismatch
// fails the compile.
int CScript::ExpectLexeme(int32_t id)
{
    SScriptLexeme lexeme;
    if (!TakeRequired(lexeme))
        return 0;
    if (lexeme.id != id)
        return ReportError(lexeme.line, 2, "Wrong lexeme %s", lexeme.text.c_str());
    return 1;
}

// Keeps names of different texts apart. With textCounter 0 "Door" stays "Door"; with textCounter 2
// it becomes "!2!Door".
std::string CScript::QualifyName(const std::string& name) const
{
    if (textCounter == 0)
        return name;
    std::string qualified(1, '!');
    qualified += std::to_string(textCounter);
    qualified += '!';
    qualified += name;
    return qualified;
}

// Tries the exact name first, then the name without its prefix. For "!2!Door" the second '!' is at
// position 2, so the retry looks for "Door", which lets a later text find a script of the
// unprefixed first text. Returns -1 when neither exists.
int CScript::FindScript(const std::string& name) const
{
    for (size_t i = 0; i < declared.size(); ++i)
        if (declared[i].name == name)
            return static_cast<int>(i);
    if (!name.empty() && name[0] == '!') {
        size_t second = name.find('!', 1);
        if (second != std::string::npos)
            return FindScript(name.substr(second + 1));
    }
    return -1;
}

// Takes the name as written in a statement and accepts it plain or with this text's prefix,
// whichever comes first in declaration order. Scripts under another text's prefix are not found.
int CScript::FindDeclaredScript(const std::string& lexeme) const
{
    std::string qualified = QualifyName(lexeme);
    for (size_t i = 0; i < declared.size(); ++i)
        if (declared[i].name == lexeme || declared[i].name == qualified)
            return static_cast<int>(i);
    return -1;
}

// The result of TakeLexeme can be ignored, because Load calls this only while lexemes remain.
int CScript::LoadBlock()
{
    SScriptLexeme lexeme;
    TakeLexeme(lexeme);
    switch (lexeme.id) {
    case ScriptWord::WorldScript: return LoadWorldScript(lexeme.line);
    case ScriptWord::Script: return LoadScript(lexeme.line);
    case ScriptWord::DeclareScript: return LoadDeclareScript();
    case ScriptWord::GlobalVars: return LoadGlobalVars();
    default: return ReportError(lexeme.line, 3, "Unexpected '%s'", lexeme.text.c_str());
    }
}

int CScript::LoadWorldScript(int line)
{
    if (!ExpectLexeme(ScriptWord::Open))
        return 0;
    if (m_TextWorldScript != nullptr)
        return ReportError(line, 14, "Only one WorldScript() per file allowed");
    m_TextWorldScript = NewWorldCmdList();
    // A world script has no parameters, so with this empty set the names in its statements can
    // resolve to globals but not to locals.
    CScriptVariables none;
    return LoadStatements(*m_TextWorldScript, none);
}

// Accepts two forms. After a DeclareScript the parameters are already known and the sections
// follow the first parenthesis directly; otherwise a parameter list in its own parentheses comes
// before the parenthesis of the sections.
int CScript::LoadScript(int line)
{
    SScriptLexeme name;
    if (!TakeRequired(name))
        return 0;
    std::string qualified = QualifyName(name.text);
    if (!ExpectLexeme(ScriptWord::Open))
        return 0;
    int found = FindScript(qualified);
    if (found >= 0) {
        // The reference stays valid through LoadSections, since compiling sections adds nothing to
        // declared.
        CScriptDecl& script = declared[static_cast<size_t>(found)];
        // LoadSections insists on at least one section, so a script that has any was compiled
        // before, while one merely announced has none.
        if (!script.sections.empty())
            return ReportError(line, 16, "Multiple declaration of script %s", script.name.c_str());
        return LoadSections(script);
    }
    CScriptDecl script;
    script.name = qualified;
    if (!LoadParameters(script, false) || !ExpectLexeme(ScriptWord::Open) || !LoadSections(script))
        return 0;
    // The script becomes visible after its body is compiled. A script that calls itself, or one
    // defined further down, therefore needs a DeclareScript first. Its position here is stored in
    // compiled calls, so entries must keep their order.
    declared.push_back(std::move(script));
    return 1;
}

// Adds an entry with parameters but no sections, which LoadScript fills in later. FindScript also
// tries the unprefixed name, so a name used by the first text is refused as a duplicate too.
int CScript::LoadDeclareScript()
{
    SScriptLexeme name;
    if (!TakeRequired(name))
        return 0;
    std::string qualified = QualifyName(name.text);
    if (FindScript(qualified) >= 0)
        return ReportError(name.line, 15, "Duplicate script %s", name.text.c_str());
    CScriptDecl script;
    script.name = qualified;
    if (!ExpectLexeme(ScriptWord::Open) || !LoadParameters(script, false))
        return 0;
    declared.push_back(std::move(script));
    return 1;
}

// Borrows a temporary declaration to parse the list, then keeps its variables and drops the
// signature. Since that record starts empty, the duplicate test in LoadParameters covers this one
// block.
int CScript::LoadGlobalVars()
{
    CScriptDecl record;
    if (!ExpectLexeme(ScriptWord::Open) || !LoadParameters(record, true))
        return 0;
    record.locals.Reset();
    globals.Append(record.locals);
    return 1;
}

// Reads name : type pairs up to the closing parenthesis; the caller has already taken the opening
// one. "a : float, b : object )" yields the signature "fo", and an immediate ")" yields no
// parameters. After a comma a name is required, so "a : float, )" fails at the missing colon.
int CScript::LoadParameters(CScriptDecl& decl, bool qualify)
{
    for (bool first = true;; first = false) {
        SScriptLexeme lexeme;
        if (!TakeRequired(lexeme))
            return 0;
        if (lexeme.id == ScriptWord::Close)
            return 1;
        if (!first) {
            if (lexeme.id != ScriptWord::Comma)
                return ReportError(lexeme.line, 4, "Expected , or ) after variable");
            if (!TakeRequired(lexeme))
                return 0;
        }
        // Globals share one set across texts and need the prefix. Script parameters live in their
        // own declaration and stay plain, which is how LoadArgument looks them up.
        std::string name = qualify ? QualifyName(lexeme.text) : lexeme.text;
        SScriptLexeme type;
        if (!ExpectLexeme(ScriptWord::Colon) || !TakeRequired(type))
            return 0;
        int typeCode = TypeOfName(type.text);
        if (typeCode == 0)
            return ReportError(type.line, 12, "Unknown parameter type");
        if (!decl.AddParameter(name, typeCode))
            return ReportError(type.line, 13, "Duplicate variable name %s", name.c_str());
    }
}

// Works like ExpectLexeme, but reports the caller's message under code 4.
int CScript::RequireLexeme(int32_t id, const char* message)
{
    SScriptLexeme lexeme;
    if (!TakeRequired(lexeme))
        return 0;
    if (lexeme.id != id)
        return ReportError(lexeme.line, 4, "%s", message);
    return 1;
}

// Each section has the form if ( conditions ) then ( statements ). Both lists are compiled against
// the script's parameters, and the section is added once both have succeeded.
int CScript::LoadSections(CScriptDecl& decl)
{
    for (;;) {
        SScriptLexeme lexeme;
        if (!TakeRequired(lexeme))
            return 0;
        if (lexeme.id == ScriptWord::Close) {
            if (decl.sections.empty())
                return ReportError(lexeme.line, 11, "In script %s should be at least one condtion", decl.name.c_str());
            return 1;
        }
        if (lexeme.id != ScriptWord::If)
            return ReportError(lexeme.line, 10, "expected if section");
        if (!RequireLexeme(ScriptWord::Open, "If section, ( expected"))
            return 0;
        SSCSection section;
        section.conditions = NewCmdList();
        if (!LoadConditions(*section.conditions, decl.locals) ||
            !RequireLexeme(ScriptWord::Then, "then expected after if") ||
            !RequireLexeme(ScriptWord::Open, "Expected ( after then"))
            return 0;
        section.statements = NewCmdList();
        if (!LoadStatements(*section.statements, decl.locals))
            return 0;
        decl.sections.push_back(section);
    }
}

// Conditions follow one another without a separator. An empty pair of parentheses is accepted, and
// SSCSection::Check then finds nothing that could stop the statements.
int CScript::LoadConditions(CScriptCmdList& list, CScriptVariables& locals)
{
    for (;;) {
        SScriptLexeme lexeme;
        if (!TakeRequired(lexeme))
            return 0;
        int32_t id = lexeme.id;
        if (id == ScriptWord::Close)
            return 1;
        const char* signature = FindFunctionSignature(id, SCRIPT_FLOAT);
        if (signature == nullptr)
            return ReportError(lexeme.line, 9, "Function returning float expected");
        SSCCmd cmd;
        int ok = LoadFunction(cmd, id, locals, signature, CallMode::Plain);
        list.commands.push_back(std::move(cmd));
        if (!ok)
            return 0;
    }
}

// Compiles statements up to the closing parenthesis, which it consumes. Loop bodies come back here
// recursively, so the guard counts them on the same counter as nested calls.
int CScript::LoadStatements(CScriptCmdList& list, CScriptVariables& locals)
{
    CDepthGuard depth(m_Depth);
    for (;;) {
        SScriptLexeme lexeme;
        if (!TakeRequired(lexeme))
            return 0;
        int32_t id = lexeme.id;
        // Tested after a lexeme is taken, so the error has a line, and before the closing
        // parenthesis is accepted, so even an empty body that is too deep is refused.
        if (m_Depth > ScriptLimits::kNesting)
            return ReportError(lexeme.line, kScriptLimitError, "Calls and loops nested deeper than %i levels",
                               ScriptLimits::kNesting);
        if (id == ScriptWord::Close)
            return 1;
        SSCCmd cmd;
        int ok = 0;
        // The order of the tests decides what a name means: a command keyword wins over a declared
        // script, and a script wins over a global variable.
        if (IsCommand(id)) {
            ok = LoadFunction(cmd, id, locals, FindScriptKeyword(id)->command, CallMode::Plain);
            if (id == ScriptWord::For || id == ScriptWord::ForIf) {
                // The body is compiled even when the header failed; the error recorded last stands.
                int bodyOk = ExpectLexeme(ScriptWord::Open);
                if (bodyOk) {
                    cmd.body = NewCmdList();
                    // The body is compiled without the script's parameters, so its names resolve
                    // through the globals alone, as loop counters do.
                    CScriptVariables none;
                    bodyOk = LoadStatements(*cmd.body, none);
                }
                ok = ok && bodyOk;
            }
        } else if (int script = FindDeclaredScript(lexeme.text); script >= 0) {
            const CScriptDecl& called = declared[static_cast<size_t>(script)];
            ok = LoadFunction(cmd, ScriptWord::ScriptCall, locals, called.signature.c_str(), CallMode::ScriptCall);
            // LoadFunction clears and resizes the command, so slot 0 is filled afterwards. The
            // sizes are set before anything in it can fail, so the slot exists even when ok is 0.
            // For a script with signature "fs" the arguments lie in floats[1] and strings[1].
            cmd.floats[0] = static_cast<float>(script);
            cmd.strings[0] = called.name;
        } else if (globals.Exists(lexeme.text)) {
            ok = LoadAssignOperator(cmd, lexeme.text, locals);
        } else if (std::string qualified = QualifyName(lexeme.text); globals.Exists(qualified)) {
            ok = LoadAssignOperator(cmd, qualified, locals);
        } else {
            return ReportError(lexeme.line, 3, "Unexpected token '%s'", lexeme.text.c_str());
        }
        list.commands.push_back(std::move(cmd));
        if (!ok)
            return 0;
    }
}

// Compiles name = value into one command whose first two floats name the target. Assigning to the
// float variable at index 3 gives floats {3, 0, value}; for a string at that index floats is {3,
// 1} and the value is strings[0].
int CScript::LoadAssignOperator(SSCCmd& cmd, const std::string& name, CScriptVariables& locals)
{
    static constexpr const char* kSignatures[] = {"", "f", "s", "o", "g"};
    if (!ExpectLexeme(ScriptWord::Equals))
        return 0;
    int type = 0, index = 0;
    if (!globals.Find(name, type, index)) {
        ::ReportError("Uknown variable type at CScript::LoadAssignOperator");
        return 0;
    }
    int ok = LoadFunction(cmd, ScriptWord::Assignment, locals, kSignatures[type], CallMode::Value);
    cmd.floats[0] = static_cast<float>(index);
    cmd.floats[1] = static_cast<float>(type - 1);
    return ok;
}

// Reads the arguments of one call against its signature, one letter per argument, and gives each a
// slot in the array of its type. Constants are stored at once; variables and nested calls are
// recorded for their slot. Value mode reads a single argument without parentheses, as an
// assignment needs.
int CScript::LoadFunction(SSCCmd& cmd, int32_t id, CScriptVariables& locals, const char* signature, CallMode mode)
{
    CDepthGuard depth(m_Depth);
    cmd.Clear();
    cmd.id = id;
    // An assignment keeps two floats for its target; a script call keeps one float and one string
    // for the script's index and name.
    int reservedFloats = mode == CallMode::Value ? 2 : mode == CallMode::ScriptCall ? 1 : 0;
    int reservedStrings = mode == CallMode::ScriptCall ? 1 : 0;
    cmd.floats.resize(static_cast<size_t>(CountLetters(signature, 'f') + reservedFloats));
    cmd.strings.resize(static_cast<size_t>(CountLetters(signature, 's') + reservedStrings));
    cmd.objects.resize(static_cast<size_t>(CountLetters(signature, 'o', 'O')));
    cmd.groups.resize(static_cast<size_t>(CountLetters(signature, 'g')));
    // Next free slot per type (index 1 to 4).
    int slots[5] = {0, reservedFloats, reservedStrings, 0, 0};

    // Must come first: the depth error below reads the next lexeme for its line, and Value mode
    // takes its argument without testing for the end.
    if (AtEnd())
        return ReportError(LastLine(), 4, "Expected '%s'", GetKeywordText(ScriptWord::Open));
    if (m_Depth > ScriptLimits::kNesting)
        return ReportError(m_Lexemes[m_Next].line, kScriptLimitError, "Calls and loops nested deeper than %i levels",
                           ScriptLimits::kNesting);
    const char* letter = signature;
    for (bool first = true;; first = false) {
        SScriptLexeme argument;
        if (mode == CallMode::Value) {
            TakeLexeme(argument);
        } else {
            SScriptLexeme lexeme;
            if (!TakeRequired(lexeme))
                return 0;
            // Letters left in the signature at this point are parameters that got no argument.
            if (lexeme.id == ScriptWord::Close) {
                if (*letter != 0)
                    return ReportError(lexeme.line, 5, "Not enough parameters");
                return 1;
            }
            int32_t expected = first ? ScriptWord::Open : ScriptWord::Comma;
            if (lexeme.id != expected)
                return ReportError(lexeme.line, 4, "Expected '%s'", GetKeywordText(expected));
            if (!TakeRequired(argument))
                return 0;
            // Accepts "( )" as an empty argument list. It applies right after the opening
            // parenthesis, so a ")" behind a comma is treated as an argument and refused.
            if (first && argument.id == ScriptWord::Close) {
                if (*letter != 0)
                    return ReportError(argument.line, 5, "Not enough parameters");
                return 1;
            }
        }
        if (*letter == 0)
            return ReportError(argument.line, 6, "Too much parameters");
        if (!LoadArgument(cmd, locals, *letter, argument, slots))
            return 0;
        if (mode == CallMode::Value)
            return 1;
        ++letter;
        if (AtEnd())
            return ReportError(LastLine(), 1, "Unexpected end of file");
    }
}

// Resolves one argument in a fixed order: constant, script parameter, global by plain name, global
// with this text's prefix, and last a nested function call.
int CScript::LoadArgument(SSCCmd& cmd, CScriptVariables& locals, char letter, const SScriptLexeme& argument,
                          int slots[5])
{
    const int32_t argumentId = argument.id;
    int type = 0;
    switch (letter) {
    // A loop counter is bound to a global object variable and may not be a call or a parameter. It
    // uses the same slot counter as 'o', matching the joint count in LoadFunction.
    case 'O': {
        int index = globals.IndexOf(SCRIPT_OBJECT, argument.text);
        if (index < 0)
            index = globals.IndexOf(SCRIPT_OBJECT, QualifyName(argument.text));
        if (index < 0)
            return ReportError(argument.line, 8, "Only global variables are allowed to be loop counters");
        cmd.globalBindings.push_back(SSCBinding{SCRIPT_OBJECT, slots[SCRIPT_OBJECT]++, index});
        return 1;
    }
    case 'f':
        type = SCRIPT_FLOAT;
        if (argumentId == ScriptWord::Number) {
            cmd.floats[static_cast<size_t>(slots[type]++)] = ScriptNumberValue(argument.text);
            return 1;
        }
        break;
    case 's':
        type = SCRIPT_STRING;
        if (argumentId == ScriptWord::String) {
            const std::string& text = argument.text;
            size_t close = text.find('"', 1);
            // The lexeme includes its quotes. For "abc" the closing quote is at 4 and three
            // characters from position 1 are taken; without a closing quote the rest of the text
            // is used.
            cmd.strings[static_cast<size_t>(slots[type]++)] = text.substr(1, close - 1);
            return 1;
        }
        break;
    case 'o': type = SCRIPT_OBJECT; break;
    case 'g': type = SCRIPT_GROUP; break;
    default:
        ::ReportError("wrong type char in CScript::LoadFunction");
        return 0;
    }
    // The slot is taken before the name is resolved, so a variable or a nested call fills the same
    // place a constant would have had.
    int slot = slots[type]++;
    // Parameters are searched first and hide globals of the same name. The type is part of the
    // search, so a float parameter does not hide an object global.
    int index = locals.IndexOf(type, argument.text);
    if (index >= 0) {
        cmd.localBindings.push_back(SSCBinding{type, slot, index});
        return 1;
    }
    index = globals.IndexOf(type, argument.text);
    if (index < 0)
        index = globals.IndexOf(type, QualifyName(argument.text));
    if (index >= 0) {
        cmd.globalBindings.push_back(SSCBinding{type, slot, index});
        return 1;
    }
    // A nested call fits if it returns the wanted type; its result is destined for the slot taken
    // above.
    const char* signature = FindFunctionSignature(argumentId, type);
    if (signature == nullptr)
        return ReportError(argument.line, 7, "Parameter of type %s expected", GetScriptTypeName(type));
    SSCFuncCall call;
    call.type = type;
    call.argument = slot;
    int ok = LoadFunction(*call.call, argumentId, locals, signature, CallMode::Plain);
    cmd.calls.push_back(std::move(call));
    return ok;
}

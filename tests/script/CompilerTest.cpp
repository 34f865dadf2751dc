/*
 * Tests the script compiler through CScript: each error's code, line and message, the structures
 * that compiled calls leave behind, and the naming rules across several texts in one machine.
 * Erroneous texts mostly go to a new CScript each, so no earlier text or error can colour the
 * result. Texts that should compile go through the fixture's Compile into its shared script
 * member, whose lists, globals and declared scripts are then inspected. Loading adds to a machine,
 * so the order of the Compile calls in a test matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "ScriptTestSupport.h"
#include "script/KeywordTable.h"

namespace {

// One text that must fail, with the error it must report. Several messages share a code (4 has six
// of them here), so the code alone would not tell the cases apart.
struct ErrorCase {
    std::string text;
    int code;
    int line;
    std::string message;
};

// Builds a call nested depth levels deep. A depth of 2 gives WorldScript( ConsoleFloat( Add( 1,
// Add( 1, 1 ) ) ) ): each level opens one Add, the innermost 1 fills the last second argument, and
// each level closes again.
std::string Nested(int depth)
{
    std::string text = "WorldScript( ConsoleFloat( ";
    for (int i = 0; i < depth; ++i)
        text += "Add( 1, ";
    text += "1";
    for (int i = 0; i < depth; ++i)
        text += " )";
    return text + " ) )";
}

// An argument of each signature letter.
std::string Arguments(const char* signature)
{
    std::string text = "(";
    for (const char* c = signature; *c != 0; ++c) {
        if (c != signature)
            text += ", ";
        switch (*c) {
        // Even positions take a variable and odd ones a literal, so a signature ff becomes (vf,
        // 1.5) and both forms of an argument get compiled. Objects and groups have no literal and
        // use the variable throughout. The names vf, vs, vo and vg must match the GlobalVars line
        // of the test that uses this.
        case 'f': text += (c - signature) % 2 ? "1.5" : "vf"; break;
        case 's': text += (c - signature) % 2 ? "\"text\"" : "vs"; break;
        case 'o':
        case 'O': text += "vo"; break;
        case 'g': text += "vg"; break;
        }
    }
    return text + ")";
}

} // namespace

TEST_F(ScriptTest, EveryErrorHasItsCodeLineAndMessage)
{
    const ErrorCase cases[] = {
        {"WorldScript(\n", 1, 1, "Unexpected end of file"},
        {"GlobalVars ( x : float\n\n", 1, 1, "Unexpected end of file"},
        // The preprocessed text ends with a line feed, so the text ends on the line after.
        {"\n/* open", 1, 3, "End of file before '*/'"},
        {"WorldScript x", 2, 1, "Wrong lexeme x"},
        {"GlobalVars ( x float )", 2, 1, "Wrong lexeme float"},
        {"GlobalVars ( x : float )\nWorldScript ( x 1 )", 2, 2, "Wrong lexeme 1"},
        {"\n x", 3, 2, "Unexpected 'x'"},
        {"WorldScript(\nfoo )", 3, 2, "Unexpected token 'foo'"},
        {"WorldScript( Sleep 1 )", 4, 1, "Expected '('"},
        {"WorldScript( ConsoleFloat( 1\n 2 ) )", 4, 2, "Expected ','"},
        {"DeclareScript S( a : float b : float )", 4, 1, "Expected , or ) after variable"},
        {"Script S() ( if x", 4, 1, "If section, ( expected"},
        {"Script S() ( if ( ) x", 4, 1, "then expected after if"},
        {"Script S() ( if () then x", 4, 1, "Expected ( after then"},
        {"WorldScript( ConsoleFloat( ) )", 5, 1, "Not enough parameters"},
        {"WorldScript( Sleep( 1, 2 ) )", 6, 1, "Too much parameters"},
        {"WorldScript( Sleep( \"a\" ) )", 7, 1, "Parameter of type float expected"},
        {"WorldScript( ConsoleString( Add(1, 2) ) )", 7, 1, "Parameter of type string expected"},
        {"GlobalVars( g : group )\nScript S() ( if ( Any( x, g, 1 ) ) then () )", 8, 2,
         "Only global variables are allowed to be loop counters"},
        {"Script S() ( if ( ConsoleFloat(1) ) then () )", 9, 1, "Function returning float expected"},
        {"Script S() ( x )", 10, 1, "expected if section"},
        {"Script S() ( )", 11, 1, "In script S should be at least one condtion"},
        {"GlobalVars( x : int )", 12, 1, "Unknown parameter type"},
        {"GlobalVars( x : float,\n x : float )", 13, 2, "Duplicate variable name x"},
        {"WorldScript() \n WorldScript()", 14, 2, "Only one WorldScript() per file allowed"},
        {"DeclareScript S()\nDeclareScript S()", 15, 2, "Duplicate script S"},
        {"Script S() ( if () then () )\nScript S ( if () then () )", 16, 2, "Multiple declaration of script S"},
        {Nested(ScriptLimits::kNesting + 5), kScriptLimitError, 1, "Calls and loops nested deeper than 128 levels"},
    };
    for (const ErrorCase& c : cases) {
        // A new machine for each case: scripts and globals of an earlier text would otherwise stay
        // known, and a case could fail with a duplicate name instead of its own error.
        CScript fresh;
        EXPECT_EQ(fresh.Load(c.text, 1), 0) << c.text;
        EXPECT_EQ(fresh.GetErrorCode(), c.code) << c.text;
        EXPECT_EQ(fresh.GetErrorLine(), c.line) << c.text;
        EXPECT_EQ(fresh.GetErrorText(), c.message) << c.text;
        // A failed load leaves the machine disabled, so nothing of a half compiled text can run.
        EXPECT_EQ(fresh.enabled, 0) << c.text;
    }
    CScript fresh;
    EXPECT_EQ(fresh.LoadFile("no\\such\\file.scr"), 0);
    EXPECT_EQ(fresh.GetErrorCode(), 17);
    // No text was read, so there is no line to name and 0 is reported. The message repeats the
    // path as it was given.
    EXPECT_EQ(fresh.GetErrorLine(), 0);
    EXPECT_EQ(fresh.GetErrorText(), "Unable to read file \"no\\such\\file.scr\"");
}

TEST_F(ScriptTest, ATextThatCompilesLeavesNoErrorAndEnablesTheMachine)
{
    // Before any text is loaded the message is Unknown error, which differs from the No errors
    // found of a successful compile.
    EXPECT_EQ(script.GetErrorText(), "Unknown error");
    Compile("GlobalVars( x : float )\nWorldScript( x = 2 )");
    std::string text;
    // Both start at -1, so the zeros below can only come from GetError itself.
    int code = -1, line = -1;
    script.GetError(text, code, line);
    EXPECT_EQ(text, "No errors found");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(script.enabled, 1);
    EXPECT_EQ(script.textCounter, 1);
    // A reset keeps the code of the last failed compile.
    EXPECT_EQ(script.Load("x", 1), 0);
    script.Reset();
    script.GetError(text, code, line);
    EXPECT_EQ(text, "Unknown error");
    EXPECT_EQ(code, 3);
    EXPECT_EQ(line, 0);
}

TEST_F(ScriptTest, CallsOfEveryKeywordWithArgumentsOfTheirTypesCompile)
{
    std::string text = "GlobalVars( vf : float, vs : string, vo : object, vg : group )\nWorldScript(\n";
    // The table ends with an entry whose text is null. An entry with a command signature is a
    // statement of its own; one with a function signature returns a value and needs a statement
    // around it.
    for (const SScriptKeyword* k = g_ScriptKeywords; k->text != nullptr; ++k) {
        if (k->command != nullptr) {
            text += std::string(k->text) + Arguments(k->command);
            // These two words are followed by a loop body in parentheses, without which the text
            // would not compile.
            if (k->id == ScriptWord::For || k->id == ScriptWord::ForIf)
                text += " ( Sleep( 1 ) )";
            text += "\n";
        } else if (k->function != nullptr) {
            // The first letter of a function signature is the type it returns and the rest are its
            // parameters, hence the + 1.
            std::string call = std::string(k->text) + Arguments(k->function + 1);
            // The return type decides where the call may stand: a float goes into ConsoleFloat, an
            // object is assigned to vo, and a group serves as the range of a For. Each way adds
            // exactly one statement to the world script, which the count at the end relies on.
            switch (k->function[0]) {
            case 'F': text += "ConsoleFloat( " + call + " )\n"; break;
            case 'O': text += "vo = " + call + "\n"; break;
            case 'G': text += "For( vo, " + call + " ) ( )\n"; break;
            }
        }
    }
    Compile(text + ")");
    // 145 commands and 69 function calls, one statement each.
    ASSERT_EQ(script.worldLists.size(), 1u);
    // Statements inside loop bodies are not counted here, as a body is a separate list. A keyword
    // added to the table changes one of the two numbers.
    EXPECT_EQ(script.worldLists[0]->commands.size(), 145u + 69u);
}

TEST_F(ScriptTest, CompiledCallsHoldSlotsBindingsAndNestedCalls)
{
    Compile("GlobalVars( a : float, s : string, o : object, g : group )\n"
            "DeclareScript T( x : float, n : string, p : object )\n"
            "Script S( y : float ) ( if ( IsLess( y, a ) IsEqual( 1, 1 ) ) then ( ConsoleFloat( Add( y, 2 ) )\n"
            "  T( 3, s, GetObject( a ) ) a = y For( o, g ) ( Sleep( a ) ) ) )\n"
            "WorldScript( S( 1 ) )");
    // Two lists for the if section, one for the loop body; the world script in its own store.
    ASSERT_EQ(script.cmdLists.size(), 3u);
    // Ids count from 1 in the order of the lists: 1 for the conditions, 2 for the statements, 3
    // for the loop body. World lists count on their own with the top bit set, so FindCmdList can
    // tell both kinds apart by the id alone.
    EXPECT_EQ(script.cmdLists[0]->id, 1);
    EXPECT_EQ(script.cmdLists[2]->id, 3);
    EXPECT_EQ(script.worldLists[0]->id, static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(script.FindCmdList(static_cast<int32_t>(0x80000001u)), script.worldLists[0].get());
    EXPECT_EQ(script.FindCmdList(2), script.cmdLists[1].get());
    EXPECT_EQ(script.FindCmdList(9), nullptr);

    ASSERT_EQ(script.declared.size(), 2u);
    // One letter for each parameter of T in order: float, string, object.
    EXPECT_EQ(script.declared[0].signature, "fso");
    const SSCSection& section = script.declared[1].sections.at(0);
    ASSERT_EQ(section.conditions->commands.size(), 2u);
    const SSCCmd& less = section.conditions->commands[0];
    // In IsLess( y, a ) the parameter y is a local binding and the global a a global one. The
    // argument number is the slot that gets the value at run time, so a has slot 1.
    ASSERT_EQ(less.localBindings.size(), 1u);
    EXPECT_EQ(less.localBindings[0].type, SCRIPT_FLOAT);
    EXPECT_EQ(less.globalBindings.at(0).argument, 1);

    const auto& statements = section.statements->commands;
    ASSERT_EQ(statements.size(), 4u);
    // ConsoleFloat( Add( y, 2 ) ): a nested float call that carries the literal.
    ASSERT_EQ(statements[0].calls.size(), 1u);
    // Slot 0 belongs to y and is filled through its binding; the literal 2 sits in slot 1.
    EXPECT_EQ(statements[0].calls[0].call->floats.at(1), 2.0f);
    // T( 3, s, GetObject( a ) ): index and name first, then the arguments.
    const SSCCmd& call = statements[1];
    EXPECT_EQ(call.id, ScriptWord::ScriptCall);
    // The 0 is the index of T among the declared scripts and the 3 its first argument. Strings
    // work alike: the name T takes slot 0, so the global s is bound to slot 1.
    EXPECT_EQ(call.floats, (std::vector<float>{0.0f, 3.0f}));
    EXPECT_EQ(call.strings.at(0), "T");
    EXPECT_EQ(call.globalBindings.at(0).argument, 1);
    EXPECT_EQ(call.calls.at(0).type, SCRIPT_OBJECT);
    // a = y: target index and type first, then the value.
    EXPECT_EQ(statements[2].id, ScriptWord::Assignment);
    // Three slots: target index, target type and value. The value comes from y, hence a local
    // binding for slot 2.
    EXPECT_EQ(statements[2].floats.size(), 3u);
    EXPECT_EQ(statements[2].localBindings.at(0).argument, 2);
    // The loop body is a list of its own.
    EXPECT_EQ(statements[3].body, script.cmdLists[2].get());

    // A copy of a command owns copies of its nested calls.
    SSCCmd copy;
    {
        // The original is destroyed at the end of this block, before copy is read, so a nested
        // call that belonged to it alone would be gone by then.
        SSCCmd original = statements[1];
        copy = original;
    }
    EXPECT_EQ(copy.calls.at(0).call->id, 78);
}

TEST_F(ScriptTest, ScopesAndDeclarationsFollowTheLanguageRules)
{
    // A code of 0 means that the text must compile. For a declared script the definition gives the
    // name and goes straight to its sections; repeating the parameter list there is read as a
    // section and ends in code 10.
    struct Case {
        const char* text;
        int code;
    } cases[] = {
        {"GlobalVars ( x : float , x : string ) WorldScript( x = 1 x = 2 )", 0},
        {"Script S ( x : float ) ( )", 11},
        {"DeclareScript S ( x : float ) Script S ( )", 11},
        {"DeclareScript S ( x : float ) Script S ( x : float ) ( if () then () )", 10},
        {"DeclareScript S ( x : float ) Script S ( if ( IsLess( x, 1 ) ) then ( ConsoleFloat( x ) ) )", 0},
        // Parameters are not visible inside loops.
        {"GlobalVars( i : object, g : group ) Script S( p : float ) ( if () then ( For( i, g ) ( Sleep( p ) ) ) )", 7},
        {"Script S() ( if () then () )", 0},
        // A name that begins with a keyword is that keyword.
        {"GlobalVars( ifx : float )", 2},
        // A For whose header and body both fail reports the body's error.
        {"GlobalVars( g : group ) WorldScript( For( q, g ) ( bad ) )", 2},
    };
    for (const Case& c : cases) {
        CScript fresh;
        EXPECT_EQ(fresh.Load(c.text, 1), c.code == 0 ? 1 : 0) << c.text;
        EXPECT_EQ(fresh.GetErrorCode(), c.code) << c.text << ": " << fresh.GetErrorText();
    }
    CScript fresh;
    // Names are kept apart by type, so a float x and a string x can both exist, each in its own
    // list.
    ASSERT_EQ(fresh.Load("GlobalVars ( x : float , x : string )", 1), 1);
    EXPECT_EQ(fresh.globals.floatNames, (std::vector<std::string>{"x"}));
    EXPECT_EQ(fresh.globals.stringNames, (std::vector<std::string>{"x"}));
}

TEST_F(ScriptTest, LaterTextsQualifyTheirNamesAndSeeTheFirstTexts)
{
    Compile("GlobalVars( a : float ) DeclareScript Shared( x : float ) Script Own() ( if () then () )");
    Compile("GlobalVars( a : float, b : float ) DeclareScript Mine() Script Shared ( if () then ( a = 1 b = 2 ) )");
    EXPECT_EQ(script.textCounter, 2);
    // The first text's names stay as written, while those of the second get the prefix !1!. Both
    // declare a, and the prefix keeps the second from being a duplicate.
    EXPECT_EQ(script.globals.floatNames, (std::vector<std::string>{"a", "!1!a", "!1!b"}));
    ASSERT_EQ(script.declared.size(), 3u);
    EXPECT_EQ(script.declared[2].name, "!1!Mine");
    // The second text gave the first text's declared script its section.
    EXPECT_EQ(script.declared[0].sections.size(), 1u);
    // "a" is the first text's global, as written; "b" the second's, qualified.
    const auto& statements = script.declared[0].sections[0].statements->commands;
    // The first slot of an assignment is the index of its target among the float globals: 0 is a
    // and 2 is !1!b. The entry !1!a at index 1 is passed over, because the first text's plain name
    // is found first.
    EXPECT_EQ(statements.at(0).floats.at(0), 0.0f);
    EXPECT_EQ(statements.at(1).floats.at(0), 2.0f);
    // A third text cannot declare a script that the first has.
    EXPECT_EQ(script.Load("DeclareScript Shared()", 1), 0);
    EXPECT_EQ(script.GetErrorCode(), 15);
    EXPECT_EQ(script.GetErrorText(), "Duplicate script Shared");
}

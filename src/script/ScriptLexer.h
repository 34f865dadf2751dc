// The front end of the script compiler: reading script files and the text macros of a text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SScriptMacro {
    std::string name;
    std::string value;
};

// Reads a script file as text (line ends as the text mode of the game's platform gives them: a
// carriage return before a line feed is dropped); false when it cannot be opened or read.
bool ReadScriptFile(const std::string& path, std::string& text);
// Inserts a macro before the first one with a shorter name, so longer names are replaced first.
void AddScriptMacro(std::vector<SScriptMacro>& macros, const std::string& name, const std::string& value);
// Replaces, macro by macro in list order, the first occurrence of the name until none is left.
// Every search and replacement adds the line's length to work; false when work passes the limit.
bool SubstituteScriptMacros(std::string& line, const std::vector<SScriptMacro>& macros, int64_t& work,
                            int64_t limit);
// The value of a number lexeme: its decimal text as a 32-bit float; a text that is no number ("-",
// ".") is 0.
float ScriptNumberValue(const std::string& text);

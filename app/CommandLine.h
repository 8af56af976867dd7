// The command line: switch and value pairs, and the conversion request they make.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Cuts the command-line text (without the program name) at blanks. A token beginning with '-' is a
// switch and the next token, whatever it is, its value (empty when the switch is last). Other tokens
// are ignored. Quotes have no meaning. Both arrays grow in step.
void SplitCommandLine(std::string_view commandLine, std::vector<std::string>& switches,
                      std::vector<std::string>& values);

// The program's arguments joined by blanks, as one command-line text.
std::string JoinArguments(const std::vector<std::string>& arguments);

// What the pairs ask for: "-i"/"-I" the input, "-o"/"-O" the output (later pairs win); other
// switches are skipped. Convert only when both are given; otherwise the help text is due.
struct CommandLineRequest
{
    std::string input;
    std::string output;
    bool Convert() const { return !input.empty() && !output.empty(); }
};
CommandLineRequest ReadCommandLine(const std::vector<std::string>& switches,
                                   const std::vector<std::string>& values);

// The command line: switch and value pairs, and the conversion request they make.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The program's arguments (without the program name) as Linux hands them over, each one whole: an
// argument beginning with '-' is a switch and the next argument, whatever it is, its value (empty
// when the switch is last); other arguments are ignored. Blanks and quotes inside an argument are
// part of it. Both arrays grow in step.
void SplitArguments(const std::vector<std::string>& arguments, std::vector<std::string>& switches,
                    std::vector<std::string>& values);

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

// The program's arguments (without its name) ask for the command-line mode: they hold a switch that
// is not one of Qt's own window options (-platform, -qwindowgeometry, -style, ...), which still reach
// the window since the program decides before Qt starts.
bool IsCommandLineMode(const std::vector<std::string>& arguments);

// The command-line mode, without a window: converts the TBP raw log of "-i" into a GML log in the
// folder of "-o" and prints the file written on out; without both paths the help goes to err. The
// exit status: 0 only when the GML log was written whole; 1 (with one line on err) otherwise.
// SIGTERM, SIGINT or SIGHUP stop the conversion: its partial file is removed, err says why it stopped
// and what became of the file, and the process then ends by that signal.
// The recording services must be installed.
int RunCommandLineMode(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

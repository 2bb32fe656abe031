// What the host program takes from the system it runs on, as UTF-8: its arguments, environment
// variables, its own folder and the files it is given. Windows hands all of these over as UTF-16,
// so a Chinese profile path or file name arrives intact.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vireo_host {

// The arguments after the program's own name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The value of an environment variable; nothing when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

// The path of a file named `name` in the running program's folder.
std::string BesideProgram(const std::string& name);

struct FileText {
    bool read = false;
    std::string text;     // when read
    std::string problem;  // when not read: "is a directory", or "cannot be read: " and the reason
};

FileText ReadFileText(const std::string& path);

// Whether the user's terminal shows UTF-8: a UTF-8 locale (LC_ALL, LC_CTYPE, LANG), or on
// Windows a console whose output code page is 65001.
bool ConsoleTakesUtf8();

}  // namespace vireo_host

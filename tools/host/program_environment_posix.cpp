/*
 * Answers the host program's questions on a POSIX system, where arguments, variables and paths
 * pass through as the bytes they are, with no conversion. The functions share no state, and a
 * failure comes back as a value: an empty optional, the folder ".", a problem text or false.
 */
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "program_environment.h"

namespace vireo_host {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    // With argc 0 there is no program name to skip, so both ends are argv and the list is empty.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::optional<std::string> EnvironmentValue(const char* name) {
    if (const char* value = std::getenv(name)) {
        return std::string(value);
    }
    return std::nullopt;
}

std::string BesideProgram(const std::string& name) {
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder = ".";
    if (length > 0) {
        // readlink writes no terminator, so the length it returned sets the end of the text.
        const std::string text(path, static_cast<std::size_t>(length));
        const auto slash = text.rfind('/');
        folder = slash == std::string::npos ? "." : text.substr(0, slash);
    }
    return folder + "/" + name;
}

FileText ReadFileText(const std::string& path) {
    FileText result;
    struct stat status {};
    // fopen can open a directory for reading and fail only at the first fread, so directories are
    // told apart first.
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        result.problem = "is a directory";
        return result;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        result.problem = std::string("cannot be read: ") + std::strerror(errno);
        return result;
    }
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        result.text.append(chunk, got);
    }
    const bool failed = std::ferror(file) != 0;
    // Kept before fclose, which may set errno itself.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        result.problem = std::string("cannot be read: ") + std::strerror(error);
        return result;
    }
    result.read = true;
    return result;
}

bool ConsoleTakesUtf8() {
    // Asked of a locale of its own, so that the program's locale stays the C one.
    const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) {
        return false;
    }
    // Copied, because the text may go with the locale that freelocale releases.
    const std::string codeset = nl_langinfo_l(CODESET, user);
    freelocale(user);
    return codeset == "UTF-8";
}

}  // namespace vireo_host

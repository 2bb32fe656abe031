// What the unload tests need of the platform besides loading the library: the process's threads,
// whether the library is still in the process, and a library file whose state no load has touched.
#pragma once

#include <map>
#include <string>

namespace vireo::test {

// The threads the process has at this moment.
int ThreadsInThisProcess();

// The handles the process holds at this moment, by object type ("Thread", "Event", ...) on
// Windows; its file descriptors ("descriptor") elsewhere.
std::map<std::string, int> HandlesInThisProcess();

// Whether the library loaded from `path` is still in the process. Takes no reference of its own.
bool LibraryIsLoaded(const std::string& path);

// Where to load the library from so that its process-wide state starts empty. On Windows that is
// the library beside the program, whose unload destroys its state. Elsewhere the library is never
// unmapped, so a second load of the same file finds the state of the first (its scan cache among
// it): each test loads a private copy of the library that VIREO_LIBRARY names, removed with this
// object.
class FreshLibrary {
  public:
    FreshLibrary();
    ~FreshLibrary();
    FreshLibrary(const FreshLibrary&) = delete;
    FreshLibrary& operator=(const FreshLibrary&) = delete;

    // Empty when there is no such library; Error() says why.
    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }

  private:
    std::string path_;
    std::string folder_;
    std::string error_;
};

}  // namespace vireo::test

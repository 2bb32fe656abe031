// The library's console lines (the listing on standard output, the scan's progress on standard
// error) would be mixed into the report; while one of these is alive they go nowhere.
#pragma once

namespace vireo::bench {

class ConsoleSilenced {
  public:
    ConsoleSilenced();
    ~ConsoleSilenced();
    ConsoleSilenced(const ConsoleSilenced&) = delete;
    ConsoleSilenced& operator=(const ConsoleSilenced&) = delete;

  private:
    int savedOutput_ = -1;
    int savedError_ = -1;
};

}  // namespace vireo::bench

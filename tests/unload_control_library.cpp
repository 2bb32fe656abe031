// A library built as vireo.dll is (the GCC runtime linked in, posix threads) whose one call starts
// the threads a scan starts: two asynchronous tasks, joined, and one detached worker that answers
// through a promise. Loading, calling and freeing it shows what the runtime itself costs a host
// per cycle, the figure the library's own cost is measured against.
#include <future>
#include <thread>

extern "C" __declspec(dllexport) int ControlCall() {
    auto first = std::async(std::launch::async, [] { return 1; });
    auto second = std::async(std::launch::async, [] { return 2; });
    std::promise<int> answer;
    std::future<int> answered = answer.get_future();
    std::thread([reply = std::move(answer)]() mutable { reply.set_value(3); }).detach();
    return first.get() + second.get() + answered.get();
}

// Makes an allocation on the calling thread fail, to prove that every path out of the code under
// test releases what it holds. Only test programs that link allocation_failure.cpp (which
// replaces the global operator new) can use it.
#pragma once

namespace vireo::test {

// The allocation after `allocations` more successful ones on this thread throws std::bad_alloc.
void FailAllocationAfter(int allocations);

// Turns failing off on this thread; true when the armed failure did happen.
bool StopFailingAllocations();

}  // namespace vireo::test

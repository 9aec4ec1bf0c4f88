// Counts heap allocations while switched on, for tests and benchmarks that
// must show a frame allocates nothing. The global operator new (and the
// matching deletes) and Bullet's allocator are replaced when this unit is
// linked in, which using AllocationCounter makes sure of: that is the only way
// to see every allocation a frame makes, whoever makes it.
#pragma once

namespace sky::test {

// Counts from construction to Stop() (or destruction).
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    long Stop();
    long Count() const;
};

// One allocation made under a counter is seen: a test that finds none in a
// frame first shows the counter would have seen one.
inline long CountOneProbeAllocation() {
    AllocationCounter probe;
    int* volatile probeAllocation = new int(1);
    delete probeAllocation;
    return probe.Stop();
}

}  // namespace sky::test

/*
 * Sends the program's operator new and Bullet's allocations through malloc wrappers that add to
 * one total while a flag is set. AllocationCounter only drives that flag and total, which the
 * whole process shares. Allocations on other threads are therefore counted too, and counters must
 * not overlap: a second one resets the total, and its end stops the counting for both.
 */
#include "tests/common/allocation_counter.h"

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Both atomics are constant-initialized, so an operator new called during another unit's static
// initialization already finds them ready.
std::atomic<bool> gCountAllocations{false};
std::atomic<long> gAllocationCount{0};

void NoteAllocation() {
    if (gCountAllocations.load(std::memory_order_relaxed)) gAllocationCount.fetch_add(1, std::memory_order_relaxed);
}

void* CountedMalloc(std::size_t size) {
    NoteAllocation();
    // malloc(0) may return null, which operator new would report as being out of memory; one byte
    // avoids that.
    return std::malloc(size == 0 ? 1 : size);
}

void* CountedAlignedAlloc(std::size_t size, std::align_val_t alignment) {
    NoteAllocation();
    auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a multiple of the alignment: 40 bytes at 32 become 71 / 32 * 32 = 64. A
    // size of 0 stays 0 and is raised to one full alignment below.
    std::size_t rounded = (size + align - 1) / align * align;
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

void CountedFree(void* memory) { std::free(memory); }

// The variable exists for its initializer, which installs the hooks during static initialization.
[[maybe_unused]] const bool gBulletCounted = [] {
    btAlignedAllocSetCustom(CountedMalloc, CountedFree);
    return true;
}();

}  // namespace

namespace sky::test {

AllocationCounter::AllocationCounter() {
    // Reset before switching on, or an allocation between the two steps would be lost.
    gAllocationCount.store(0);
    gCountAllocations.store(true);
}

AllocationCounter::~AllocationCounter() { gCountAllocations.store(false); }

long AllocationCounter::Stop() {
    // Switched off before the read, so later allocations do not change the result.
    gCountAllocations.store(false);
    return gAllocationCount.load();
}

long AllocationCounter::Count() const { return gAllocationCount.load(); }

}  // namespace sky::test

// GCC takes the free() in the replaced operator delete for a mismatch with
// operator new; here both sides are this file's and both use malloc/free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    void* memory = CountedMalloc(size);
    if (!memory) throw std::bad_alloc();
    return memory;
}
void* operator new[](std::size_t size) {
    void* memory = CountedMalloc(size);
    if (!memory) throw std::bad_alloc();
    return memory;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedMalloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedMalloc(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    void* memory = CountedAlignedAlloc(size, alignment);
    if (!memory) throw std::bad_alloc();
    return memory;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    void* memory = CountedAlignedAlloc(size, alignment);
    if (!memory) throw std::bad_alloc();
    return memory;
}
// The other deletes end here; free() also accepts memory from aligned_alloc.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { ::operator delete(memory); }
void operator delete(void* memory, std::size_t) noexcept { ::operator delete(memory); }
void operator delete[](void* memory, std::size_t) noexcept { ::operator delete(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { ::operator delete(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { ::operator delete(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { ::operator delete(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { ::operator delete(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { ::operator delete(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { ::operator delete(memory); }

#pragma GCC diagnostic pop

/*
 * Holds started coroutines and postponed calls in lists and drives both from RunDue. Start runs a
 * sequence up to its first wait through Resume, and RunDue calls Resume again once that wait is
 * over. A frame that finishes or is stopped goes through Destroy, which only empties its entry;
 * Compact removes empty entries later, so loops by index stay valid. Counters on the owning
 * component follow both lists, so an owner must outlive its entries.
 */
#include "platform/sequence_runner.h"

#include <algorithm>

#include "platform/scene.h"
#include "platform/world.h"

namespace sky {

SequenceRunner::~SequenceRunner() { StopEverything(); }

SequenceHandle SequenceRunner::Start(Component& owner, Sequence sequence, const GameTime& time) {
    Handle handle = sequence.Release();
    if (!handle) return {};
    auto& promise = handle.promise();
    promise.owner = &owner;
    promise.runner = this;
    promise.id = nextId++;
    // Id 0 means no sequence, so after 4294967295 the counter goes on at 1.
    if (nextId == 0) nextId = 1;
    // Entry and count must exist before the first Resume, which may already destroy the frame and
    // take both back.
    entries.push_back({handle, promise.id});
    ++owner.runningSequences;
    // The id is copied first because the promise is gone if the sequence ends within Resume; the
    // returned handle is then already stale.
    SequenceHandle result{promise.id};
    Resume(handle, time);
    return result;
}

void SequenceRunner::Resume(Handle handle, const GameTime& time) {
    // A sequence body can start another one, which nests Resume, so the outer time is put back
    // afterwards.
    const GameTime* outer = currentTime;
    currentTime = &time;
    auto& promise = handle.promise();
    promise.waitKind = WaitKind::None;
    promise.until = nullptr;
    promise.running = true;
    handle.resume();
    promise.running = false;
    currentTime = outer;
    // The promise lives in the coroutine frame and must not be touched after this.
    if (promise.finished || promise.cancelled) Destroy(handle);
}

void SequenceRunner::Destroy(Handle handle) {
    auto& promise = handle.promise();
    for (auto& entry : entries)
        if (entry.id == promise.id) {
            // Emptied before the frame goes, so code run by the destructors of its locals no
            // longer finds this entry.
            entry.handle = {};
            entry.id = 0;
            compactNeeded = true;
            break;
        }
    if (promise.owner) --promise.owner->runningSequences;
    handle.destroy();
}

void SequenceRunner::Stop(std::uint32_t id) {
    if (id == 0) return;
    for (auto& entry : entries) {
        if (entry.id != id || !entry.handle) continue;
        auto& promise = entry.handle.promise();
        if (promise.running) {
            promise.cancelled = true;  // destroyed as soon as it suspends
        } else {
            Destroy(entry.handle);
        }
        return;
    }
}

void SequenceRunner::StopAll(const Component& owner) {
    for (size_t i = 0; i < entries.size(); ++i) {
        // The handle is copied, as a reference into the vector could dangle if entries grew.
        Handle handle = entries[i].handle;
        if (!handle || handle.promise().owner != &owner) continue;
        if (handle.promise().running) {
            handle.promise().cancelled = true;
        } else {
            Destroy(handle);
        }
    }
}

void SequenceRunner::StopEverything() {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].handle && !entries[i].handle.promise().running) Destroy(entries[i].handle);
    for (auto& call : delayed)
        if (!call.cancelled && call.owner) --call.owner->pendingInvokes;
    delayed.clear();
    Compact();
}

void SequenceRunner::Invoke(Component& owner, std::function<void()> fn, double atSec) {
    // Without a current world the stamp is 0, so the call can run in any later-numbered frame.
    long long frame = World::Current() ? World::Current()->time().FrameCount() : 0;
    delayed.push_back({&owner, std::move(fn), atSec, frame, false});
    ++owner.pendingInvokes;
}

void SequenceRunner::CancelInvokes(const Component& owner) {
    auto cancel = [&owner](Delayed& call) {
        if (call.owner == &owner && !call.cancelled) {
            call.cancelled = true;
            --call.owner->pendingInvokes;
        }
    };
    for (auto& call : delayed) cancel(call);
    for (auto& call : dueCalls) cancel(call);
}

void SequenceRunner::RunDue(const GameTime& time) {
    const long long frame = time.FrameCount();
    const double now = time.Now();
    // Sequences started or suspended during this pass carry this frame's
    // number and wait for the next one, so indexes past the end are skipped.
    for (size_t i = 0; i < entries.size(); ++i) {
        Handle handle = entries[i].handle;
        if (!handle) continue;
        auto& promise = handle.promise();
        // A wait begun in frame 10 is first looked at in frame 11, even if its time is already
        // over.
        if (promise.running || promise.finished || promise.suspendedFrame >= frame) continue;
        bool due = false;
        switch (promise.waitKind) {
            case WaitKind::Seconds: due = now + kTimeEpsilonSec >= promise.wakeAtSec; break;
            case WaitKind::NextFrame: due = true; break;
            case WaitKind::Until: due = !promise.until || promise.until(); break;
            case WaitKind::None: due = false; break;
        }
        if (due) Resume(handle, time);
    }
    if (compactNeeded) Compact();

    // Delayed calls.
    dueCalls.clear();
    // Due calls move to their own list first, so a callback can add to the delayed list without
    // disturbing this loop. They run in the order they were made, not by due time.
    for (auto it = delayed.begin(); it != delayed.end();) {
        if (!it->cancelled && it->createdFrame < frame && now + kTimeEpsilonSec >= it->atSec) {
            dueCalls.push_back(std::move(*it));
            it = delayed.erase(it);
        } else if (it->cancelled) {
            it = delayed.erase(it);
        } else {
            ++it;
        }
    }
    for (size_t i = 0; i < dueCalls.size(); ++i) {
        if (dueCalls[i].cancelled) continue;
        // Marked and counted off before the call, so a CancelInvokes from inside it cannot lower
        // the count twice.
        dueCalls[i].cancelled = true;
        --dueCalls[i].owner->pendingInvokes;
        auto fn = std::move(dueCalls[i].fn);
        if (fn) fn();
    }
    dueCalls.clear();
}

void SequenceRunner::Compact() {
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.handle; }),
                  entries.end());
    compactNeeded = false;
}

std::size_t SequenceRunner::RunningCount() const {
    std::size_t count = 0;
    for (const auto& entry : entries)
        if (entry.handle) ++count;
    return count;
}

bool SequenceRunner::IsRunning(std::uint32_t id) const {
    // Emptied entries carry id 0, so the handle test keeps id 0 from matching them.
    for (const auto& entry : entries)
        if (entry.id == id && entry.handle) return true;
    return false;
}

}  // namespace sky

// The threads of this process, as a scanner backend's own threads come and
// go around a scan.
#pragma once

#include <chrono>
#include <set>

namespace kv::twain {

// Task ids of the process's threads now.
std::set<long> ProcessThreads();

// Waits until every thread that is not in `before` has ended, for at most
// `bound`; true when they have.
bool WaitForNewThreadsToEnd(const std::set<long>& before, std::chrono::milliseconds bound);

} // namespace kv::twain

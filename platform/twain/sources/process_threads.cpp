/*
 * Lists the process's threads from /proc and polls that list until it holds nothing beyond an
 * earlier snapshot. Take the snapshot before the work that starts threads.
 */
#include "platform/twain/sources/process_threads.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace kv::twain {

std::set<long> ProcessThreads() {
    std::set<long> ids;
    DIR* dir = ::opendir("/proc/self/task");
    if (dir == nullptr)
        return ids;
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        long id = std::strtol(e->d_name, &end, 10);
        // Leaves out "." and "..", which are not numbers.
        if (end != e->d_name && *end == '\0')
            ids.insert(id);
    }
    ::closedir(dir);
    return ids;
}

bool WaitForNewThreadsToEnd(const std::set<long>& before, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::chrono::microseconds pause(20);
    for (;;) {
        const std::set<long> now = ProcessThreads();
        // Threads that ended since the snapshot do not matter: {1, 3} now against {1, 2, 3} before
        // counts as ended.
        const bool ended = std::includes(before.begin(), before.end(), now.begin(), now.end());
        if (ended)
            return true;
        // Tested after a look, so even a bound of zero looks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // A backend's thread usually ends a moment after its last byte: look
        // again soon, then less often, up to every millisecond.
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(1000));
    }
}

} // namespace kv::twain

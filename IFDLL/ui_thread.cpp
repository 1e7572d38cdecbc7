/*
 * Hands callbacks to one registered thread, at once or through a queue that the thread empties
 * when it calls in. One mutex guards the thread id and the queue; the atomic flag lets a poll with
 * nothing queued return without locking.
 */
#include "IFDLL/ui_thread.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace yarnstok {

namespace {

std::mutex g_mutex;
std::thread::id g_ui_thread;
bool g_ui_thread_set = false;
std::vector<std::function<void()>> g_pending;
std::atomic<bool> g_have_pending{false};

} // namespace

void SetUiThread() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_ui_thread = std::this_thread::get_id();
    g_ui_thread_set = true;
}

bool OnUiThread() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return !g_ui_thread_set || g_ui_thread == std::this_thread::get_id();
}

void RunOnUiThread(std::function<void()> work) {
    if (OnUiThread()) {
        work();
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pending.push_back(std::move(work));
    g_have_pending = true;
}

void RunPendingUiWork() {
    if (!g_have_pending.load() || !OnUiThread())
        return;
    // The callbacks run from a local list with the mutex free, because OnUiThread locks it again
    // and std::mutex is not recursive.
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        work.swap(g_pending);
        g_have_pending = false;
    }
    for (auto& w : work)
        w();
}

} // namespace yarnstok

/*
 * Runs one throwaway thread to its end through pthread_exit and waits for it.
 */
#include "platform/twain/sources/thread_unwinder.h"

#include <pthread.h>

namespace kv::twain {

namespace {

void* EndThroughTheUnwinder(void*) {
    // A plain return would end the thread without the unwinder.
    pthread_exit(nullptr);
}

} // namespace

void LoadThreadUnwinder() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, EndThroughTheUnwinder, nullptr) == 0)
        pthread_join(thread, nullptr);
}

} // namespace kv::twain

/*
 * Sizes the pool of conversion workers from the machine. Physical memory is read with sysctl on
 * Apple systems and with sysconf elsewhere, and is combined with the global thread pool's thread
 * count.
 */
#include "tts/ttsworker.h"

#include <QThreadPool>

#include <unistd.h>

#include <algorithm>

#ifdef __APPLE__
#include <sys/sysctl.h>
#include <sys/types.h>
#endif

int64_t tts_physical_memory() {
#ifdef __APPLE__
    int64_t bytes = 0;
    size_t size = sizeof(bytes);
    return sysctlbyname("hw.memsize", &bytes, &size, nullptr, 0) == 0 ? bytes : 0;
#else
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? static_cast<int64_t>(pages) * pageSize : 0;
#endif
}

int tts_threads_for(int64_t memoryBytes, int logicalThreads) {
    // Example: 16 GiB and 8 logical threads give byMemory 8 and byProcessors 6, so 6 workers.
    // Unreadable memory (0 bytes) gives byMemory 0, and the result falls to 1.
    const int byMemory = static_cast<int>(static_cast<double>(memoryBytes >> 30) * 0.5);
    const int byProcessors = static_cast<int>(logicalThreads * 0.8);
    return std::max(1, std::min(byMemory, byProcessors));
}

int tts_threads() {
    return tts_threads_for(tts_physical_memory(), QThreadPool::globalInstance()->maxThreadCount());
}

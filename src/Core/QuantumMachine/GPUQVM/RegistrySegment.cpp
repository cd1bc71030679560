// Lookup, creation and publication of the registry segment; see RegistrySegment.h.
#include "RegistrySegment.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace registry_segment {
namespace {

constexpr mode_t kPublishedMode = 0666;
// Mode of a segment whose creator has not yet initialised its mutex.
constexpr mode_t kCreatingMode = 0600;
// A creator publishes within microseconds; past this a segment at 0600 was set
// so by someone else and is used as it is.
constexpr auto kPublishWait = std::chrono::seconds(5);
// Lookups that lose a race (the segment created or removed in between) start
// again; this bounds how often, pauses included.
constexpr int kAttempts = 5000;
constexpr auto kRetryPause = std::chrono::milliseconds(1);

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

bool stat_segment(int id, shmid_ds& ds) { return shmctl(id, IPC_STAT, &ds) == 0; }

void* map(int id) { return shmat(id, nullptr, 0); }

bool mapped(void* address) { return address != reinterpret_cast<void*>(-1); }

// A zero-filled table with a robust, process-shared, error-checking mutex:
// robust so a holder that dies does not block the others, error-checking so a
// thread can tell that it already holds it.
bool initialise(DeviceUsageTable* table) {
    std::memset(static_cast<void*>(table), 0, sizeof(DeviceUsageTable));
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK) == 0 &&
              pthread_mutex_init(&table->mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

bool publish(int id) {
    shmid_ds ds{};
    if (!stat_segment(id, ds)) return false;
    ds.shm_perm.mode = kPublishedMode;
    return shmctl(id, IPC_SET, &ds) == 0;
}

bool process_gone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

enum class Readiness { ready, gone };

// Waits while the segment's creator is still initialising it. A creator that
// died before publishing leaves a segment nobody can use: it is removed, and
// the caller starts again.
Readiness wait_until_published(int id, const DeviceUsageTable* table) {
    const auto until = std::chrono::steady_clock::now() + kPublishWait;
    for (;;) {
        shmid_ds ds{};
        if (!stat_segment(id, ds) || (ds.shm_perm.mode & SHM_DEST) != 0) return Readiness::gone;
        if ((ds.shm_perm.mode & 0777) != kCreatingMode) return Readiness::ready;
        if (process_gone(ds.shm_cpid) &&
            __atomic_load_n(&table->attach_count, __ATOMIC_RELAXED) == 0) {
            remove(id);
            return Readiness::gone;
        }
        if (std::chrono::steady_clock::now() >= until) return Readiness::ready;
        std::this_thread::sleep_for(kRetryPause);
    }
}

}  // namespace

DeviceUsageShare open(std::uint32_t key) {
    DeviceUsageShare share;
    share.key = key;
    const auto k = static_cast<key_t>(key);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int id = shmget(k, sizeof(DeviceUsageTable), 0);
        if (id < 0) {
            if (errno != ENOENT) fail("shared memory error:shmget");
            id = shmget(k, sizeof(DeviceUsageTable), IPC_CREAT | IPC_EXCL | kCreatingMode);
            if (id < 0) {
                if (errno == EEXIST) continue;  // another process created it first
                fail("shared memory error:shmget");
            }
            void* address = map(id);
            if (!mapped(address)) {
                remove(id);
                fail("shared memory error:shmat error");
            }
            auto* table = static_cast<DeviceUsageTable*>(address);
            if (!initialise(table) || !publish(id)) {
                shmdt(address);
                remove(id);
                fail("shared memory error:shmget");
            }
            share.segment_id = id;
            share.address = table;
            return share;
        }
        void* address = map(id);
        if (!mapped(address)) {
            if (errno == EINVAL || errno == EIDRM) continue;  // removed since the lookup
            if (errno == EACCES) {
                // Another user's creator has not published yet.
                std::this_thread::sleep_for(kRetryPause);
                continue;
            }
            fail("shared memory error:shmat");
        }
        auto* table = static_cast<DeviceUsageTable*>(address);
        if (wait_until_published(id, table) == Readiness::gone) {
            shmdt(address);
            continue;
        }
        share.segment_id = id;
        share.address = table;
        return share;
    }
    fail("shared memory error:shmat");
}

void close(DeviceUsageShare& share) {
    if (share.address != nullptr) shmdt(share.address);
    share.address = nullptr;
    share.segment_id = -1;
}

void remove(int segment_id) {
    if (segment_id >= 0) shmctl(segment_id, IPC_RMID, nullptr);
}

long mappings(int segment_id) {
    shmid_ds ds{};
    if (!stat_segment(segment_id, ds)) return -1;
    return static_cast<long>(ds.shm_nattch);
}

bool removed(int segment_id) {
    shmid_ds ds{};
    return !stat_segment(segment_id, ds) || (ds.shm_perm.mode & SHM_DEST) != 0;
}

bool exists(std::uint32_t key) { return shmget(static_cast<key_t>(key), 0, 0) >= 0; }

}  // namespace registry_segment

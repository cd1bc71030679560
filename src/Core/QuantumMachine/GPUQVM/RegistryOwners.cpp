// Per-device owner locks of the registry; see RegistryOwners.h.
#include "RegistryOwners.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace registry_owners {
namespace {

// The device number is the byte offset, so device 3 locks byte 3 alone and locks on different
// devices never conflict.
struct flock byte_of(int device, short type) {
    struct flock range{};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = device;
    range.l_len = 1;
    return range;
}

int set_lock(int fd, struct flock& range) {
    int r;
    do {
        r = fcntl(fd, F_SETLK, &range);
    } while (r != 0 && errno == EINTR);
    return r;
}

// Writing past the end extends the file with zeros, which owner_gone reads as no owner recorded.
bool write_byte(int fd, int device, unsigned char value) {
    ssize_t n;
    do {
        n = pwrite(fd, &value, 1, device);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

}  // namespace

std::string path(std::uint32_t key) {
    struct stat st{};
    const bool shm = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode);
    return std::string(shm ? "/dev/shm" : "/tmp") + "/kelvara3-gpu-registry-" + std::to_string(key) +
           ".lock";
}

// The caller owns the descriptor. These fcntl locks belong to the process, and closing any of its
// descriptors on this file drops them all.
int open(std::uint32_t key) {
    const std::string file = path(key);
    // No symbolic links: the directories are writable by everyone.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) throw std::runtime_error("device registry error: cannot open the owner file " + file);
    // The creator's umask must not lock other users out; a file of another
    // user is already as its creator left it, and this may fail on it.
    struct stat st{};
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 0777) != 0666) fchmod(fd, 0666);
    return fd;
}

// Polls until patience runs out; zero patience still makes one attempt. The lock excludes other
// processes only: a second call from the holding process succeeds at once.
bool lock_device(int fd, int device, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        struct flock range = byte_of(device, F_WRLCK);
        if (set_lock(fd, range) == 0) break;
        if (errno != EAGAIN && errno != EACCES) {
            throw std::runtime_error("device registry error: cannot lock the owner of device " +
                                     std::to_string(device));
        }
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (!write_byte(fd, device, 1)) {
        unlock_device(fd, device);
        throw std::runtime_error("device registry error: cannot record the owner of device " +
                                 std::to_string(device));
    }
    return true;
}

void unlock_device(int fd, int device) {
    // The mark is cleared while the lock is still held; after unlocking, the write could wipe the
    // mark of a new owner.
    write_byte(fd, device, 0);
    struct flock range = byte_of(device, F_UNLCK);
    set_lock(fd, range);
}

bool locked_elsewhere(int fd, int device) {
    struct flock range = byte_of(device, F_WRLCK);
    // F_GETLK reports only locks of other processes. A failed query counts as locked, so a device
    // is not taken for abandoned by mistake.
    if (fcntl(fd, F_GETLK, &range) != 0) return true;
    return range.l_type != F_UNLCK;
}

// The kernel drops a dead process's lock but its mark of 1 stays, so a mark without a lock means
// the owner ended without unlock_device. Do not ask about a device this process holds: its own
// lock is invisible here and the answer would be true.
bool owner_gone(int fd, int device) {
    unsigned char mark = 0;
    if (pread(fd, &mark, 1, device) != 1 || mark != 1) return false;
    return !locked_elsewhere(fd, device);
}

void clear_device(int fd, int device) { write_byte(fd, device, 0); }

}  // namespace registry_owners

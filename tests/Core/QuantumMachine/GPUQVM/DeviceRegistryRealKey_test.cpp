// The registry of the machine's real GPUs under its fixed key, and its owner
// file. It attaches and detaches only (this machine may have no GPU, and other
// processes may be using the registry right now), and CTest runs it alone.
#include "Core/QuantumMachine/GPUQVM/DeviceRegistry.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include "RegistryOwners.h"

namespace {

TEST(DeviceRegistryRealKey, SegmentUnderKey41596Is184BytesReadableAndWritableByAll) {
    DeviceRegistry& r = DeviceRegistry::instance();
    ASSERT_EQ(r.key(), 41596u);
    r.attach();
    EXPECT_TRUE(r.attached());

    const int id = shmget(41596, 0, 0);
    ASSERT_GE(id, 0);
    shmid_ds ds{};
    ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_segsz, 184u);
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0666u);
    EXPECT_EQ(ds.shm_perm.__key, 41596);
    EXPECT_GE(ds.shm_nattch, 1u);
    EXPECT_TRUE(r.held().empty());
    // The owner file beside it, which every user's processes lock.
    struct stat st{};
    ASSERT_EQ(stat(registry_owners::path(41596).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);

    r.detach();
    EXPECT_FALSE(r.attached());
    // The last process to leave removes the segment: if it is still there,
    // another process is attached to it.
    const int after = shmget(41596, 0, 0);
    if (after >= 0) {
        ASSERT_EQ(shmctl(after, IPC_STAT, &ds), 0);
        EXPECT_GE(ds.shm_nattch, 1u);
    }
}

}  // namespace

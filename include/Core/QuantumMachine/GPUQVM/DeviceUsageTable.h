// The bytes that every process sharing GPUs maps: a System V shared-memory
// segment of 184 bytes found by a fixed key. Other processes (other builds,
// other programs) read and write the same bytes, so the offsets, widths and the
// total size below are a fixed interface, checked at compile time.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

// Device slots the table can record; devices past these are not shared.
constexpr int kRegistrySlots = 32;

struct DeviceUsageTable {
    std::int32_t free_count;             // devices no process holds
    // 1 once the slots have been filled from the device count, else 0. A byte,
    // not a bool: another program, or damage, may leave any value here.
    std::uint8_t initialised;
    std::uint8_t padding[3];             // always zero
    std::int64_t attach_count;           // attachments that have not yet detached
    pthread_mutex_t mutex;               // process-shared; guards everything above and below
    std::int32_t slots[kRegistrySlots];  // slot i: i while device i is free, else -1
};

static_assert(sizeof(pthread_mutex_t) == 40, "the table holds a 40-byte POSIX mutex");
static_assert(offsetof(DeviceUsageTable, free_count) == 0);
static_assert(offsetof(DeviceUsageTable, initialised) == 4);
static_assert(offsetof(DeviceUsageTable, padding) == 5);
static_assert(offsetof(DeviceUsageTable, attach_count) == 8);
static_assert(offsetof(DeviceUsageTable, mutex) == 16);
static_assert(offsetof(DeviceUsageTable, slots) == 56);
static_assert(sizeof(DeviceUsageTable) == 184, "the shared segment is 184 bytes");

// A process's attachment to one registry segment.
struct DeviceUsageShare {
    std::uint32_t key = 0;
    int segment_id = -1;
    DeviceUsageTable* address = nullptr;
};

// Segment key of a registry name: h = (h * 33 + c) mod 65536 over its characters.
constexpr std::uint32_t device_registry_key(const char* name) {
    std::uint32_t h = 0;
    for (; *name != '\0'; ++name) {
        h = (h * 33u + static_cast<unsigned char>(*name)) % 65536u;
    }
    return h;
}

// The registry of the machine's real GPUs.
constexpr std::uint32_t kGpuRegistryKey = device_registry_key("GPU_USED");
static_assert(kGpuRegistryKey == 41596);

// Finding, creating, mapping and removing the registry's shared-memory segment.
//
// A new segment is created with the permissions 0600 and published as 0666
// only once its mutex has been initialised, so a process that finds a segment
// still at 0600 knows its creator is inside that window and waits for it
// (another user cannot even map it until then).
#pragma once

#include <cstdint>

#include "Core/QuantumMachine/GPUQVM/DeviceUsageTable.h"

namespace registry_segment {

// Maps the segment under `key`, creating and initialising it if there is none.
// Throws "shared memory error:shmget", "shared memory error:shmat" (an existing
// segment) or "shared memory error:shmat error" (one just created).
DeviceUsageShare open(std::uint32_t key);

// Unmaps; a failure is ignored.
void close(DeviceUsageShare& share);

// Marks the segment for removal once its last mapping goes; a failure is ignored.
void remove(int segment_id);

// Number of mappings the system counts, or -1 when it cannot tell.
long mappings(int segment_id);

// True when the segment has been marked for removal (or is gone).
bool removed(int segment_id);

// True when a segment can be found under `key` (one marked for removal can not).
bool exists(std::uint32_t key);

}  // namespace registry_segment

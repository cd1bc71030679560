// An object in memory that forked children share with their parent: what one
// process writes, the others read. Holds atomics and plain data only.
#pragma once

#include <sys/mman.h>

#include <memory>
#include <new>
#include <stdexcept>

template <class T>
std::shared_ptr<T> make_shared_mapping() {
    void* p = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("mmap failed");
    T* object = new (p) T();
    return std::shared_ptr<T>(object, [](T* o) {
        o->~T();
        munmap(o, sizeof(T));
    });
}

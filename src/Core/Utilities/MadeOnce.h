// What the library makes once per process: tables it builds, and values it
// reads once from the processor, the system or the environment.
//
// Both are made as the library loads and never destroyed. A fork from another
// thread then finds nothing half-made (a function-local static's one-time
// guard, caught half-way, would keep the child's first call waiting for ever),
// and a thread still inside a call while `main` returns (a detached thread)
// never reads a table that the exit handlers have destroyed.
//
// Both are constant-initialised and trivially destructible: a function-local
// one has no one-time guard and registers no destructor. The pattern:
//
//     const Table& table() {
//         static Immortal<const Table> made;
//         return made.get([] { return Table{...}; });
//     }
//     [[maybe_unused]] const auto& g_table_on_load = table();
//
// The unit's namespace-scope initialiser makes it as the library loads; an
// initialiser of another unit that runs earlier (their order is unspecified)
// makes it first, through the same accessor. Tables that can be `constexpr`
// are, and need neither. tests/Core/Utilities/check_one_time_objects.py lists
// whatever else the libraries make lazily or destroy at exit.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <new>
#include <thread>
#include <type_traits>

namespace Kelvara3 {

// One T, made by the first get() and never destroyed (as absl::NoDestructor,
// but made on the first call rather than in a constructor, so that another
// unit's earlier initialiser finds it made). After the library has loaded,
// get() reads one flag.
template <class T>
class Immortal {
public:
    constexpr Immortal() noexcept = default;
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    // The object, made from make() (which returns a T) on the first call.
    template <class Make>
    T& get(Make&& make) {
        if (m_state.load(std::memory_order_acquire) != kMade) make_once(make);
        return *std::launder(reinterpret_cast<T*>(m_storage));
    }

private:
    enum : int { kEmpty, kMaking, kMade };

    // Two threads meet here only if one calls before the library has loaded
    // (from another library's initialiser); the second waits for the first.
    template <class Make>
    void make_once(Make& make) {
        int expected = kEmpty;
        if (m_state.compare_exchange_strong(expected, kMaking, std::memory_order_acquire)) {
            ::new (static_cast<void*>(m_storage)) T(make());
            m_state.store(kMade, std::memory_order_release);
            return;
        }
        while (m_state.load(std::memory_order_acquire) != kMade) std::this_thread::yield();
    }

    alignas(T) unsigned char m_storage[sizeof(T)] = {};
    std::atomic<int> m_state{kEmpty};
};

// A number, a flag or an enumerator read once and kept. Threads that race to
// the first read each read, and keep the same value; a read with a side effect
// that must happen once (a warning) guards it itself.
template <class T>
class ReadOnce {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "a value that fits in 64 bits");

public:
    constexpr ReadOnce() noexcept = default;
    ReadOnce(const ReadOnce&) = delete;
    ReadOnce& operator=(const ReadOnce&) = delete;

    // The value, read with read() (which returns a T) on the first call.
    template <class Read>
    T get(Read&& read) {
        std::int64_t value = m_value.load(std::memory_order_relaxed);
        if (value == kUnread) {
            value = static_cast<std::int64_t>(read());
            m_value.store(value, std::memory_order_relaxed);
        }
        return static_cast<T>(value);
    }

private:
    // What no flag, enumerator, count or size (below 2^63) is stored as.
    static constexpr std::int64_t kUnread = std::numeric_limits<std::int64_t>::min();

    std::atomic<std::int64_t> m_value{kUnread};
};

}  // namespace Kelvara3

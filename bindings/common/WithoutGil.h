// Long core work runs with the GIL released, so that other Python threads
// (a server's request threads, a GUI, a thread pool) run meanwhile, and calls
// from several threads overlap.
//
// Rules that keep it sound, with the GIL as the only lock:
// - Every change to an object of the package is made with the GIL held, so a
//   method that keeps the GIL never meets a change half done.
// - Work without the GIL reads its own C++ values (converted arguments,
//   copies taken while the GIL was held) and objects that no Python method
//   changes once built (Matrix, Unitary, Chi, Choi, SuperOp, PTM,
//   PauliOperator, Hamiltonian, the circuits of a VarionResult), which the
//   call's arguments keep alive; pybind11 ignores a second __init__ of a built
//   object. Small objects that methods change (Kraus, QCircuit, Varion) are
//   copied first.
// - A state (the large objects that a method changes) is read in place by
//   work that announces it (SharedRead); the state's in-place evolution
//   computes its result the same way and puts it in place, with the GIL held,
//   only once no such work reads the old one (replace_when_unread). Two
//   in-place evolutions of one state take turns (ChangeTurn), so none is lost.
// The bookkeeping is guarded by the GIL; a call waits for its turn with the
// GIL released, so the calls it waits for can finish. A forked child starts
// with none: its one thread is the one that forked, which Python lets fork
// only with the GIL held, so outside every read and change on record; those
// were the parent's other threads', which the child does not have.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <pybind11/pybind11.h>

#include "Core/Utilities/ForkGeneration.h"

namespace Kelvara3 {
namespace Bindings {

namespace detail {

// The GIL released for the life of the object, as pybind11's
// gil_scoped_release, but safe while the interpreter ends: Python ends a
// thread that asks for the GIL then (pthread_exit, an unwinding that may not
// be stopped), and that unwinding, started in a destructor, would meet a
// noexcept frame and abort the process. Such a thread stays here instead and
// never returns: its caller goes with the interpreter, and the process ends
// with the status that Python gives.
class ReleasedGil {
public:
    ReleasedGil() : m_state(PyEval_SaveThread()) {}
    ~ReleasedGil() { take_back(m_state); }
    ReleasedGil(const ReleasedGil&) = delete;
    ReleasedGil& operator=(const ReleasedGil&) = delete;

private:
    static void take_back(PyThreadState* state) {
        try {
            PyEval_RestoreThread(state);
        } catch (...) {  // only the thread's end (abi::__forced_unwind) comes here
            for (;;) pause();
        }
    }

    PyThreadState* m_state;
};

}  // namespace detail

// work() with the GIL released. Its result is a C++ value (a reference is
// copied before the GIL is taken back); the caller makes it a Python object
// once the GIL is back, and an exception leaves with the GIL held. work()
// must touch no Python object.
template <class Work>
auto without_gil(Work&& work) {
    const detail::ReleasedGil release;
    return std::forward<Work>(work)();
}

namespace detail {

// Called with the GIL held; returns with it held once busy() is false.
template <class Busy>
void wait_without_gil(Busy busy) {
    while (busy()) {
        const ReleasedGil release;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

struct ObjectUse {
    std::uint64_t generation = fork_generation();  // the process the record belongs to
    std::unordered_set<const void*> changing;
    std::unordered_set<const void*> replacing;
    std::unordered_map<const void*, std::size_t> readers;
};

// This process's record, with the GIL held.
inline ObjectUse& object_use() {
    static ObjectUse use;
    if (use.generation != fork_generation()) use = ObjectUse{};
    return use;
}

}  // namespace detail

// Held by a call that changes `object` in place, from before it reads the
// object until the result is in place: a second such call for the same
// object waits for its turn, so the two changes apply one after the other.
class ChangeTurn {
public:
    explicit ChangeTurn(const void* object) : m_object(object) {
        detail::wait_without_gil([object] { return !detail::object_use().changing.insert(object).second; });
    }
    ~ChangeTurn() { detail::object_use().changing.erase(m_object); }
    ChangeTurn(const ChangeTurn&) = delete;
    ChangeTurn& operator=(const ChangeTurn&) = delete;

private:
    const void* m_object;
};

// Held around work that reads `object` without the GIL: the object is not
// replaced until the work is done. Made (after any replacement under way)
// and ended with the GIL held.
class SharedRead {
public:
    explicit SharedRead(const void* object) : m_object(object) {
        detail::wait_without_gil([object] { return detail::object_use().replacing.count(object) != 0; });
        ++detail::object_use().readers[object];
    }
    ~SharedRead() {
        auto& readers = detail::object_use().readers;
        const auto entry = readers.find(m_object);
        if (--entry->second == 0) readers.erase(entry);
    }
    SharedRead(const SharedRead&) = delete;
    SharedRead& operator=(const SharedRead&) = delete;

private:
    const void* m_object;
};

// object = value, once no work reads the object without the GIL; work that
// would start reading it meanwhile waits until it is replaced.
template <class T>
void replace_when_unread(T& object, T&& value) {
    detail::ObjectUse& use = detail::object_use();
    use.replacing.insert(&object);
    detail::wait_without_gil([&] { return use.readers.count(&object) != 0; });
    object = std::move(value);
    use.replacing.erase(&object);
}

}  // namespace Bindings
}  // namespace Kelvara3

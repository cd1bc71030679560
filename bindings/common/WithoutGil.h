// Long core work runs with the GIL released, so that other Python threads
// (a server's request threads, a GUI, a thread pool) run meanwhile, and calls
// from several threads overlap.
//
// One rule keeps that sound without a lock per object: every change to an
// object of the package is made with the GIL held, and work without the GIL
// reads only what no other thread can change while it runs. That is its own
// C++ values (converted arguments, copies taken while the GIL was held) and
// objects that no Python method changes once they are built (Matrix, Unitary,
// Chi, Choi, SuperOp, PTM, PauliOperator, Hamiltonian, the circuits of a
// VarionResult), which the call's arguments keep alive; pybind11 ignores a
// second __init__ of a built object. Objects that a method changes (the
// states, Kraus, QCircuit, VariationalQuantumGate, Varion) are read through a
// copy, and a method that changes one in a long call computes on a copy
// without the GIL and puts the result in place once the GIL is back; such
// changes of one object take turns (ChangeTurn), so that none is lost.
#pragma once

#include <chrono>
#include <thread>
#include <unordered_set>
#include <utility>

#include <pybind11/pybind11.h>

namespace Kelvara3 {
namespace Bindings {

// work() with the GIL released. Its result is a C++ value (a reference is
// copied before the GIL is taken back); the caller makes it a Python object
// once the GIL is back, and an exception leaves with the GIL held. work()
// must touch no Python object.
template <class Work>
auto without_gil(Work&& work) {
    const pybind11::gil_scoped_release release;
    return std::forward<Work>(work)();
}

// Held by a call that changes `object` from a copy computed without the GIL,
// from before it copies the object until the result is in place: a second
// such call for the same object waits for its turn, without the GIL, so the
// two changes apply one after the other. Made and ended with the GIL held,
// which guards the set of objects being changed.
class ChangeTurn {
public:
    explicit ChangeTurn(const void* object) : m_object(object) {
        while (!changing().insert(object).second) {
            const pybind11::gil_scoped_release release;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    ~ChangeTurn() { changing().erase(m_object); }
    ChangeTurn(const ChangeTurn&) = delete;
    ChangeTurn& operator=(const ChangeTurn&) = delete;

private:
    static std::unordered_set<const void*>& changing() {
        static std::unordered_set<const void*> objects;
        return objects;
    }

    const void* m_object;
};

}  // namespace Bindings
}  // namespace Kelvara3

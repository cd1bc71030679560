// The CPU virtual machine: the program executor over the CPU state backend of
// one precision, plus the run loop that decides how a program is simulated:
// once for all shots when no gate follows a measurement on its qubit and there
// is no noise, else once per shot (rewritten into a noisy program per shot
// when the noise model is enabled).
#pragma once

#include <cstddef>
#include <utility>

#include "Core/Hamiltonian/Hamiltonian.h"
#include "Core/Hamiltonian/PauliOperator.h"
#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "Core/QuantumMachine/QResult.h"
#include "Core/QuantumMachine/QuantumState.h"

namespace Kelvara3 {

extern template class QuantumState<QStateCPU<float>>;
extern template class QuantumState<QStateCPU<double>>;

template <typename T>
class CPUQVM : public QuantumState<QStateCPU<T>> {
public:
    CPUQVM() = default;

    // Runs the program for `shots` shots and keeps the outcome in the result.
    // Separate machines may run on separate threads at once, whatever their
    // programs hold (measurements, Kraus operations, noise): the random
    // engines and the noisy-program generator belong to the calling thread.
    // One machine is used by one thread at a time. The program's Kraus
    // operations are checked before anything is simulated: they must preserve
    // the trace, and a choice among several operators acts on 1 or 2 qubits.
    //
    // A run holds one state vector: the final amplitudes move into the result
    // without a copy (in double precision; a float machine widens them), and
    // the next run reuses their storage. Large states run their gate loops on
    // the OpenMP team and, on the road that simulates once, fuse consecutive
    // gates into blocks of a few qubits; a machine used inside a worker
    // thread stays on that thread under a OneThreadScope or with
    // `state().set_max_threads(1)`.
    void run(const QProg& prog, std::size_t shots, const NoiseModel& noise_model);

    // The result of the last run. A machine hands out a reference, so that
    // `vm.result().final_state()[i]` in a loop copies nothing; a temporary
    // machine hands out the result by value, so that range-for over a
    // temporary's counts never dangles.
    const QResult& result() const& { return this->m_result; }
    QResult result() && { return std::move(this->m_result); }

    // Sum over the operator's terms of Re(coefficient) times the term's Pauli
    // string read on the state the program prepares. Without noise the
    // program's gates are simulated once and `shots` has no effect; with an
    // enabled model every term runs as a noisy program measured as `prog`
    // measures, over `shots` shots. Every outcome probability counts, however
    // small. A letter on a qubit the program never touches reads that qubit as
    // |0> (Z gives +1, X and Y give 0). Replaces the result with that of the
    // last run, and switches any held initial state off on return or failure.
    double expval_pauli_operator(const QProg& prog, const PauliOperator& op, std::size_t shots,
                                 NoiseModel noise_model);
    double expval_hamiltonian(const QProg& prog, const Hamiltonian& hamiltonian, std::size_t shots,
                              NoiseModel noise_model);

private:
    // run, over `flat`, the flat view of `prog` the caller already made.
    void run_flat(const QProg& prog, const FlatProgram& flat, std::size_t shots, const NoiseModel& noise_model);
};

extern template class CPUQVM<float>;
extern template class CPUQVM<double>;

}  // namespace Kelvara3

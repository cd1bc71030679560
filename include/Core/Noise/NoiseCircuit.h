// Rewrites a program into a noisy program under a noise model: every gate is
// copied (barriers dropped) and followed by the errors the model assigns to
// it on its target qubits, Pauli-form errors drawn here into X/Y/Z circuits
// and Kraus-form errors left as Kraus operations for the executor; every
// measurement carries the read-out matrix the model gives its qubit.
#pragma once

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QProgProcessor.h"

namespace Kelvara3 {

class NoiseCircuit : public QProgProcessor {
public:
    // The calling thread's generator, made on the thread's first call and
    // kept until the thread ends. Threads may generate at once; the program
    // returned by generate is valid until the same thread's next call.
    static NoiseCircuit& get_instance();

    // Walks the flattened operations of the program and returns the noisy
    // program, valid until the next call. Pauli errors are drawn anew on every
    // call. A Kraus operation in the input fails in process_karus.
    const QProg& generate(const QProg& program, const NoiseModel& model);

    void process_gate(const QGate& gate) override;
    void process_measure(const QMeasure& measure) override;

    NoiseCircuit(const NoiseCircuit&) = delete;
    NoiseCircuit& operator=(const NoiseCircuit&) = delete;

private:
    NoiseCircuit();

    QProg m_output;
    NoiseModel m_model;
};

}  // namespace Kelvara3

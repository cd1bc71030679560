// Runs of one-qubit gates on the same qubit, multiplied into one 2x2 matrix
// while no other gate touches that qubit. Below the size where block fusion
// pays, a gate on a small state costs about as much to hand to its kernel as
// the kernel's pass itself, so a run of k gates applied as one matrix saves
// k - 1 of both (a layer of RX and RZ on every qubit becomes one gate per
// qubit). A run of one gate is handed on as that gate, so its own kernel
// applies it. Results equal the gate-by-gate run up to rounding; which gates
// join a run depends on the program alone, so the bits do not depend on the
// thread count.
#pragma once

#include <algorithm>
#include <array>
#include <complex>
#include <cstddef>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"

namespace Kelvara3 {

class SingleQubitRuns {
public:
    using Matrix = std::vector<std::complex<double>>;

    // Holds runs on qubits below `qubits` (0: none); held runs must have
    // been flushed or cleared first.
    void set_qubits(std::size_t qubits) {
        m_qubits = qubits;
        m_runs.assign(qubits, Run{});
        m_order.clear();
    }
    std::size_t qubits() const { return m_qubits; }
    bool active() const { return m_qubits != 0; }
    bool empty() const { return m_order.empty(); }

    // Multiplies a gate on `qubit` (below qubits()) into its run: `matrix` is
    // its bare 2x2 matrix, row-major, to be daggered when `dagger` is set.
    void add(std::size_t qubit, GateType type, const Matrix& matrix, bool dagger) {
        Run& run = m_runs[qubit];
        if (!run.held) {
            run.held = true;
            run.type = type;
            run.dagger = dagger;
            std::copy(matrix.begin(), matrix.begin() + 4, run.m.begin());
            m_order.push_back(qubit);
            return;
        }
        // The later gate multiplies from the left; the product is a general
        // one-qubit matrix with its dagger applied.
        const std::array<std::complex<double>, 4> earlier = effective(run.m, run.dagger);
        std::array<std::complex<double>, 4> later;
        std::copy(matrix.begin(), matrix.begin() + 4, later.begin());
        later = effective(later, dagger);
        run.m = {dot(later[0], earlier[0], later[1], earlier[2]), dot(later[0], earlier[1], later[1], earlier[3]),
                 dot(later[2], earlier[0], later[3], earlier[2]), dot(later[2], earlier[1], later[3], earlier[3])};
        run.type = GateType::U4;
        run.dagger = false;
    }

    // Applies the run on `qubit`, if one is held, as
    // apply(qubit, matrix, dagger, type).
    template <class Apply>
    void flush(std::size_t qubit, Apply&& apply) {
        if (qubit >= m_qubits || !m_runs[qubit].held) return;
        m_runs[qubit].held = false;
        m_order.erase(std::find(m_order.begin(), m_order.end(), qubit));
        apply_run(qubit, apply);
    }

    // Applies every held run, in the order their first gates came.
    template <class Apply>
    void flush_all(Apply&& apply) {
        // Take the list first: a failure while applying leaves nothing held.
        std::vector<std::size_t> order;
        order.swap(m_order);
        for (const std::size_t q : order) m_runs[q].held = false;
        for (const std::size_t q : order) apply_run(q, apply);
    }

    bool held(std::size_t qubit) const { return qubit < m_qubits && m_runs[qubit].held; }

    // Takes the run on `qubit` out without applying it, for a caller that
    // multiplies it into a wider block: its matrix with the dagger applied,
    // the identity when none is held.
    std::array<std::complex<double>, 4> take(std::size_t qubit) {
        if (!held(qubit)) return {1.0, 0.0, 0.0, 1.0};
        m_runs[qubit].held = false;
        m_order.erase(std::find(m_order.begin(), m_order.end(), qubit));
        return effective(m_runs[qubit].m, m_runs[qubit].dagger);
    }

    // Drops every held run without applying it.
    void clear() {
        for (const std::size_t q : m_order) m_runs[q].held = false;
        m_order.clear();
    }

private:
    struct Run {
        bool held = false;
        bool dagger = false;
        GateType type = GateType::U4;
        std::array<std::complex<double>, 4> m{};
    };

    // a b + c d, written out: the operators' NaN recovery costs a test and a
    // branch per product, which a run pays for every gate it takes.
    static std::complex<double> dot(const std::complex<double>& a, const std::complex<double>& b,
                                    const std::complex<double>& c, const std::complex<double>& d) {
        return {(a.real() * b.real() - a.imag() * b.imag()) + (c.real() * d.real() - c.imag() * d.imag()),
                (a.real() * b.imag() + a.imag() * b.real()) + (c.real() * d.imag() + c.imag() * d.real())};
    }

    static std::array<std::complex<double>, 4> effective(const std::array<std::complex<double>, 4>& m, bool dagger) {
        if (!dagger) return m;
        return {std::conj(m[0]), std::conj(m[2]), std::conj(m[1]), std::conj(m[3])};
    }

    template <class Apply>
    void apply_run(std::size_t qubit, Apply& apply) {
        const Run& run = m_runs[qubit];
        // The backend's kernels may rewrite the matrix they are given.
        m_matrix.assign(run.m.begin(), run.m.end());
        apply(qubit, m_matrix, run.dagger, run.type);
    }

    std::vector<Run> m_runs;
    std::vector<std::size_t> m_order;  // qubits with a held run, by first gate
    Matrix m_matrix;
    std::size_t m_qubits = 0;
};

}  // namespace Kelvara3

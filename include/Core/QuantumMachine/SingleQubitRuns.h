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
#include <cstring>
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
            // A fixed-size copy inlines; std::copy calls memmove.
            std::memcpy(run.m.data(), matrix.data(), sizeof(run.m));
            m_order.push_back(qubit);
            return;
        }
        // The later gate multiplies from the left; the product is a general
        // one-qubit matrix with its dagger applied. Read and written as
        // (re, im) pairs: GCC 12 copies a std::complex<double> through a
        // stack slot that stalls store forwarding, and a run takes a product
        // for every gate it holds. The products are written out: the complex
        // operators' NaN recovery costs a test and a branch per product.
        double later[8], earlier[8];
        effective_pairs(matrix.data(), dagger, later);
        effective_pairs(run.m.data(), run.dagger, earlier);
        double* out = reinterpret_cast<double*>(run.m.data());
        for (int r = 0; r < 2; ++r) {
            const double* a = later + 4 * r;
            for (int c = 0; c < 2; ++c) {
                const double* x = earlier + 2 * c;
                const double* y = earlier + 4 + 2 * c;
                out[4 * r + 2 * c] = (a[0] * x[0] - a[1] * x[1]) + (a[2] * y[0] - a[3] * y[1]);
                out[4 * r + 2 * c + 1] = (a[0] * x[1] + a[1] * x[0]) + (a[2] * y[1] + a[3] * y[0]);
            }
        }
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
        std::array<std::complex<double>, 4> out;
        effective_pairs(m_runs[qubit].m.data(), m_runs[qubit].dagger, reinterpret_cast<double*>(out.data()));
        return out;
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

    // The 2 x 2 matrix m, row-major, with the dagger applied, as (re, im)
    // pairs at `out` (eight doubles).
    static void effective_pairs(const std::complex<double>* m, bool dagger, double* out) {
        const double* p = reinterpret_cast<const double*>(m);
        if (!dagger) {
            std::memcpy(out, p, 8 * sizeof(double));  // inline, where std::copy calls memmove
            return;
        }
        constexpr int kFrom[4] = {0, 2, 1, 3};
        for (int i = 0; i < 4; ++i) {
            out[2 * i] = p[2 * kFrom[i]];
            out[2 * i + 1] = -p[2 * kFrom[i] + 1];
        }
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

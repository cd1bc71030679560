// Time per gate and effective bandwidth of the CPU amplitude kernels, next
// to a plain single-thread streaming copy of the same vector in the same run,
// and to a plain in-place pass over it on every thread: the memory bus's own
// time for a gate that reads and writes every amplitude.
//
// Names: <gate>/<n>/<target position>/<float|double>, stream_copy/<n>/<precision>,
// stream_update/<n>/<precision>, and plain_pairs/... and plain_quads/... for
// the textbook loops of one and two neighbouring qubits at each position.
// Bytes processed per gate: 2 * 2^n * bytes per amplitude (one read and one
// write of the whole vector).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "Core/Utilities/HugePages.h"
#include "support/DenseSimulator.h"

namespace {

using Kelvara3::GateType;
using Kelvara3::QStateCPU;
using cvec = std::vector<std::complex<double>>;
using qlist = std::vector<std::size_t>;

cvec random_unitary(std::size_t d, unsigned seed) {
    std::mt19937_64 rng(seed);
    return dense::random_unitary(d, rng);
}

cvec diag2(std::complex<double> a, std::complex<double> b) { return {a, 0.0, 0.0, b}; }

enum class Pos { Low, Mid, High };
const char* pos_name(Pos p) { return p == Pos::Low ? "low" : p == Pos::Mid ? "mid" : "high"; }

// Qubits of a gate at the given position: consecutive qubits starting at 0,
// at n/2, or ending at n-1.
qlist place(std::size_t n, std::size_t count, Pos p) {
    std::size_t start = p == Pos::Low ? 0 : p == Pos::Mid ? n / 2 : n - count;
    qlist q(count);
    for (std::size_t i = 0; i < count; ++i) q[i] = start + i;
    return q;
}

struct Gate {
    const char* name;
    std::size_t qubits;  // targets plus controls
    GateType type;       // GATE_UNDEFINED: multi-target path
    cvec matrix;
    bool fused = false;  // applied as a fused block of the executor
    // A one-qubit gate on the last qubit, controlled by the others.
    bool controlled = false;
};

// A diagonal of 2^k phases, as a dense matrix (a phase oracle).
cvec phase_oracle(std::size_t k) {
    const std::size_t d = std::size_t{1} << k;
    cvec m(d * d, 0.0);
    for (std::size_t i = 0; i < d; ++i) m[i * d + i] = std::polar(1.0, 0.1 + 0.37 * static_cast<double>(i));
    return m;
}

std::vector<Gate> gates() {
    const std::complex<double> I(0.0, 1.0);
    const double t = 0.37;
    const cvec h = {M_SQRT1_2, M_SQRT1_2, M_SQRT1_2, -M_SQRT1_2};
    const cvec x = {0.0, 1.0, 1.0, 0.0};
    cvec controlled_u(16, 0.0);
    const cvec u = random_unitary(2, 1);
    controlled_u[0] = controlled_u[5] = 1.0;
    controlled_u[10] = u[0];
    controlled_u[11] = u[1];
    controlled_u[14] = u[2];
    controlled_u[15] = u[3];
    cvec cp(16, 0.0);
    cp[0] = cp[5] = cp[10] = 1.0;
    cp[15] = std::exp(I * t);
    cvec rzz(16, 0.0);
    rzz[0] = rzz[15] = std::exp(-I * t / 2.0);
    rzz[5] = rzz[10] = std::exp(I * t / 2.0);
    cvec rxx(16, 0.0);
    for (int i = 0; i < 4; ++i) {
        rxx[i * 4 + i] = std::cos(t / 2);
        rxx[i * 4 + (3 - i)] = -I * std::sin(t / 2);
    }
    const cvec rz = diag2(std::exp(-I * t / 2.0), std::exp(I * t / 2.0));
    return {
        {"H", 1, GateType::H, h},
        {"X", 1, GateType::X, x},
        {"Y", 1, GateType::Y, {0.0, -I, I, 0.0}},
        {"Z", 1, GateType::Z, diag2(1.0, -1.0)},
        {"S", 1, GateType::S, diag2(1.0, I)},
        {"T", 1, GateType::T, diag2(1.0, std::exp(I * M_PI / 4.0))},
        {"P", 1, GateType::P, diag2(1.0, std::exp(I * t))},
        {"RZ", 1, GateType::RZ, rz},
        {"RX", 1, GateType::RX, {std::cos(t / 2), -I * std::sin(t / 2), -I * std::sin(t / 2), std::cos(t / 2)}},
        {"U3", 1, GateType::U3, u},
        {"CNOT", 2, GateType::CNOT, controlled_u},
        {"CZ", 2, GateType::CZ, controlled_u},
        {"SWAP", 2, GateType::SWAP, controlled_u},
        {"CP", 2, GateType::CP, cp},
        {"RZZ", 2, GateType::RZZ, rzz},
        {"RXX", 2, GateType::RXX, rxx},
        {"CU", 2, GateType::CU, controlled_u},
        {"CRZ", 2, GateType::RZ, rz, false, true},
        {"CCX", 3, GateType::X, x, false, true},
        {"DIAG2", 2, GateType::GATE_UNDEFINED, phase_oracle(2)},
        {"DIAG3", 3, GateType::GATE_UNDEFINED, phase_oracle(3)},
        {"ORACLE3", 3, GateType::GATE_UNDEFINED, random_unitary(8, 2)},
        {"ORACLE6", 6, GateType::GATE_UNDEFINED, random_unitary(64, 3)},
        {"FUSED3", 3, GateType::GATE_UNDEFINED, random_unitary(8, 4), true},
    };
}

template <class T>
QStateCPU<T>& state_of(std::size_t n) {
    // One state per size and precision, kept across benchmarks of a run.
    static QStateCPU<T> s;
    static std::size_t current = 0;
    if (current != n) {
        current = n;
        s = QStateCPU<T>();
        s.init_state(n, {});
        cvec m = {M_SQRT1_2, M_SQRT1_2, M_SQRT1_2, -M_SQRT1_2};
        for (std::size_t q = 0; q < n; ++q) s.apply_single_gate(q, m, false, GateType::H);
    }
    return s;
}

template <class T>
void bench_gate(benchmark::State& st, Gate gate, std::size_t n, Pos p) {
    QStateCPU<T>& s = state_of<T>(n);
    const qlist q = place(n, gate.qubits, p);
    for (auto _ : st) {
        cvec m = gate.matrix;  // kernels may edit the matrix, as the executor allows
        if (gate.fused) {
            s.apply_fused_block(q, m);
        } else if (gate.type == GateType::GATE_UNDEFINED) {
            qlist targets = q;
            s.apply_gate(targets, m, false);
        } else if (gate.controlled) {
            const qlist controls(q.begin(), q.end() - 1);
            s.apply_single_gate_with_control(q.back(), controls, m, false, gate.type);
        } else if (gate.qubits == 1) {
            s.apply_single_gate(q[0], m, false, gate.type);
        } else {
            s.apply_double_gate(q[0], q[1], m, false, gate.type);
        }
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 2 *
                         static_cast<int64_t>(sizeof(std::complex<T>) << n));
}

template <class T>
void bench_stream(benchmark::State& st, std::size_t n) {
    std::vector<std::complex<T>> src(std::size_t{1} << n, std::complex<T>(1, 0));
    std::vector<std::complex<T>> dst(src.size());
    // Touch the destination first so that no page fault is timed: the
    // kernels run on a state whose pages are already mapped.
    std::memset(static_cast<void*>(dst.data()), 1, dst.size() * sizeof(std::complex<T>));
    for (auto _ : st) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(std::complex<T>));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 2 *
                         static_cast<int64_t>(sizeof(std::complex<T>) << n));
}

// 2^n copies of `value`, on huge pages as the state asks for them.
template <class T>
std::vector<std::complex<T>> on_huge_pages(std::size_t n, std::complex<T> value) {
    const std::size_t size = std::size_t{1} << n;
    std::vector<std::complex<T>> amps;
    amps.reserve(size);
    Kelvara3::advise_huge_pages(amps.data(), size * sizeof(std::complex<T>));
    amps.assign(size, value);
    return amps;
}

// Every amplitude scaled in place by a factor the compiler cannot see is 1,
// by the threads OpenMP gives, on huge pages.
template <class T>
void bench_update(benchmark::State& st, std::size_t n) {
    const std::size_t size = std::size_t{1} << n;
    std::vector<std::complex<T>> amps = on_huge_pages(n, std::complex<T>(1, 0));
    T factor = 1;
    benchmark::DoNotOptimize(factor);
    std::complex<T>* a = amps.data();
    const auto count = static_cast<std::int64_t>(size);
    const auto pass = [&] {
#pragma omp parallel for schedule(static)
        for (std::int64_t i = 0; i < count; ++i) a[i] *= factor;
        benchmark::ClobberMemory();
    };
    // Fresh memory runs slow for its first passes (seen on a virtual
    // machine, up to three times the later time); the gates' state has had
    // one pass per qubit before it is timed.
    for (std::size_t q = 0; q < n; ++q) pass();
    for (auto _ : st) pass();
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 2 *
                         static_cast<int64_t>(sizeof(std::complex<T>) << n));
}

// The plain loops a pair or quad kernel is held against: one thread, scalar
// code as the compiler makes it of a textbook loop, on huge pages as the
// state is. Pairs (i, i + 2^q) take H's arithmetic; quads (i, i + 2^q,
// i + 2^(q+1), i + 2^q + 2^(q+1)) take H on both qubits at once, every
// member summed from all four.
template <class T>
void plain_pairs(std::complex<T>* a, std::size_t n, std::size_t q) {
    const std::size_t size = std::size_t{1} << n, step = std::size_t{1} << q;
    const T h = static_cast<T>(M_SQRT1_2);
    for (std::size_t hi = 0; hi < size; hi += 2 * step) {
        for (std::size_t i = hi; i < hi + step; ++i) {
            const std::complex<T> x = a[i], y = a[i + step];
            a[i] = (x + y) * h;
            a[i + step] = (x - y) * h;
        }
    }
}

template <class T>
void plain_quads(std::complex<T>* a, std::size_t n, std::size_t q) {
    const std::size_t size = std::size_t{1} << n, step = std::size_t{1} << q;
    const T half = T(0.5);
    for (std::size_t hi = 0; hi < size; hi += 4 * step) {
        for (std::size_t i = hi; i < hi + step; ++i) {
            const std::complex<T> w = a[i], x = a[i + step], y = a[i + 2 * step], z = a[i + 3 * step];
            a[i] = (w + x + y + z) * half;
            a[i + step] = (w - x + y - z) * half;
            a[i + 2 * step] = (w + x - y - z) * half;
            a[i + 3 * step] = (w - x - y + z) * half;
        }
    }
}

template <class T>
void bench_plain(benchmark::State& st, std::size_t n, std::size_t qubits, Pos p) {
    std::vector<std::complex<T>> amps = on_huge_pages(n, std::complex<T>(T(0.5), T(-0.25)));
    const std::size_t q = place(n, qubits, p)[0];
    const auto pass = [&] {
        if (qubits == 1) plain_pairs(amps.data(), n, q);
        else plain_quads(amps.data(), n, q);
        benchmark::ClobberMemory();
    };
    pass();  // fresh memory runs slow for its first passes
    for (auto _ : st) pass();
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 2 *
                         static_cast<int64_t>(sizeof(std::complex<T>) << n));
}

template <class T>
void register_precision(const char* precision) {
    for (std::size_t n : {20u, 24u, 26u}) {
        benchmark::RegisterBenchmark(
            ("stream_copy/" + std::to_string(n) + "/" + precision).c_str(),
            [n](benchmark::State& st) { bench_stream<T>(st, n); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("stream_update/" + std::to_string(n) + "/" + precision).c_str(),
            [n](benchmark::State& st) { bench_update<T>(st, n); })
            ->Unit(benchmark::kMillisecond);
        for (std::size_t qubits : {1u, 2u}) {
            for (Pos p : {Pos::Low, Pos::Mid, Pos::High}) {
                const std::string name = std::string(qubits == 1 ? "plain_pairs/" : "plain_quads/") +
                                         std::to_string(n) + "/" + pos_name(p) + "/" + precision;
                benchmark::RegisterBenchmark(name.c_str(), [n, qubits, p](benchmark::State& st) {
                    bench_plain<T>(st, n, qubits, p);
                })->Unit(benchmark::kMillisecond);
            }
        }
        for (const Gate& g : gates()) {
            for (Pos p : {Pos::Low, Pos::Mid, Pos::High}) {
                const std::string name = std::string(g.name) + "/" + std::to_string(n) + "/" +
                                         pos_name(p) + "/" + precision;
                benchmark::RegisterBenchmark(name.c_str(), [g, n, p](benchmark::State& st) {
                    bench_gate<T>(st, g, n, p);
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_precision<double>("double");
    register_precision<float>("float");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The kernels must reproduce the plain group-by-group arithmetic bit for bit,
// whatever loop structure or vector width they use: every product a full
// complex product in the element type, sums in column order, untouched
// amplitudes (control bits not set, members a named kernel leaves alone) kept
// exactly, including signed zeros. The reference here walks the groups one at
// a time with std::complex; the states hold exact zeros of both signs so that
// a skipped or reordered addition shows.
//
// The test runs with the widest vector kernels the processor has; CTest runs
// it again with KELVARA3_SIMD=avx2 and =generic for the narrower ones.
//
// Fused gate blocks follow their own rule where the processor has FMA: each
// real product is added into the running sum with one rounding (std::fma).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "support/DenseSimulator.h"

namespace {

using Kelvara3::GateType;
using Kelvara3::QStateCPU;
using dense::cvec;
using dense::qlist;
using cd = std::complex<double>;

// ---- the reference: one group at a time ------------------------------------

enum class Rule { Sum, SumFromZero, FusedSum, Diagonal, Phase, Flip, Exchange, Hadamard, Negate, Quarter, PauliY };

template <class T>
struct Reference {
    Rule rule;
    qlist targets;   // bit m of the member number is qubit targets[m]
    qlist controls;  // bits that must be 1 (including a named kernel's control target)
    std::vector<std::complex<T>> m;  // row-major, element type
    bool dagger = false;             // Quarter: -i rather than i
};

template <class T>
void apply_reference(std::vector<std::complex<T>>& a, const Reference<T>& ref) {
    const std::size_t k = ref.targets.size();
    const std::size_t d = std::size_t{1} << k;
    std::vector<std::size_t> member(d);
    for (std::size_t base = 0; base < a.size(); ++base) {
        bool is_base = true;
        for (std::size_t q : ref.targets) is_base = is_base && ((base >> q) & 1U) == 0;
        for (std::size_t c : ref.controls) is_base = is_base && ((base >> c) & 1U) == 1;
        if (!is_base) continue;
        for (std::size_t j = 0; j < d; ++j) {
            member[j] = base;
            for (std::size_t b = 0; b < k; ++b) {
                if ((j >> b) & 1U) member[j] |= std::size_t{1} << ref.targets[b];
            }
        }
        std::vector<std::complex<T>> v(d), out(d);
        for (std::size_t j = 0; j < d; ++j) v[j] = a[member[j]];
        for (std::size_t r = 0; r < d; ++r) {
            switch (ref.rule) {
                case Rule::Sum:
                case Rule::SumFromZero: {
                    std::complex<T> acc = ref.m[r * d] * v[0];
                    if (ref.rule == Rule::SumFromZero) acc = std::complex<T>(0, 0) + acc;
                    for (std::size_t c = 1; c < d; ++c) acc = acc + ref.m[r * d + c] * v[c];
                    out[r] = acc;
                    break;
                }
                case Rule::FusedSum: {
                    const std::complex<T>* row = &ref.m[r * d];
                    T re = row[0].real() * v[0].real();
                    T im = row[0].real() * v[0].imag();
                    re = std::fma(-row[0].imag(), v[0].imag(), re);
                    im = std::fma(row[0].imag(), v[0].real(), im);
                    for (std::size_t c = 1; c < d; ++c) {
                        re = std::fma(row[c].real(), v[c].real(), re);
                        re = std::fma(-row[c].imag(), v[c].imag(), re);
                        im = std::fma(row[c].real(), v[c].imag(), im);
                        im = std::fma(row[c].imag(), v[c].real(), im);
                    }
                    out[r] = std::complex<T>(re, im);
                    break;
                }
                case Rule::Diagonal: out[r] = ref.m[r * d + r] * v[r]; break;
                case Rule::Phase: out[r] = ref.m[0] * v[r]; break;
                case Rule::Flip: out[r] = v[r ^ 1U]; break;
                case Rule::Exchange: out[r] = v[r == 1 ? 2 : r == 2 ? 1 : r]; break;
                case Rule::Hadamard: {
                    const T h = static_cast<T>(0.7071067811865476);
                    const std::complex<T> s = r == 0 ? v[0] + v[1] : v[0] - v[1];
                    out[r] = std::complex<T>(s.real() * h, s.imag() * h);
                    break;
                }
                case Rule::Negate: out[r] = std::complex<T>(-v[r].real(), -v[r].imag()); break;
                case Rule::PauliY:
                    out[r] = r == 0 ? std::complex<T>(v[1].imag(), -v[1].real())
                                    : std::complex<T>(-v[0].imag(), v[0].real());
                    break;
                case Rule::Quarter:
                    out[r] = ref.dagger ? std::complex<T>(v[r].imag(), -v[r].real())
                                        : std::complex<T>(-v[r].imag(), v[r].real());
                    break;
            }
        }
        for (std::size_t j = 0; j < d; ++j) a[member[j]] = out[j];
    }
}

// ---- cases ------------------------------------------------------------------

// Random amplitudes with about a quarter of the parts exactly +0 or -0.
template <class T>
std::vector<std::complex<T>> awkward_state(std::size_t n, std::mt19937_64& rng) {
    std::normal_distribution<double> g(0.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 7);
    auto part = [&]() -> T {
        const int p = pick(rng);
        if (p == 0) return T(0);
        if (p == 1) return -T(0);
        return static_cast<T>(g(rng));
    };
    std::vector<std::complex<T>> a(std::size_t{1} << n);
    for (auto& x : a) {
        const T re = part();
        const T im = part();
        x = std::complex<T>(re, im);
    }
    return a;
}

template <class T>
std::vector<std::complex<T>> to_element(const cvec& m) {
    std::vector<std::complex<T>> out;
    for (const cd& x : m) out.emplace_back(static_cast<T>(x.real()), static_cast<T>(x.imag()));
    return out;
}

enum class Route { Single, Double, Multi };

struct Kind {
    const char* name;
    Route route;
    GateType type;
    std::size_t k;
    // -1: a dense matrix; x >= 0: exact zeros (of either sign) everywhere but
    // the entries (r, r) and (r, r ^ x), as RZZ (0), RZX (1) and RXX (3), or
    // a phase oracle of any size (0).
    int partner = -1;
};

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"H", Route::Single, GateType::H, 1},         {"X", Route::Single, GateType::X, 1},
        {"Y", Route::Single, GateType::Y, 1},
        {"Z", Route::Single, GateType::Z, 1},         {"RZ", Route::Single, GateType::RZ, 1},
        {"S", Route::Single, GateType::S, 1},
        {"T", Route::Single, GateType::T, 1},         {"P", Route::Single, GateType::P, 1},
        {"RX", Route::Single, GateType::RX, 1},       {"U3", Route::Single, GateType::U3, 1},
        {"CNOT", Route::Double, GateType::CNOT, 2},   {"CZ", Route::Double, GateType::CZ, 2},
        {"SWAP", Route::Double, GateType::SWAP, 2},   {"CP", Route::Double, GateType::CP, 2},
        {"RXX", Route::Double, GateType::RXX, 2},     {"CU", Route::Double, GateType::CU, 2},
        {"ORACLE", Route::Double, GateType::ORACLE, 2},
        {"RZZ diagonal", Route::Double, GateType::RZZ, 2, 0},
        {"RZX partner 1", Route::Double, GateType::RZX, 2, 1},
        {"ORACLE partner 2", Route::Double, GateType::ORACLE, 2, 2},
        {"RYY partner 3", Route::Double, GateType::RYY, 2, 3},
        {"gate1", Route::Multi, GateType::ORACLE, 1},
        {"gate2", Route::Multi, GateType::ORACLE, 2}, {"gate3", Route::Multi, GateType::ORACLE, 3},
        {"gate4", Route::Multi, GateType::ORACLE, 4}, {"gate6", Route::Multi, GateType::ORACLE, 6},
        {"gate7", Route::Multi, GateType::ORACLE, 7},
        {"diagonal gate1", Route::Multi, GateType::ORACLE, 1, 0},
        {"diagonal gate3", Route::Multi, GateType::ORACLE, 3, 0},
        {"diagonal gate6", Route::Multi, GateType::ORACLE, 6, 0},
    };
    return all;
}

// The matrix a kind receives (a random one of the kind's shape) and the
// reference step the kernel must reproduce.
template <class T>
Reference<T> expected_step(const Kind& kind, const qlist& targets, const qlist& controls,
                           const cvec& passed, bool dagger) {
    cvec m = passed;
    Reference<T> ref{Rule::Sum, targets, controls, {}};
    switch (kind.type) {
        case GateType::H: ref.rule = Rule::Hadamard; return ref;
        case GateType::X: ref.rule = Rule::Flip; return ref;
        case GateType::Y: ref.rule = Rule::PauliY; return ref;
        case GateType::Z:
            ref.rule = Rule::Negate;
            ref.controls.push_back(targets[0]);
            ref.targets.clear();
            return ref;
        case GateType::S:
            ref.rule = Rule::Quarter;
            ref.dagger = dagger;
            ref.controls.push_back(targets[0]);
            ref.targets.clear();
            return ref;
        case GateType::RZ:
            ref.rule = Rule::Diagonal;
            if (dagger) m = {std::conj(m[0]), m[1], m[2], std::conj(m[3])};
            ref.m = to_element<T>(m);
            return ref;
        case GateType::T:
        case GateType::P:
            ref.rule = Rule::Phase;
            ref.m = to_element<T>({dagger ? std::conj(m[3]) : m[3]});
            ref.controls.push_back(targets[0]);
            ref.targets.clear();
            return ref;
        case GateType::CNOT:
            ref.rule = Rule::Flip;
            ref.controls.push_back(targets[0]);
            ref.targets = {targets[1]};
            return ref;
        case GateType::CZ:
        case GateType::CP:
            ref.rule = kind.type == GateType::CZ ? Rule::Negate : Rule::Phase;
            ref.m = to_element<T>({dagger ? std::conj(m[15]) : m[15]});
            ref.controls.push_back(targets[0]);
            ref.controls.push_back(targets[1]);
            ref.targets.clear();
            return ref;
        case GateType::SWAP: ref.rule = Rule::Exchange; return ref;
        case GateType::CU: {
            cvec block = {m[10], m[11], m[14], m[15]};
            if (dagger) block = dense::dagger(block);
            ref.m = to_element<T>(block);
            ref.controls.push_back(targets[0]);
            ref.targets = {targets[1]};
            return ref;
        }
        default: break;
    }
    // Full matrices: the named two-qubit route takes the first target as the
    // low bit (oracles ascending); the multi-target route sums from zero over
    // the ascending targets, and so does the named route for a diagonal.
    if (dagger) m = dense::dagger(m);
    ref.m = to_element<T>(m);
    if (kind.route == Route::Multi || kind.type == GateType::ORACLE) {
        std::sort(ref.targets.begin(), ref.targets.end());
    }
    if (kind.route == Route::Multi || kind.partner == 0) ref.rule = Rule::SumFromZero;
    return ref;
}

template <class T>
void apply_kind(QStateCPU<T>& s, const Kind& kind, const qlist& targets, const qlist& controls,
                cvec& m, bool dagger) {
    if (kind.route == Route::Single) {
        if (controls.empty()) s.apply_single_gate(targets[0], m, dagger, kind.type);
        else s.apply_single_gate_with_control(targets[0], controls, m, dagger, kind.type);
    } else if (kind.route == Route::Double) {
        if (controls.empty()) s.apply_double_gate(targets[0], targets[1], m, dagger, kind.type);
        else {
            s.apply_double_gate_with_control(targets[0], targets[1], controls, m, dagger,
                                             kind.type);
        }
    } else {
        qlist t = targets;
        if (controls.empty()) s.apply_gate(t, m, dagger);
        else s.apply_control_gate(t, controls, m, dagger);
    }
}

// Exact zeros, +0 or -0 at random, in every entry of a d x d matrix but
// (r, r) and (r, r ^ x).
void zero_outside_partner(cvec& m, std::size_t x, std::mt19937_64& rng) {
    const auto d = static_cast<std::size_t>(std::lround(std::sqrt(static_cast<double>(m.size()))));
    for (std::size_t r = 0; r < d; ++r) {
        for (std::size_t c = 0; c < d; ++c) {
            if (c == r || c == (r ^ x)) continue;
            const double re = (rng() & 1U) != 0 ? -0.0 : 0.0;
            const double im = (rng() & 1U) != 0 ? -0.0 : 0.0;
            m[r * d + c] = cd(re, im);
        }
    }
}

// Target placements: the lowest qubits (inside one vector of amplitudes), the
// middle, the highest, and anywhere; controls on random other qubits.
qlist place_targets(std::size_t n, std::size_t k, int placement, std::mt19937_64& rng) {
    qlist t(k);
    const std::size_t start = placement == 0 ? 0 : placement == 1 ? n / 2 - k / 2 : n - k;
    for (std::size_t i = 0; i < k; ++i) t[i] = start + i;
    if (placement == 3) t = dense::random_qubits(n, k, rng);
    std::shuffle(t.begin(), t.end(), rng);
    return t;
}

template <class T>
class KernelArithmetic : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(KernelArithmetic, Precisions);

TYPED_TEST(KernelArithmetic, EveryKernelMatchesTheGroupLoopBitForBit) {
    using T = TypeParam;
    std::mt19937_64 rng(4111);
    for (std::size_t n : {1u, 2u, 3u, 10u, 14u}) {
        for (const Kind& kind : kinds()) {
            for (int placement = 0; placement < 4; ++placement) {
                for (std::size_t nc = 0; nc <= 3; ++nc) {
                    if (kind.k + nc > n) continue;
                    for (bool dagger : {false, true}) {
                        const qlist targets = place_targets(n, kind.k, placement, rng);
                        qlist others;
                        for (std::size_t q = 0; q < n; ++q) {
                            if (std::find(targets.begin(), targets.end(), q) == targets.end()) {
                                others.push_back(q);
                            }
                        }
                        std::shuffle(others.begin(), others.end(), rng);
                        qlist controls(others.begin(), others.begin() + static_cast<long>(nc));
                        std::sort(controls.begin(), controls.end());

                        cvec passed = dense::random_unitary(std::size_t{1} << kind.k, rng);
                        if (kind.partner >= 0) zero_outside_partner(passed, static_cast<std::size_t>(kind.partner), rng);
                        const std::vector<std::complex<T>> psi = awkward_state<T>(n, rng);
                        std::vector<std::complex<T>> want = psi;
                        apply_reference(want, expected_step<T>(kind, targets, controls, passed,
                                                               dagger));

                        QStateCPU<T> s;
                        s.init_state(n, cvec(psi.begin(), psi.end()));
                        s.init_state();
                        cvec m = passed;
                        apply_kind(s, kind, targets, controls, m, dagger);
                        const cvec got = s.get_state_vector();
                        const cvec expect(want.begin(), want.end());
                        ASSERT_EQ(got.size(), expect.size());
                        std::string where = std::string(kind.name) + " n=" + std::to_string(n) +
                                            " targets";
                        for (std::size_t q : targets) where += " " + std::to_string(q);
                        where += " controls";
                        for (std::size_t q : controls) where += " " + std::to_string(q);
                        where += dagger ? " dagger" : "";
                        ASSERT_EQ(0, std::memcmp(got.data(), expect.data(),
                                                 got.size() * sizeof(cd)))
                            << where << " largest difference " << dense::max_diff(got, expect);
                    }
                }
            }
        }
    }
}

TYPED_TEST(KernelArithmetic, FusedBlocksMatchTheirGroupLoopBitForBit) {
    // Blocks of 1 to 6 ascending qubits (16 qubits: enough blocks for the
    // interleaved walk), with every choice of the three lowest
    // qubits (inside one vector of amplitudes, 4 or 8 of them) among them.
    using T = TypeParam;
    std::mt19937_64 rng(4112);
    const Rule rule = QStateCPU<T>::fused_blocks_round_once() ? Rule::FusedSum : Rule::SumFromZero;
    for (std::size_t n : {4u, 11u, 16u}) {
        for (std::size_t k = 1; k <= 6 && k <= n; ++k) {
            for (unsigned low = 0; low < 8; ++low) {
                qlist qubits;
                for (std::size_t q = 0; q < 3; ++q) {
                    if ((low >> q) & 1U) qubits.push_back(q);
                }
                if (qubits.size() > k) continue;
                qlist high;
                for (std::size_t q = 3; q < n; ++q) high.push_back(q);
                if (high.size() < k - qubits.size()) continue;
                std::shuffle(high.begin(), high.end(), rng);
                qubits.insert(qubits.end(), high.begin(), high.begin() + static_cast<long>(k - qubits.size()));
                std::sort(qubits.begin(), qubits.end());

                const cvec matrix = dense::random_unitary(std::size_t{1} << k, rng);
                const std::vector<std::complex<T>> psi = awkward_state<T>(n, rng);
                std::vector<std::complex<T>> want = psi;
                apply_reference(want, Reference<T>{rule, qubits, {}, to_element<T>(matrix)});

                QStateCPU<T> s;
                s.init_state(n, cvec(psi.begin(), psi.end()));
                s.init_state();
                s.apply_fused_block(qubits, matrix);
                const cvec got = s.get_state_vector();
                const cvec expect(want.begin(), want.end());
                std::string where = "n=" + std::to_string(n) + " qubits";
                for (std::size_t q : qubits) where += " " + std::to_string(q);
                ASSERT_EQ(0, std::memcmp(got.data(), expect.data(), got.size() * sizeof(cd)))
                    << where << " largest difference " << dense::max_diff(got, expect);

                // The same block selecting on another qubit: its first matrix
                // where that qubit is 0, a second one where it is 1. Every
                // free qubit inside a vector (each lane picks its matrix) and
                // one outside (a pass over each half).
                if (k > 4 || k == n) continue;
                qlist selects, outside;
                for (std::size_t q = 0; q < n; ++q) {
                    if (std::binary_search(qubits.begin(), qubits.end(), q)) continue;
                    (q < 3 ? selects : outside).push_back(q);
                }
                if (!outside.empty()) selects.push_back(outside[rng() % outside.size()]);
                const cvec second = dense::random_unitary(std::size_t{1} << k, rng);
                cvec both = matrix;
                both.insert(both.end(), second.begin(), second.end());
                std::vector<std::complex<T>> if_one = psi;
                apply_reference(if_one, Reference<T>{rule, qubits, {}, to_element<T>(second)});
                for (const std::size_t select : selects) {
                    std::vector<std::complex<T>> want_selected = want;
                    for (std::size_t i = 0; i < psi.size(); ++i) {
                        if ((i >> select) & 1U) want_selected[i] = if_one[i];
                    }
                    QStateCPU<T> t;
                    t.init_state(n, cvec(psi.begin(), psi.end()));
                    t.init_state();
                    t.apply_fused_block(qubits, both, select);
                    const cvec got_selected = t.get_state_vector();
                    const cvec expect_selected(want_selected.begin(), want_selected.end());
                    ASSERT_EQ(0, std::memcmp(got_selected.data(), expect_selected.data(), got.size() * sizeof(cd)))
                        << where << " select " << select << " largest difference "
                        << dense::max_diff(got_selected, expect_selected);
                }
            }
        }
    }
}

TYPED_TEST(KernelArithmetic, ABlockThatIsACnotExchangesLikeTheCnotKernel) {
    // The executor hands a lone CNOT to the fused blocks as its matrix; a
    // block that is exactly a CNOT must move the amplitudes as the CNOT
    // kernel does, signed zeros included, in either orientation.
    using T = TypeParam;
    std::mt19937_64 rng(3141);
    for (const std::size_t n : {4u, 11u}) {
        for (const auto& [control, target] : {std::pair<std::size_t, std::size_t>{0, 1}, {1, 0}, {2, 3}, {3, 1}}) {
            const std::vector<std::complex<T>> psi = awkward_state<T>(n, rng);
            const qlist qubits = {std::min(control, target), std::max(control, target)};
            const std::size_t cbit = control < target ? 1 : 2, tbit = 3 - cbit;
            cvec block(16, 0.0);
            for (std::size_t c = 0; c < 4; ++c) block[((c & cbit) != 0 ? c ^ tbit : c) * 4 + c] = 1.0;
            QStateCPU<T> by_gate, by_block;
            by_gate.init_state(n, cvec(psi.begin(), psi.end()));
            by_gate.init_state();
            by_block.init_state(n, cvec(psi.begin(), psi.end()));
            by_block.init_state();
            cvec cnot = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
            by_gate.apply_double_gate(control, target, cnot, false, GateType::CNOT);
            by_block.apply_fused_block(qubits, block);
            const cvec want = by_gate.get_state_vector(), got = by_block.get_state_vector();
            ASSERT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(cd)))
                << "n=" << n << " control " << control << " target " << target;
        }
    }
}

}  // namespace

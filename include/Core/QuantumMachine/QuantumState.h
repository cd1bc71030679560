// The program executor: a traversal whose visits turn gates, measurements and
// Kraus operations into calls on a state backend, recording outcomes in a run
// result. It is a template over the backend so that any backend offering the
// same operations (the CPU state in either precision, a GPU state) plugs in;
// the virtual machines derive from it and drive the traversal.
//
// What the executor guarantees every backend, so backends need not check:
// matrices of 4^k entries for k targets, row-major, written anew for every gate
// (a kernel may edit the one it is given);
// controls ascending, without duplicates and without targets; targets distinct;
// "ORACLE" targets and Kraus qubits sorted ascending, since those matrices are
// indexed little-endian over the sorted qubits.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Noise/Karus.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProgProcessor.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumMachine/FlatProgram.h"
#include "Core/QuantumMachine/GateFusion.h"
#include "Core/QuantumMachine/GateMatrixRows.h"
#include "Core/QuantumMachine/PairBlocks.h"
#include "Core/QuantumMachine/QResult.h"
#include "Core/QuantumMachine/Sampling.h"
#include "Core/QuantumMachine/SingleQubitRuns.h"
#include "Core/Utilities/ErrorReport.h"
#include "Core/Utilities/Random.h"

namespace Kelvara3 {

namespace executor_detail {

using Matrix = std::vector<std::complex<double>>;
using ReadOut = std::vector<std::vector<double>>;

// Backends with a kernel of their own for fused blocks (apply_fused_block)
// take them there; the others as a gate on the block's qubits.
template <class Backend, class = void>
struct HasFusedBlockKernel : std::false_type {};
template <class Backend>
struct HasFusedBlockKernel<Backend, std::void_t<decltype(std::declval<Backend&>().apply_fused_block(
                                        std::declval<const std::vector<std::size_t>&>(),
                                        std::declval<const Matrix&>()))>> : std::true_type {};

// Backends whose fused blocks may select on a qubit (FusedBlock::select).
template <class Backend, class = void>
struct HasSelectedBlocks : std::false_type {};
template <class Backend>
struct HasSelectedBlocks<Backend, std::void_t<decltype(std::declval<const Backend&>().selects_blocks())>>
    : std::true_type {};

// Backends that apply a run of fused blocks on few low qubits slice by slice
// of the state (apply_fused_blocks), each slice staying in cache through the
// whole run; fused_slice_qubits() is the slice size in qubits (0: never).
template <class Backend, class = void>
struct HasSlicedBlocks : std::false_type {};
template <class Backend>
struct HasSlicedBlocks<Backend, std::void_t<decltype(std::declval<Backend&>().apply_fused_blocks(
                                     std::declval<const std::vector<FusedBlock>&>())),
                                 decltype(std::declval<const Backend&>().fused_slice_qubits())>>
    : std::true_type {};

// Backends that say which two-target kinds may reach their fused-block
// kernel together with the one-qubit gates held before them (fuses_pair).
template <class Backend, class = void>
struct HasPairBlocks : std::false_type {};
template <class Backend>
struct HasPairBlocks<Backend, std::void_t<decltype(std::declval<const Backend&>().fuses_pair(GateType::CNOT))>>
    : std::true_type {};

// Number of targets a gate kind acts on; 0 when any count is allowed
// ("ORACLE") or when the kind has no matrix to check against.
inline std::size_t kind_target_count(GateType type) {
    switch (type) {
        case GateType::P0:
        case GateType::P1:
            return 1;
        case GateType::P00:
        case GateType::P11:
            return 2;
        case GateType::TOFFOLI:
            return 3;
        default:
            if (is_single_gate(type)) return 1;
            if (is_double_gate(type)) return 2;
            return 0;
    }
}

inline bool has_duplicates(const std::vector<std::size_t>& qubits) {
    for (std::size_t i = 1; i < qubits.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (qubits[i] == qubits[j]) return true;
        }
    }
    return false;
}

// Matrix side 2^k, or 0 when k is too large for any state.
inline std::size_t matrix_side(std::size_t k) { return k < 32 ? (std::size_t{1} << k) : 0; }

inline bool is_identity_read_out(const ReadOut& r) {
    return r.size() == 2 && r[0].size() == 2 && r[1].size() == 2 && r[0][0] == 1.0 && r[0][1] == 0.0 &&
           r[1][0] == 0.0 && r[1][1] == 1.0;
}

// Qubits of a Kraus operation whose operator is chosen at random: the
// backends measure an operator's probability on one or two qubits only. A
// single operator is applied as a gate, on any number of qubits.
constexpr std::size_t kKrausChoiceQubits = 2;

// Refuses a Kraus operation that cannot be applied: no qubit, a repeated
// qubit, no operator, an operator whose size does not fit the qubits, or a
// choice among operators on more qubits than the backends measure.
inline void check_karus(const Karus& karus) {
    const std::vector<std::size_t> qubits = karus.qubits();
    const std::vector<Matrix>& operators = karus.karus_matrices();
    if (qubits.empty()) {
        throw std::runtime_error("process_karus: a Kraus operation needs at least one qubit.");
    }
    if (has_duplicates(qubits)) {
        throw std::runtime_error("process_karus: the qubits of a Kraus operation must be distinct.");
    }
    if (operators.empty()) {
        throw std::runtime_error("process_karus: a Kraus operation needs at least one operator.");
    }
    const std::size_t side = matrix_side(qubits.size());
    for (const Matrix& op : operators) {
        if (side == 0 || op.size() != side * side) {
            throw std::runtime_error("process_karus: every Kraus operator on " + std::to_string(qubits.size()) +
                                     " qubits must have " + std::to_string(side * side) + " entries.");
        }
    }
    if (operators.size() > 1 && qubits.size() > kKrausChoiceQubits) {
        throw std::runtime_error("process_karus: a Kraus operation of " + std::to_string(operators.size()) +
                                 " operators acts on " + std::to_string(qubits.size()) +
                                 " qubits, but the simulator chooses among Kraus operators on at most " +
                                 std::to_string(kKrausChoiceQubits) +
                                 " qubits (a single operator may act on any number).");
    }
}

// to = from, for a gate's few qubits: an element loop costs less than the
// general assignment's memmove call, once per gate on small states.
inline void copy_qubits(std::vector<std::size_t>& to, const std::vector<std::size_t>& from) {
    to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) to[i] = from[i];
}

}  // namespace executor_detail

template <class Backend>
class QuantumState : public QProgProcessor {
public:
    using Matrix = executor_detail::Matrix;

    QuantumState() = default;

    Backend& state() { return m_backend; }
    const Backend& state() const { return m_backend; }

    // Held initial state for every later run: 2^n amplitudes over n qubits.
    // Fewer than two amplitudes change nothing.
    void init_state(const std::vector<std::complex<double>>& amplitudes) {
        if (amplitudes.size() < 2) return;
        const auto n = static_cast<std::size_t>(std::log2(static_cast<double>(amplitudes.size())));
        m_backend.init_state(n, amplitudes);
    }

    void process_gate(const QGate& gate) override;
    void process_karus(const Karus& karus) override;
    void process_measure(const QMeasure& measure) override;

    // Samples `shots` outcomes of the recorded measurements from the final
    // amplitudes in the result and counts them.
    void measure_noncollapsing(std::size_t shots);

protected:
    // Walks a flat operation list forward, as process_operations walks a
    // program's operations().
    void execute(const FlatProgram& program) {
        for (const FlatProgram::Operation& op : program.operations()) {
            if (const auto* gate = std::get_if<const QGate*>(&op)) {
                process_gate(**gate);
            } else if (const auto* measure = std::get_if<const QMeasure*>(&op)) {
                process_measure(**measure);
            } else {
                process_karus(*std::get<const Karus*>(op));
            }
        }
    }
    // The measurement pre-pass over a flat operation list.
    void pre_execute(const FlatProgram& program) {
        for (const FlatProgram::Operation& op : program.operations()) {
            if (!is_optimize_measure()) return;
            if (const auto* gate = std::get_if<const QGate*>(&op)) {
                pre_process_gate(**gate);
            } else if (const auto* measure = std::get_if<const QMeasure*>(&op)) {
                pre_process_measure(**measure);
            } else {
                set_optimize_status(false);  // a Kraus operation is random
            }
        }
    }

    // Fuses the gates of the following operations on a state of `qubits`
    // qubits into blocks of up to `width` qubits (0: gate by gate); with
    // width 0 and `single_runs`, runs of one-qubit gates on the same qubit
    // are still multiplied into one matrix. Gates reach the state no later
    // than the next measurement, Kraus operation or flush_fusion().
    void set_fusion_width(std::size_t width, std::size_t qubits = 0, bool single_runs = false) {
        flush_fusion();
        m_fusion.set_width(width);
        if constexpr (executor_detail::HasSelectedBlocks<Backend>::value) {
            const bool selects = width != 0 && m_backend.selects_blocks();
            m_fusion.set_grouping(selects ? Backend::fusion_grouping() : GateFusion::Grouping::Widest,
                                  m_backend.fused_slice_qubits());
        }
        m_fusion_qubits = qubits;
        m_single_runs.set_qubits(width == 0 && single_runs ? qubits : 0);
        m_pairs.set_qubits(width == 0 && single_runs ? qubits : 0);
    }
    // Drops the gates fusion holds back and turns fusion off (after a failed
    // run, so that nothing reaches the next one).
    void abandon_fusion() {
        m_fusion.clear();
        m_fusion.set_width(0);
        m_single_runs.clear();
        m_single_runs.set_qubits(0);
        m_pairs.clear();
        m_pairs.set_qubits(0);
        m_block_run.clear();
        m_block_held.clear();
        m_held_touches = 0;
    }
    // Groups and applies every gate that fusion holds back.
    void flush_fusion() {
        if (!m_pairs.empty()) m_pairs.release_all(m_single_runs, apply_pair_block());
        if (!m_single_runs.empty()) m_single_runs.flush_all(apply_single_run());
        if (!m_fusion.empty()) {
            m_fusion.flush([this](FusionGate& g) { apply_fused_gate(g); },
                           [this](FusedBlock& b) { apply_block(b); });
        }
        apply_block_run();
    }

    // Clears the traversal state before a run; `optimise` is the initial
    // measure-optimise flag.
    void reset_traversal(bool optimise) {
        m_traversal_info.dagger = false;
        m_traversal_info.controls.clear();
        m_traversal_info.optimize_measure = optimise;
        m_traversal_info.measure_qubits.clear();
        m_traversal_info.measure_cbits.clear();
        m_sampled_read_out.clear();
    }

    QResult m_result;
    Backend m_backend;

private:
    // A gate as the backend takes it, in m_gate: kind, bare row-major matrix,
    // targets, complete ascending controls (Toffoli as a doubly controlled X,
    // oracle targets ascending); throws the gate's errors before anything
    // reaches the state.
    void prepare(const QGate& gate, bool dagger);
    void apply_prepared(FusionGate& g);
    // prepare() for a gate that may be held back on a state of `n` qubits.
    // A gate that fails, or that reaches past the state (then applied, for
    // the backend to report the qubit), first lets every held gate through;
    // true when the gate may be held.
    bool prepare_to_hold(const QGate& gate, bool dagger, std::size_t n);
    // A gate while runs of one-qubit gates are collected: joins its qubit's
    // run, or applies the runs on its qubits and then itself.
    void process_gate_in_runs(const QGate& gate, bool dagger);
    // Below the fusion size, two-target gates and the runs on their qubits
    // are held as blocks of two qubits (PairBlocks), each applied in one pass
    // with one rounding per product: on a small state the pass of each
    // one-qubit gate costs about what its handling does, and a block's
    // products cost less than the runs' (see kPairBlockMinQubits). Whether
    // `g` may be so held depends on the program, the state's size and the
    // processor alone, so the bits do not depend on the thread count.
    bool pairs_here(const FusionGate& g) const;
    void release_pair(std::size_t qubit) { m_pairs.release(qubit, m_single_runs, apply_pair_block()); }
    auto apply_pair_block() {
        return [this](FusedBlock& b) { apply_one_block(b); };
    }
    auto apply_single_run() {
        return [this](std::size_t qubit, Matrix& matrix, bool dagger, GateType type) {
            m_backend.apply_single_gate(qubit, matrix, dagger, type);
        };
    }
    // A gate that fusion hands back alone, after the blocks before it. A
    // CNOT joins the runs of blocks instead, as the block of its matrix,
    // which the backend applies as an exchange within each cached slice
    // rather than in a pass of its own over the state (a CNOT chain).
    void apply_fused_gate(FusionGate& g) {
        if constexpr (executor_detail::HasSlicedBlocks<Backend>::value) {
            if (GateFusion::rides_in_slices(g, m_backend.fused_slice_qubits())) {
                FusedBlock block = GateFusion::multiply({g}, g.targets);
                apply_block(block);
                return;
            }
        }
        apply_block_run();
        apply_prepared(g);
    }
    // Blocks on qubits below the backend's slice size wait in m_block_run,
    // to be applied together slice by slice. A block on a higher qubit waits
    // behind them in m_block_held, and later low blocks that touch no qubit
    // a held one touches (changes, or reads as a selecting qubit) join the
    // run ahead of it (they commute); a low block that does, a lone gate or
    // the end of the fused gates applies the run and then the held blocks,
    // in order.
    void apply_block_run() {
        if constexpr (executor_detail::HasSlicedBlocks<Backend>::value) {
            if (!m_block_run.empty()) m_backend.apply_fused_blocks(m_block_run);
            m_block_run.clear();
            for (FusedBlock& held : m_block_held) apply_one_block(held);
            m_block_held.clear();
            m_held_touches = 0;
        }
    }
    void apply_block(FusedBlock& block) {
        if constexpr (executor_detail::HasSlicedBlocks<Backend>::value) {
            const std::size_t low = m_backend.fused_slice_qubits();
            const bool select = block.select != FusedBlock::kNoSelect;
            if (low == 0 || block.qubits.empty() || block.qubits.back() >= 64 || (select && block.select >= 64)) {
                apply_block_run();
                apply_one_block(block);
                return;
            }
            std::uint64_t touches = select ? std::uint64_t{1} << block.select : 0;
            for (const std::size_t q : block.qubits) touches |= std::uint64_t{1} << q;
            if (block.qubits.back() < low) {
                if ((touches & m_held_touches) != 0) apply_block_run();
                m_block_run.push_back(std::move(block));
            } else {
                m_held_touches |= touches;
                m_block_held.push_back(std::move(block));
            }
            return;
        }
        apply_one_block(block);
    }
    void apply_one_block(FusedBlock& block) {
        if constexpr (executor_detail::HasFusedBlockKernel<Backend>::value) {
            if (block.select == FusedBlock::kNoSelect) {
                m_backend.apply_fused_block(block.qubits, block.matrix);
            } else if constexpr (executor_detail::HasSelectedBlocks<Backend>::value) {
                m_backend.apply_fused_block(block.qubits, block.matrix, block.select);
            } else {
                throw std::logic_error("gate fusion: this backend takes no selecting blocks.");
            }
        } else {
            m_backend.apply_gate(block.qubits, block.matrix, false);
        }
    }
    // Routes a gate to the backend by its number of targets: one- and
    // two-target gates go to their own kernels as `single_kind`/`double_kind`,
    // wider ones to the general path.
    void dispatch(std::vector<std::size_t>& targets, std::vector<std::size_t>& controls, Matrix& matrix,
                  bool dagger, GateType single_kind, GateType double_kind);
    bool report_bit(bool outcome, const executor_detail::ReadOut& read_out, std::mt19937_64& engine);

    // The read-out and sampling engines of the calling thread (one of each
    // per thread and instantiation, made on the thread's first draw): runs on
    // several threads draw at once without sharing an engine.
    static std::mt19937_64& measure_engine() {
        thread_local ThreadEngine engine;
        return engine.get();
    }
    static std::mt19937_64& sampling_engine() {
        thread_local ThreadEngine engine;
        return engine.get();
    }

    // Read-out rows of measurements deferred to sampling, by classical bit;
    // identity rows are not kept.
    std::map<std::size_t, executor_detail::ReadOut> m_sampled_read_out;
    // The gate being applied; its lists keep their storage from gate to gate.
    FusionGate m_gate;
    GateFusion m_fusion;
    std::size_t m_fusion_qubits = 0;
    SingleQubitRuns m_single_runs;
    PairBlocks m_pairs;
    std::vector<FusedBlock> m_block_run;
    std::vector<FusedBlock> m_block_held;
    std::uint64_t m_held_touches = 0;  // qubits the held blocks change or read
};

template <class Backend>
void QuantumState<Backend>::prepare(const QGate& gate, bool dagger) {
    constexpr int kRepeatedLine = 37;
    constexpr int kNoTargetLine = 42;
    const GateType type = gate.gate_type();
    FusionGate& g = m_gate;
    g.type = type;
    g.dagger = dagger;
    executor_detail::copy_qubits(g.targets, gate.target_qubits());
    std::vector<std::size_t>& controls = g.controls;
    executor_detail::copy_qubits(controls, gate.control_qubits());
    controls.insert(controls.end(), m_traversal_info.controls.begin(), m_traversal_info.controls.end());
    if (controls.size() > 1) {
        std::sort(controls.begin(), controls.end());
        controls.erase(std::unique(controls.begin(), controls.end()), controls.end());
    }
    const std::vector<std::size_t>& targets = g.targets;

    for (const std::size_t t : targets) {
        if (std::binary_search(controls.begin(), controls.end(), t)) {
            report_error("QuantumState", kRepeatedLine, "process_gate", "Repeated qubit positions found.");
        }
    }
    if (targets.empty()) {
        report_error("QuantumState", kNoTargetLine, "process_gate", "gate.qubits_num() == 0.");
    }
    if (executor_detail::has_duplicates(targets)) {
        report_error("QuantumState", kRepeatedLine, "process_gate", "Repeated qubit positions found.");
    }

    const std::size_t k = targets.size();
    const std::size_t expected = executor_detail::kind_target_count(type);
    if (expected != 0 && expected != k) {
        throw std::runtime_error("process_gate: a " + gate.name() + " gate acts on " + std::to_string(expected) +
                                 " target qubits, got " + std::to_string(k) + ".");
    }
    const std::size_t rows = bare_matrix_rows(gate, g.matrix);
    const std::size_t side = executor_detail::matrix_side(k);
    if (side == 0 || rows != side) {
        throw std::runtime_error("process_gate: the matrix of a " + gate.name() + " gate on " +
                                 std::to_string(k) + " target qubits must be " + std::to_string(side) + " x " +
                                 std::to_string(side) + ".");
    }

    if (type == GateType::ORACLE) {
        // The matrix indexes the basis over the targets in ascending order,
        // whatever order they are listed in.
        std::sort(g.targets.begin(), g.targets.end());
    } else if (type == GateType::TOFFOLI) {
        // X on the third target, conditioned on the first two.
        controls.push_back(targets[0]);
        controls.push_back(targets[1]);
        std::sort(controls.begin(), controls.end());
        g.targets.erase(g.targets.begin(), g.targets.begin() + 2);
        g.type = GateType::X;
        g.dagger = false;
        g.matrix.assign({0.0, 1.0, 1.0, 0.0});
    }
}

template <class Backend>
void QuantumState<Backend>::process_gate(const QGate& gate) {
    const GateType type = gate.gate_type();
    if (type == GateType::BARRIER) return;
    const bool dagger = gate.is_dagger() != m_traversal_info.dagger;
    if (!m_fusion.active()) {
        if (m_single_runs.active()) {
            process_gate_in_runs(gate, dagger);
            return;
        }
        prepare(gate, dagger);
        apply_prepared(m_gate);
        return;
    }
    if (!prepare_to_hold(gate, dagger, m_fusion_qubits)) return;
    FusionGate copy = m_gate;
    m_fusion.add(std::move(copy), [this](FusionGate& g) { apply_fused_gate(g); },
                 [this](FusedBlock& b) { apply_block(b); });
}

template <class Backend>
bool QuantumState<Backend>::prepare_to_hold(const QGate& gate, bool dagger, std::size_t n) {
    try {
        prepare(gate, dagger);
    } catch (...) {
        // The gates before a failing one stay applied, as gate by gate.
        flush_fusion();
        throw;
    }
    bool inside = true;
    for (const std::size_t q : m_gate.targets) inside = inside && q < n;
    for (const std::size_t q : m_gate.controls) inside = inside && q < n;
    if (!inside) {
        // The backend reports the qubit; everything before it is applied.
        flush_fusion();
        apply_prepared(m_gate);
        return false;
    }
    return true;
}

template <class Backend>
void QuantumState<Backend>::process_gate_in_runs(const QGate& gate, bool dagger) {
    if (!prepare_to_hold(gate, dagger, m_single_runs.qubits())) return;
    FusionGate& g = m_gate;
    // Only kinds the one-qubit kernels take join a run, so that any other
    // reaches the backend, and its refusal, as it would gate by gate.
    const bool one_qubit_kind = is_single_gate(g.type) || g.type == GateType::P0 || g.type == GateType::P1 ||
                                g.type == GateType::ORACLE;
    if (g.targets.size() == 1 && g.controls.empty() && one_qubit_kind) {
        // A one-target oracle is a general one-qubit matrix (as in apply_prepared).
        m_single_runs.add(g.targets[0], g.type == GateType::ORACLE ? GateType::U4 : g.type, g.matrix, g.dagger);
        return;
    }
    if (pairs_here(g)) {
        const std::size_t a = g.targets[0], b = g.targets[1];
        if (m_pairs.partner(a) == b) {
            m_pairs.absorb(g, m_single_runs);
            return;
        }
        release_pair(a);
        release_pair(b);
        // With a run on one qubit only (a Hadamard before a CNOT), the gates'
        // own kernels cost less than a block (GHZ on 10 qubits, shot by
        // shot: 20 -> 22 us a shot as a block); with runs on both, the block
        // saves two passes.
        if (m_single_runs.held(a) && m_single_runs.held(b)) {
            m_pairs.hold(g, m_single_runs);
            return;
        }
    }
    for (const std::size_t q : g.targets) release_pair(q);
    for (const std::size_t q : g.controls) release_pair(q);
    for (const std::size_t q : g.targets) m_single_runs.flush(q, apply_single_run());
    for (const std::size_t q : g.controls) m_single_runs.flush(q, apply_single_run());
    apply_prepared(g);
}

template <class Backend>
bool QuantumState<Backend>::pairs_here(const FusionGate& g) const {
    if constexpr (executor_detail::HasPairBlocks<Backend>::value) {
        const std::size_t n = m_single_runs.qubits();
        return n >= kPairBlockMinQubits && n < kFusionMinQubits && g.targets.size() == 2 && g.controls.empty() &&
               m_backend.fuses_pair(g.type);
    } else {
        return false;
    }
}

template <class Backend>
void QuantumState<Backend>::apply_prepared(FusionGate& g) {
    // The one-qubit dispatch has no oracle entry: a one-target oracle is a
    // general one-qubit unitary. The general two-qubit kernel takes its first
    // target as the low bit, which the ascending order provides.
    if (g.type == GateType::ORACLE) {
        dispatch(g.targets, g.controls, g.matrix, g.dagger, GateType::U4, GateType::ORACLE);
    } else {
        dispatch(g.targets, g.controls, g.matrix, g.dagger, g.type, g.type);
    }
}

template <class Backend>
void QuantumState<Backend>::dispatch(std::vector<std::size_t>& targets, std::vector<std::size_t>& controls,
                                     Matrix& matrix, bool dagger, GateType single_kind, GateType double_kind) {
    switch (targets.size()) {
        case 1:
            if (controls.empty()) {
                m_backend.apply_single_gate(targets[0], matrix, dagger, single_kind);
            } else {
                m_backend.apply_single_gate_with_control(targets[0], controls, matrix, dagger, single_kind);
            }
            break;
        case 2:
            if (controls.empty()) {
                m_backend.apply_double_gate(targets[0], targets[1], matrix, dagger, double_kind);
            } else {
                m_backend.apply_double_gate_with_control(targets[0], targets[1], controls, matrix, dagger,
                                                         double_kind);
            }
            break;
        default:
            if (controls.empty()) {
                m_backend.apply_gate(targets, matrix, dagger);
            } else {
                m_backend.apply_control_gate(targets, controls, matrix, dagger);
            }
            break;
    }
}

template <class Backend>
void QuantumState<Backend>::process_karus(const Karus& karus) {
    executor_detail::check_karus(karus);
    std::vector<std::size_t> qubits = karus.qubits();
    const std::vector<Matrix>& operators = karus.karus_matrices();
    // The operators index the basis over the qubits in ascending order.
    std::sort(qubits.begin(), qubits.end());
    flush_fusion();

    if (operators.size() == 1) {
        Matrix op = operators[0];
        m_backend.apply_gate(qubits, op, false);
        return;
    }

    // Every operator's probability ||K psi||^2, then one draw among those that
    // can occur, in proportion; the chosen one is rescaled to keep the norm.
    std::vector<double> probs(operators.size());
    double total = 0.0;
    for (std::size_t i = 0; i < operators.size(); ++i) {
        Matrix op = operators[i];
        probs[i] = m_backend.get_expectation_value(qubits, op);
        if (probs[i] > 0.0) total += probs[i];
    }
    if (!(total > 0.0)) {
        throw std::runtime_error("process_karus: no Kraus operator can occur on this state.");
    }
    const double u = random_generator19937(0, 1) * total;
    std::size_t chosen = operators.size();
    double cum = 0.0;
    for (std::size_t i = 0; i < operators.size(); ++i) {
        if (!(probs[i] > 0.0)) continue;
        chosen = i;  // the last possible one takes what rounding leaves over
        cum += probs[i];
        if (cum > u) break;
    }
    Matrix op = operators[chosen];
    const double scale = 1.0 / std::sqrt(probs[chosen]);
    for (auto& entry : op) entry *= scale;
    m_backend.apply_gate(qubits, op, false);
}

template <class Backend>
bool QuantumState<Backend>::report_bit(bool outcome, const executor_detail::ReadOut& read_out,
                                       std::mt19937_64& engine) {
    if (executor_detail::is_identity_read_out(read_out)) return outcome;
    const std::size_t row = outcome ? 1 : 0;
    if (row >= read_out.size()) {
        throw std::runtime_error("process_measure: the read-out matrix has no row for outcome " +
                                 std::to_string(row) + ".");
    }
    const std::vector<double>& weights = read_out[row];
    if (weights.size() < 2) return false;
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    return pick(engine) != 0;
}

template <class Backend>
void QuantumState<Backend>::process_measure(const QMeasure& measure) {
    const std::size_t qubit = measure.get_qubit();
    const std::size_t cbit = measure.get_cbit().index();
    const executor_detail::ReadOut& read_out = measure.get_read_out_probs();
    if (is_optimize_measure()) {
        pre_process_measure(measure);
        if (executor_detail::is_identity_read_out(read_out)) {
            m_sampled_read_out.erase(cbit);
        } else {
            m_sampled_read_out[cbit] = read_out;
        }
        return;
    }
    flush_fusion();
    const bool outcome = m_backend.apply_measure(qubit);
    m_result.set_cbit(cbit, report_bit(outcome, read_out, measure_engine()));
}

template <class Backend>
void QuantumState<Backend>::measure_noncollapsing(std::size_t shots) {
    const std::vector<std::size_t>& qubits = m_traversal_info.measure_qubits;
    const std::vector<std::size_t>& cbits = m_traversal_info.measure_cbits;
    if (qubits.empty()) return;
    const std::size_t k = qubits.size();
    const std::vector<std::complex<double>>& amplitudes = m_result.final_state();
    const std::size_t state_bits =
        amplitudes.empty() ? 0 : static_cast<std::size_t>(__builtin_ctzll(amplitudes.size()));
    for (const std::size_t q : qubits) {
        if (q >= state_bits) {
            report_error("QResult", 88, "get_prob_list", "qubits_list arg error.");
        }
    }
    // A NaN or infinite amplitude (say from a NaN gate parameter) leaves the
    // draw undefined; it must not pass for a plausible outcome.
    const SampledOutcomes sampled = sample_outcomes(amplitudes, qubits, shots, sampling_engine());

    // Read-out rows of the sampled bits, in measured order (empty = identity).
    std::vector<const executor_detail::ReadOut*> read_out(k, nullptr);
    bool any_read_out = false;
    for (std::size_t j = 0; j < k; ++j) {
        const auto it = m_sampled_read_out.find(cbits[j]);
        if (it != m_sampled_read_out.end()) {
            read_out[j] = &it->second;
            any_read_out = true;
        }
    }
    const auto write_bits = [&](std::uint64_t idx) {
        for (std::size_t j = 0; j < k; ++j) m_result.set_cbit(cbits[j], ((idx >> j) & 1U) != 0);
    };
    const auto count = [&](std::uint64_t idx, std::size_t shots_of_idx) {
        write_bits(idx);
        m_result.add_shots(m_result.cbits_key(), shots_of_idx);
    };

    if (any_read_out) {
        // Every shot's reported bits are drawn from its read-out rows.
        std::mt19937_64& engine = sampling_engine();
        std::map<std::uint64_t, std::size_t> tally;
        std::uint64_t last = 0;
        for (const auto& entry : sampled.counts) {
            for (std::size_t s = 0; s < entry.second; ++s) {
                std::uint64_t idx = entry.first;
                for (std::size_t j = 0; j < k; ++j) {
                    if (read_out[j] == nullptr) continue;
                    const bool bit = report_bit(((idx >> j) & 1U) != 0, *read_out[j], engine);
                    idx = (idx & ~(std::uint64_t{1} << j)) | (static_cast<std::uint64_t>(bit) << j);
                }
                ++tally[idx];
                last = idx;
            }
        }
        for (const auto& entry : tally) count(entry.first, entry.second);
        if (shots > 0) write_bits(last);
        return;
    }

    if (sampled.counts.empty()) return;
    // The key of an outcome: the classical bits, highest first. When the
    // measured bits are all the classical bits there are, each outcome's key
    // is written straight into place, without the classical-bit map.
    write_bits(sampled.counts.front().first);
    if (m_result.cbit_values().size() == k) {
        std::string key = m_result.cbits_key();
        std::vector<std::size_t> position(k);
        for (std::size_t j = 0; j < k; ++j) {
            std::size_t rank = 0;
            for (const std::size_t other : cbits) rank += other < cbits[j] ? 1 : 0;
            position[j] = k - 1 - rank;
        }
        for (const auto& entry : sampled.counts) {
            for (std::size_t j = 0; j < k; ++j) key[position[j]] = ((entry.first >> j) & 1U) != 0 ? '1' : '0';
            m_result.add_shots(key, entry.second);
        }
    } else {
        for (const auto& entry : sampled.counts) count(entry.first, entry.second);
    }
    write_bits(sampled.one_shot);
}

}  // namespace Kelvara3

// The CPU state backend: the amplitudes of an n-qubit pure state in single or
// double precision, an optional held initial state from which every later run
// starts, and the kernels that change the amplitudes (gates of any size,
// measurement, reset, Kraus-operator probabilities).
//
// Amplitude order: bit q of an index is the value of qubit q. Matrices cross
// the interface as std::complex<double> whatever the storage precision is;
// gate matrices are row-major unless an operation says otherwise. Loops over
// a large state run on the OpenMP team (AmplitudeThreads.h), each amplitude
// written by one thread, so the result is the same bits on any thread count;
// `set_max_threads(1)` keeps one backend on the calling thread.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumMachine/CPUQVM/AmplitudeThreads.h"
#include "Core/QuantumMachine/GateFusion.h"

namespace Kelvara3 {

// The threads of one region (private to the library).
struct TeamChoice;

template <typename T>
class QStateCPU {
public:
    using amplitude_type = std::complex<T>;
    using cmatrix = std::vector<std::complex<double>>;
    using qubit_list = std::vector<std::size_t>;

    QStateCPU() = default;
    explicit QStateCPU(std::size_t qubits_num) : m_qubits_num(qubits_num) {}
    ~QStateCPU();
    // A copy holds the state its original shows: during a loan (lend_state)
    // a copy of the lent amplitudes, and no loan. A move hands the own
    // storage over without a copy and leaves the object moved from without
    // a state and without a held initial state; it never throws, so that a
    // std::vector of backends (or of machines) moves them as it grows.
    // Assigning to a backend ends its own loan.
    //
    // A backend is not moved while its state is lent: the lender ends the
    // loan on the object it lent to, so a loan carried to another object
    // would outlive the lender's storage there. Builds without NDEBUG stop
    // at such a move (assert); elsewhere the loan stays with the object
    // moved from and the new object holds the own storage and the held
    // state but no live state, as after end_loan().
    QStateCPU(const QStateCPU& other);
    QStateCPU(QStateCPU&& other) noexcept;
    QStateCPU& operator=(const QStateCPU& other);
    QStateCPU& operator=(QStateCPU&& other) noexcept;

    // ---- storage and the held initial state -------------------------------
    // The most qubits whose amplitude count and byte size fit in size_t: the
    // largest state vector that could exist at all.
    static constexpr std::size_t max_qubits() {
        constexpr std::size_t max_entries = std::numeric_limits<std::size_t>::max() / sizeof(std::complex<T>);
        std::size_t n = 0;
        while (n + 1 < 63 && (std::uint64_t{1} << (n + 1)) <= max_entries) ++n;
        return n;
    }
    std::size_t qubits_num() const { return m_qubits_num; }
    void set_qubits_num(std::size_t n) { m_qubits_num = n; }

    // Empty amplitudes: live state |0...0> over n qubits, holding off.
    // Otherwise the amplitudes (2^n of them) become the held initial state;
    // the live state is untouched until the next init_state().
    void init_state(std::size_t n, const cmatrix& amplitudes);
    // Starts a run from the held state when holding is on, else from |0...0>.
    void init_state();
    cmatrix get_state_vector() const;
    std::vector<std::complex<T>> convert(const cmatrix& values) const;
    void disable_holding_init_state() { m_holding_init_state = false; }
    void is_calc_unitary(bool on) { m_calc_unitary = on; }
    // Empty values: the live state becomes the vectorised identity.
    void init_matrix_state(std::size_t n, const cmatrix& values);
    // Throws unless the squared moduli sum to 1 within 1e-10.
    void _verify_state(const cmatrix& values);
    // Thread count of the gate loops on a state of that many qubits: 1 for
    // states too small to pay for a team, else the team (AmplitudeThreads.h).
    std::size_t _omp_thread_num(std::size_t qubits_num) const;
    // Caps the threads of this backend's loops: 0 (the default) lets them use
    // the OpenMP team on large states, 1 keeps them on the calling thread.
    void set_max_threads(std::size_t threads) { m_max_threads = threads; }
    std::size_t max_threads() const { return m_max_threads; }

    // Hands the live amplitudes to `out` without a copy in double precision
    // (widened into it in single precision, on the team for large states)
    // and leaves the live state empty; during a loan `out` gets a copy of
    // the lent amplitudes and the loan ends.
    void export_state(cmatrix& out);
    // Takes `buffer`'s storage so that a run reuses the memory of the result
    // it replaces instead of allocating anew: in double precision for the
    // next init_state() to fill, in single precision for export_state() to
    // widen the final amplitudes into.
    void reuse_storage(cmatrix&& buffer);
    // The gates and measurements that follow run on the caller's `size`
    // amplitudes at `data` (2^qubits_num() of them) in place of the
    // backend's own, which are given up (their storage stays for the next
    // run), until end_loan() or the next call that initialises, exports or
    // replaces the state. The caller keeps the storage alive meanwhile; a
    // copy of the backend copies the lent amplitudes and does not share
    // them.
    void lend_state(std::complex<T>* data, std::size_t size);
    // The lent amplitudes stay with the caller as the gates left them, and
    // the backend holds no live state until the next init_state():
    // get_state_vector() is empty and gates refuse ("the state is not
    // initialised"); nothing from before the loan comes back.
    void end_loan() { m_loan = Loan{}; }

    // ---- index insertion ---------------------------------------------------
    long _insert(long i, std::size_t q) const;
    long _insert(long i, std::size_t q0, std::size_t q1) const;
    long _insert(long i, std::size_t q0, std::size_t q1, std::size_t q2) const;
    long _insert(long i, std::size_t q0, std::size_t q1, std::size_t q2, std::size_t q3) const;
    long _insert(long i, std::size_t q0, std::size_t q1, std::size_t q2, std::size_t q3,
                 std::size_t q4) const;
    // Sorts the list ascending in place.
    long _insert(long i, qubit_list& qubits) const;
    // The first `count` positions, taken in list order (they must ascend).
    long _insert(const qubit_list& qubits, int count, long i) const;
    // out[j] = base + sum of 2^qubits[m] over the bits m < k set in j, j < n.
    void load_index(long base, int k, long* out, std::size_t n, const qubit_list& qubits) const;

    // ---- one- and two-qubit gates ------------------------------------------
    // Every gate operation refuses, before anything is written, a position
    // outside the state, a target listed twice, a control listed twice and
    // a control that is also a target (such a gate could never act).
    void apply_single_gate(std::size_t target, cmatrix& matrix, bool dagger, GateType type);
    void apply_single_gate_with_control(std::size_t target, const qubit_list& controls,
                                        cmatrix& matrix, bool dagger, GateType type);
    void apply_double_gate(std::size_t first, std::size_t second, cmatrix& matrix, bool dagger,
                           GateType type);
    void apply_double_gate_with_control(std::size_t first, std::size_t second,
                                        const qubit_list& controls, cmatrix& matrix, bool dagger,
                                        GateType type);

    void _single_qubit_normal_unitary(std::size_t target, cmatrix& matrix, bool dagger);
    void _single_qubit_normal_unitary(std::size_t target, const qubit_list& controls,
                                      cmatrix& matrix, bool dagger);
    void _double_qubit_normal_unitary(std::size_t first, std::size_t second, cmatrix& matrix,
                                      bool dagger);
    void _double_qubit_normal_unitary(std::size_t first, std::size_t second,
                                      const qubit_list& controls, cmatrix& matrix, bool dagger);

    void _X(std::size_t target);
    void _X(std::size_t target, const qubit_list& controls);
    void _Y(std::size_t target);
    void _Y(std::size_t target, const qubit_list& controls);
    void _Z(std::size_t target);
    void _Z(std::size_t target, const qubit_list& controls);
    void _S(std::size_t target, bool dagger);
    void _S(std::size_t target, bool dagger, const qubit_list& controls);
    void _U1(std::size_t target, cmatrix& matrix, bool dagger);
    void _U1(std::size_t target, cmatrix& matrix, bool dagger, const qubit_list& controls);
    void _P(std::size_t target, cmatrix& matrix, bool dagger);
    void _P(std::size_t target, cmatrix& matrix, bool dagger, const qubit_list& controls);
    void _RZ(std::size_t target, cmatrix& matrix, bool dagger);
    void _RZ(std::size_t target, cmatrix& matrix, bool dagger, const qubit_list& controls);
    void _H(std::size_t target, cmatrix& matrix);
    void _H(std::size_t target, cmatrix& matrix, const qubit_list& controls);

    void _CNOT(std::size_t first, std::size_t second);
    void _CNOT(std::size_t first, std::size_t second, const qubit_list& controls);
    void _CZ(std::size_t first, std::size_t second);
    void _CZ(std::size_t first, std::size_t second, const qubit_list& controls);
    void _SWAP(std::size_t first, std::size_t second);
    void _SWAP(std::size_t first, std::size_t second, const qubit_list& controls);
    void _CR(std::size_t first, std::size_t second, cmatrix& matrix, bool dagger);
    void _CR(std::size_t first, std::size_t second, cmatrix& matrix, bool dagger,
             const qubit_list& controls);
    void _CP(std::size_t first, std::size_t second, cmatrix& matrix, bool dagger);
    void _CP(std::size_t first, std::size_t second, cmatrix& matrix, bool dagger,
             const qubit_list& controls);
    void _iSWAP(std::size_t first, std::size_t second, cmatrix& matrix, bool dagger);
    void _iSWAP(std::size_t first, std::size_t second, cmatrix& matrix, bool dagger,
                const qubit_list& controls);
    void _iSWAP_theta(std::size_t first, std::size_t second, cmatrix& matrix, bool dagger);
    void _iSWAP_theta(std::size_t first, std::size_t second, cmatrix& matrix, bool dagger,
                      const qubit_list& controls);
    void _CU(std::size_t first, std::size_t second, cmatrix& matrix, bool dagger);
    void _CU(std::size_t first, std::size_t second, cmatrix& matrix, bool dagger,
             const qubit_list& controls);

    // The phase gate diag(1, e^{i theta}) (e^{-i theta} with dagger).
    void U1(std::size_t target, double theta, bool dagger);
    void P(std::size_t target, double theta, bool dagger);

    // ---- gates on any number of targets ------------------------------------
    // The matrix (2^k x 2^k, row-major) indexes the group members little-endian
    // over the targets sorted ascending; the caller's list is left sorted.
    void apply_gate(qubit_list& targets, cmatrix& matrix, bool dagger);
    void apply_control_gate(qubit_list& targets, const qubit_list& controls, cmatrix& matrix,
                            bool dagger);
    void _three_qubit_gate(qubit_list& targets, cmatrix& matrix, bool dagger,
                           const qubit_list& controls);
    void _four_qubit_gate(qubit_list& targets, cmatrix& matrix, bool dagger,
                          const qubit_list& controls);
    void _five_qubit_gate(qubit_list& targets, cmatrix& matrix, bool dagger,
                          const qubit_list& controls);
    // A block of fused gates (GateFusion.h): the row-major product over the
    // ascending qubits, bit m of the index standing for qubits[m]. Where the
    // processor has FMA every real product is added with one rounding, which
    // is faster and gives the same bits on any number of threads (and within
    // rounding of the gates applied one by one); elsewhere as apply_gate.
    // With `select` (FusedBlock::select), `matrix` holds two such matrices,
    // the first for the amplitudes whose `select` bit is 0.
    void apply_fused_block(const qubit_list& qubits, const cmatrix& matrix,
                           std::size_t select = FusedBlock::kNoSelect);
    // Whether fused blocks may select on a qubit here (where they round once).
    bool selects_blocks() const;
    // How the executor groups gates into fused blocks (GateFusion::Grouping):
    // the cheaper grouping at every flush; KELVARA3_FUSION_GROUPING ("widest"
    // or "pairs") forces one.
    static GateFusion::Grouping fusion_grouping();
    // Whether apply_fused_block adds the products with one rounding here.
    static bool fused_blocks_round_once();
    // Widest fused block, in qubits, for this processor and precision;
    // KELVARA3_FUSION_WIDTH (1 to 6) forces one.
    static std::size_t fusion_width();
    // Fused blocks whose qubits all lie below this count may be applied
    // together by apply_fused_blocks (0: none): slices of 2^count amplitudes,
    // 1 MiB. KELVARA3_FUSION_SLICE (a qubit count, 0 for none) forces it.
    std::size_t fused_slice_qubits() const;
    // Applies the blocks in order, each as apply_fused_block would, slice by
    // slice: every block on one slice before the next slice, so that a slice
    // is read from memory once for the whole run. Every qubit of every block
    // lies below fused_slice_qubits() (a selecting qubit may lie anywhere);
    // the same bits as block by block.
    void apply_fused_blocks(const std::vector<FusedBlock>& blocks);
    // Whether a two-target gate of this kind, without controls, may reach
    // apply_fused_block as a block with the one-qubit gates held before it:
    // only kinds apply_double_gate takes (so that any other meets its
    // refusal), and only where the block adds its products with one rounding.
    bool fuses_pair(GateType type) const;
    // Transpose of a square matrix stored as a vector.
    cmatrix vectorize_matrix(const cmatrix& matrix) const;
    // Column-major 2 x 2 and 4 x 4 matrices; the first qubit is bit 0.
    void single_qubit_gate_fusion(std::size_t target, const cmatrix& matrix);
    void double_qubit_gate_fusion(std::size_t first, std::size_t second, const cmatrix& matrix);
    void triple_qubit_gate_fusion(std::size_t first, std::size_t second, const cmatrix& matrix);

    // ---- measurement and probabilities -------------------------------------
    // Collapsing measurement with a random outcome (true = 1).
    bool apply_measure(std::size_t qubit);
    std::vector<std::int64_t> apply_measure(std::vector<std::size_t> qubits);
    // Adds to probabilities[x] the probability that the listed qubits read x
    // (bit j of x is qubits[j]); the vector is resized to 2^k first.
    void pmeasure(const qubit_list& qubits, std::vector<double>& probabilities) const;
    void reset(std::size_t qubit);
    // ||K psi||^2 for the operator K on the listed qubits; the state is kept.
    double get_expectation_value(std::vector<std::size_t> qubits, cmatrix& matrix);

private:
    // The qubit count of the live state; throws when no state was initialised.
    std::size_t live_qubits() const;
    // The live amplitudes: the lent ones while a loan lasts, else the own.
    std::complex<T>* live_data() { return m_loan.data != nullptr ? m_loan.data : m_state.data(); }
    const std::complex<T>* live_data() const { return m_loan.data != nullptr ? m_loan.data : m_state.data(); }
    std::size_t live_size() const { return m_loan.data != nullptr ? m_loan.size : m_state.size(); }

    // Where a gate acts: the interleaved amplitudes, the qubit count and the
    // control mask.
    struct Site {
        T* amps;
        std::size_t n;
        std::uint64_t controls;
    };
    // Checks the positions (below n, no qubit listed twice among the targets
    // and controls together) and builds the site.
    Site site(std::initializer_list<std::size_t> targets, const qubit_list* controls);
    void apply_multi(qubit_list& targets, cmatrix& matrix, bool dagger, const qubit_list& controls);

    // Threads for a loop over the live state; for `work` (TeamChoice.h) when
    // the loop does more than one pass.
    TeamChoice team() const;
    TeamChoice team(std::int64_t work) const;
    // Runs f(share) on every thread of the team (Share from AmplitudeLoops.h:
    // this thread's slice of the loop).
    template <class F>
    void on_team(const TeamChoice& team, F&& f);

    std::size_t m_qubits_num = 0;
    bool m_calc_unitary = false;
    bool m_holding_init_state = false;
    // Plain std::vector in both precisions, so that a double-precision run
    // can hand its amplitudes to the result without a copy.
    std::vector<std::complex<T>> m_state;
    std::vector<std::complex<T>> m_init_state;
    std::size_t m_max_threads = 0;
    // Single precision: the storage export_state() widens into.
    cmatrix m_export;
    // Amplitudes lent by lend_state(), held only by the backend they were
    // lent to (see the copies and moves above).
    struct Loan {
        std::complex<T>* data = nullptr;
        std::size_t size = 0;
    };
    Loan m_loan;

    // The members of `other`, the live state as it shows it.
    void copy_from(const QStateCPU& other);
    // The members of `other` but its loan, which stays there; it is left
    // without an own state.
    void take(QStateCPU& other) noexcept;
};

extern template class QStateCPU<float>;
extern template class QStateCPU<double>;

}  // namespace Kelvara3

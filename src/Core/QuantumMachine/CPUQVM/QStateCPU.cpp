// Storage, held initial state and index insertion of the CPU state backend.
// The gate kernels live in QStateCPUGates.inc, the multi-qubit paths in
// QStateCPUMultiGates.inc and measurement in QStateCPUMeasure.inc; they are
// parts of this one translation unit so that each precision is instantiated
// exactly once.
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>
#include <initializer_list>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "AmplitudeLoops.h"
#include "AmplitudeSimd.h"
#include "SlicedSum.h"
#include "TeamChoice.h"
#include "TeamMemory.h"
#include "Core/QuantumMachine/CPUQVM/AmplitudeIndex.h"
#include "Core/Utilities/ErrorReport.h"
#include "Core/Utilities/HugePages.h"
#include "Core/QuantumMachine/GateFusion.h"
#include "Core/Utilities/Random.h"

namespace Kelvara3 {

namespace {

// Amplitude count of an n-qubit state, refused before any shift when the
// vector could never exist.
template <typename T>
std::size_t checked_state_size(std::size_t n) {
    if (n > QStateCPU<T>::max_qubits()) {
        throw std::runtime_error("Error: too many qubits for a state vector: " +
                                 std::to_string(n) + ".");
    }
    return std::size_t{1} << n;
}

// Runs an allocation and turns its failure into a clear error; the vectors
// involved keep their contents when the allocation fails.
template <class F>
void allocating(std::size_t n, F&& f) {
    try {
        f();
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Error: cannot allocate a state vector of " + std::to_string(n) +
                                 " qubits.");
    } catch (const std::length_error&) {
        throw std::runtime_error("Error: cannot allocate a state vector of " + std::to_string(n) +
                                 " qubits.");
    }
}

// Gives the live state storage for `size` amplitudes, backed by huge pages
// where the system grants them on request. The kernels stream through the
// whole state: with 4 KiB pages every page costs a walk of the page tables
// and stops the hardware prefetchers at its end. Measured on one H on qubit 0
// of 26 qubits (double, one thread, Xeon Sapphire Rapids): 104 ms on 4 KiB
// pages, 70 ms on 2 MiB pages with one stream.
//
// Fresh storage is brought in on `crew` before the vector fills it on the
// calling thread: each thread stores to the pages of its own 2 MiB slices,
// so that the system clears them in parallel. Cleared during the fill, on
// one thread, they took about as long as the fill itself (a fresh machine's
// 22-qubit GHZ circuit ran 2.5 times as long as on a machine that kept its
// storage).
template <class T>
void reserve_state(std::vector<std::complex<T>>& state, std::size_t size, const TeamChoice& crew) {
    if (state.capacity() >= size) return;
    std::vector<std::complex<T>> fresh;
    fresh.reserve(size);
    const std::size_t bytes = size * sizeof(std::complex<T>);
    advise_huge_pages(fresh.data(), bytes);
    auto* const bytes_at = reinterpret_cast<unsigned char*>(fresh.data());
    // The entries are the fill's to write.
    each_slice_on_team(crew, bytes, std::size_t{2} << 20,
                       [&](std::size_t begin, std::size_t end) { touch_pages(bytes_at + begin, end - begin); });
    state.swap(fresh);
}

template <class List>
std::uint64_t checked_mask(const List& qubits, std::size_t n, bool distinct) {
    std::uint64_t mask = 0;
    for (std::size_t q : qubits) {
        if (q >= n) {
            throw std::runtime_error("Error: qubit " + std::to_string(q) +
                                     " is outside the state of " + std::to_string(n) + " qubits.");
        }
        const std::uint64_t bit = std::uint64_t{1} << q;
        if (distinct && (mask & bit) != 0) {
            throw std::runtime_error("Error: qubit " + std::to_string(q) + " is listed twice.");
        }
        mask |= bit;
    }
    return mask;
}

// The control mask of a gate on the state of n qubits, once every target
// and control lies inside it, the targets are distinct and no control is
// listed twice or is also a target. A gate whose control is its own target
// could never act (the control must read 1 where the target reads 0):
// refused before anything is written, not skipped as if it had run.
template <class Targets>
std::uint64_t checked_controls(const Targets& targets, const std::vector<std::size_t>& controls, std::size_t n) {
    const std::uint64_t target_mask = checked_mask(targets, n, true);
    const std::uint64_t mask = checked_mask(controls, n, true);
    if ((mask & target_mask) != 0) {
        for (std::size_t q : controls) {
            if (((target_mask >> q) & 1U) != 0) {
                throw std::runtime_error("Error: qubit " + std::to_string(q) + " is both a target and a control.");
            }
        }
    }
    return mask;
}

void require_entries(const std::vector<std::complex<double>>& matrix, std::size_t entries) {
    if (matrix.size() < entries) {
        throw std::runtime_error("Error: gate matrix has " + std::to_string(matrix.size()) +
                                 " entries, " + std::to_string(entries) + " needed.");
    }
}

// Whether a d x d row-major matrix holds zeros (of either sign) everywhere off
// its diagonal.
bool is_diagonal(const std::vector<std::complex<double>>& matrix, std::size_t d) {
    for (std::size_t r = 0; r < d; ++r) {
        for (std::size_t c = 0; c < d; ++c) {
            if (r != c && matrix[r * d + c] != std::complex<double>(0.0, 0.0)) return false;
        }
    }
    return true;
}

// The matrix entries of a fused block on k qubits: one 2^k x 2^k matrix, or
// two one after the other when it selects on a qubit.
std::size_t fused_block_entries(std::size_t k, std::size_t select) {
    const std::size_t one = (std::size_t{1} << k) << k;
    return select == FusedBlock::kNoSelect ? one : 2 * one;
}

// A fused block on the state of n qubits: distinct qubits inside the state,
// ascending, a selecting qubit (if any) of the state outside them, and its
// matrices.
void check_fused_block(const std::vector<std::size_t>& qubits, const std::vector<std::complex<double>>& matrix,
                       std::size_t n, std::size_t select) {
    const std::uint64_t mask = checked_mask(qubits, n, true);
    if (qubits.empty() || !std::is_sorted(qubits.begin(), qubits.end())) {
        throw std::logic_error("apply_fused_block: the qubits must ascend.");
    }
    if (select != FusedBlock::kNoSelect && (select >= n || select >= 64 || ((mask >> select) & 1U) != 0)) {
        throw std::logic_error("apply_fused_block: the selecting qubit must be another qubit of the state.");
    }
    require_entries(matrix, fused_block_entries(qubits.size(), select));
}

[[noreturn]] void throw_gate_type(GateType type) {
    throw std::runtime_error("Error: gate type: " +
                             std::to_string(static_cast<std::int32_t>(type)));
}

}  // namespace

template <typename T>
QStateCPU<T>::~QStateCPU() = default;

// ---- copies, moves and lent amplitudes ---------------------------------------

template <typename T>
QStateCPU<T>::QStateCPU(const QStateCPU& other) {
    copy_from(other);
}

template <typename T>
QStateCPU<T>::QStateCPU(QStateCPU&& other) noexcept {
    take(other);
}

template <typename T>
QStateCPU<T>& QStateCPU<T>::operator=(const QStateCPU& other) {
    if (this != &other) {
        // Copied first, so that a failed allocation leaves this object as it was.
        QStateCPU copy(other);
        take(copy);
    }
    return *this;
}

template <typename T>
QStateCPU<T>& QStateCPU<T>::operator=(QStateCPU&& other) noexcept {
    if (this != &other) take(other);
    return *this;
}

template <typename T>
void QStateCPU<T>::copy_from(const QStateCPU& other) {
    m_qubits_num = other.m_qubits_num;
    m_calc_unitary = other.m_calc_unitary;
    m_holding_init_state = other.m_holding_init_state;
    // The state the original shows: during its loan, the lent amplitudes.
    m_state.assign(other.live_data(), other.live_data() + other.live_size());
    m_init_state = other.m_init_state;
    m_max_threads = other.m_max_threads;
    m_export = other.m_export;
}

template <typename T>
void QStateCPU<T>::take(QStateCPU& other) noexcept {
    // Not moved during a loan (see the moves in the header); a copy taken
    // over by an assignment has none.
    assert(other.m_loan.data == nullptr && "a backend is moved while its state is lent");
    // Whatever this object showed is replaced, a loan of its own included.
    m_loan = Loan{};
    m_qubits_num = other.m_qubits_num;
    m_calc_unitary = other.m_calc_unitary;
    m_holding_init_state = other.m_holding_init_state;
    m_state = std::move(other.m_state);
    m_init_state = std::move(other.m_init_state);
    m_max_threads = other.m_max_threads;
    m_export = std::move(other.m_export);
    // The object moved from holds no state and nothing to start a run from:
    // its next init_state() gives |0...0>.
    other.m_state = {};
    other.m_init_state = {};
    other.m_export = {};
    other.m_holding_init_state = false;
}

// ---- storage and the held initial state ------------------------------------

template <typename T>
void QStateCPU<T>::init_state(std::size_t n, const cmatrix& amplitudes) {
    end_loan();
    const std::size_t size = checked_state_size<T>(n);
    if (amplitudes.empty()) {
        allocating(n, [&] {
            reserve_state(m_state, size, team(copy_work(size)));
            m_state.assign(size, std::complex<T>(0, 0));
        });
        m_state[0] = std::complex<T>(1, 0);
        m_qubits_num = n;
        m_holding_init_state = false;
        return;
    }
    if (amplitudes.size() != size) throw std::runtime_error("Error: init_state size.");
    allocating(n, [&] {
        std::vector<std::complex<T>> held = convert(amplitudes);
        m_init_state.swap(held);
    });
    m_qubits_num = n;
    m_holding_init_state = true;
}

template <typename T>
void QStateCPU<T>::init_state() {
    end_loan();
    if (!m_holding_init_state) {
        const std::size_t size = checked_state_size<T>(m_qubits_num);
        if (m_state.size() == size) {
            // Storage of the right size (the last run's): cleared on the team.
            std::complex<T>* a = m_state.data();
            on_team(team(), [&](amplitude_loops::Share share) {
                const std::uint64_t end = share.end(size);
                for (std::uint64_t i = share.begin(size); i < end; ++i) a[i] = std::complex<T>(0, 0);
            });
        } else {
            allocating(m_qubits_num, [&] {
                reserve_state(m_state, size, team(copy_work(size)));
                m_state.assign(size, std::complex<T>(0, 0));
            });
        }
        m_state[0] = std::complex<T>(1, 0);
        return;
    }
    const auto k = static_cast<std::size_t>(std::log2(static_cast<double>(m_init_state.size())));
    if (k < m_qubits_num) {
        report_error("QStateCPU", 206, "init_state", "init_state qubits num error.");
    }
    allocating(k, [&] {
        reserve_state(m_state, m_init_state.size(), team(copy_work(m_init_state.size())));
        m_state.assign(m_init_state.begin(), m_init_state.end());
    });
    m_qubits_num = k;
}

template <typename T>
typename QStateCPU<T>::cmatrix QStateCPU<T>::get_state_vector() const {
    return cmatrix(live_data(), live_data() + live_size());
}

template <typename T>
std::vector<std::complex<T>> QStateCPU<T>::convert(const cmatrix& values) const {
    std::vector<std::complex<T>> out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        out[i] = std::complex<T>(static_cast<T>(values[i].real()), static_cast<T>(values[i].imag()));
    }
    return out;
}

template <typename T>
void QStateCPU<T>::init_matrix_state(std::size_t n, const cmatrix& values) {
    if (!values.empty()) return;
    end_loan();
    const std::size_t size = checked_state_size<T>(n);
    allocating(n, [&] { m_state.assign(size, std::complex<T>(0, 0)); });
    m_qubits_num = n;
    const auto d = static_cast<std::int32_t>(std::sqrt(static_cast<double>(size)));
    for (std::int32_t i = 0; i < d; ++i) {
        m_state[static_cast<std::size_t>(i) * static_cast<std::size_t>(d + 1)] =
            std::complex<T>(1, 0);
    }
}

template <typename T>
void QStateCPU<T>::_verify_state(const cmatrix& values) {
    double total = 0.0;
    const auto count = static_cast<std::int64_t>(values.size());
    const TeamChoice crew = state_team(values.size(), m_max_threads);
    TeamRegionTimer timer(crew);
#pragma omp parallel num_threads(static_cast<int>(crew.threads))
    {
        const TeamRegionTimer::Share timed(timer);
        double part = 0.0;
#pragma omp for schedule(static)
        for (std::int64_t i = 0; i < count; ++i) {
            const double m = std::abs(values[static_cast<std::size_t>(i)]);
            part += m * m;
        }
#pragma omp atomic
        total += part;
    }
    timer.finish();
    if (!(std::abs(1.0 - total) <= 1e-10)) throw std::runtime_error("Error: init_state state.");
}

template <typename T>
std::size_t QStateCPU<T>::_omp_thread_num(std::size_t qubits_num) const {
    if (qubits_num >= 63) return amplitude_team(~std::size_t{0}, m_max_threads);
    return amplitude_team(std::size_t{1} << qubits_num, m_max_threads);
}

template <typename T>
TeamChoice QStateCPU<T>::team() const {
    TeamChoice choice = state_team(live_size(), m_max_threads);
    // The default team's pass from main memory runs on the threads the
    // memory feeds; a count the user chose is kept.
    if (choice.timed) {
        auto* data = const_cast<std::complex<T>*>(live_data());
        choice.threads = memory_team(choice.threads, data, live_size() * sizeof(std::complex<T>));
        choice.timed = choice.threads > 1;
    }
    return choice;
}

template <typename T>
TeamChoice QStateCPU<T>::team(std::int64_t work) const {
    return choose_team(work, m_max_threads);
}

template <typename T>
template <class F>
void QStateCPU<T>::on_team(const TeamChoice& team, F&& f) {
    TeamRegionTimer timer(team);
    if (team.threads <= 1) {
        f(amplitude_loops::Share{});
        timer.finish();
        return;
    }
    // Every thread takes one slice of the groups; the kernels do not throw
    // once their arguments are checked, so nothing escapes the region.
#pragma omp parallel num_threads(static_cast<int>(team.threads))
    {
        const TeamRegionTimer::Share timed(timer);
        f(amplitude_loops::Share{static_cast<std::uint64_t>(omp_get_thread_num()),
                                 static_cast<std::uint64_t>(omp_get_num_threads())});
    }
    timer.finish();
}

template <typename T>
void QStateCPU<T>::export_state(cmatrix& out) {
    if (m_loan.data != nullptr) {
        // The lender keeps its amplitudes: the result is a copy of them.
        allocating(m_qubits_num, [&] { out.assign(m_loan.data, m_loan.data + m_loan.size); });
        end_loan();
        return;
    }
    if constexpr (std::is_same_v<T, double>) {
        out = std::move(m_state);
        m_state = {};
    } else {
        const std::size_t size = m_state.size();
        if (m_export.capacity() < size) {
            // No storage to reuse: allocate and widen in one pass.
            allocating(m_qubits_num, [&] { out.assign(m_state.begin(), m_state.end()); });
            m_state = {};
            return;
        }
        m_export.resize(size);
        out.swap(m_export);
        m_export = {};
        const std::complex<T>* from = m_state.data();
        std::complex<double>* to = out.data();
        on_team(team(), [&](amplitude_loops::Share share) {
            const std::uint64_t end = share.end(size);
            for (std::uint64_t i = share.begin(size); i < end; ++i) to[i] = from[i];
        });
        m_state = {};
    }
}

template <typename T>
void QStateCPU<T>::reuse_storage(cmatrix&& buffer) {
    end_loan();
    if constexpr (std::is_same_v<T, double>) {
        if (buffer.capacity() > m_state.capacity()) m_state.swap(buffer);
    } else {
        if (buffer.capacity() > m_export.capacity()) m_export.swap(buffer);
    }
    buffer = {};
}

template <typename T>
void QStateCPU<T>::lend_state(std::complex<T>* data, std::size_t size) {
    if (data == nullptr || m_qubits_num >= 63 || size != (std::size_t{1} << m_qubits_num)) {
        throw std::runtime_error("Error: " + std::to_string(size) + " lent amplitudes are no state of " +
                                 std::to_string(m_qubits_num) + " qubits.");
    }
    // The own amplitudes would be a state from before the loan once it
    // ends: they go now, their storage stays for the next init_state().
    m_state.clear();
    m_loan.data = data;
    m_loan.size = size;
}

// ---- index insertion -------------------------------------------------------

template <typename T>
long QStateCPU<T>::_insert(long i, std::size_t q) const {
    return static_cast<long>(insert_zero_bit(static_cast<std::uint64_t>(i), q));
}

template <typename T>
long QStateCPU<T>::_insert(long i, std::size_t q0, std::size_t q1) const {
    const std::size_t pos[2] = {std::min(q0, q1), std::max(q0, q1)};
    return static_cast<long>(insert_zero_bits(static_cast<std::uint64_t>(i), pos, 2));
}

template <typename T>
long QStateCPU<T>::_insert(long i, std::size_t q0, std::size_t q1, std::size_t q2) const {
    const std::size_t pos[3] = {q0, q1, q2};
    return static_cast<long>(insert_zero_bits(static_cast<std::uint64_t>(i), pos, 3));
}

template <typename T>
long QStateCPU<T>::_insert(long i, std::size_t q0, std::size_t q1, std::size_t q2,
                           std::size_t q3) const {
    const std::size_t pos[4] = {q0, q1, q2, q3};
    return static_cast<long>(insert_zero_bits(static_cast<std::uint64_t>(i), pos, 4));
}

template <typename T>
long QStateCPU<T>::_insert(long i, std::size_t q0, std::size_t q1, std::size_t q2, std::size_t q3,
                           std::size_t q4) const {
    const std::size_t pos[5] = {q0, q1, q2, q3, q4};
    return static_cast<long>(insert_zero_bits(static_cast<std::uint64_t>(i), pos, 5));
}

template <typename T>
long QStateCPU<T>::_insert(long i, qubit_list& qubits) const {
    std::sort(qubits.begin(), qubits.end());
    return static_cast<long>(
        insert_zero_bits(static_cast<std::uint64_t>(i), qubits.data(), qubits.size()));
}

template <typename T>
long QStateCPU<T>::_insert(const qubit_list& qubits, int count, long i) const {
    if (count < 0 || static_cast<std::size_t>(count) > qubits.size()) {
        throw std::runtime_error("Error: insert count exceeds the position list.");
    }
    auto v = static_cast<std::uint64_t>(i);
    for (int j = 0; j < count; ++j) {
        const std::size_t p = qubits[static_cast<std::size_t>(j)];
        // Arithmetic shift of the signed counter, as for any other counter value.
        const auto high = static_cast<std::uint64_t>(static_cast<long>(v) >> p);
        v = (high << (p + 1)) | (v & ((std::uint64_t{1} << p) - 1));
    }
    return static_cast<long>(v);
}

template <typename T>
void QStateCPU<T>::load_index(long base, int k, long* out, std::size_t n,
                              const qubit_list& qubits) const {
    if (k < 0 || static_cast<std::size_t>(k) > qubits.size()) {
        throw std::runtime_error("Error: load_index count exceeds the position list.");
    }
    // Bit m of the member number selects the m-th listed qubit; only the n
    // entries of the array are written, whatever k is.
    for (std::size_t j = 0; j < n; ++j) {
        auto v = static_cast<std::uint64_t>(base);
        for (int m = 0; m < k && m < 64; ++m) {
            if ((j >> m) & 1U) v += std::uint64_t{1} << qubits[static_cast<std::size_t>(m)];
        }
        out[j] = static_cast<long>(v);
    }
}

// ---- shared argument checks ------------------------------------------------

template <typename T>
typename QStateCPU<T>::Site QStateCPU<T>::site(std::initializer_list<std::size_t> targets,
                                               const qubit_list* controls) {
    const std::size_t n = live_qubits();
    Site s{reinterpret_cast<T*>(live_data()), n, 0};
    if (controls != nullptr) s.controls = checked_controls(targets, *controls, n);
    else checked_mask(targets, n, true);
    return s;
}

template <typename T>
std::size_t QStateCPU<T>::live_qubits() const {
    if (m_qubits_num >= 63 || live_size() != (std::size_t{1} << m_qubits_num)) {
        throw std::runtime_error("Error: the state is not initialised.");
    }
    return m_qubits_num;
}

}  // namespace Kelvara3

#include "QStateCPUGates.inc"
#include "QStateCPUMeasure.inc"
#include "QStateCPUMultiGates.inc"

namespace Kelvara3 {
template class QStateCPU<float>;
template class QStateCPU<double>;

// A std::vector of backends moves them as it grows only when a move cannot
// throw; else it copies every state it holds.
static_assert(std::is_nothrow_move_constructible_v<QStateCPU<float>> &&
              std::is_nothrow_move_assignable_v<QStateCPU<float>>);
static_assert(std::is_nothrow_move_constructible_v<QStateCPU<double>> &&
              std::is_nothrow_move_assignable_v<QStateCPU<double>>);
}  // namespace Kelvara3

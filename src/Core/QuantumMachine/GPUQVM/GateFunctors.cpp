// Setup of the gate functors: qubit masks, the dagger of each family's matrix
// and the copies into the device's buffers.
#include "GateFunctors.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "DeviceState.h"

namespace {

using QCuda::device_state;

// The first `count` entries each set one bit, so repeated qubits merge into a single bit. Callers
// pass the list size less the targets, which makes the leading entries the controls: {3, 0, 5}
// with count 2 gives 8 | 1 = 9. An index must stay below 64, the width of the shifted value.
std::uint64_t mask_of(const gpu_qubits& qubits, std::size_t count) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < count; ++i) mask |= std::uint64_t{1} << qubits[i];
    return mask;
}

// Runs before a caller subtracts the target count from the list size: that subtraction is unsigned
// and would wrap to a huge count on a short list.
void require_qubits(const gpu_qubits& qubits, std::size_t targets) {
    if (qubits.size() < targets) {
        throw std::runtime_error("Error: " + std::to_string(targets) + " targets need as many qubits, got " +
                                 std::to_string(qubits.size()) + ".");
    }
}

// Works in place on a row-major d x d matrix. The inner loop starts right of the diagonal, so each
// mirrored pair is swapped once; visiting both halves would swap it back. The size is not checked
// here, so callers run require_entries first.
void conjugate_transpose(gpu_matrix& m, std::size_t d) {
    for (std::size_t r = 0; r < d; ++r) {
        m[r * d + r] = std::conj(m[r * d + r]);
        for (std::size_t c = r + 1; c < d; ++c) {
            const std::complex<double> upper = m[r * d + c];
            m[r * d + c] = std::conj(m[c * d + r]);
            m[c * d + r] = std::conj(upper);
        }
    }
}

// A lower bound only: a longer matrix passes, and copy_matrix then copies all of it.
void require_entries(const gpu_matrix& matrix, std::size_t entries) {
    if (matrix.size() < entries) {
        throw std::runtime_error("Error: gate matrix has " + std::to_string(matrix.size()) + " entries, " +
                                 std::to_string(entries) + " needed.");
    }
}

}  // namespace

// ---- base ------------------------------------------------------------------

void BaseGateFun::set_qubits(const gpu_qubits& /*targets*/, const gpu_qubits& /*qubits*/,
                             device_state& /*device*/) {
    throw std::logic_error("only the controlled general gate takes separate target and qubit lists");
}

// Needs set_qubits first, because the size comes from the stored target count: 2 targets give 1 <<
// 4 = 16 entries. The flag is only recorded; the entries are copied as given, and dagger_matrix is
// what changes them.
void BaseGateFun::set_matrix(const gpu_matrix& matrix, bool dagger, device_state& device) {
    m_params.dagger = dagger;
    copy_matrix(matrix, std::size_t{1} << (2 * m_params.target_count), device);
}

void BaseGateFun::copy_matrix(const gpu_matrix& matrix, std::size_t entries, device_state& device) {
    require_entries(matrix, entries);
    // Reserved before matrix_data() is read, since growing replaces the buffer and an earlier
    // pointer would dangle. The size is the whole matrix, matching the copy below.
    device.reserve_matrix(matrix.size());
    device.runtime->copy_to_device(device.matrix_data(), matrix.data(), matrix.size() * sizeof(QCuda::Amplitude),
                                   device.stream);
}

// Takes the buffer pointers as they are now, so build it after set_matrix: an op kept across a
// growing reserve_matrix would point at the freed buffer.
QCuda::GateOp BaseGateFun::op(const device_state& device) const {
    QCuda::GateOp op{m_params};
    op.p.amps = device.view;
    op.p.matrix = device.matrix_data();
    op.p.qubits = device.qubit_data();
    return op;
}

// ---- one target --------------------------------------------------------------

void SingleGateFun::set_qubits(const gpu_qubits& qubits, std::size_t target_count, device_state& device) {
    require_qubits(qubits, 1);
    m_params.target_count = target_count;
    // Every qubit but the last is a control, whatever target_count says: {4, 2, 7} gives mask 20
    // and target 7.
    m_params.control_mask = mask_of(qubits, qubits.size() - 1);
    m_params.target0 = qubits.back();
    const std::uint64_t target = qubits.back();
    device.runtime->copy_to_device(device.qubit_data(), &target, sizeof(target), device.stream);
}

void SingleGateFun::dagger_matrix(gpu_matrix& matrix) const {
    require_entries(matrix, 4);
    conjugate_transpose(matrix, 2);
}

void SingleGateFun::set_matrix(const gpu_matrix& matrix, bool dagger, device_state& device) {
    m_params.dagger = dagger;
    copy_matrix(matrix, 4, device);
}

// Conjugating entry 3 alone is the full dagger only for a diagonal matrix whose entry 0 is real.
void U1Fun::dagger_matrix(gpu_matrix& matrix) const {
    require_entries(matrix, 4);
    matrix[3] = std::conj(matrix[3]);
}

void RZFun::dagger_matrix(gpu_matrix& matrix) const {
    require_entries(matrix, 4);
    matrix[0] = std::conj(matrix[0]);
    matrix[3] = std::conj(matrix[3]);
}

void MeasureFun::set_qubits(const gpu_qubits& qubits, std::size_t target_count, device_state& /*device*/) {
    if (target_count != 1 && target_count != 2) throw std::logic_error("a norm sums over one or two qubits");
    require_qubits(qubits, target_count);
    m_params.target_count = target_count;
    // The targets are the last entries of the list, put in ascending order below: {5, 2} with two
    // targets gives 2 and 5. With one target both fields hold the same qubit.
    m_params.target0 = qubits[qubits.size() - target_count];
    m_params.target1 = qubits.back();
    if (m_params.target0 > m_params.target1) std::swap(m_params.target0, m_params.target1);
}

QCuda::NormOp MeasureFun::norm_op(const device_state& device, bool with_matrix) const {
    QCuda::NormOp op;
    op.amps = device.view;
    // Null tells the norm without a matrix apart from the one with it.
    op.matrix = with_matrix ? device.matrix_data() : nullptr;
    op.target0 = m_params.target0;
    op.target1 = m_params.target1;
    op.target_count = m_params.target_count;
    return op;
}

// ---- two targets -------------------------------------------------------------

void DoubleGateFun::set_qubits(const gpu_qubits& qubits, std::size_t target_count, device_state& device) {
    require_qubits(qubits, 2);
    m_params.target_count = target_count;
    m_params.control_mask = mask_of(qubits, qubits.size() - 2);
    // The order of the two targets is kept, not sorted as in MeasureFun: {1, 6, 3} gives mask 2,
    // target0 6 and target1 3.
    m_params.target0 = qubits[qubits.size() - 2];
    m_params.target1 = qubits.back();
    const std::uint64_t targets[2] = {m_params.target0, m_params.target1};
    device.runtime->copy_to_device(device.qubit_data(), targets, sizeof(targets), device.stream);
}

void DoubleGateFun::dagger_matrix(gpu_matrix& matrix) const {
    require_entries(matrix, 16);
    conjugate_transpose(matrix, 4);
}

void DoubleGateFun::set_matrix(const gpu_matrix& matrix, bool dagger, device_state& device) {
    m_params.dagger = dagger;
    copy_matrix(matrix, 16, device);
}

void CPFun::dagger_matrix(gpu_matrix& matrix) const {
    require_entries(matrix, 16);
    matrix[15] = std::conj(matrix[15]);
}

// Writes -i into row 1, column 2 and row 2, column 1 regardless of what they held, so a second
// call does not restore the original as conjugating would.
void ISWAPFun::dagger_matrix(gpu_matrix& matrix) const {
    require_entries(matrix, 16);
    matrix[6] = std::complex<double>(0.0, -1.0);
    matrix[9] = std::complex<double>(0.0, -1.0);
}

// Conjugates without swapping, which relies on entries 6 and 9 being equal and on the diagonal
// being real.
void ISWAPThetaFun::dagger_matrix(gpu_matrix& matrix) const {
    require_entries(matrix, 16);
    matrix[6] = std::conj(matrix[6]);
    matrix[9] = std::conj(matrix[9]);
}

// Only the lower right 2 x 2 block (entries 10, 11, 14, 15) is conjugate-transposed; the rest is
// taken to be its own dagger.
void CUFun::dagger_matrix(gpu_matrix& matrix) const {
    require_entries(matrix, 16);
    matrix[10] = std::conj(matrix[10]);
    matrix[15] = std::conj(matrix[15]);
    const std::complex<double> upper = matrix[11];
    matrix[11] = std::conj(matrix[14]);
    matrix[14] = std::conj(upper);
}

// ---- any number of targets -----------------------------------------------------

void ORACLEFun::set_qubits(const gpu_qubits& qubits, std::size_t target_count, device_state& device) {
    require_qubits(qubits, target_count);
    const std::size_t controls = qubits.size() - target_count;
    load_targets(gpu_qubits(qubits.begin() + static_cast<long>(controls), qubits.end()), mask_of(qubits, controls),
                 device);
}

void ORACLEFun::load_targets(gpu_qubits targets, std::uint64_t control_mask, device_state& device) {
    // 31 targets make a 2^31 x 2^31 matrix; nothing larger has a matrix side.
    if (targets.empty() || targets.size() > 31) {
        throw std::runtime_error("Error: a general gate needs 1 to 31 targets, got " +
                                 std::to_string(targets.size()) + ".");
    }
    // Sorts the by-value copy, so the caller's list keeps its order, and the first and last
    // entries become the lowest and highest target.
    std::sort(targets.begin(), targets.end());
    m_params.target_count = targets.size();
    m_params.control_mask = control_mask;
    m_params.target0 = targets.front();
    m_params.target1 = targets.back();
    std::vector<std::uint64_t> buffer(targets.begin(), targets.end());
    device.runtime->copy_to_device(device.qubit_data(), buffer.data(), buffer.size() * sizeof(std::uint64_t),
                                   device.stream);
}

// The side follows from the stored target count, so set_qubits comes first: 3 targets give d = 8
// and 64 entries.
void ORACLEFun::dagger_matrix(gpu_matrix& matrix) const {
    const std::size_t d = std::size_t{1} << m_params.target_count;
    require_entries(matrix, d * d);
    conjugate_transpose(matrix, d);
}

void ORACLEFun::set_matrix(const gpu_matrix& matrix, bool dagger, device_state& device) {
    m_params.dagger = dagger;
    const std::size_t d = std::size_t{1} << m_params.target_count;
    copy_matrix(matrix, d * d, device);
}

// The targets come from their own list; `qubits` supplies only the controls, its leading entries.
// Targets {4, 5} with qubits {1, 2, 4, 5} give mask 6, and the last two entries are not read.
void CORACLEFun::set_qubits(const gpu_qubits& targets, const gpu_qubits& qubits, device_state& device) {
    require_qubits(qubits, targets.size());
    load_targets(targets, mask_of(qubits, qubits.size() - targets.size()), device);
}

// The device manager: allocation over the registry's free devices, the split
// of the state, gate launches with per-device group ranges, measurement and
// read-back. Every runtime call goes through QCuda::Runtime.
#include "Core/QuantumMachine/GPUQVM/DeviceQPU.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "Core/QuantumMachine/GPUQVM/DeviceRegistry.h"
#include "Core/Utilities/ForkGeneration.h"
#include "Core/Utilities/Random.h"
#include "CudaRuntime.h"
#include "DeviceState.h"
#include "GateFunctors.h"

using Kelvara3::GateType;
using QCuda::Amplitude;
using QCuda::device_state;

namespace {

constexpr std::size_t kAmplitudeBytes = sizeof(Amplitude);
static_assert(sizeof(Amplitude) == sizeof(std::complex<double>), "amplitudes cross as std::complex<double>");

// Scratch of a general gate wider than the local oracle groups: at most this
// many amplitudes per launch, so a launch covers scratch / 2^k groups.
constexpr std::uint64_t kScratchAmplitudes = std::uint64_t{1} << 20;

// What the managers of this process use, per registry: how many managers use
// each device, and each pair of devices with peer access. One mutex orders
// every allocation and release of the process before the registry's lock.
//
// The bookkeeping belongs to the process that made it. A forked child holds
// none of its parent's devices in the registry, so it starts with its own,
// empty: its first allocation waits for free devices like any other process's,
// and it can neither use the parent's devices nor give them back.
struct ProcessDevices {
    ProcessDevices(std::uint64_t g, const ProcessDevices* p) : generation(g), parents(p) {}
    const std::uint64_t generation;
    // The parent's, inherited: kept as it was, never used.
    const ProcessDevices* parents;
    std::mutex mutex;
    std::map<std::pair<std::uint32_t, int>, int> users;
    std::map<std::pair<std::uint32_t, std::pair<int, int>>, int> links;
};

// Never freed: managers destroyed at exit use it, and a parent's, inherited,
// may have been in the middle of a change, its mutex held by a thread that
// the child does not have.
std::atomic<ProcessDevices*> g_process_devices{nullptr};

ProcessDevices& process_devices() {
    const std::uint64_t generation = Kelvara3::fork_generation();
    ProcessDevices* p = g_process_devices.load();
    while (p == nullptr || p->generation != generation) {
        auto fresh = std::make_unique<ProcessDevices>(generation, p);
        // Lost to another thread: look at what it made.
        if (g_process_devices.compare_exchange_strong(p, fresh.get())) p = fresh.release();
    }
    return *p;
}

std::unique_ptr<BaseGateFun> make_functor(GateType type) {
    switch (type) {
        case GateType::X: return std::make_unique<XFun>();
        case GateType::Y: return std::make_unique<YFun>();
        case GateType::Z: return std::make_unique<ZFun>();
        case GateType::H: return std::make_unique<HFun>();
        case GateType::S: return std::make_unique<SFun>();
        case GateType::P: return std::make_unique<PFun>();
        case GateType::T:
        case GateType::U1: return std::make_unique<U1Fun>();
        case GateType::Z1:
        case GateType::RZ: return std::make_unique<RZFun>();
        case GateType::I:
        case GateType::BARRIER: return std::make_unique<SingleGateFun>(QCuda::GateKernel::None);
        case GateType::P0:
        case GateType::P1:
        case GateType::X1:
        case GateType::Y1:
        case GateType::RX:
        case GateType::RY:
        case GateType::RPHI:
        case GateType::U2:
        case GateType::U3:
        case GateType::U4: return std::make_unique<SingleGateFun>();
        case GateType::CU: return std::make_unique<CUFun>();
        case GateType::CNOT: return std::make_unique<CNOTFun>();
        case GateType::CZ: return std::make_unique<CZFun>();
        case GateType::CP: return std::make_unique<CPFun>();
        case GateType::ISWAP: return std::make_unique<ISWAPFun>();
        case GateType::SQISWAP: return std::make_unique<ISWAPThetaFun>();
        case GateType::SWAP: return std::make_unique<SWAPFun>();
        case GateType::P00:
        case GateType::P11:
        case GateType::MS:
        case GateType::RYY:
        case GateType::RXX:
        case GateType::RZZ:
        case GateType::RZX: return std::make_unique<DoubleGateFun>();
        case GateType::ORACLE: return std::make_unique<ORACLEFun>();
        default: return nullptr;
    }
}

// Every kind that has a kernel; GATE_NOP, GATE_UNDEFINED, TOFFOLI and Measure have none.
constexpr GateType kKernelKinds[] = {
    GateType::P0,   GateType::P1,  GateType::I,    GateType::X,     GateType::Y,       GateType::Z,
    GateType::X1,   GateType::Y1,  GateType::Z1,   GateType::H,     GateType::T,       GateType::S,
    GateType::P,    GateType::RX,  GateType::RY,   GateType::RZ,    GateType::RPHI,    GateType::U1,
    GateType::U2,   GateType::U3,  GateType::U4,   GateType::P00,   GateType::P11,     GateType::CU,
    GateType::CNOT, GateType::CZ,  GateType::CP,   GateType::MS,    GateType::RYY,     GateType::RXX,
    GateType::RZZ,  GateType::RZX, GateType::ISWAP, GateType::SQISWAP, GateType::SWAP, GateType::ORACLE,
    GateType::BARRIER,
};

[[noreturn]] void memory_out_of_range() { throw std::runtime_error("memory out of range"); }

}  // namespace

DeviceQPU::DeviceQPU() : m_runtime(QCuda::runtime_for_new_backend()) { device_count(); }

DeviceQPU::~DeviceQPU() {
    try {
        device_data_unalloc();
        release_devices();
    } catch (...) {
        // A destructor cannot report; what could not be given back is
        // reclaimed by the registry once this process is gone.
    }
}

int DeviceQPU::device_count() {
    m_device_count = m_runtime->device_count();
    return m_device_count;
}

// ---- allocation --------------------------------------------------------------

bool DeviceQPU::device_data_alloc(std::uint64_t amplitudes) {
    if (amplitudes == 0) return false;
    const std::uint32_t key = m_runtime->registry_key();
    ProcessDevices& process = process_devices();
    std::lock_guard<std::mutex> guard(process.mutex);
    DeviceRegistry& registry = DeviceRegistry::instance(key);
    m_generation = process.generation;

    const auto ours = [&] {
        std::vector<int> ids;
        for (const auto& entry : process.users) {
            if (entry.first.first == key && entry.second > 0 && entry.first.second < m_device_count) {
                ids.push_back(entry.first.second);
            }
        }
        return ids;
    }();
    {
        // Devices this process already uses need no waiting for a free one.
        DeviceRegistry::Lock lock = ours.empty() ? registry.acquire(m_device_count) : registry.lock(m_device_count);
        std::vector<int> candidates = lock.free_devices();
        candidates.insert(candidates.end(), ours.begin(), ours.end());
        std::sort(candidates.begin(), candidates.end());

        m_survey.clear();
        for (const int id : candidates) {
            QCuda::device_status status;
            status.device_id = id;
            m_runtime->set_device(id);
            m_runtime->mem_get_info(status.free_bytes, status.total_bytes);
            m_survey.push_back(status);
        }
        const auto offer = [this](const QCuda::device_status& s) -> std::uint64_t {
            return s.free_bytes > m_reserve ? (s.free_bytes - m_reserve) / kAmplitudeBytes : 0;
        };
        std::uint64_t capacity = 0;
        for (const auto& s : m_survey) {
            capacity += std::min<std::uint64_t>(offer(s), amplitudes);
            if (capacity >= amplitudes) break;
        }
        if (capacity < amplitudes) return false;

        std::uint64_t remaining = amplitudes;
        std::uint64_t next_first = 0;
        for (const auto& s : m_survey) {
            if (remaining == 0) break;
            const std::uint64_t take = std::min(offer(s), remaining);
            if (take == 0) continue;
            int& users = process.users[{key, s.device_id}];
            if (users == 0) lock.take(s.device_id);
            ++users;
            m_devices.push_back(s.device_id);

            auto state = std::make_unique<device_state>(*m_runtime, s.device_id);
            state->amplitude_count = take;
            state->first_index = next_first;
            state->slice = m_runtime->allocate(take * kAmplitudeBytes);
            state->qubits = m_runtime->allocate(QCuda::kQubitBufferEntries * sizeof(std::uint64_t));
            state->reserve_matrix(QCuda::kMatrixBufferEntries);
            m_device_states.push_back(std::move(state));
            next_first += take;
            remaining -= take;
        }
    }

    // Slice tables: every device its own copy, its `next` fields pointing into it.
    if (m_device_states.size() == 1) {
        device_state& d = *m_device_states.front();
        d.view = QCuda::AmplitudeView{d.slice_data(), nullptr, 0};
    } else {
        const std::size_t count = m_device_states.size();
        for (auto& d : m_device_states) {
            m_runtime->set_device(d->device_id);
            d->table = m_runtime->allocate(count * sizeof(QCuda::device_data_ptr));
            auto* base = static_cast<QCuda::device_data_ptr*>(d->table->data());
            std::vector<QCuda::device_data_ptr> entries(count);
            for (std::size_t i = 0; i < count; ++i) {
                entries[i].amplitude_count = m_device_states[i]->amplitude_count;
                entries[i].first_index = m_device_states[i]->first_index;
                entries[i].data = m_device_states[i]->slice_data();
                entries[i].next = i + 1 < count ? base + i + 1 : nullptr;
            }
            m_runtime->copy_to_device(base, entries.data(), count * sizeof(QCuda::device_data_ptr), d->stream);
            m_runtime->synchronize(d->stream);
            d->view = QCuda::AmplitudeView{nullptr, base, count};
        }
    }
    device_links();
    return true;
}

void DeviceQPU::device_links() {
    if (m_devices.size() < 2) return;
    for (std::size_t a = 0; a < m_devices.size(); ++a) {
        for (std::size_t b = a + 1; b < m_devices.size(); ++b) {
            const int i = m_devices[a], j = m_devices[b];
            if (!m_runtime->can_access_peer(i, j) || !m_runtime->can_access_peer(j, i)) {
                throw std::runtime_error("devices " + std::to_string(i) + " and " + std::to_string(j) +
                                         " cannot reach each other's memory; the state does not fit on one of them.");
            }
        }
    }
    const std::uint32_t key = m_runtime->registry_key();
    ProcessDevices& process = process_devices();
    m_linked = true;
    for (std::size_t a = 0; a < m_devices.size(); ++a) {
        for (std::size_t b = a + 1; b < m_devices.size(); ++b) {
            const int i = m_devices[a], j = m_devices[b];
            // Counted first, so that an unlink after a failure here undoes it.
            if (process.links[{key, {std::min(i, j), std::max(i, j)}}]++ > 0) continue;
            m_runtime->set_device(i);
            m_runtime->enable_peer_access(j);
            m_runtime->set_device(j);
            m_runtime->enable_peer_access(i);
        }
    }
}

void DeviceQPU::device_unlink() {
    if (!m_linked) return;
    m_linked = false;
    const std::uint32_t key = m_runtime->registry_key();
    ProcessDevices& process = process_devices();
    for (std::size_t a = 0; a < m_devices.size(); ++a) {
        for (std::size_t b = a + 1; b < m_devices.size(); ++b) {
            const int i = m_devices[a], j = m_devices[b];
            auto it = process.links.find({key, {std::min(i, j), std::max(i, j)}});
            if (it == process.links.end() || --it->second > 0) continue;
            process.links.erase(it);
            m_runtime->set_device(i);
            m_runtime->disable_peer_access(j);
            m_runtime->set_device(j);
            m_runtime->disable_peer_access(i);
        }
    }
}

void DeviceQPU::device_data_init() {
    for (auto& d : m_device_states) {
        m_runtime->set_device(d->device_id);
        m_runtime->zero(*d->slice, d->stream);
    }
    synchronize_all();
}

void DeviceQPU::device_data_unalloc() { m_device_states.clear(); }

bool DeviceQPU::devices_inherited() const { return !m_devices.empty() && m_generation != Kelvara3::fork_generation(); }

// Peer access off, then every device this manager took goes back to the
// registry unless another manager of the process still uses it. Devices a
// forked child's copy of a manager names are its parent's: forgotten, never
// given back, whatever the child itself holds now.
void DeviceQPU::release_devices() {
    if (devices_inherited()) {
        m_devices.clear();
        m_linked = false;
        return;
    }
    const std::uint32_t key = m_runtime->registry_key();
    ProcessDevices& process = process_devices();
    std::lock_guard<std::mutex> guard(process.mutex);
    std::vector<int> give_back;
    try {
        device_unlink();
    } catch (...) {
        // Keep returning the devices; the links go with the process.
    }
    for (const int id : m_devices) {
        auto it = process.users.find({key, id});
        if (it == process.users.end() || --it->second > 0) continue;
        process.users.erase(it);
        give_back.push_back(id);
    }
    m_devices.clear();
    DeviceRegistry& registry = DeviceRegistry::instance(key);
    for (const int id : give_back) registry.give_back(id);
}

void DeviceQPU::init() {
    for (auto& d : m_device_states) {
        m_runtime->set_device(d->device_id);
        for (const GateType type : kKernelKinds) d->functors.emplace(type, make_functor(type));
        d->controlled_oracle = std::make_unique<CORACLEFun>();
        d->measure = std::make_unique<MeasureFun>();
        d->normalize = std::make_unique<NormlizeFun>();
    }
}

// ---- loading -------------------------------------------------------------------

void DeviceQPU::init_state(std::size_t n, const cmatrix& amplitudes) {
    std::size_t m = n;
    if (!amplitudes.empty()) {
        m = 0;
        while ((std::size_t{2} << m) <= amplitudes.size() && m < 62) ++m;
    }
    if (m >= 62) memory_out_of_range();

    // A forked child's copy of a loaded manager allocates afresh, through the registry.
    if (m_ready && m == m_qubit_num && !devices_inherited()) {
        device_data_init();
    } else {
        m_ready = false;
        device_data_unalloc();
        release_devices();
        m_qubit_num = m;
        m_amplitude_count = std::uint64_t{1} << m;
        try {
            if (!device_data_alloc(m_amplitude_count)) memory_out_of_range();
        } catch (...) {
            device_data_unalloc();
            release_devices();
            throw;
        }
        init();
        m_ready = true;
    }

    if (!amplitudes.empty()) {
        for (auto& d : m_device_states) {
            m_runtime->set_device(d->device_id);
            m_runtime->copy_to_device(d->slice_data(), amplitudes.data() + d->first_index,
                                      d->amplitude_count * kAmplitudeBytes, d->stream);
        }
    } else {
        device_state& d = *m_device_states.front();
        const std::complex<double> one(1.0, 0.0);
        m_runtime->set_device(d.device_id);
        m_runtime->copy_to_device(d.slice_data(), &one, kAmplitudeBytes, d.stream);
    }
    synchronize_all();
}

// ---- gates -----------------------------------------------------------------------

void DeviceQPU::check_positions(const qubit_list& qubits) const {
    std::uint64_t seen = 0;
    for (const std::size_t q : qubits) {
        if (q >= m_qubit_num) {
            throw std::runtime_error("Error: qubit " + std::to_string(q) + " is outside the state of " +
                                     std::to_string(m_qubit_num) + " qubits.");
        }
        if ((seen >> q) & 1U) throw std::runtime_error("Error: qubit " + std::to_string(q) + " is listed twice.");
        seen |= std::uint64_t{1} << q;
    }
}

void DeviceQPU::check_qubits(const qubit_list& qubits, std::size_t target_count) const {
    check_positions(qubits);
    if (target_count == 0 || target_count > qubits.size()) {
        throw std::runtime_error("Error: a gate needs 1 to " + std::to_string(qubits.size()) + " targets, got " +
                                 std::to_string(target_count) + ".");
    }
}

void DeviceQPU::exec_gate(GateType type, cmatrix& matrix, const qubit_list& qubits, std::size_t target_count,
                          bool dagger) {
    launch_everywhere(type, matrix, qubits, nullptr, target_count, dagger);
}

void DeviceQPU::exec_gate(GateType type, cmatrix& matrix, const qubit_list& targets, const qubit_list& qubits,
                          bool dagger) {
    launch_everywhere(type, matrix, qubits, &targets, targets.size(), dagger);
}

void DeviceQPU::launch_everywhere(GateType type, cmatrix& matrix, const qubit_list& qubits,
                                  const qubit_list* targets, std::size_t target_count, bool dagger) {
    if (m_device_states.empty()) return;
    if (m_device_states.front()->functors.count(type) == 0) throw std::runtime_error("gate type");
    check_qubits(qubits, target_count);
    if (targets != nullptr &&
        (targets->size() > qubits.size() || !std::equal(targets->begin(), targets->end(),
                                                        qubits.end() - static_cast<long>(targets->size())))) {
        throw std::runtime_error("Error: the qubit list must end with the targets.");
    }

    bool first_device = true;
    for (auto& d : m_device_states) {
        m_runtime->set_device(d->device_id);
        BaseGateFun& fun = targets != nullptr ? static_cast<BaseGateFun&>(*d->controlled_oracle) : *d->functors[type];
        if (targets != nullptr) {
            fun.set_qubits(*targets, qubits, *d);
        } else {
            fun.set_qubits(qubits, target_count, *d);
        }
        // The caller's matrix is daggered once per gate, then copied to every device.
        if (first_device && dagger) fun.dagger_matrix(matrix);
        first_device = false;
        fun.set_matrix(matrix, dagger, *d);
        launch_on(*d, fun, target_count);
    }
    synchronize_all();
}

void DeviceQPU::launch_on(device_state& d, const BaseGateFun& fun, std::size_t target_count) {
    if (fun.kernel() == QCuda::GateKernel::None) return;
    // Groups by floor boundaries of the slices: the ranges of the devices
    // cover every group exactly once, whatever the slice sizes.
    const std::uint64_t first = d.first_index >> target_count;
    const std::uint64_t end = (d.first_index + d.amplitude_count) >> target_count;
    if (end <= first) return;
    QCuda::GateOp op = fun.op(d);
    const std::uint64_t side = std::uint64_t{1} << target_count;
    if (fun.kernel() != QCuda::GateKernel::Oracle || side <= QCuda::kLocalOracleSide) {
        m_runtime->launch(op, first, end - first, d.stream);
        return;
    }
    // Wide general gates gather each group in the device's scratch buffer,
    // a bounded number of groups per launch.
    const std::uint64_t chunk = std::max<std::uint64_t>(1, kScratchAmplitudes / side);
    op.p.scratch = d.reserve_scratch(std::min(chunk, end - first) * side);
    for (std::uint64_t g = first; g < end; g += chunk) {
        op.p.scratch_first = g;
        m_runtime->launch(op, g, std::min(chunk, end - g), d.stream);
        m_runtime->synchronize(d.stream);
    }
}

void DeviceQPU::synchronize_all() {
    for (auto& d : m_device_states) {
        m_runtime->set_device(d->device_id);
        m_runtime->synchronize(d->stream);
    }
}

// ---- measurement and read-back ---------------------------------------------------

device_state& DeviceQPU::measuring_device(std::size_t q) {
    // The first device whose running amplitude count reaches 2^q: one device
    // measures the whole state through the slice table.
    if (q < 63) {
        std::uint64_t running = 0;
        for (auto& d : m_device_states) {
            running += d->amplitude_count;
            if (q < m_qubit_num && running >= (std::uint64_t{1} << q)) return *d;
        }
    }
    throw std::runtime_error("qubit measure error.");
}

bool DeviceQPU::qubit_measure(std::size_t q) {
    device_state& d = measuring_device(q);
    const std::uint64_t pairs = m_amplitude_count / 2;
    m_runtime->set_device(d.device_id);
    d.measure->set_qubits(qubit_list{q}, 1, d);
    const double p0 = m_runtime->reduce(d.measure->norm_op(d, false), pairs, d.stream);
    m_runtime->synchronize(d.stream);
    if (!std::isfinite(p0)) {
        throw std::runtime_error("apply_measure: the outcome probabilities are not finite; "
                                 "a NaN or infinite amplitude reached the state.");
    }
    const double u = Kelvara3::random_generator19937(0.0, 1.0);
    // Outcome 0 with probability p0; a probability of exactly 0 always reads
    // 1, so its factor 1/sqrt(p0) is never formed.
    const bool one = u > p0 || p0 == 0.0;
    const double coefficient = one ? 1.0 / std::sqrt(1.0 - p0) : 1.0 / std::sqrt(p0);
    d.normalize->set_measure_out(coefficient, one);
    d.normalize->set_qubits(qubit_list{q}, 1, d);
    m_runtime->launch(d.normalize->op(d), 0, pairs, d.stream);
    m_runtime->synchronize(d.stream);
    return one;
}

void DeviceQPU::reset(std::size_t q) {
    if (!qubit_measure(q)) return;
    cmatrix x{0.0, 1.0, 1.0, 0.0};
    exec_gate(GateType::X, x, qubit_list{q}, 1, false);
}

double DeviceQPU::norm_after(const qubit_list& qubits, const cmatrix& matrix) {
    if (qubits.size() != 1 && qubits.size() != 2) {
        throw std::runtime_error("Error: a norm is taken over one or two qubits.");
    }
    if (m_device_states.empty()) throw std::runtime_error("Error: the state is not initialised.");
    qubit_list sorted = qubits;
    std::sort(sorted.begin(), sorted.end());
    check_qubits(sorted, sorted.size());
    const std::size_t side = std::size_t{1} << sorted.size();
    if (matrix.size() < side * side) {
        throw std::runtime_error("Error: gate matrix has " + std::to_string(matrix.size()) + " entries, " +
                                 std::to_string(side * side) + " needed.");
    }
    device_state& d = *m_device_states.front();
    m_runtime->set_device(d.device_id);
    d.measure->set_qubits(sorted, sorted.size(), d);
    d.measure->set_matrix(matrix, false, d);
    const double p = m_runtime->reduce(d.measure->norm_op(d, true), m_amplitude_count >> sorted.size(), d.stream);
    m_runtime->synchronize(d.stream);
    return p;
}

void DeviceQPU::probs_measure(const qubit_list& qubits, std::vector<double>& probs) {
    if (m_device_states.empty()) throw std::runtime_error("Error: the state is not initialised.");
    check_positions(qubits);
    cmatrix state;
    get_qstate(state);  // waits for every copy before the host reads it
    probs.resize(std::size_t{1} << qubits.size(), 0.0);
    const std::size_t k = qubits.size();
    for (std::size_t j = 0; j < state.size(); ++j) {
        std::size_t x = 0;
        for (std::size_t t = 0; t < k; ++t) x |= ((j >> qubits[t]) & 1U) << t;
        probs[x] += std::norm(state[j]);
    }
}

void DeviceQPU::get_qstate(cmatrix& out) {
    std::uint64_t total = 0;
    for (const auto& d : m_device_states) total += d->amplitude_count;
    out.resize(total);
    for (auto& d : m_device_states) {
        m_runtime->set_device(d->device_id);
        m_runtime->copy_to_host(out.data() + d->first_index, d->slice_data(), d->amplitude_count * kAmplitudeBytes,
                                d->stream);
    }
    synchronize_all();
}

void DeviceQPU::device_debug(const std::string& title) {
    cmatrix state;
    get_qstate(state);
    std::cout << title << '\n';
    for (const auto& a : state) std::cout << '(' << a.real() << ',' << a.imag() << ')' << std::endl;
}

std::vector<DeviceQPU::Slice> DeviceQPU::slices() const {
    std::vector<Slice> out;
    for (const auto& d : m_device_states) out.push_back({d->device_id, d->first_index, d->amplitude_count});
    return out;
}

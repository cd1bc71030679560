// Dense products of fused gates (see GateFusion.h).
#include "Core/QuantumMachine/GateFusion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Kelvara3 {

namespace {

using cd = std::complex<double>;

// "CNOT" and "CU" take their first target (the control) as the high bit of
// their matrix's index, as their kernels do.
bool first_target_high(const FusionGate& gate) {
    return gate.targets.size() == 2 && (gate.type == GateType::CNOT || gate.type == GateType::CU);
}

// The gate's targets in the order of its matrix's index bits (bit m is
// entry m): see first_target_high for two targets; three targets and more
// index the ascending order, as the general kernel does; every other gate
// the order given.
std::vector<std::size_t> bit_order(const FusionGate& gate) {
    std::vector<std::size_t> order = gate.targets;
    if (first_target_high(gate)) {
        std::swap(order[0], order[1]);
    } else if (order.size() >= 3) {
        std::sort(order.begin(), order.end());
    }
    return order;
}

std::size_t local_position(const std::vector<std::size_t>& qubits, std::size_t q) {
    const auto it = std::lower_bound(qubits.begin(), qubits.end(), q);
    if (it == qubits.end() || *it != q) {
        throw std::logic_error("gate fusion: a gate's qubit is outside its block.");
    }
    return static_cast<std::size_t>(it - qubits.begin());
}

// m := G m, G acting on the local target bits (bit j of G's index is local
// bit targets[j]) where every local control bit is 1; m is d x d row-major,
// and G is applied to each column in turn. The products are written out
// (what the operators of std::complex compute for finite entries, without
// the test and branch of their NaN recovery at every product), so that the
// loops vectorise: a block is formed once per gate it takes, and at 10
// qubits forming blocks had cost four times their products on the state.
void apply_to_columns(std::vector<cd>& m, std::size_t d, const std::vector<std::size_t>& targets,
                      std::size_t controls, const std::vector<cd>& g) {
    // Gates of up to six qubits (every block width the executor uses) keep
    // their buffers on the stack; wider ones, which only direct callers
    // form, on the heap.
    constexpr std::size_t kStackSide = 64;
    const std::size_t k = targets.size();
    const std::size_t dk = std::size_t{1} << k;
    std::size_t stack_offset[kStackSide];
    double stack_values[4 * kStackSide];
    std::vector<std::size_t> heap_offset;
    std::vector<double> heap_values;
    std::size_t* offset = stack_offset;
    double* values = stack_values;
    if (dk > kStackSide) {
        heap_offset.resize(dk);
        heap_values.resize(4 * dk);
        offset = heap_offset.data();
        values = heap_values.data();
    }
    double* in_re = values;
    double* in_im = values + dk;
    double* out_re = values + 2 * dk;
    double* out_im = values + 3 * dk;
    std::size_t target_mask = 0;
    for (std::size_t r = 0; r < dk; ++r) offset[r] = 0;
    for (std::size_t j = 0; j < k; ++j) {
        target_mask |= std::size_t{1} << targets[j];
        for (std::size_t r = 0; r < dk; ++r) {
            if ((r >> j) & 1U) offset[r] |= std::size_t{1} << targets[j];
        }
    }
    for (std::size_t base = 0; base < d; ++base) {
        if ((base & target_mask) != 0 || (base & controls) != controls) continue;
        for (std::size_t c = 0; c < d; ++c) {
            for (std::size_t r = 0; r < dk; ++r) {
                const cd v = m[(base | offset[r]) * d + c];
                in_re[r] = v.real();
                in_im[r] = v.imag();
            }
            for (std::size_t r = 0; r < dk; ++r) {
                double re = 0.0, im = 0.0;
                for (std::size_t s = 0; s < dk; ++s) {
                    const cd e = g[r * dk + s];
                    re += e.real() * in_re[s] - e.imag() * in_im[s];
                    im += e.real() * in_im[s] + e.imag() * in_re[s];
                }
                out_re[r] = re;
                out_im[r] = im;
            }
            for (std::size_t r = 0; r < dk; ++r) m[(base | offset[r]) * d + c] = cd(out_re[r], out_im[r]);
        }
    }
}

// The (re, im) pairs of complex entries, which the standard lays out so. The
// helpers below read and write through them: GCC 12 builds each copied
// std::complex<double> from two stores and one wider load of a stack slot,
// which stalls store forwarding (a 4 x 4 Kronecker product took 230 ns so,
// 18 ns through the pairs).
const double* pairs(const cd* z) { return reinterpret_cast<const double*>(z); }
double* pairs(cd* z) { return reinterpret_cast<double*>(z); }

// out := high (x) low, 4 x 4 row-major, bit 0 of the index on `low`'s qubit.
void kron_pair(const std::array<cd, 4>& low, const std::array<cd, 4>& high, cd* out) {
    const double* l = pairs(low.data());
    const double* h = pairs(high.data());
    double* o = pairs(out);
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            const double* a = h + 2 * ((r >> 1) * 2 + (c >> 1));
            const double* b = l + 2 * ((r & 1U) * 2 + (c & 1U));
            o[2 * (r * 4 + c)] = a[0] * b[0] - a[1] * b[1];
            o[2 * (r * 4 + c) + 1] = a[0] * b[1] + a[1] * b[0];
        }
    }
}

// m := a m, both 4 x 4 row-major. Pair blocks are formed once per gate on
// small states, where that costs about what the block's pass does: no
// allocation, and the products written out (skipping the zero entries of
// named gates cost more in mispredicted branches than it saved).
void left_multiply_pair(const cd* a, cd* m) {
    const double* x = pairs(a);
    double* y = pairs(m);
    double out[32];
    for (std::size_t r = 0; r < 4; ++r) {
        double re[4] = {}, im[4] = {};
        for (std::size_t s = 0; s < 4; ++s) {
            const double er = x[2 * (r * 4 + s)], ei = x[2 * (r * 4 + s) + 1];
            for (std::size_t c = 0; c < 4; ++c) {
                const double br = y[2 * (s * 4 + c)], bi = y[2 * (s * 4 + c) + 1];
                re[c] += er * br - ei * bi;
                im[c] += er * bi + ei * br;
            }
        }
        for (std::size_t c = 0; c < 4; ++c) {
            out[2 * (r * 4 + c)] = re[c];
            out[2 * (r * 4 + c) + 1] = im[c];
        }
    }
    std::copy(out, out + 32, y);
}

}  // namespace

namespace {

using Mask = std::uint64_t;

Mask bit(std::size_t q) { return Mask{1} << q; }

// The qubit a gate on two qubits only reads, or kNone: the control of a
// controlled one-qubit gate, the first target of kinds that act on the
// second where the first is set (CNOT, CU), or on phases alone (CZ, CP).
constexpr std::size_t kNone = FusedBlock::kNoSelect;
std::size_t read_only_qubit(const FusionGate& g) {
    if (g.targets.size() == 1 && g.controls.size() == 1) return g.controls[0];
    if (g.targets.size() == 2 && g.controls.empty() &&
        (g.type == GateType::CNOT || g.type == GateType::CU || g.type == GateType::CZ || g.type == GateType::CP)) {
        return g.targets[0];
    }
    return kNone;
}

}  // namespace

std::vector<GateFusion::Group> GateFusion::group_widest(const std::vector<Waiting>& waiting, std::size_t width) {
    std::vector<Group> groups;
    std::vector<char> placed(waiting.size(), 0);
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        if (placed[i]) continue;
        placed[i] = 1;
        Group group;
        group.members.push_back(i);
        if (waiting[i].wide) {
            groups.push_back(std::move(group));
            continue;
        }
        group.mask = waiting[i].mask;
        // Qubits of the gates passed over: a later gate on one of them must
        // stay behind those gates, so it cannot join.
        Mask passed = 0;
        for (std::size_t j = i + 1; j < waiting.size(); ++j) {
            if (placed[j]) continue;
            const Mask mask = waiting[j].wide ? ~Mask{0} : waiting[j].mask;
            if ((mask & passed) == 0 && static_cast<std::size_t>(__builtin_popcountll(group.mask | mask)) <= width) {
                placed[j] = 1;
                group.mask |= mask;
                group.members.push_back(j);
            } else {
                passed |= mask;
                // Every qubit of the block is passed over: the rest can only
                // join on qubits of their own, which the next block may do.
                if ((group.mask & ~passed) == 0) break;
            }
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// The grouping into pairs, as the gates come: one-qubit gates gather in runs
// on their qubit; a gate on two qubits takes the runs on both into a block,
// which is held (later gates on the same two qubits join it, and the runs
// that gather on them afterwards are added when it is given out). A gate
// that only reads one of its qubits (a CNOT's control) and changes a qubit
// of a held block joins that block, which then reads the control, once
// whatever changes the control before it is given out. Otherwise, between
// two blocks, on qubits without runs, it waits, and enters the next block
// that forms on its target. Either way it costs no pass of its own: on a
// brick of one-qubit layers and CNOTs, every gate lands in some block.
//
// A held item is given out (appended to the grouping) when a later gate
// needs one of its qubits; before anything that changes a qubit is given
// out, every held item that reads that qubit is, since it comes first in
// program order, and a block forms only after the items that read its
// qubits. So the grouping keeps every pair of gates that share a qubit in
// program order, and each block's gates keep theirs.
class GateFusion::PairGrouping {
public:
    explicit PairGrouping(std::size_t gates) { m_items.reserve(gates); }

    void one_qubit(std::size_t i, std::size_t q) { m_run[q].push_back(i); }

    // A gate on qubits a and b, reading `read` (a, b or kNone) only.
    void two_qubit(std::size_t i, std::size_t a, std::size_t b, std::size_t read) {
        if (m_block[a] != kFree && m_block[a] == m_block[b]) {
            Item& block = m_items[m_block[a]];
            take_run(block, a);
            take_run(block, b);
            block.members.push_back(i);
            return;
        }
        if (read != kNone && join_as_reader(i, read, read == a ? b : a)) return;
        give_block(a);
        give_block(b);
        const bool runs = !m_run[a].empty() || !m_run[b].empty();
        const bool waits = m_waiting[a] != kFree || m_waiting[b] != kFree;
        if (!runs && !waits && read != kNone) {
            // Waits for a block on its other qubit.
            const std::size_t t = read == a ? b : a;
            Item item;
            item.mask = bit(t);
            item.read = read;
            item.members.push_back(i);
            m_waiting[t] = m_items.size();
            m_readers[read].push_back(m_items.size());
            m_items.push_back(std::move(item));
            return;
        }
        if (!runs && !waits) {
            give_gate(i, bit(a) | bit(b));
            return;
        }
        Item block;
        block.mask = bit(a) | bit(b);
        // A waiting gate on these two qubits joins as it is.
        for (const std::size_t t : {a, b}) {
            const std::size_t w = m_waiting[t];
            if (w != kFree && (m_items[w].read == a || m_items[w].read == b)) claim(block, w, t);
        }
        // Whatever else reads a or b comes before the gate, and after every
        // gate the block takes (runs and waiting gates formed after it).
        give_readers(a);
        give_readers(b);
        for (const std::size_t t : {a, b}) {
            const std::size_t w = m_waiting[t];
            if (w == kFree) continue;
            if (block.read != kNone) {
                give(w);
                continue;
            }
            // The block takes the waiting gate and reads its control.
            block.read = m_items[w].read;
            m_readers[block.read].push_back(m_items.size());
            claim(block, w, t);
        }
        take_run(block, a);
        take_run(block, b);
        block.members.push_back(i);
        m_block[a] = m_block[b] = m_items.size();
        m_items.push_back(std::move(block));
    }

    // A gate that changes `t` where `c` is set, appended to the block held on
    // `t`, which then reads `c`: after everything that changes `c` before
    // it, and before everything after it. False when that cannot be.
    bool join_as_reader(std::size_t i, std::size_t c, std::size_t t) {
        const std::size_t host = m_block[t];
        if (host == kFree || (m_items[host].read != kNone && m_items[host].read != c)) return false;
        give_block(c);
        if (m_block[t] != host || !m_run[c].empty() || m_waiting[c] != kFree) return false;
        Item& block = m_items[host];
        block.members.push_back(i);
        if (block.read == kNone) {
            block.read = c;
            m_readers[c].push_back(host);
        }
        return true;
    }

    // A gate on any other qubits: everything held on them first.
    void other(std::size_t i, Mask mask) {
        for (std::size_t q = 0; q < 64; ++q) {
            if ((mask >> q) & 1U) clear_qubit(q);
        }
        give_gate(i, mask);
    }

    std::vector<Group> finish() {
        for (std::size_t q = 0; q < 64; ++q) clear_qubit(q);
        return std::move(m_out);
    }

private:
    static constexpr std::size_t kFree = static_cast<std::size_t>(-1);
    struct Item {
        Mask mask = 0;        // the qubits it changes
        std::size_t read = kNone;
        std::vector<std::size_t> members;
        bool open = true;
    };

    // The waiting gate at `t` joins the block.
    void claim(Item& block, std::size_t w, std::size_t t) {
        Item& wait = m_items[w];
        block.members.insert(block.members.end(), wait.members.begin(), wait.members.end());
        wait.open = false;
        m_waiting[t] = kFree;
    }
    void take_run(Item& item, std::size_t q) {
        item.members.insert(item.members.end(), m_run[q].begin(), m_run[q].end());
        m_run[q].clear();
    }
    void clear_qubit(std::size_t q) {
        give_block(q);
        if (m_waiting[q] != kFree) give(m_waiting[q]);
        give_run(q);
        give_readers(q);
    }
    void give_block(std::size_t q) {
        if (m_block[q] != kFree) give(m_block[q]);
    }
    void give_run(std::size_t q) {
        if (m_run[q].empty()) return;
        give_readers(q);
        Group out;
        out.mask = bit(q);
        out.members.swap(m_run[q]);
        m_out.push_back(std::move(out));
    }
    void give_readers(std::size_t q) {
        // Readers are given out oldest first; giving one out may give out others.
        for (std::size_t k = 0; k < m_readers[q].size(); ++k) give(m_readers[q][k]);
        m_readers[q].clear();
    }
    void give_gate(std::size_t i, Mask mask) {
        for (std::size_t q = 0; q < 64; ++q) {
            if ((mask >> q) & 1U) give_readers(q);
        }
        Group out;
        out.mask = mask;
        out.members.push_back(i);
        m_out.push_back(std::move(out));
    }
    void give(std::size_t index) {
        if (!m_items[index].open) return;
        m_items[index].open = false;
        for (std::size_t q = 0; q < 64; ++q) {
            if (!((m_items[index].mask >> q) & 1U)) continue;
            give_readers(q);
            if (m_block[q] == index) {
                m_block[q] = kFree;
                // Runs gathered on its qubits since it formed come after it.
                take_run(m_items[index], q);
            }
            if (m_waiting[q] == index) m_waiting[q] = kFree;
        }
        Item& item = m_items[index];
        Group out;
        out.mask = item.mask;
        out.members.swap(item.members);
        // Program order within the block.
        std::sort(out.members.begin(), out.members.end());
        // A waiting gate given out alone is a gate on both its qubits.
        if (item.read != kNone) {
            if (out.members.size() == 1) out.mask |= bit(item.read);
            else out.select = item.read;
        }
        m_out.push_back(std::move(out));
    }

    std::vector<Item> m_items;
    std::vector<Group> m_out;
    std::array<std::vector<std::size_t>, 64> m_run;
    std::array<std::size_t, 64> m_block = filled();
    std::array<std::size_t, 64> m_waiting = filled();
    std::array<std::vector<std::size_t>, 64> m_readers;

    static std::array<std::size_t, 64> filled() {
        std::array<std::size_t, 64> a;
        a.fill(kFree);
        return a;
    }
};

std::vector<GateFusion::Group> GateFusion::group_pairs(const std::vector<Waiting>& waiting) {
    PairGrouping grouping(waiting.size());
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        const Waiting& w = waiting[i];
        const FusionGate& g = w.gate;
        const auto qubits = static_cast<std::size_t>(__builtin_popcountll(w.mask));
        if (w.wide) {
            grouping.other(i, ~Mask{0});
        } else if (qubits == 1 && g.controls.empty()) {
            grouping.one_qubit(i, static_cast<std::size_t>(__builtin_ctzll(w.mask)));
        } else if (qubits == 2) {
            const std::size_t a = static_cast<std::size_t>(__builtin_ctzll(w.mask));
            const std::size_t b = 63 - static_cast<std::size_t>(__builtin_clzll(w.mask));
            grouping.two_qubit(i, a, b, read_only_qubit(g));
        } else {
            grouping.other(i, w.mask);
        }
    }
    return grouping.finish();
}

double GateFusion::cost(const std::vector<Group>& groups, const std::vector<Waiting>& waiting, std::size_t slice) {
    // In units of one complex product per amplitude, about what one pass
    // over a cached slice costs too: a dense block of k qubits pays its 2^k
    // products and a pass, a pass from memory when it reaches above the
    // slice; a gate applied alone (see handed_back) pays a pass from memory,
    // and the products of a dense gate, unless it rides in the slices.
    constexpr double kMemoryPass = 4.0;
    const auto alone = [&](const FusionGate& g) {
        const double light = light_cost(g);
        if (rides_in_slices(g, slice)) return 1.0 + light;
        if (light >= 0.0) return kMemoryPass * (0.5 + light);
        const auto k = static_cast<double>(g.targets.size() + g.controls.size());
        return kMemoryPass + std::exp2(k);
    };
    double total = 0.0;
    for (const Group& g : groups) {
        if (handed_back(g, waiting)) {
            for (const std::size_t i : g.members) total += alone(waiting[i].gate);
            continue;
        }
        const bool high = g.mask >> slice != 0;
        total += std::exp2(static_cast<double>(__builtin_popcountll(g.mask))) + (high ? kMemoryPass : 1.0);
    }
    return total;
}

bool GateFusion::handed_back(const Group& group, const std::vector<Waiting>& waiting) {
    if (group.select != FusedBlock::kNoSelect) return false;
    if (group.members.size() == 1) return true;
    // A few exchanges and phases (a CNOT chain) cost less through the gates'
    // own kernels, which touch only what they change and multiply little,
    // than one dense product over the block. Costs are in passes over the
    // state; a dense block of k qubits pays one pass plus its 2^k products
    // per amplitude.
    double light = 0.0;
    for (const std::size_t i : group.members) {
        const double c = light_cost(waiting[i].gate);
        if (c < 0.0) return false;
        light += c;
    }
    return light <= 1.0 + std::exp2(static_cast<double>(__builtin_popcountll(group.mask))) / 16.0;
}

double GateFusion::light_cost(const FusionGate& gate) {
    double share = 0.0;
    switch (gate.type) {
        case GateType::I: return 0.0;
        case GateType::X:
        case GateType::Y:
        case GateType::RZ:
        case GateType::Z1: share = 1.0; break;  // every amplitude
        case GateType::Z:
        case GateType::S:
        case GateType::T:
        case GateType::P:
        case GateType::U1:
        case GateType::CNOT:
        case GateType::SWAP:
        case GateType::ISWAP: share = 0.5; break;  // half of them
        case GateType::CZ:
        case GateType::CP: share = 0.25; break;  // those with both bits set
        default: return -1.0;
    }
    return std::ldexp(share, -static_cast<int>(gate.controls.size()));
}

void GateFusion::gate_qubits(const FusionGate& gate, std::vector<std::size_t>& out) {
    out.assign(gate.targets.begin(), gate.targets.end());
    out.insert(out.end(), gate.controls.begin(), gate.controls.end());
}

FusedBlock GateFusion::multiply(const std::vector<FusionGate>& gates, std::vector<std::size_t> qubits) {
    std::sort(qubits.begin(), qubits.end());
    const std::size_t d = std::size_t{1} << qubits.size();
    FusedBlock block;
    block.matrix.assign(d * d, cd(0.0, 0.0));
    for (std::size_t i = 0; i < d; ++i) block.matrix[i * d + i] = 1.0;

    std::vector<cd> g;
    std::vector<std::size_t> local;
    for (const FusionGate& gate : gates) {
        if (gate.type == GateType::I) continue;
        const std::vector<std::size_t> order = bit_order(gate);
        const std::size_t dk = std::size_t{1} << order.size();
        if (gate.matrix.size() != dk * dk) {
            throw std::logic_error("gate fusion: a gate's matrix does not match its targets.");
        }
        // The effective matrix: the conjugate transpose when daggered.
        g = gate.matrix;
        if (gate.dagger) {
            for (std::size_t r = 0; r < dk; ++r) {
                for (std::size_t c = 0; c < dk; ++c) g[r * dk + c] = std::conj(gate.matrix[c * dk + r]);
            }
        }
        local.clear();
        for (const std::size_t q : order) local.push_back(local_position(qubits, q));
        std::size_t controls = 0;
        for (const std::size_t q : gate.controls) controls |= std::size_t{1} << local_position(qubits, q);
        apply_to_columns(block.matrix, d, local, controls, g);
    }
    block.qubits = std::move(qubits);
    return block;
}

FusedBlock GateFusion::multiply_group(const std::vector<FusionGate>& gates, Mask mask, std::size_t select) {
    std::vector<std::size_t> qubits;
    for (std::size_t q = 0; q < 64; ++q) {
        if (((mask >> q) & 1U) || q == select) qubits.push_back(q);
    }
    FusedBlock full = multiply(gates, qubits);
    if (select == FusedBlock::kNoSelect) return full;
    // Every gate acts on `select` as a control only, so the product is
    // block-diagonal over its bit: keep the two blocks.
    const std::size_t s = local_position(full.qubits, select);
    const std::size_t d = std::size_t{1} << (full.qubits.size() - 1);
    const std::size_t D = 2 * d;
    const auto spread = [s](std::size_t i, std::size_t v) {
        const std::size_t low = i & ((std::size_t{1} << s) - 1);
        return ((i - low) << 1) | (v << s) | low;
    };
    FusedBlock block;
    block.matrix.resize(2 * d * d);
    for (std::size_t v = 0; v < 2; ++v) {
        for (std::size_t r = 0; r < d; ++r) {
            for (std::size_t c = 0; c < d; ++c) {
                block.matrix[v * d * d + r * d + c] = full.matrix[spread(r, v) * D + spread(c, v)];
            }
        }
    }
    for (const std::size_t q : full.qubits) {
        if (q != select) block.qubits.push_back(q);
    }
    block.select = select;
    return block;
}

void GateFusion::multiply_pair(const FusionGate& gate, const std::array<cd, 4>& low,
                               const std::array<cd, 4>& high, FusedBlock& out) {
    if (gate.targets.size() != 2 || !gate.controls.empty() || gate.matrix.size() != 16) {
        throw std::logic_error("gate fusion: a pair block needs a two-target gate without controls.");
    }
    // Bit 0 of the gate's index stands for `first` (as in bit_order, without
    // its allocation); bit 0 of the block's for the lower qubit.
    const bool high_first = first_target_high(gate);
    const std::size_t first = gate.targets[high_first ? 1 : 0];
    const std::size_t second = gate.targets[high_first ? 0 : 1];
    const bool swapped = first > second;
    cd g[16];
    const double* in = pairs(gate.matrix.data());
    double* gp = pairs(g);
    for (std::size_t r = 0; r < 4; ++r) {
        const std::size_t lr = swapped ? ((r & 1U) << 1) | (r >> 1) : r;
        for (std::size_t c = 0; c < 4; ++c) {
            const std::size_t lc = swapped ? ((c & 1U) << 1) | (c >> 1) : c;
            const std::size_t from = gate.dagger ? c * 4 + r : r * 4 + c;
            gp[2 * (lr * 4 + lc)] = in[2 * from];
            gp[2 * (lr * 4 + lc) + 1] = gate.dagger ? -in[2 * from + 1] : in[2 * from + 1];
        }
    }
    out.qubits.resize(2);
    out.qubits[0] = std::min(first, second);
    out.qubits[1] = std::max(first, second);
    out.matrix.resize(16);
    if (gate.type == GateType::CNOT || gate.type == GateType::SWAP) {
        // A permutation only reorders the rows of the runs' product; the
        // full product was half the cost of forming a brick circuit's blocks.
        cd k[16];
        kron_pair(low, high, k);
        const double* kp = pairs(k);
        double* o = pairs(out.matrix.data());
        for (std::size_t r = 0; r < 4; ++r) {
            std::size_t from = 0;
            while (from < 3 && gp[2 * (r * 4 + from)] == 0.0) ++from;
            std::memcpy(o + 8 * r, kp + 8 * from, 8 * sizeof(double));
        }
        return;
    }
    kron_pair(low, high, out.matrix.data());
    left_multiply_pair(g, out.matrix.data());
}

void GateFusion::multiply_after(const FusedBlock& next, FusedBlock& block) {
    if (next.matrix.size() != 16 || block.matrix.size() != 16) {
        throw std::logic_error("gate fusion: pair blocks are 4 x 4.");
    }
    left_multiply_pair(next.matrix.data(), block.matrix.data());
}

void GateFusion::multiply_runs_after(const std::array<cd, 4>& low, const std::array<cd, 4>& high,
                                     FusedBlock& block) {
    if (block.matrix.size() != 16) throw std::logic_error("gate fusion: pair blocks are 4 x 4.");
    cd k[16];
    kron_pair(low, high, k);
    left_multiply_pair(k, block.matrix.data());
}

}  // namespace Kelvara3

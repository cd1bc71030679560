// Expectation values of Pauli sums on the CPU virtual machine. Without noise
// the circuit is simulated once and every Pauli string is read straight off
// the final amplitudes: <P> = sum over x of conj(psi[x ^ flip]) psi[x] times
// the string's sign and phase at x, one pass over the state per term. That is
// the parity-weighted sum of the outcome probabilities after the basis change
// (H for X, RX(pi/2) for Y), without running the change. With noise every
// term is a measured program sampled over the shots.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumMachine/CPUQVM/TeamChoice.h"
#include "Core/QuantumMachine/FlatProgram.h"

#include "Core/QuantumMachine/CPUQVM/AmplitudeIndex.h"
#include "SlicedSum.h"

namespace Kelvara3 {

namespace {

// Switches the backend's held initial state off when a call ends, by return
// or by exception, so that no later run starts from a state this call (or the
// caller before it) left held.
template <class Backend>
class HeldStateRelease {
public:
    explicit HeldStateRelease(Backend& backend) : m_backend(backend) {}
    ~HeldStateRelease() { m_backend.disable_holding_init_state(); }
    HeldStateRelease(const HeldStateRelease&) = delete;
    HeldStateRelease& operator=(const HeldStateRelease&) = delete;

private:
    Backend& m_backend;
};

// What one term asks of the state: the gates that rotate it into the Z basis
// and the qubits whose parity it reads.
struct TermBasis {
    std::vector<QGate> gates;
    std::vector<std::size_t> qubits;
    // The term reads 0 whatever the state: an X or Y letter on a qubit in |0>.
    bool vanishes = false;
};

// A qubit for which `in_zero(q)` holds is one the program never touches, so it
// is |0>: there Z reads +1 and drops out of the parity, while X and Y read 0
// and so does the whole term. No basis change or run is asked for it.
template <class InZero>
TermBasis term_basis(const HamiltonianPauli::PauliTerm& term, const InZero& in_zero) {
    TermBasis basis;
    for (const auto& letter : term.m_paulis) {
        if (letter.second.is_I()) continue;
        const std::size_t q = letter.first;
        if (in_zero(q)) {
            if (letter.second.is_X() || letter.second.is_Y()) basis.vanishes = true;
            continue;
        }
        basis.qubits.push_back(q);
        if (letter.second.is_X()) {
            basis.gates.push_back(build_h_gate(q));
        } else if (letter.second.is_Y()) {
            basis.gates.push_back(build_rx_half_pi_gate(q));
        }
    }
    if (basis.vanishes) {
        basis.gates.clear();
        basis.qubits.clear();
    }
    return basis;
}

// Parity of the set bits of v.
inline bool odd_parity(std::uint64_t v) {
    v ^= v >> 32;
    v ^= v >> 16;
    v ^= v >> 8;
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return (v & 1U) != 0;
}

// A Pauli string over the state's qubits: the bits it flips (X and Y), the
// bits whose value 1 gives a sign (Z and Y), and its number of Y letters.
struct PauliMasks {
    std::uint64_t flip = 0;
    std::uint64_t sign = 0;
    std::size_t ys = 0;
};

PauliMasks masks_of(const TermBasis& basis, const HamiltonianPauli::PauliTerm& term) {
    PauliMasks m;
    for (const std::size_t q : basis.qubits) {
        const auto& letter = term.m_paulis.at(q);
        const std::uint64_t bit = std::uint64_t{1} << q;
        if (letter.is_X()) {
            m.flip |= bit;
        } else if (letter.is_Y()) {
            m.flip |= bit;
            m.sign |= bit;
            ++m.ys;
        } else {
            m.sign |= bit;
        }
    }
    return m;
}

// <psi|P|psi> for the string P: P|x> = i^ys (-1)^popcount(x & sign) |x ^ flip>.
// Amplitudes x and x ^ flip are read as one pair, so the sum runs over half
// the state when the string flips bits.
double pauli_value(const std::vector<std::complex<double>>& psi, const PauliMasks& m, const TeamChoice& team) {
    const auto sign_at = [&m](std::uint64_t x) { return odd_parity(x & m.sign) ? -1.0 : 1.0; };
    if (m.flip == 0) {
        return sliced_sum(psi.size(), team, [&](std::uint64_t x) { return sign_at(x) * std::norm(psi[x]); });
    }
    // Pairs (x, x ^ flip) with the highest flipped bit of x clear.
    const std::size_t high = 63 - static_cast<std::size_t>(__builtin_clzll(m.flip));
    const std::uint64_t pairs = psi.size() / 2;
    // i^ys: real for an even count, imaginary for an odd one.
    const double phase = ((m.ys / 2) % 2 == 0) ? 1.0 : -1.0;
    if (m.ys % 2 == 0) {
        // s(x) conj(b) a + s(x ^ flip) conj(a) b = 2 s(x) Re(conj(b) a)
        const double sum = sliced_sum(pairs, team, [&](std::uint64_t i) {
            const std::uint64_t x = insert_zero_bit(i, high);
            const std::complex<double> a = psi[x], b = psi[x ^ m.flip];
            return sign_at(x) * (a.real() * b.real() + a.imag() * b.imag());
        });
        return 2.0 * phase * sum;
    }
    // s(x ^ flip) = -s(x): the pair gives 2 i s(x) Im(conj(b) a), times i^ys.
    const double sum = sliced_sum(pairs, team, [&](std::uint64_t i) {
        const std::uint64_t x = insert_zero_bit(i, high);
        const std::complex<double> a = psi[x], b = psi[x ^ m.flip];
        return sign_at(x) * (b.real() * a.imag() - b.imag() * a.real());
    });
    return -2.0 * phase * sum;
}

// Where the measurements of a program leave their outcomes: for every measured
// qubit the position, in a counts key, of a classical bit that still holds
// that qubit's outcome when the program ends.
struct MeasuredBits {
    std::size_t key_length = 0;
    std::map<std::size_t, std::size_t> key_position;  // qubit -> character index
};

MeasuredBits measured_bits(const std::vector<QMeasure>& measures) {
    // A classical bit written twice keeps the last qubit measured into it.
    std::map<std::size_t, std::size_t> writer;  // classical bit -> qubit
    for (const QMeasure& m : measures) writer[m.get_cbit().index()] = m.get_qubit();

    // Keys are written highest classical bit first: the bit of rank r (in
    // ascending order of the bits present) is character L - 1 - r.
    MeasuredBits bits;
    bits.key_length = writer.size();
    std::size_t rank = 0;
    for (const auto& entry : writer) {
        bits.key_position.emplace(entry.second, bits.key_length - 1 - rank);
        ++rank;
    }
    return bits;
}

// Sum over the sampled keys of count / shots, signed by the parity of the
// characters at the given positions.
double parity_sum(const QResult& result, std::size_t key_length, const std::vector<std::size_t>& positions) {
    const double shots = static_cast<double>(result.shots());
    double sum = 0.0;
    for (const auto& entry : result.counts()) {
        const std::string& key = entry.first;
        if (key.size() != key_length) {
            throw std::runtime_error("expval_pauli_operator: a sampled outcome has " + std::to_string(key.size()) +
                                     " classical bits, expected " + std::to_string(key_length) + ".");
        }
        const double p = static_cast<double>(entry.second) / shots;
        bool odd = false;
        for (const std::size_t pos : positions) odd = odd != (key[pos] == '1');
        sum += odd ? -p : p;
    }
    return sum;
}

}  // namespace

template <typename T>
double CPUQVM<T>::expval_pauli_operator(const QProg& prog, const PauliOperator& op, std::size_t shots,
                                        NoiseModel noise_model) {
    HeldStateRelease<QStateCPU<T>> release(this->m_backend);
    const bool noisy = noise_model.is_enabled();
    const QCircuit circuit = prog.to_circuit();

    if (noisy) {
        std::vector<QMeasure> measures;
        for (const QProgNode& node : prog.get_measure_nodes()) measures.push_back(std::get<QMeasure>(node));
        if (measures.empty()) {
            throw std::runtime_error(
                "Your QProg has not measure operation, can not execute expectation with noise model!");
        }
        const MeasuredBits bits = measured_bits(measures);

        // Noise follows gates, so a qubit that no gate touches and nothing
        // measures stays exactly |0>.
        std::vector<std::size_t> touched = circuit.qubits();
        std::sort(touched.begin(), touched.end());
        const auto in_zero = [&](std::size_t q) {
            return !std::binary_search(touched.begin(), touched.end(), q) && bits.key_position.count(q) == 0;
        };

        // Every term is checked before the first one runs, so a term that the
        // program cannot read leaves nothing half-computed behind.
        std::vector<TermBasis> bases;
        std::vector<std::vector<std::size_t>> positions;
        for (const auto& entry : op.m_terms) {
            TermBasis basis = term_basis(entry.second, in_zero);
            std::vector<std::size_t> term_positions;
            for (const std::size_t q : basis.qubits) {
                const auto it = bits.key_position.find(q);
                if (it == bits.key_position.end()) {
                    throw std::runtime_error("Your QProg does not measure qubit " + std::to_string(q) +
                                             " of the Pauli operator, can not execute expectation with noise "
                                             "model!");
                }
                term_positions.push_back(it->second);
            }
            if (!basis.qubits.empty() && shots == 0) {
                throw std::runtime_error(
                    "Expectation with noise model needs at least one shot, got 0.");
            }
            bases.push_back(std::move(basis));
            positions.push_back(std::move(term_positions));
        }

        double total = 0.0;
        std::size_t t = 0;
        for (const auto& entry : op.m_terms) {
            const double coef = entry.second.m_coef.real();
            TermBasis& basis = bases[t];
            if (basis.vanishes) {
                ++t;
                continue;
            }
            if (basis.qubits.empty()) {  // the identity, or Z letters on |0> only
                total += coef;
                ++t;
                continue;
            }
            QProg term_prog(circuit);
            for (QGate& gate : basis.gates) term_prog << std::move(gate);
            for (const QMeasure& m : measures) term_prog << m;
            run(std::move(term_prog), shots, noise_model);
            total += parity_sum(this->m_result, bits.key_length, positions[t]) * coef;
            ++t;
        }
        return total;
    }

    // One simulation of the circuit; its shots have no effect, since the
    // program holds no measurement. With the reading of every term, one run
    // for the default team: a pass over the state for each gate and term.
    const QProg simulated(circuit);
    const FlatProgram flat(simulated);
    const TeamRun team_run(circuit_work(flat.qubits_num(), flat.operations().size() + op.m_terms.size(), 1));
    run_flat(simulated, flat, shots, NoiseModel());
    const std::vector<std::complex<double>>& base_state = this->m_result.final_state();
    // Qubits beyond the state were never touched (or held by the caller): |0>.
    const std::size_t state_bits =
        base_state.empty() ? 0 : static_cast<std::size_t>(__builtin_ctzll(base_state.size()));
    const auto in_zero = [state_bits](std::size_t q) { return q >= state_bits; };
    const std::size_t amplitudes = std::size_t{1} << state_bits;
    const std::size_t limit = this->m_backend.max_threads();

    // Every string's value, in term order. With many strings the team takes
    // whole strings (one parallel region for all of them rather than one per
    // string); a string read on one thread gives the same bits as on a team.
    std::vector<PauliMasks> strings;
    std::vector<double> coefs;
    double total = 0.0;
    for (const auto& entry : op.m_terms) {
        const double coef = entry.second.m_coef.real();
        const TermBasis basis = term_basis(entry.second, in_zero);
        if (basis.vanishes || basis.qubits.empty()) {
            // Reads 0, or 1 (the identity, or Z letters on |0> only) on any
            // state: added first, without a pass over the state.
            if (!basis.vanishes) total += coef;
            continue;
        }
        strings.push_back(masks_of(basis, entry.second));
        coefs.push_back(coef);
    }
    std::vector<double> values(strings.size(), 0.0);
    const auto count = static_cast<std::int64_t>(strings.size());
    const TeamChoice team = choose_team(pass_work(amplitudes) * static_cast<std::int64_t>(strings.size()), limit);
    if (team.threads > 1 && strings.size() >= team.threads) {
        team_loop(team, count, [&](std::int64_t t) {
            const auto i = static_cast<std::size_t>(t);
            values[i] = pauli_value(base_state, strings[i], TeamChoice{});
        }, 1);
    } else {
        for (std::size_t i = 0; i < strings.size(); ++i) {
            values[i] = pauli_value(base_state, strings[i], state_team(amplitudes, limit));
        }
    }
    for (std::size_t i = 0; i < strings.size(); ++i) total += values[i] * coefs[i];
    return total;
}

template <typename T>
double CPUQVM<T>::expval_hamiltonian(const QProg& prog, const Hamiltonian& hamiltonian, std::size_t shots,
                                     NoiseModel noise_model) {
    return expval_pauli_operator(prog, hamiltonian.paulis(), shots, std::move(noise_model));
}

template double CPUQVM<float>::expval_pauli_operator(const QProg&, const PauliOperator&, std::size_t, NoiseModel);
template double CPUQVM<double>::expval_pauli_operator(const QProg&, const PauliOperator&, std::size_t, NoiseModel);
template double CPUQVM<float>::expval_hamiltonian(const QProg&, const Hamiltonian&, std::size_t, NoiseModel);
template double CPUQVM<double>::expval_hamiltonian(const QProg&, const Hamiltonian&, std::size_t, NoiseModel);

}  // namespace Kelvara3

// Noise model registration and lookup. Lookups gather the errors of every
// matching entry in list order; an error is only appended to an existing
// entry when no later entry of its kind is seen by the same lookups, so the
// list order is always the registration order.
#include "Core/Noise/NoiseModel.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "Core/Noise/NoiseUtils.h"
#include "Core/Utilities/ErrorReport.h"

namespace Kelvara3 {

namespace {

// Keeps two records of gate noise that must change together: per gate type, the qubits or pairs
// covered, where an empty list means all of them, and an ordered list of entries holding the
// errors, where -1 means the same. Registration validates first, then updates the coverage and
// then the entries. A lookup asks check() before get_quantum_error(), which throws when nothing
// matches. Read-out errors live in a separate map from qubit to matrix, with -1 as the fallback
// key.
constexpr int kLineGateType = 52;
constexpr int kLineReadOutRows = 122;
constexpr int kLineReadOutRow = 129;

// Entries store qubits as 32-bit signed values. Without this limit the cast could wrap: 4294967295
// would become -1 and turn into an every-qubit registration.
constexpr auto kMaxQubit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

// The sign test comes first because -1 cast to std::size_t would become the largest index.
bool same_qubit(std::int32_t entry, std::size_t qubit) {
    return entry >= 0 && static_cast<std::size_t>(entry) == qubit;
}

void check_qubit_range(const std::vector<std::size_t>& qubits) {
    for (std::size_t q : qubits) {
        if (q > kMaxQubit) {
            throw std::runtime_error("noise model qubit index out of range.");
        }
    }
}

}  // namespace

bool NoiseModel::is_enabled() const {
    return !m_single_errors.empty() || !m_double_errors.empty() || !m_read_out.empty();
}

// A type absent from the table has no noise, while a type with an empty list has noise everywhere.
// For a single gate only the first qubit counts. Pairs are ordered, so a registration for (0, 1)
// does not match (1, 0).
bool NoiseModel::check(GateType type, std::vector<std::size_t> qubits) const {
    if (is_single_gate(type)) {
        const auto it = m_single_gate_qubits.find(type);
        if (it == m_single_gate_qubits.end() || qubits.empty()) {
            return false;
        }
        const auto& list = it->second;
        return list.empty() || std::find(list.begin(), list.end(), qubits[0]) != list.end();
    }
    const auto it = m_double_gate_qubits.find(type);
    if (it == m_double_gate_qubits.end() || qubits.size() < 2) {
        return false;
    }
    const auto& pairs = it->second;
    return pairs.empty() || std::find(pairs.begin(), pairs.end(),
                                      std::make_pair(qubits[0], qubits[1])) != pairs.end();
}

// Concatenates the errors of the matching entries in registration order. With A registered for
// every qubit and then B for qubit 3, qubit 3 yields A, B and qubit 1 yields A.
std::vector<QuantumError> NoiseModel::get_quantum_error(
    GateType type, const std::vector<std::size_t>& qubits) const {
    std::vector<QuantumError> errors;
    if (is_single_gate(type)) {
        if (!qubits.empty()) {
            for (const auto& e : m_single_errors) {
                if (e.type == type && (e.qubit == -1 || same_qubit(e.qubit, qubits[0]))) {
                    errors.insert(errors.end(), e.errors.begin(), e.errors.end());
                }
            }
        }
    } else if (qubits.size() >= 2) {
        for (const auto& e : m_double_errors) {
            const bool every_pair = e.qubit0 == -1 && e.qubit1 == -1;
            if (e.type == type && (every_pair || (same_qubit(e.qubit0, qubits[0]) &&
                                                  same_qubit(e.qubit1, qubits[1])))) {
                errors.insert(errors.end(), e.errors.begin(), e.errors.end());
            }
        }
    }
    if (errors.empty()) {
        throw std::runtime_error("get_quantum_error");
    }
    return errors;
}

// qubit is an index or -1 for every qubit. The error joins an existing entry where that keeps the
// order seen by lookups, otherwise it starts a new one at the end.
void NoiseModel::update_error_tuple(GateType type, std::int32_t qubit, const QuantumError& error) {
    if (!is_single_gate(type) || qubit < -1) {
        throw std::runtime_error("update quantum error tuple error");
    }
    // The latest entry of this kind that a lookup of `qubit` also sees: any
    // entry for an every-qubit registration, else the same qubit or every qubit.
    for (auto it = m_single_errors.rbegin(); it != m_single_errors.rend(); ++it) {
        if (it->type != type) {
            continue;
        }
        if (it->qubit == qubit) {
            it->errors.push_back(error);
            return;
        }
        // Stops at an entry that shares lookups with the new one. After A on 2 and B on every
        // qubit, C on 2 must follow B; joining the first entry would yield A, C, B. An entry for
        // qubit 3 in between is passed over, as no lookup sees both 2 and 3.
        if (qubit == -1 || it->qubit == -1) {
            break;
        }
    }
    m_single_errors.push_back({type, qubit, {error}});
}

void NoiseModel::update_error_tuple(GateType type, std::int32_t qubit0, std::int32_t qubit1,
                                    const QuantumError& error) {
    const bool every_pair = qubit0 == -1 && qubit1 == -1;
    // Either both qubits are -1 or both are real indices; a half-open pair such as (2, -1) is
    // rejected.
    if (!is_double_gate(type) || (!every_pair && (qubit0 < 0 || qubit1 < 0))) {
        throw std::runtime_error("update quantum error tuple error");
    }
    for (auto it = m_double_errors.rbegin(); it != m_double_errors.rend(); ++it) {
        if (it->type != type) {
            continue;
        }
        if (it->qubit0 == qubit0 && it->qubit1 == qubit1) {
            it->errors.push_back(error);
            return;
        }
        // Two different ordered pairs never match the same lookup, so only an every-pair
        // registration on either side ends the search.
        if (every_pair || (it->qubit0 == -1 && it->qubit1 == -1)) {
            break;
        }
    }
    m_double_errors.push_back({type, qubit0, qubit1, {error}});
}

void NoiseModel::set_single_gate_error(GateType type, const QuantumError& error,
                                       const std::vector<std::size_t>& qubits) {
    if (!is_single_gate(type)) {
        throw std::runtime_error("set qubits error");
    }
    // The whole list is checked before the first update, so an index out of range leaves the
    // entries untouched.
    check_qubit_range(qubits);
    if (qubits.empty()) {
        update_error_tuple(type, -1, error);
        return;
    }
    // Each qubit gets the error on its own entry. A repeated qubit would receive it twice, which
    // register_error() prevents by removing duplicates beforehand.
    for (std::size_t q : qubits) {
        update_error_tuple(type, static_cast<std::int32_t>(q), error);
    }
}

void NoiseModel::set_double_gate_error(GateType type, const QuantumError& error,
                                       const std::vector<std::size_t>& qubits) {
    if (is_single_gate(type)) {
        throw std::runtime_error("set qubits error");
    }
    if (qubits.empty()) {
        update_error_tuple(type, -1, -1, error);
        return;
    }
    if (qubits.size() < 2) {
        throw std::runtime_error("qubits size error : at least 2 qubits.");
    }
    check_qubit_range({qubits[0], qubits[1]});
    update_error_tuple(type, static_cast<std::int32_t>(qubits[0]),
                       static_cast<std::int32_t>(qubits[1]), error);
}

// Changes nothing in the model, so callers can run it before touching either record.
void NoiseModel::check_registration(const QuantumError& error, GateType type,
                                    const std::vector<std::size_t>& qubits) const {
    std::size_t arity = 1;
    if (is_double_gate(type)) {
        arity = 2;
        // An empty list is allowed here and stands for every pair.
        if (!qubits.empty() && qubits.size() != 2) {
            throw std::runtime_error("qubits size error : at least 2 qubits.");
        }
    } else if (!is_single_gate(type)) {
        report_error(__FILE__, kLineGateType, "add_quantum_error", "add_quantum_error gate type error.");
    }
    check_qubit_range(qubits);
    // Noise follows a gate on its targets; an error of another width could
    // never be applied there.
    if (error.qubit_num() != arity) {
        throw std::runtime_error("quantum error qubit num does not match the gate type.");
    }
}

// Expects arguments that passed check_registration(), because the coverage is changed before
// set_single_gate_error() or set_double_gate_error() runs its own checks.
void NoiseModel::register_error(const QuantumError& error, GateType type,
                                std::vector<std::size_t> qubits) {
    if (is_single_gate(type)) {
        NoiseUtils::unique_vector(qubits);
        auto found = m_single_gate_qubits.find(type);
        // For one gate type, {3, 1, 3} is stored as {1, 3}, and adding {2} makes it {1, 2, 3}. A
        // later empty list clears it to cover every qubit. After that, {5} leaves the coverage
        // empty but still records its error for qubit 5.
        if (found == m_single_gate_qubits.end()) {
            m_single_gate_qubits.emplace(type, qubits);
        } else if (!found->second.empty()) {
            // An every-qubit registration (empty list) stays every-qubit.
            if (qubits.empty()) {
                found->second.clear();
            } else {
                found->second.insert(found->second.end(), qubits.begin(), qubits.end());
                NoiseUtils::unique_vector(found->second);
            }
        }
        set_single_gate_error(type, error, qubits);
        return;
    }

    auto found = m_double_gate_qubits.find(type);
    if (qubits.empty()) {
        m_double_gate_qubits[type].clear();
    } else {
        // The pair keeps the caller's order and is not sorted, since lookups compare first with
        // first and second with second.
        const auto pair = std::make_pair(qubits[0], qubits[1]);
        if (found == m_double_gate_qubits.end()) {
            m_double_gate_qubits.emplace(type, std::vector<std::pair<std::size_t, std::size_t>>{pair});
        } else if (!found->second.empty() &&
                   std::find(found->second.begin(), found->second.end(), pair) ==
                       found->second.end()) {
            found->second.push_back(pair);
        }
    }
    set_double_gate_error(type, error, qubits);
}

void NoiseModel::add_quantum_error(const QuantumError& error, GateType type,
                                   std::vector<std::size_t> qubits) {
    check_registration(error, type, qubits);
    register_error(error, type, std::move(qubits));
}

void NoiseModel::add_quantum_error(const QuantumError& error, const std::vector<GateType>& types,
                                   const std::vector<std::size_t>& qubits) {
    // All types are validated before any is registered, so an exception for a late type does not
    // leave the earlier ones half applied. A list mixing single and double gates is rejected,
    // because one error cannot have both widths.
    for (GateType type : types) {
        check_registration(error, type, qubits);
    }
    for (GateType type : types) {
        register_error(error, type, qubits);
    }
}

void NoiseModel::add_all_qubit_quantum_error(const QuantumError& error, GateType type) {
    add_quantum_error(error, type, {});
}

void NoiseModel::add_all_qubit_quantum_error(const QuantumError& error,
                                             const std::vector<GateType>& types) {
    add_quantum_error(error, types, {});
}

void NoiseModel::add_read_out_error(const ReadOutMatrix& matrix, std::int32_t qubit) {
    if (matrix.size() != 2) {
        report_error(__FILE__, kLineReadOutRows, "add_read_out_error", "add_read_out_error arg error.");
    }
    if (!NoiseUtils::is_valid_read_out_matrix(matrix)) {
        report_error(__FILE__, kLineReadOutRow, "add_read_out_error",
                     "single qubit read out arg error.");
    }
    if (qubit < -1) {
        throw std::runtime_error("add_read_out_error qubit error.");
    }
    // Replaces an earlier matrix for the same key, whereas gate errors accumulate. The key -1
    // stands for every qubit.
    m_read_out[qubit] = matrix;
}

void NoiseModel::add_all_qubit_read_out_error(const ReadOutMatrix& matrix) {
    add_read_out_error(matrix, -1);
}

// A matrix set for the qubit itself takes precedence over the every-qubit one; the two are not
// combined. Returns null if neither exists. The pointer leads into this model and must not outlive
// it.
const NoiseModel::ReadOutMatrix* NoiseModel::find_read_out_error(std::size_t qubit) const {
    // Larger indices cannot have an entry of their own, so they skip the narrowing cast and go
    // straight to the fallback.
    if (qubit <= kMaxQubit) {
        const auto it = m_read_out.find(static_cast<std::int32_t>(qubit));
        if (it != m_read_out.end()) {
            return &it->second;
        }
    }
    const auto every = m_read_out.find(-1);
    return every != m_read_out.end() ? &every->second : nullptr;
}

}  // namespace Kelvara3

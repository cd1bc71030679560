// Circuits: appending, qubit cache, dagger and control marks, flattening.
#include "Core/QuantumCircuit/QCircuit.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "Core/QuantumCircuit/NameGenerator.h"

namespace Kelvara3 {

namespace {

// Keeps a circuit as an ordered list of gates and nested circuits, with controls and daggers
// recorded beside it as marks instead of being applied at once. A mark pairs a count with a
// payload and covers that many operations from the front of the list. marked_operations resolves
// the marks on a copy, and gate_operations calls it at each nesting level to get a flat gate list.
// Before a control or dagger is added, push_partial_marks writes marks that no longer span the
// whole list into the operations. The qubit cache is filled on demand and guarded by the
// up_to_date flag.
bool contains(const std::vector<std::size_t>& list, std::size_t q) {
    return std::find(list.begin(), list.end(), q) != list.end();
}

// A nested circuit covered by several marks of its parent would otherwise be
// offered the same qubit twice, which its own check refuses.
void add_missing_controls(QCircuit& circuit, const std::vector<std::size_t>& qs) {
    // Both the controls already present and repeats within qs are filtered: with {1} present, {1,
    // 3, 3} adds only {3}.
    const std::vector<std::size_t> have = circuit.control_qubits();
    std::vector<std::size_t> missing;
    for (std::size_t q : qs) {
        if (!contains(have, q) && !contains(missing, q)) {
            missing.push_back(q);
        }
    }
    if (!missing.empty()) {
        circuit.add_control_in_place(missing);
    }
}

}  // namespace

QCircuit::QCircuit() : m_register(0, std::string(), {}), m_name(NameGenerator::get_unique_name("QCircuit")) {}

QCircuit::QCircuit(std::size_t n) : QCircuit() {
    // The register takes a 32-bit signed size, so a larger n is refused before the narrowing cast
    // below.
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::runtime_error("QCircuit qubit count out of range.");
    }
    m_operations.reserve(100 * n);
    m_register = QuantumRegister(static_cast<std::int32_t>(n), std::string(), {});
}

// Existing marks keep their old count, so an operation appended after them is not covered: a
// dagger mark made at three operations does not reach the one at index 3.
QCircuit& QCircuit::operator<<(QGate gate) {
    m_operations.emplace_back(std::move(gate));
    m_register.up_to_date = false;
    return *this;
}

QCircuit& QCircuit::operator<<(QCircuit circuit) {
    m_operations.emplace_back(std::move(circuit));
    m_register.up_to_date = false;
    return *this;
}

bool QCircuit::is_dagger(const std::size_t& p) const {
    for (const auto& mark : m_dagger_marks) {
        // The count is one past the last covered index, hence the strict comparison. The first
        // mark that reaches past p decides, even if its flag is false.
        if (mark.first > p) {
            return mark.second;
        }
    }
    return false;
}

std::vector<std::size_t> QCircuit::control_qubits() const {
    if (m_control_marks.empty()) {
        return {};
    }
    // The front mark holds the complete list, because control_in_place adds each new qubit to
    // every mark. Adding {4, 5} to an unmarked circuit leaves lists {4, 5} and {5}.
    return m_control_marks.front().second;
}

// Adds qubits in the order they are first seen and never removes any. The size grows to the
// highest index plus one but does not drop below the size the register already had.
void QCircuit::update_qubits_cache() const {
    if (m_register.up_to_date) {
        return;
    }
    auto note = [this](const std::vector<std::size_t>& qs) {
        for (std::size_t q : qs) {
            if (!contains(m_register.qubits, q)) {
                m_register.qubits.push_back(q);
                m_register.size = std::max<std::int64_t>(m_register.size, static_cast<std::int64_t>(q) + 1);
            }
        }
    };
    for (const auto& node : m_operations) {
        if (const auto* gate = std::get_if<QGate>(&node)) {
            note(gate->qubits());
            note(gate->control_qubits());
        } else {
            const auto& circuit = std::get<QCircuit>(node);
            note(circuit.qubits());
            note(circuit.control_qubits());
        }
    }
    m_register.up_to_date = true;
}

std::vector<std::size_t> QCircuit::target_qubits() const {
    update_qubits_cache();
    return m_register.qubits;
}

std::vector<std::size_t> QCircuit::qubits() const {
    update_qubits_cache();
    // This circuit's own controls are read fresh and put first. They stay out of the cache, since
    // adding whole-circuit controls or clearing them does not reset up_to_date.
    std::vector<std::size_t> all = control_qubits();
    all.insert(all.end(), m_register.qubits.begin(), m_register.qubits.end());
    return all;
}

bool QCircuit::has_partial_marks() const {
    const std::size_t n = m_operations.size();
    for (const auto& mark : m_dagger_marks) {
        // A count that differs from the list length means operations were appended after the mark
        // was made.
        if (mark.first != n) return true;
    }
    for (const auto& mark : m_control_marks) {
        if (mark.first != n) return true;
    }
    return false;
}

void QCircuit::push_partial_marks() {
    if (!has_partial_marks()) {
        return;
    }
    // Build the marked list first so that a failure leaves the circuit as it was.
    std::vector<QCircuitNode> marked = marked_operations();
    m_operations = std::move(marked);
    m_dagger_marks.clear();
    m_control_marks.clear();
    // The operations may now carry controls that used to live in a mark, so the cache has to take
    // them in.
    m_register.up_to_date = false;
}

void QCircuit::control_in_place(const std::vector<std::size_t>& qs) {
    if (qs.empty()) {
        return;
    }
    // The list includes the current controls, so adding the same control again is refused too. The
    // whole of qs is checked against it before anything changes, so a refusal leaves the circuit
    // as it was.
    const std::vector<std::size_t> used = qubits();
    for (std::size_t c : qs) {
        if (contains(used, c)) {
            throw std::runtime_error("You have set an illegal control qubit " + std::to_string(c) + ".");
        }
    }
    push_partial_marks();
    const std::size_t n = m_operations.size();
    for (std::size_t c : qs) {
        m_control_marks.emplace_back(n, std::vector<std::size_t>{});
        for (auto& mark : m_control_marks) {
            mark.second.push_back(c);
        }
    }
}

QCircuit& QCircuit::add_control_in_place(const std::vector<std::size_t>& qs) {
    control_in_place(qs);
    return *this;
}

QCircuit QCircuit::control(const std::vector<std::size_t>& qs) const {
    QCircuit copy(*this);
    copy.control_in_place(qs);
    return copy;
}

void QCircuit::clear_control() { m_control_marks.clear(); }

// The inverse of A then B is the inverse of B then the inverse of A, so the order is reversed here
// while the flag tells marked_operations to invert each operation. A second call restores both
// order and flag.
QCircuit& QCircuit::dagger_in_place() {
    // This has to come before the reversal, which would otherwise move different operations into
    // the prefix that a partial mark covers.
    push_partial_marks();
    if (m_dagger_marks.empty()) {
        m_dagger_marks.emplace_back(m_operations.size(), true);
    } else {
        for (auto& mark : m_dagger_marks) {
            mark.second = !mark.second;
        }
    }
    std::reverse(m_operations.begin(), m_operations.end());
    return *this;
}

QCircuit QCircuit::dagger() const {
    QCircuit copy(*this);
    copy.dagger_in_place();
    return copy;
}

QCircuit& QCircuit::set_dagger(bool dagger) {
    push_partial_marks();
    // Any mark left at this point spans the whole list, so the front one gives the state, and no
    // mark counts as not daggered. dagger_in_place runs only on a real change, because it also
    // reverses the list.
    const bool daggered = !m_dagger_marks.empty() && m_dagger_marks.front().second;
    if (daggered != dagger) {
        dagger_in_place();
    } else if (m_dagger_marks.empty()) {
        m_dagger_marks.emplace_back(m_operations.size(), dagger);
    }
    return *this;
}

void QCircuit::clear() {
    m_operations.clear();
    m_dagger_marks.clear();
    m_control_marks.clear();
}

// The order is not reversed here, since dagger_in_place has already done that for this circuit.
// Nested circuits get their own dagger_in_place call, which reverses their contents in turn.
std::vector<QCircuitNode> QCircuit::marked_operations() const {
    std::vector<QCircuitNode> ops = m_operations;
    for (const auto& mark : m_control_marks) {
        const std::size_t end = std::min(mark.first, ops.size());
        for (std::size_t i = 0; i < end; ++i) {
            if (auto* gate = std::get_if<QGate>(&ops[i])) {
                gate->add_control_in_place(mark.second);
            } else {
                add_missing_controls(std::get<QCircuit>(ops[i]), mark.second);
            }
        }
    }
    for (const auto& mark : m_dagger_marks) {
        if (!mark.second) {
            continue;
        }
        const std::size_t end = std::min(mark.first, ops.size());
        for (std::size_t i = 0; i < end; ++i) {
            if (auto* gate = std::get_if<QGate>(&ops[i])) {
                gate->dagger_in_place();
            } else {
                std::get<QCircuit>(ops[i]).dagger_in_place();
            }
        }
    }
    return ops;
}

std::vector<QGate> QCircuit::gate_operations(bool only_double) const {
    std::vector<QGate> gates;
    // The marks of this level are already pushed into the nodes, so the recursion needs no outside
    // controls or dagger state. The list is a temporary copy, which is why gates can be moved out
    // of it.
    for (auto& node : marked_operations()) {
        if (auto* gate = std::get_if<QGate>(&node)) {
            if (!only_double || gate->qubits_num() == 2) {
                gates.push_back(std::move(*gate));
            }
        } else {
            std::vector<QGate> inner = std::get<QCircuit>(node).gate_operations(only_double);
            gates.insert(gates.end(), std::make_move_iterator(inner.begin()),
                         std::make_move_iterator(inner.end()));
        }
    }
    return gates;
}

}  // namespace Kelvara3

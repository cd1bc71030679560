// Variational templates: registering records and parameters, checking pairs,
// generating one layer of gates, and printing the records.
#include "VariationalCircuit/VarionTemplate.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "Core/QuantumCircuit/QuantumGate/CreateGate.h"
#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "VarionError.h"

namespace Kelvara3 {

namespace {

// Keeps the gates of one layer as an ordered list of records and replays them into a circuit on
// request. Params are numbered in one run across all gates, in registration order, and each number
// leads either to a fixed value or to a position in the parameter array. Generating and printing
// both walk the records from param 0 and advance by each record's param count, so the records, the
// counts and the two param maps must stay in step. Gates registered as a QGate are also kept whole
// and inserted as they are; pair records are built anew for each layer.
constexpr std::size_t kCounterLimit = std::numeric_limits<std::size_t>::max();
// A record stores its param count in a signed 8-bit integer, so 127 is the largest count that
// fits.
constexpr std::size_t kMaxGateParams = std::numeric_limits<std::int8_t>::max();
const char* const kRegisterGate = "VariationalQuantumCircuit VarionTemplate::register_gate";

// What a pair record of a kind must give: its qubit count (any for a
// barrier) and its parameter count. Kinds outside the gate factory's table
// are built through the kind constructor and take no parameters.
struct PairShape {
    // False by default, so an empty PairShape means that the kind is refused.
    bool buildable = false;
    // Lifts only the test on the number of qubits; repeated qubits are still refused.
    bool any_qubits = false;
    std::size_t qubits = 0;
    std::size_t params = 0;
};

// Asks the gate factory first and falls back to the fixed list of kinds below. A kind without a
// name is refused at once, since the factory is asked by name.
PairShape pair_shape(GateType type) {
    const auto& names = gate_type_name_map();
    const auto it = names.find(type);
    if (it == names.end()) return {};
    PairShape shape;
    if (create_gate_arity(it->second, shape.qubits, shape.params)) {
        shape.buildable = true;
        return shape;
    }
    // The values read as buildable, any_qubits, qubits, params: {true, false, 2, 0} is a kind on
    // exactly two qubits without params. A kind added here must also be one that build_pair_gate
    // can make through the kind constructor.
    switch (type) {
        case GateType::P0:
        case GateType::P1:
            return {true, false, 1, 0};
        case GateType::P00:
        case GateType::P11:
        case GateType::SQISWAP:
        case GateType::MS:
            return {true, false, 2, 0};
        case GateType::BARRIER:
            return {true, true, 0, 0};
        default:
            // "ORACLE" needs its matrix, which only a QGate carries; the rest
            // are no gates.
            return {};
    }
}

// Falls back to the number of the kind, because check_pair needs a text for its message even when
// the kind has no name.
std::string kind_text(GateType type) {
    const auto& names = gate_type_name_map();
    const auto it = names.find(type);
    if (it != names.end()) return it->second;
    return std::to_string(static_cast<std::int32_t>(type));
}

// Works on a copy, because sorting would otherwise change the order in which the gate uses its
// qubits. Sorting brings equal numbers together: {2, 0, 2} becomes {0, 2, 2} and the pair of 2s is
// found.
bool has_duplicates(std::vector<std::size_t> qubits) {
    std::sort(qubits.begin(), qubits.end());
    return std::adjacent_find(qubits.begin(), qubits.end()) != qubits.end();
}

// Throws on the first rule broken and changes nothing. For example, a P0 record on {3} without
// params passes, on {3, 4} it fails the qubit count, and an MS record on {1, 1} fails as a
// duplicate.
void check_pair(const VarionGatePair& pair) {
    const VariationalQuantumGate& record = pair.first;
    const std::size_t listed = pair.second.size();
    // The sign is tested first so that the cast sees only non-negative counts. As param_num cannot
    // exceed 127, a longer list can never match it.
    if (record.param_num < 0 || static_cast<std::size_t>(record.param_num) != listed) {
        throw std::runtime_error(varion_detail::error_block(
            kRegisterGate, "The param num of a variational gate should equal the length of its param list.",
            fmt::format("the param num is {} and the list holds {}.", static_cast<int>(record.param_num), listed)));
    }
    const PairShape shape = pair_shape(record.gate_type);
    const std::string kind = kind_text(record.gate_type);
    if (!shape.buildable) {
        throw std::runtime_error(varion_detail::error_block(
            kRegisterGate,
            "A variational gate should be of a gate kind made from qubits and params alone (an ORACLE gate "
            "is inserted as a QGate).",
            fmt::format("the kind is {}.", kind)));
    }
    // A barrier skips the count, so even an empty qubit list passes here.
    if ((!shape.any_qubits && record.qubits.size() != shape.qubits) || has_duplicates(record.qubits)) {
        throw std::runtime_error(varion_detail::error_block(
            kRegisterGate, "The qubits of a variational gate should be distinct and as many as its kind acts on.",
            fmt::format("a {} gate acts on {} qubits and the gate gives [{}].", kind,
                        shape.any_qubits ? std::string("any number of") : std::to_string(shape.qubits),
                        fmt::join(record.qubits, ", "))));
    }
    // The list length already equals param_num at this point, so this one test ties both to the
    // kind.
    if (listed != shape.params) {
        throw std::runtime_error(varion_detail::error_block(
            kRegisterGate, "The param num of a variational gate should be the number of params its kind takes.",
            fmt::format("a {} gate takes {} params and the gate gives {}.", kind, shape.params, listed)));
    }
}

// The gate of a pair record: through the gate factory where it knows the
// kind, else through the kind constructor; the record's dagger flag applies.
QGate build_pair_gate(const VariationalQuantumGate& record, const std::vector<double>& values) {
    const std::string& name = gate_type_name(record.gate_type);
    std::size_t qubits = 0;
    std::size_t params = 0;
    // This is the same factory test that pair_shape makes, so a kind accepted by check_pair takes
    // the matching branch here. The two counts are filled only because the call asks for them;
    // they were compared at registration.
    QGate gate = create_gate_arity(name, qubits, params)
                     ? create_gate(name, record.qubits, values)
                     : QGateImplementation::getInstance().implement(record.gate_type, record.qubits, {}, values);
    gate.set_dagger(record.dagger);
    return gate;
}

}  // namespace

// Every access to the parameter array goes through here, so a template without one fails with a
// clear message instead of following a null pointer.
Parameter& VarionTemplate::param() const {
    if (m_param_ref == nullptr) {
        throw std::runtime_error(varion_detail::error_block("VariationalQuantumCircuit VarionTemplate",
                                                            "A template should belong to a parameter array.",
                                                            "the template has none."));
    }
    return *m_param_ref;
}

// Runs last in a registration: the new record takes the old count as its id, so ids start at 0 and
// match the order of m_gate_s.
void VarionTemplate::count_gate() {
    ++m_gate_num;
    if (m_gate_num == kCounterLimit) {
        throw std::runtime_error(varion_detail::error_block(
            kRegisterGate, "The Total num of qgate shouldn't be equal or greater than SIZE_MAX.",
            "The Total num of qgate is SIZE_MAX."));
    }
}

// Wraps each double as a VarionParam and passes them to the other overload, so that params are
// numbered in one place only.
void VarionTemplate::register_param(const std::vector<double>& values) {
    std::vector<VarionParam> entries(values.begin(), values.end());
    register_param(entries);
}

// Gives each entry the next param id, whichever map it goes to. On an empty template, {0.5, [1,0],
// 2.0} stores ids 0 and 2 as fixed and id 1 as mutable, leaving m_param_num at 3 and
// m_mutable_param_num at 1.
void VarionTemplate::register_param(const std::vector<VarionParam>& entries) {
    for (const VarionParam& entry : entries) {
        if (const double* value = std::get_if<double>(&entry)) {
            m_param_id__fixed_val[m_param_num] = *value;
        } else {
            m_param_id__mutable_pos[m_param_num] = std::get<std::vector<std::size_t>>(entry);
            ++m_mutable_param_num;
        }
        ++m_param_num;
        if (m_param_num == kCounterLimit) {
            throw std::runtime_error(varion_detail::error_block(
                "VariationalQuantumCircuit VarionTemplate::register_param",
                "The Total num of param shouldn't be equal or greater than SIZE_MAX.",
                "The Total num of param is SIZE_MAX."));
        }
    }
}

// Must run before the param count is narrowed to 8 bits: 128 would turn into -128 and upset the
// walk over the param ids.
void VarionTemplate::check_gate(const QGate& gate) {
    const std::size_t params = gate.parameters().size();
    if (params > kMaxGateParams) {
        throw std::runtime_error(varion_detail::error_block(
            kRegisterGate, "A gate should have at most 127 params.",
            fmt::format("the {} gate has {} params.", gate.name(), params)));
    }
}

// Stores the gate twice under one id: as a record for order and printing, and whole for replay.
// Its params are registered as fixed values so that the ids of later gates still line up and
// display_gates can show them.
void VarionTemplate::register_gate(const QGate& gate) {
    check_gate(gate);
    const std::vector<double> params = gate.parameters();
    VariationalQuantumGate record;
    record.id = m_gate_num;
    record.qubits = gate.qubits();
    record.gate_type = gate.gate_type();
    record.dagger = gate.is_dagger();
    record.param_num = static_cast<std::int8_t>(params.size());
    m_gate_s.push_back(std::move(record));
    m_gate_id__qgate.emplace(m_gate_num, gate);
    register_param(params);
    count_gate();
}

// The pair is checked before anything is stored, so a refused pair leaves the template unchanged.
// The id it came with is overwritten.
void VarionTemplate::register_gate(VarionGatePair pair) {
    check_pair(pair);
    pair.first.id = m_gate_num;
    m_gate_s.push_back(std::move(pair.first));
    register_param(pair.second);
    count_gate();
}

// Returns false and leaves the slot untouched when the param is not fixed, which tells the caller
// to read the parameter array instead.
bool VarionTemplate::try_get_fixed_param_val(std::size_t param_id, std::size_t slot,
                                             std::vector<double>& values) const {
    const auto it = m_param_id__fixed_val.find(param_id);
    if (it == m_param_id__fixed_val.end()) return false;
    values[slot] = it->second;
    return true;
}

// An id that has no position makes at() throw, so this is called only after the fixed lookup has
// failed.
void VarionTemplate::get_mutable_param_val(std::size_t param_id, std::size_t slot,
                                           std::vector<double>& values) const {
    values[slot] = param().val_at(m_param_id__mutable_pos.at(param_id));
}

// A template without trainable params passes without needing a parameter array. A position may
// have fewer indices than the array has dims: with dims [2,3], [1] and [1,2] pass, while [2] and
// [0,0,0] fail.
void VarionTemplate::check_mutable_positions() const {
    if (m_mutable_param_num == 0) return;
    const Parameter& array = param();
    const std::vector<std::size_t> dims = array.dims();
    const char* const where = "VariationalQuantumCircuit VarionTemplate::check_mutable_positions";
    const char* const requirement = "Every trainable param should lie inside the parameter array.";
    // Going by id rather than through the map makes the error name the lowest failing param.
    for (std::size_t id = 0; id < m_param_num; ++id) {
        const auto it = m_param_id__mutable_pos.find(id);
        if (it == m_param_id__mutable_pos.end()) continue;
        const std::vector<std::size_t>& pos = it->second;
        if (array.size() == 0) {
            throw std::out_of_range(varion_detail::error_block(
                where, requirement,
                fmt::format("param {} is trainable at [{}], but the parameter array holds no values (dims [{}]).",
                            id, fmt::join(pos, ","), fmt::join(dims, ","))));
        }
        // The length is compared first and ends the loop early, so dims[k] is never read past its
        // end.
        bool inside = pos.size() <= dims.size();
        for (std::size_t k = 0; inside && k < pos.size(); ++k) inside = pos[k] < dims[k];
        if (!inside) {
            throw std::out_of_range(varion_detail::error_block(
                where, requirement,
                fmt::format("param {} is trainable at [{}], outside the dims [{}].", id, fmt::join(pos, ","),
                            fmt::join(dims, ","))));
        }
    }
}

// Appends one layer, with the mutable params read after the array is bound to slice. Param ids
// restart at 0 on each call, so every layer uses the same records with its own data. The array is
// required even if all params are fixed.
void VarionTemplate::add_a_layer_circuit_to(const double* slice, QCircuit& circuit) {
    param().bind_data(slice);
    std::size_t param_id = 0;
    std::vector<double> values;
    for (const VariationalQuantumGate& record : m_gate_s) {
        const auto kept = m_gate_id__qgate.find(record.id);
        if (kept != m_gate_id__qgate.end()) {
            circuit << kept->second;
            // The ids of a kept gate must still be skipped: after a kept gate with one param, a
            // pair record with two params reads ids 1 and 2.
            param_id += static_cast<std::size_t>(record.param_num);
            continue;
        }
        // The vector is reused between records; the loop below writes every slot, so no value of
        // an earlier gate remains.
        values.resize(static_cast<std::size_t>(record.param_num));
        for (std::size_t slot = 0; slot < values.size(); ++slot, ++param_id) {
            if (!try_get_fixed_param_val(param_id, slot, values)) get_mutable_param_val(param_id, slot, values);
        }
        circuit << build_pair_gate(record, values);
    }
}

// Only gates registered as a QGate have an entry, so the id of a pair record throws out_of_range
// just as an unknown id does.
Eigen::MatrixXcd VarionTemplate::get_oracle_matrix(std::size_t gate_id) const {
    const QGate& gate = m_gate_id__qgate.at(gate_id);
    if (gate.gate_type() != GateType::ORACLE) {
        throw std::out_of_range(varion_detail::error_block(
            "VariationalQuantumCircuit VarionTemplate::get_oracle_matrix",
            "The gate id should name an ORACLE gate.", fmt::format("gate {} is a {} gate.", gate_id, gate.name())));
    }
    return gate.matrix(false);
}

// Follows the same param numbering as add_a_layer_circuit_to. Only mutable params need the
// parameter array, for their labels.
void VarionTemplate::display_gates() const {
    std::ostream& out = std::cout;
    out << "---gates of a layer circuit:\n";
    std::size_t param_id = 0;
    for (const VariationalQuantumGate& record : m_gate_s) {
        out << "___\n"
            << "gate id:" << record.id << "\n"
            << "gate type:" << gate_type_name(record.gate_type) << "\n"
            << "qbits:";
        for (const std::size_t q : record.qubits) out << q << ",";
        // Without the cast, the stream would print the 8-bit count as a character.
        out << "\n"
            << "gate's params' total:" << static_cast<int>(record.param_num) << "\n"
            << "gate's params:" << "\n";
        // j is the place within the gate, counted from 1 for the reader, while param_id runs on
        // across all gates.
        for (int j = 1; j <= record.param_num; ++j, ++param_id) {
            out << " " << j << "th param";
            const auto fixed = m_param_id__fixed_val.find(param_id);
            if (fixed != m_param_id__fixed_val.end()) {
                out << " is fixed. It's val is " << fixed->second << "\n";
                continue;
            }
            const std::vector<std::size_t>& pos = m_param_id__mutable_pos.at(param_id);
            out << " is mutable. \n"
                << "   It's pos in parameters is:" << fmt::format("{}", fmt::join(pos, ","))
                << "\n   It's label is:" << param().label_of_element_at(pos) << "\n";
        }
    }
    out << "---\n";
    out.flush();
}

}  // namespace Kelvara3

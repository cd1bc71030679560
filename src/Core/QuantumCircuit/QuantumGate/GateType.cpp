// Display names of the gate kinds.
#include "Core/QuantumCircuit/QuantumGate/GateType.h"

#include "Core/Utilities/MadeOnce.h"

namespace Kelvara3 {

// Maps each listed gate kind to its text through one shared table, which gate_type_name and the
// QGate constructor both read. The strings matter beyond display: QGate stores one as its name,
// and the VimraIR writer prints that name as the gate keyword except for CP and RPHI. Changing a
// string here can therefore change written circuits.
const std::map<GateType, std::string>& gate_type_name_map() {
    static Immortal<const std::map<GateType, std::string>> table;
    return table.get([] {
        return std::map<GateType, std::string>{
            {GateType::GATE_NOP, "GATE_NOP"}, {GateType::GATE_UNDEFINED, "GATE_UNDEFINED"},
            {GateType::P0, "P0"},             {GateType::P1, "P1"},
            {GateType::I, "I"},               {GateType::X, "X"},
            {GateType::Y, "Y"},               {GateType::Z, "Z"},
            {GateType::X1, "X1"},             {GateType::Y1, "Y1"},
            {GateType::Z1, "Z1"},             {GateType::H, "H"},
            {GateType::T, "T"},               {GateType::S, "S"},
            {GateType::P, "P"},               {GateType::RX, "RX"},
            {GateType::RY, "RY"},             {GateType::RZ, "RZ"},
            {GateType::RPHI, "RPHI"},         {GateType::U1, "U1"},
            {GateType::U2, "U2"},             {GateType::U3, "U3"},
            {GateType::U4, "U4"},             {GateType::P00, "P00"},
            {GateType::P11, "P11"},           {GateType::CU, "CU"},
            {GateType::CNOT, "CNOT"},         {GateType::CZ, "CZ"},
            {GateType::CP, "CP"},             {GateType::MS, "MS"},
            {GateType::RYY, "RYY"},           {GateType::RXX, "RXX"},
            {GateType::RZZ, "RZZ"},           {GateType::RZX, "RZX"},
            {GateType::ISWAP, "ISWAP"},       {GateType::SQISWAP, "SQISWAP"},
            {GateType::SWAP, "SWAP"},         {GateType::ORACLE, "ORACLE"},
            {GateType::TOFFOLI, "TOFFOLI"},   {GateType::BARRIER, "BARRIER"},
            {GateType::MEASURE, "Measure"},
        };
    });
}

// Uses at, so a kind absent from the table throws std::out_of_range rather than gaining an empty
// entry.
const std::string& gate_type_name(GateType type) { return gate_type_name_map().at(type); }

namespace {
// Binding this reference calls gate_type_name_map while the file's globals are initialised, so the
// table is requested without waiting for a first lookup.
[[maybe_unused]] const auto& g_gate_names_on_load = gate_type_name_map();
}  // namespace

}  // namespace Kelvara3

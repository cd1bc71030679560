// The STL conversions of kelvara.varion, under the names its signatures show:
// list[int], list[float], list[str] and the pair of a variational gate record
// and its parameter list, "tuple[<record type>, list[Union[float, list[int]]]]".
// Only the names differ from pybind11's own list and tuple casters: what they
// accept (any sequence but str and bytes; floats are never indices) is theirs.
// Every unit of the module includes this header before it converts a list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "VariationalCircuit/VarionTemplate.h"

namespace pybind11 {
namespace detail {

template <class Value>
struct lowercase_list_caster : list_caster<std::vector<Value>, Value> {
    static constexpr auto name = const_name("list[") + make_caster<Value>::name + const_name("]");
};

template <>
struct type_caster<std::vector<std::size_t>> : lowercase_list_caster<std::size_t> {};
template <>
struct type_caster<std::vector<double>> : lowercase_list_caster<double> {};
template <>
struct type_caster<std::vector<std::string>> : lowercase_list_caster<std::string> {};
template <>
struct type_caster<std::vector<Kelvara3::VarionParam>> : lowercase_list_caster<Kelvara3::VarionParam> {};

// A sequence of exactly two items: the record (copied) and its parameter list.
template <>
class type_caster<Kelvara3::VarionGatePair>
    : public tuple_caster<std::pair, Kelvara3::VariationalQuantumGate, std::vector<Kelvara3::VarionParam>> {
public:
    static constexpr auto name = const_name("tuple[") + make_caster<Kelvara3::VariationalQuantumGate>::name +
                                 const_name(", ") + make_caster<std::vector<Kelvara3::VarionParam>>::name +
                                 const_name("]");
};

}  // namespace detail
}  // namespace pybind11

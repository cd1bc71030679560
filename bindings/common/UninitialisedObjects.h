// Every method of the package refuses an object whose `__init__` never ran
// (`Chi.__new__(Chi)`, or one whose `__init__` raised), as it refuses None.
// Such an object holds no C++ value. Where pybind11 turns an object into the
// C++ reference that a method takes (`self`, an argument, an item of a list
// argument, a cast in a method's body), it does not refuse one without a
// value: it allocates the value there and then, unconstructed, through the
// operator_new hook of the class (::operator new when it has none), and the
// method reads that memory. Each module entry ends with
// refuse_uninitialised_objects, which gives every class of the module a hook
// that raises TypeError
// "<module>.<Class>.__init__() was not called: the object holds no value"
// instead, so the conversion itself refuses the object, in this module and in
// every other module that converts the class. pybind11 calls the hook for
// nothing else: a constructor (`__init__`, `__setstate__` of an unpickling)
// fills the object without converting it, and so still makes it whole.
// One conversion runs where no C++ exception may leave: pybind11's buffer
// protocol (def_buffer), which no class of the package has; one that gets it
// must check `holder_constructed()` before the conversion.
//
// The hook takes only a size, not the class: each class gets its own
// instance of one template, which names the class its slot holds.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

#include <pybind11/pybind11.h>

namespace Kelvara3 {
namespace Bindings {

namespace detail {

// More than any module of the package registers; each module has its own.
constexpr std::size_t kRefusingSlots = 32;

using ValueAllocator = void* (*)(std::size_t);

// The class whose hook is slot i, in the order the module entry met them.
inline std::array<PyTypeObject*, kRefusingSlots> g_refusing_classes{};

template <std::size_t Slot>
void* refuse_uninitialised_value(std::size_t /*size*/) {
    throw pybind11::type_error(std::string(g_refusing_classes[Slot]->tp_name) +
                               ".__init__() was not called: the object holds no value");
}

template <std::size_t... Slots>
constexpr std::array<ValueAllocator, sizeof...(Slots)> refusing_hooks(std::index_sequence<Slots...>) {
    return {{&refuse_uninitialised_value<Slots>...}};
}

}  // namespace detail

// Call once, after the module registered all its classes.
inline void refuse_uninitialised_objects(const pybind11::module_& m) {
    static constexpr auto hooks = detail::refusing_hooks(std::make_index_sequence<detail::kRefusingSlots>());
    std::size_t used = 0;
    for (const auto& entry : pybind11::dict(m.attr("__dict__"))) {
        const pybind11::handle cls = entry.second;
        if (!PyType_Check(cls.ptr())) continue;
        auto* const type = reinterpret_cast<PyTypeObject*>(cls.ptr());
        pybind11::detail::type_info* const info = pybind11::detail::get_type_info(type);
        if (info == nullptr || info->type != type) continue;
        if (used == hooks.size()) throw std::length_error("more classes than refuse_uninitialised_objects has hooks");
        detail::g_refusing_classes[used] = type;
        info->operator_new = hooks[used];
        ++used;
    }
}

}  // namespace Bindings
}  // namespace Kelvara3

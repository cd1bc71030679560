// Every method of the package refuses None as `self`. pybind11 hands `self` to
// a bound member function pointer (and to any lambda that takes a pointer) as a
// pointer, and its pointer conversion turns None into nullptr; it refuses None
// for `self` only where the method was registered with named arguments, whose
// first argument record it marks so. Calling such a method unbound with None,
// `Matrix.col_total(None)`, would run the member on nullptr. Each module entry
// ends with refuse_none_as_self, which gives that mark to every method of
// every class the module registered, however the method was bound, so None is
// refused with TypeError like any object of another class.
//
// The same pass settles the one accessor of pybind11 that trusts its argument
// more: the `__doc__` of an enumeration, computed on access by a getter that
// reads its argument as the type (`vars(GateType)["__doc__"].fget(GateType.H)`
// would read past the member). Once the module is registered that text no
// longer changes, so the class keeps it as plain text.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

namespace Kelvara3 {
namespace Bindings {

namespace detail {

// The record pybind11 keeps for a function it made, or nullptr for any other
// callable (a method inherited from Python's own types, say).
inline pybind11::detail::function_record* function_record_of(pybind11::handle callable) {
    const pybind11::handle function = pybind11::detail::get_function(callable);
    if (!function || !PyCFunction_Check(function.ptr())) return nullptr;
    PyObject* const capsule = PyCFunction_GET_SELF(function.ptr());
    if (capsule == nullptr || !PyCapsule_CheckExact(capsule)) return nullptr;
    const auto record = pybind11::reinterpret_borrow<pybind11::capsule>(capsule);
    if (!pybind11::detail::is_function_record_capsule(record)) return nullptr;
    return record.get_pointer<pybind11::detail::function_record>();
}

// Marks the first argument of every overload that is a method as one that
// None does not match, as pybind11 marks it for methods with named arguments.
// Constructors are left alone: pybind11 checks their `self` itself.
inline void refuse_none_as_first_argument(pybind11::handle callable) {
    for (auto* overload = function_record_of(callable); overload != nullptr; overload = overload->next) {
        if (!overload->is_method || overload->is_constructor) continue;
        if (overload->args.empty()) {
            // Unnamed, as the argument was: it still cannot be given by keyword
            // (and pybind11 frees the names it copied itself, never this one).
            overload->args.emplace_back(nullptr, nullptr, pybind11::handle(), /*convert=*/true, /*none=*/false);
        } else {
            overload->args.front().none = false;
        }
    }
}

// The text of a `__doc__` that a getter computes, stored in its place.
inline void settle_computed_doc(const pybind11::handle& cls) {
    const pybind11::dict members(cls.attr("__dict__"));
    if (!members.contains("__doc__")) return;
    const pybind11::object doc = members["__doc__"];
    if (!PyObject_TypeCheck(doc.ptr(), &PyProperty_Type)) return;
    const pybind11::object text = cls.attr("__doc__");
    pybind11::delattr(cls, "__doc__");
    pybind11::setattr(cls, "__doc__", text);
}

}  // namespace detail

// Call once, after the module registered all its classes. Methods, operators
// and the accessors of properties are reached; static methods have no `self`.
inline void refuse_none_as_self(const pybind11::module_& m) {
    for (const auto& entry : pybind11::dict(m.attr("__dict__"))) {
        const pybind11::handle cls = entry.second;
        if (!PyType_Check(cls.ptr()) ||
            pybind11::detail::get_type_info(reinterpret_cast<PyTypeObject*>(cls.ptr())) == nullptr) {
            continue;
        }
        detail::settle_computed_doc(cls);
        for (const auto& member : pybind11::dict(cls.attr("__dict__"))) {
            const pybind11::handle value = member.second;
            if (PyObject_TypeCheck(value.ptr(), &PyProperty_Type)) {
                for (const char* accessor : {"fget", "fset", "fdel"}) {
                    detail::refuse_none_as_first_argument(value.attr(accessor));
                }
            } else if (!PyObject_TypeCheck(value.ptr(), &PyStaticMethod_Type)) {
                detail::refuse_none_as_first_argument(value);
            }
        }
    }
}

}  // namespace Bindings
}  // namespace Kelvara3

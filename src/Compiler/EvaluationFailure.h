// The evaluator's two failures, shared by the expression nodes and the exact
// integer arithmetic of indices: each is written on the error stream and
// thrown as std::runtime_error with the same text.
#pragma once

#include <iostream>
#include <stdexcept>

namespace CompilerParser::evaluation {

constexpr const char* kNotValid = "Statement | The expression is not valid or not be supported. Exit. \n";
constexpr const char* kDivisionByZero = "Statement | For a/b, b shouldn't be zero. Here, b is zero. Exit.\n";

[[noreturn]] inline void fail(const char* text) {
    std::cerr << text;
    throw std::runtime_error(text);
}

}  // namespace CompilerParser::evaluation

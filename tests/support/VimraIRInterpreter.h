// A small, deliberately naive reader of the written circuit text, used only by
// the tests: it turns the text back into full-space unitaries (between
// measurements) so that the writer can be checked against the gates it was
// given. It knows nothing about circuits, marks or flattening; CONTROL and
// DAGGER blocks are given their textbook meaning on whole matrices:
//   CONTROL qs { body }  ->  (I - P) + P * U(body),  P = projector on "all qs are 1"
//   DAGGER { g1 g2 g3 }  ->  (g3 g2 g1)^dagger, i.e. g3^dag runs first
// Everything is dense and brute force; keep n small.
#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Core>

namespace vimrair_ref {

using Matrix = Eigen::MatrixXcd;

// Full 2^n x 2^n matrix of `local`, a 2^k x 2^k operator indexed
// little-endian over `qubits` sorted ascending (qubit qubits[j] is bit j of
// the local index). The qubits must be distinct and below n.
inline Matrix embed(const Matrix& local, std::vector<std::size_t> qubits, std::size_t n) {
    std::sort(qubits.begin(), qubits.end());
    if (std::adjacent_find(qubits.begin(), qubits.end()) != qubits.end())
        throw std::runtime_error("embed: repeated qubit");
    const std::size_t k = qubits.size();
    if (local.rows() != (Eigen::Index(1) << k) || local.cols() != local.rows())
        throw std::runtime_error("embed: matrix size does not match the qubits");
    std::size_t mask = 0;
    for (std::size_t q : qubits) {
        if (q >= n) throw std::runtime_error("embed: qubit beyond the register");
        mask |= std::size_t(1) << q;
    }
    auto local_index = [&](std::size_t full) {
        std::size_t idx = 0;
        for (std::size_t j = 0; j < k; ++j) idx |= ((full >> qubits[j]) & 1u) << j;
        return idx;
    };
    const std::size_t dim = std::size_t(1) << n;
    Matrix out = Matrix::Zero(Eigen::Index(dim), Eigen::Index(dim));
    for (std::size_t r = 0; r < dim; ++r)
        for (std::size_t c = 0; c < dim; ++c)
            if ((r & ~mask) == (c & ~mask))
                out(Eigen::Index(r), Eigen::Index(c)) =
                    local(Eigen::Index(local_index(r)), Eigen::Index(local_index(c)));
    return out;
}

// Textbook controlled version of a full-space unitary: U where every control
// bit is 1, identity elsewhere. U must not act on the controls.
inline Matrix controlled(const Matrix& u, const std::vector<std::size_t>& controls, std::size_t n) {
    const std::size_t dim = std::size_t(1) << n;
    std::size_t mask = 0;
    for (std::size_t q : controls) {
        if (q >= n) throw std::runtime_error("controlled: qubit beyond the register");
        mask |= std::size_t(1) << q;
    }
    Matrix p = Matrix::Zero(Eigen::Index(dim), Eigen::Index(dim));
    for (std::size_t i = 0; i < dim; ++i)
        if ((i & mask) == mask) p(Eigen::Index(i), Eigen::Index(i)) = 1.0;
    if ((p * u - u * p).norm() > 1e-9)
        throw std::runtime_error("controlled: body acts on a control qubit");
    const Matrix id = Matrix::Identity(Eigen::Index(dim), Eigen::Index(dim));
    return (id - p) + p * u;
}

struct Event {
    enum Kind { Unitary, Measure, Kraus } kind = Unitary;
    Matrix unitary;             // Unitary: product of the gates since the last event
    std::size_t qubit = 0;      // Measure
    std::size_t cbit = 0;       // Measure
};

struct Program {
    std::size_t qinit = 0;
    std::size_t creg = 0;
    std::vector<Event> events;  // consecutive gates merged into one Unitary event
};

// Full-space matrix of one gate line (keyword, targets in written order,
// parameters) on n qubits; supplied by the test.
using GateLine = std::function<Matrix(const std::string& keyword, const std::vector<std::size_t>& targets,
                                      const std::vector<double>& parameters, std::size_t n)>;

namespace detail {

inline std::vector<std::string> split_lines(const std::string& text) {
    if (!text.empty() && text.back() != '\n') throw std::runtime_error("text does not end with a newline");
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

inline std::size_t parse_index(const std::string& s, std::size_t& pos) {
    if (pos >= s.size() || s[pos] < '0' || s[pos] > '9') throw std::runtime_error("expected an index in: " + s);
    if (s[pos] == '0' && pos + 1 < s.size() && s[pos + 1] >= '0' && s[pos + 1] <= '9')
        throw std::runtime_error("leading zero in: " + s);
    std::size_t v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') v = v * 10 + std::size_t(s[pos++] - '0');
    return v;
}

inline void expect(const std::string& s, std::size_t& pos, const std::string& lit) {
    if (s.compare(pos, lit.size(), lit) != 0) throw std::runtime_error("expected '" + lit + "' in: " + s);
    pos += lit.size();
}

// "q[a],q[b],..." starting at pos; stops before anything that is not ",q[".
inline std::vector<std::size_t> parse_qubits(const std::string& s, std::size_t& pos) {
    std::vector<std::size_t> qs;
    expect(s, pos, "q[");
    qs.push_back(parse_index(s, pos));
    expect(s, pos, "]");
    while (s.compare(pos, 3, ",q[") == 0) {
        pos += 3;
        qs.push_back(parse_index(s, pos));
        expect(s, pos, "]");
    }
    return qs;
}

inline std::size_t parse_header(const std::string& line, const std::string& key) {
    if (!starts_with(line, key)) throw std::runtime_error("expected header " + key + " got: " + line);
    std::size_t pos = key.size();
    const std::size_t v = parse_index(line, pos);
    if (pos != line.size()) throw std::runtime_error("junk after header: " + line);
    return v;
}

class Reader {
public:
    Reader(std::vector<std::string> lines, const GateLine& gate) : lines_(std::move(lines)), gate_(gate) {}

    Program run() {
        Program prog;
        if (lines_.size() < 2) throw std::runtime_error("missing headers");
        prog.qinit = parse_header(lines_[0], "QINIT ");
        prog.creg = parse_header(lines_[1], "CREG ");
        n_ = prog.qinit;
        pos_ = 2;
        Matrix acc = identity();
        bool pending = false;
        auto flush = [&] {
            if (pending) prog.events.push_back(Event{Event::Unitary, acc, 0, 0});
            acc = identity();
            pending = false;
        };
        while (pos_ < lines_.size()) {
            const std::string& line = lines_[pos_];
            if (starts_with(line, "MEASURE ")) {
                flush();
                std::size_t p = 8;
                expect(line, p, "q[");
                Event e;
                e.kind = Event::Measure;
                e.qubit = parse_index(line, p);
                expect(line, p, "],c[");
                e.cbit = parse_index(line, p);
                expect(line, p, "]");
                if (p != line.size()) throw std::runtime_error("junk after measurement: " + line);
                prog.events.push_back(e);
                ++pos_;
            } else if (line == "// Karus") {
                flush();
                prog.events.push_back(Event{Event::Kraus, Matrix(), 0, 0});
                ++pos_;
            } else if (line.empty()) {
                ++pos_;
            } else {
                acc = statement() * acc;
                pending = true;
            }
        }
        flush();
        return prog;
    }

private:
    Matrix identity() const {
        const auto dim = Eigen::Index(1) << n_;
        return Matrix::Identity(dim, dim);
    }

    // One gate line or one block; advances pos_ past it.
    Matrix statement() {
        const std::string line = lines_[pos_++];
        if (starts_with(line, "CONTROL ")) {
            std::size_t p = 8;
            const auto controls = parse_qubits(line, p);
            if (p != line.size()) throw std::runtime_error("junk after controls: " + line);
            return controlled(body("ENDCONTROL"), controls, n_);
        }
        if (line == "DAGGER") return body("ENDDAGGER").adjoint();
        return gate_line(line);
    }

    // Statements up to the closing keyword; gates in text order, so the first
    // line acts first.
    Matrix body(const std::string& closer) {
        Matrix acc = identity();
        while (true) {
            if (pos_ >= lines_.size()) throw std::runtime_error("unclosed block, expected " + closer);
            const std::string& line = lines_[pos_];
            if (line == closer) {
                ++pos_;
                return acc;
            }
            if (line.empty()) {
                ++pos_;
                continue;
            }
            if (starts_with(line, "MEASURE ") || line == "// Karus")
                throw std::runtime_error("non-unitary line inside a block: " + line);
            acc = statement() * acc;
        }
    }

    Matrix gate_line(const std::string& line) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos || blank == 0) throw std::runtime_error("not a gate line: " + line);
        const std::string keyword = line.substr(0, blank);
        std::size_t p = blank + 1;
        const auto targets = parse_qubits(line, p);
        std::vector<double> params;
        if (p < line.size()) {
            expect(line, p, ",(");
            while (true) {
                const char* begin = line.c_str() + p;
                char* end = nullptr;
                const double v = std::strtod(begin, &end);
                if (end == begin) throw std::runtime_error("bad parameter in: " + line);
                params.push_back(v);
                p += std::size_t(end - begin);
                if (p < line.size() && line[p] == ',') {
                    ++p;
                    continue;
                }
                expect(line, p, ")");
                break;
            }
            if (p != line.size()) throw std::runtime_error("junk after parameters: " + line);
        }
        return gate_(keyword, targets, params, n_);
    }

    std::vector<std::string> lines_;
    const GateLine& gate_;
    std::size_t n_ = 0;
    std::size_t pos_ = 0;
};

}  // namespace detail

inline Program interpret(const std::string& text, const GateLine& gate) {
    return detail::Reader(detail::split_lines(text), gate).run();
}

}  // namespace vimrair_ref

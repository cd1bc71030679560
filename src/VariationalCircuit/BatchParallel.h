// Running the circuits of a batch on the OpenMP team while keeping the
// outcome of a sequential loop: every circuit is independent, and when some
// fail, the error of the lowest failing position is the one reported, as a
// loop that stops at its first error would report it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

namespace Kelvara3 {
namespace varion_detail {

class BatchErrors {
public:
    explicit BatchErrors(std::size_t count) : m_errors(count), m_first_failure(count) {}

    // Runs f for position k unless a lower position has already failed (a
    // sequential loop would never have reached k), keeping its error.
    template <class F>
    void run(std::size_t k, F&& f) {
        if (k > m_first_failure.load(std::memory_order_relaxed)) return;
        try {
            f();
        } catch (...) {
            m_errors[k] = std::current_exception();
            std::size_t seen = m_first_failure.load(std::memory_order_relaxed);
            while (k < seen && !m_first_failure.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
            }
        }
    }

    // The lowest failing position, or the count when none failed.
    std::size_t first_failure() const { return m_first_failure.load(); }
    void rethrow_first() const {
        const std::size_t k = first_failure();
        if (k < m_errors.size()) std::rethrow_exception(m_errors[k]);
    }

private:
    std::vector<std::exception_ptr> m_errors;
    std::atomic<std::size_t> m_first_failure;
};

// f(k) for every k in [begin, end), spread over the OpenMP team when there is
// more than one; f must not throw (wrap it in BatchErrors::run).
template <class F>
void parallel_for(std::size_t begin, std::size_t end, const F& f) {
    const auto first = static_cast<std::int64_t>(begin);
    const auto last = static_cast<std::int64_t>(end);
#pragma omp parallel for schedule(dynamic, 1) if (last - first > 1)
    for (std::int64_t i = first; i < last; ++i) f(static_cast<std::size_t>(i));
}

}  // namespace varion_detail
}  // namespace Kelvara3

// The parameter array of a variational circuit: its dimension sizes with
// optional dimension labels, optional labels on single elements, and a view
// bound to one layer's slice of the caller's values at a time. Elements are
// named by multi-indices; an element's text id is each index in decimal
// followed by "_" ([1, 2] is "1_2_").
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "VariationalCircuit/NdArray.h"

namespace Kelvara3 {

class Parameter {
public:
    Parameter() = default;

    // Sizes only: the dimension labels stay as they were.
    void set_dims_info(const std::vector<std::size_t>& sizes);
    // Sizes and labels; the labels replace the old ones, and a label given
    // twice names its first dimension.
    void set_dims_info(const std::vector<std::size_t>& sizes, const std::vector<std::string>& labels);

    std::vector<std::size_t> dims() const { return m_dim_id__dim_size_s; }
    // 0 until the sizes are first set; then their product (1 for none).
    std::size_t size() const { return m_size; }
    std::size_t dim_size_of(std::size_t n) const;
    std::size_t dim_size_of(const std::string& label) const;
    std::string label_of_dim(std::size_t n) const;

    // Binds the view to one slice of values laid out with this array's sizes.
    void bind_data(const double* data);
    double val_at(const std::vector<std::size_t>& idx) const;

    // The multi-index itself once its entry count matches the dimensions;
    // entries are not compared with the sizes here (generation does that).
    std::vector<std::size_t> pos_at(const std::vector<std::size_t>& idx_in_dim_s) const;
    // The same, labelling the element first (a refused label only warns).
    std::vector<std::size_t> pos_at(const std::vector<std::size_t>& idx, const std::string& label);
    // The element bearing the label; empty when none does.
    std::vector<std::size_t> pos_at(const std::string& label) const;
    // Whether an element bears the label (the empty multi-index may, so an
    // empty pos_at does not tell), and whether a dimension does.
    bool labels_an_element(const std::string& label) const { return m_label__element_id.count(label) != 0; }
    bool labels_a_dim(const std::string& label) const { return m_dim_label__dim_id.count(label) != 0; }
    std::vector<std::size_t> operator()(const std::vector<std::size_t>& idx) const { return pos_at(idx); }
    std::vector<std::size_t> operator()(const std::vector<std::size_t>& idx, const std::string& label) {
        return pos_at(idx, label);
    }
    std::vector<std::size_t> operator()(const std::string& label) const { return pos_at(label); }

    static std::string element_id_at(const std::vector<std::size_t>& idx);
    // Reads each run of characters before a "_" as a decimal number;
    // characters after the last "_" are ignored.
    static std::vector<std::size_t> pos_of_element_id(const std::string& id);

    // An element keeps its first label and a label names one element: a
    // second label for the element, or a label already borne, is refused with
    // a warning on the error stream and changes nothing.
    void set_label_of_element(const std::vector<std::size_t>& idx, const std::string& label);
    // Empty when the element has no label.
    std::string label_of_element_at(const std::vector<std::size_t>& idx) const;

private:
    std::vector<std::size_t> m_dim_id__dim_size_s;
    std::vector<std::string> m_dim_label_s;
    std::unordered_map<std::string, std::size_t> m_dim_label__dim_id;
    std::unordered_map<std::string, std::string> m_element_id__label;
    std::unordered_map<std::string, std::string> m_label__element_id;
    std::size_t m_size = 0;
    NdArray m_array;
};

}  // namespace Kelvara3

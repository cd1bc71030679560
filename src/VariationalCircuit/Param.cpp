// Parameter arrays: sizes, labels, element ids and the bound view.
#include "VariationalCircuit/Param.h"

#include <iostream>
#include <sstream>
#include <stdexcept>

namespace Kelvara3 {

namespace {

const char* const kPosAtHead =
    "Warrning. "
    "<Code Position> Param Parameter::pos_at\n"
    "<Expectation> Only Nd array support using n idx \n"
    "<Problem> Now, idx_in_dim_s.size() !=m_dim_id__dim_size_s.size ()\n";
const char* const kPosAtResult = "<Result> Do noting. throw \nError\n";
const char* const kSameLabelWarning =
    "Warrning. <Position> Param"
    "<Expectation> array elements' Labels should be different."
    "<Problem> Now, there be some same labels."
    "<Result> Done nothing."
    "\n";

}  // namespace

// The product is taken before anything is stored, so sizes that overflow throw and leave the old
// ones in place.
void Parameter::set_dims_info(const std::vector<std::size_t>& sizes) {
    const std::size_t size = NdArray::product_of(sizes);
    m_dim_id__dim_size_s = sizes;
    m_size = size;
}

void Parameter::set_dims_info(const std::vector<std::size_t>& sizes, const std::vector<std::string>& labels) {
    set_dims_info(sizes);
    m_dim_label_s = labels;
    // Stale labels of an earlier call must not keep naming a dimension.
    m_dim_label__dim_id.clear();
    // emplace keeps the first entry, so a label given twice names the lower dimension.
    for (std::size_t i = 0; i < labels.size(); ++i) m_dim_label__dim_id.emplace(labels[i], i);
}

std::size_t Parameter::dim_size_of(std::size_t n) const { return m_dim_id__dim_size_s.at(n); }

// Both lookups throw std::out_of_range: the inner one for an unknown label, the outer one for a
// label whose position has no size, as the two lists may differ in length.
std::size_t Parameter::dim_size_of(const std::string& label) const {
    return m_dim_id__dim_size_s.at(m_dim_label__dim_id.at(label));
}

std::string Parameter::label_of_dim(std::size_t n) const { return m_dim_label_s.at(n); }

// The view takes the sizes as they are now, so set them before binding and bind again after
// changing them.
void Parameter::bind_data(const double* data) { m_array.bind_data(data, m_dim_id__dim_size_s); }

double Parameter::val_at(const std::vector<std::size_t>& idx) const { return m_array.at(idx); }

std::vector<std::size_t> Parameter::pos_at(const std::vector<std::size_t>& idx_in_dim_s) const {
    if (idx_in_dim_s.size() != m_dim_id__dim_size_s.size()) {
        throw std::runtime_error(std::string(kPosAtHead) + kPosAtResult);
    }
    return idx_in_dim_s;
}

// Labels the element as a side effect, unlike the overload without a label. The index comes back
// even when set_label_of_element refuses the label with a warning.
std::vector<std::size_t> Parameter::pos_at(const std::vector<std::size_t>& idx, const std::string& label) {
    if (idx.size() != m_dim_id__dim_size_s.size()) throw std::runtime_error(kPosAtHead);
    set_label_of_element(idx, label);
    return idx;
}

// An unknown label gives an empty position rather than an error. The element of a Parameter
// without dims has an empty position too, so a caller that must tell them apart has to check the
// label first.
std::vector<std::size_t> Parameter::pos_at(const std::string& label) const {
    const auto it = m_label__element_id.find(label);
    if (it == m_label__element_id.end()) return {};
    return pos_of_element_id(it->second);
}

// Every entry is closed by an underscore, so {1, 12} becomes "1_12_" and cannot be confused with
// {11, 2}, "11_2_". pos_of_element_id relies on the closing one.
std::string Parameter::element_id_at(const std::vector<std::size_t>& idx) {
    std::ostringstream id;
    for (const std::size_t i : idx) id << i << '_';
    return id.str();
}

// Inverse of element_id_at: a number is stored when its underscore is reached, so "1_12_" gives
// {1, 12} and an empty id gives an empty position.
std::vector<std::size_t> Parameter::pos_of_element_id(const std::string& id) {
    std::vector<std::size_t> pos;
    std::string digits;
    for (const char c : id) {
        if (c != '_') {
            digits += c;
            continue;
        }
        pos.push_back(static_cast<std::size_t>(std::stoul(digits, nullptr, 10)));
        digits.clear();
    }
    return pos;
}

void Parameter::set_label_of_element(const std::vector<std::size_t>& idx, const std::string& label) {
    const std::string id = element_id_at(idx);
    // Both maps stay inverse to each other: an element that is already
    // labelled, or a label that already names an element, is left alone.
    if (m_element_id__label.count(id) != 0 || m_label__element_id.count(label) != 0) {
        // A clash only warns, so the first labelling stands and the caller carries on.
        std::cerr << kSameLabelWarning;
        return;
    }
    m_element_id__label.emplace(id, label);
    m_label__element_id.emplace(label, id);
}

std::string Parameter::label_of_element_at(const std::vector<std::size_t>& idx) const {
    const auto it = m_element_id__label.find(element_id_at(idx));
    return it == m_element_id__label.end() ? std::string() : it->second;
}

}  // namespace Kelvara3

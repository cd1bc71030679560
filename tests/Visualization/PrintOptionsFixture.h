// Tests that print: the print options start at their load-time values and
// are put back afterwards, whatever a test changed or erased.
#pragma once

#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

#include "Visualization/KelvaraOptions.h"

class PrintOptionsFixture : public testing::Test {
protected:
    void SetUp() override {
        m_saved = options();
        options() = {{"precision", 8}, {"param_show", 1}, {"linewidth", 120}};
    }
    void TearDown() override { options() = m_saved; }

    static std::unordered_map<std::string, int>& options() { return Kelvara3::KelvaraOptions::cout_options(); }

private:
    std::unordered_map<std::string, int> m_saved;
};

// Names the cases of a value-parameterised suite after their `name` field, so that each test
// name says which case it runs.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace gm {

struct CaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

} // namespace gm

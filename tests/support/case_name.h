#pragma once

#include <gtest/gtest.h>

#include <string>

// Names a parameterised test by its case's `name` field.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// Names a parameterised test by its case's `tag` field.
struct CaseTag {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.tag;
    }
};

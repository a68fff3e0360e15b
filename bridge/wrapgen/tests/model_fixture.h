// Each model test starts from an empty model, an empty type-library registry and the
// default options, and leaves them so.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "wrapgen/model.h"
#include "wrapgen/options.h"
#include "wrapgen/typelib_registry.h"

namespace wrapgen::testing {

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        FreeTypeModel();
        ResetTypelibRegistry();
        resetProcessOptions();
    }
    static void setOption(long id, bool on) { processOptions().flags[id] = on; }
};

}  // namespace wrapgen::testing

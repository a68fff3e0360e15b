// APR started once for a unit test program, with a pool per test.
#pragma once

#include <apr_general.h>
#include <apr_pools.h>

#include <gtest/gtest.h>

#include "apr_owners.h"

namespace sockrelay::test {

class AprTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(apr_initialize(), APR_SUCCESS); }
    void SetUp() override { pool_ = makePool(nullptr); }
    apr_pool_t* Pool() { return pool_.get(); }

private:
    UniquePool pool_;
};

}  // namespace sockrelay::test

// The compiler and the dumper link without the matcher and the start search:
// this program is built from their files and the shared rx_program.cpp alone.

#include <gtest/gtest.h>

#include <string>

#include "rx_program.h"

namespace {

TEST(RxAlone, CompilerAndDumperNeedNoMatcher) {
    regex_program r;
    ASSERT_EQ(rx_compile(&r, 0, "a+b"), nullptr);
    char listing[4096];
    size_t n = rx_dump(&r, listing, sizeof listing);
    ASSERT_LT(n, sizeof listing);
    EXPECT_NE(std::string(listing).find("EXACT"), std::string::npos) << listing;
}

} // namespace

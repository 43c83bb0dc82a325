// The library's facts: its version.

#include <gtest/gtest.h>

#include "tests/helpers.h"

namespace alzw::test {
namespace {

TEST(Facts, VersionIsTheProjectVersion) {
  EXPECT_EQ(ALZW_VERSION_MAJOR, ALZW_PROJECT_VERSION_MAJOR);
  EXPECT_EQ(ALZW_VERSION_MINOR, ALZW_PROJECT_VERSION_MINOR);
  EXPECT_EQ(ALZW_VERSION_PATCH, ALZW_PROJECT_VERSION_PATCH);
  EXPECT_EQ(ALZW_VERSION_NUMBER, ALZW_PROJECT_VERSION_MAJOR * 10000 +
                                     ALZW_PROJECT_VERSION_MINOR * 100 + ALZW_PROJECT_VERSION_PATCH);
  EXPECT_EQ(version_number(), ALZW_VERSION_NUMBER);
  EXPECT_STREQ(version_string(), ALZW_VERSION);
}

}  // namespace
}  // namespace alzw::test

#include <gtest/gtest.h>
#include "engine/regex.h"
TEST(Regex, Smoke) { EXPECT_TRUE(quarvel::RegexCreate("a", 0)->IsMatch("xa")); }

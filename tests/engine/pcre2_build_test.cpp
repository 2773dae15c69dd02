// The PCRE2 library the engine is linked with (Debian's on Linux, the one
// cross-built from Debian's source package for Windows) has its JIT, and the
// JIT can make executable code on this system.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Pcre2Build, TheJitCompilesAndMatches) {
  std::uint32_t jit = 0;
  ASSERT_EQ(pcre2_config(PCRE2_CONFIG_JIT, &jit), 0);
  ASSERT_EQ(jit, 1u);

  const char* pattern = "class\\s+(\\w+)";
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0,
                                   &error, &offset, nullptr);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(pcre2_jit_compile(code, PCRE2_JIT_COMPLETE), 0);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  const char* subject = "<?php class Foo { }";
  const int rc = pcre2_jit_match(code, reinterpret_cast<PCRE2_SPTR>(subject), std::strlen(subject),
                                 0, 0, data, nullptr);
  EXPECT_EQ(rc, 2);
  if (rc == 2) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    EXPECT_EQ(std::string(subject + ovector[2], ovector[3] - ovector[2]), "Foo");
  }
  pcre2_match_data_free(data);
  pcre2_code_free(code);
}

}  // namespace

/*
 * Loads the C math library by name, calls a function resolved from it, then checks how missing
 * symbols and a missing library are reported.
 */
#include "base/dynamic_library.h"

#include <gtest/gtest.h>

using tolva::base::DynamicLibrary;

TEST(DynamicLibrary, ResolvesSymbolsAndReportsTheFirstMissingOne) {
  auto libm = DynamicLibrary::Open("libm.so.6");
  ASSERT_TRUE(libm.has_value()) << libm.error().message();
  double (*cosine)(double) = nullptr;
  libm->Resolve("cos", cosine);
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(libm->missing(), "");
  void (*nothing)() = nullptr;
  libm->Resolve("no_such_symbol_here", nothing);
  libm->Resolve("nor_this_one", nothing);
  EXPECT_EQ(nothing, nullptr);
  // Both failed lookups leave the pointer null, but only the first name is kept for the report.
  EXPECT_EQ(libm->missing(), "no_such_symbol_here");

  auto absent = DynamicLibrary::Open("libtolva-absent.so.9");
  ASSERT_FALSE(absent.has_value());
  EXPECT_NE(absent.error().message().find("libtolva-absent.so.9"), std::string::npos);
}

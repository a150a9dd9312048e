/*
 * Loads a shared library by its name, resolves a symbol and calls it, then checks that a missing
 * symbol, a missing path, an empty name and a null handle all give null, with an error text set
 * where checked.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gh {
namespace {

TEST(DynamicLibrary, OpensByNameAndPathAndFindsSymbols) {
  void* libm = LoadDynamicLibrary("libm.so.6");
  ASSERT_NE(libm, nullptr) << DynamicLibraryError();
  auto cosine = reinterpret_cast<double (*)(double)>(DynamicSymbol(libm, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(DynamicSymbol(libm, "no_such_symbol_here"), nullptr);
  EXPECT_NE(DynamicLibraryError(), "");
  CloseDynamicLibrary(libm);

  EXPECT_EQ(LoadDynamicLibrary("/nonexistent/libnothing.so"), nullptr);
  EXPECT_NE(DynamicLibraryError(), "");
  EXPECT_EQ(LoadDynamicLibrary(""), nullptr);
  EXPECT_EQ(DynamicSymbol(nullptr, "cos"), nullptr);
}

}  // namespace
}  // namespace gh

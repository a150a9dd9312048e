/*
 * Checks the named globals and the container class. Each name holds a number, a string and an
 * object side by side, which read as 0, "" and null when unset. Once all three parts are back at
 * those values, the name is removed and the object it held is released, as the reference counts
 * show. The container test covers adding at both ends, index-shifting removal, earlier snapshots
 * that stay unchanged, and errors for bad indexes.
 */
#include "foundation/global_variables.h"

#include <gtest/gtest.h>

#include "foundation/container.h"
#include "platform/string_object.h"

namespace gh {
namespace {

TEST(GlobalVariables, EachNameHoldsANumberAStringAndAnObject) {
  Ref<TString> object = TString::Make("texture");
  SetGlobalNumber("x", 5);
  EXPECT_EQ(GetGlobalNumber("x"), 5.0f);
  EXPECT_EQ(GetGlobalString("x"), "");
  EXPECT_EQ(GetGlobalObject("x"), nullptr);
  SetGlobalObject("x", object.get());
  SetGlobalString("x", "a");
  EXPECT_EQ(GetGlobalNumber("x"), 5.0f);
  EXPECT_EQ(GetGlobalObject("x"), object.get());
  EXPECT_EQ(GetGlobalString("X"), "");  // names are case-sensitive
  EXPECT_EQ(GetGlobalNumber("missing"), 0.0f);
}

TEST(GlobalVariables, SettingEverythingBackToItsStartRemovesTheName) {
  Ref<TString> object = TString::Make("kept");
  SetGlobalString("y", "a");
  // Resetting only the number leaves the string set, so the name stays.
  SetGlobalNumber("y", 0);
  EXPECT_EQ(GetGlobalString("y"), "a");  // still there
  SetGlobalObject("y", object.get());
  SetGlobalString("y", "");
  EXPECT_EQ(object->RefCount(), 2);  // held by the variable
  SetGlobalObject("y", nullptr);
  EXPECT_EQ(object->RefCount(), 1);  // released with the variable
  SetGlobalNumber("y", 3);
  EXPECT_EQ(GetGlobalString("y"), "");
  EXPECT_EQ(GetGlobalObject("y"), nullptr);
}

TEST(Container, AddsAtBothEndsAndRemovesByIndex) {
  Ref<TContainer> c = New<TContainer>();
  Ref<TString> a = TString::Make("a"), b = TString::Make("b"), x = TString::Make("c");
  EXPECT_EQ(c->AddLast(a.get()), 0);
  EXPECT_EQ(c->AddLast(b.get()), 1);
  std::vector<Ref<Object>> earlier = c->Array();
  // AddFirst shifts the existing items up one index.
  c->AddFirst(x.get());
  EXPECT_EQ(c->Count(), 3);
  EXPECT_EQ(c->Item(0), x.get());
  EXPECT_EQ(c->Item(1), a.get());
  EXPECT_EQ(c->Item(2), b.get());
  c->Remove(1);
  EXPECT_EQ(c->Count(), 2);
  EXPECT_EQ(c->Item(1), b.get());
  EXPECT_EQ(earlier.size(), 2u);  // an array taken before is not changed
  EXPECT_EQ(earlier[0].get(), a.get());
  EXPECT_THROW(c->Item(2), EngineError);
  EXPECT_THROW(c->Remove(-1), EngineError);
  c->Clear();
  EXPECT_EQ(c->Count(), 0);
  EXPECT_EQ(c->space, -1);
}

}  // namespace
}  // namespace gh

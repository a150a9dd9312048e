#pragma once
// A fresh Lua state per test, run inside its own temporary folder, with the printed
// lines captured.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/engine_globals.h"
#include "script/glue.h"
#include "script/lua_state.h"
#include "support/temp_dir.h"

namespace gh::test {

class LuaFixture : public ::testing::Test {
protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    LuaError = nullptr;
    RegisterEngineGlue();
    RegisterAppGlue();
    state_ = New<TLuaState>();
    GlobalLuaState = state_;
  }
  void TearDown() override {
    GlobalLuaState = nullptr;
    state_ = nullptr;
    LuaError = nullptr;
    GCCollect();
    std::filesystem::current_path(old_);
  }

  // Runs a chunk, expecting success.
  void Run(const std::string& chunk) {
    ASSERT_EQ(state_->DoString(chunk), 1) << (LuaError ? LuaError->fulltext : "");
    state_->ClearStack();
  }
  // Runs a chunk, expecting a Lua error whose text contains the given part.
  void RunFails(const std::string& chunk, const std::string& part) {
    testing::internal::CaptureStdout();
    int ok = state_->DoString(chunk);
    std::string out = testing::internal::GetCapturedStdout();
    state_->ClearStack();
    ASSERT_EQ(ok, 0) << chunk;
    ASSERT_TRUE(LuaError);
    EXPECT_NE(LuaError->fulltext.find(part), std::string::npos) << LuaError->fulltext;
    EXPECT_NE(out.find("Lua error: "), std::string::npos);
    LuaError = nullptr;
  }
  // Evaluates an expression to a number or a string.
  double Number(const std::string& expr) {
    Run("__r = (" + expr + ")");
    lua_getglobal(state_->L, "__r");
    double v = lua_tonumber(state_->L, -1);
    lua_pop(state_->L, 1);
    return v;
  }
  std::string Text(const std::string& expr) {
    Run("__r = tostring(" + expr + ")");
    return state_->GetString("__r");
  }
  bool True(const std::string& expr) { return Number("(" + expr + ") and 1 or 0") == 1; }

  TempDir dir_{"lua"};
  std::filesystem::path old_;
  Ref<TLuaState> state_;
};

}  // namespace gh::test

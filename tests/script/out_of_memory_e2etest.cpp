// Memory running out inside an engine call, in a program whose address space is limited:
// the call fails with the Lua error Lua's own allocator gives, "not enough memory", which
// pcall catches, and the program goes on once the memory is given back.
#include <gtest/gtest.h>

#include "support/app_runner.h"
#include "support/resource_limit.h"

namespace gh {
namespace {

TEST(OutOfMemory, AnEngineCallThatRunsOutIsALuaErrorPcallCatches) {
  GH_REQUIRE_DISPLAY();
  if (!test::kAddressSpaceLimitsWork) GTEST_SKIP() << "a sanitizer's shadow memory needs more address space";
  test::AppFolder app;
  // The limit is lowered once the program has started (its own start-up needs differ from
  // machine to machine): room for about a hundred spheres past what it uses now. The
  // spheres are kept in room made before memory runs out, and given back before anything
  // more is printed.
  app.WriteStart(R"lua(
    local function Read(name)
      local f = io.open("/proc/self/" .. name)
      local text = f:read("*a")
      f:close()
      return text
    end
    local pid = Read("stat"):match("^(%d+)")
    local limit = tonumber(Read("status"):match("VmSize:%s*(%d+)")) * 1024 + 768 * 1048576
    os.execute("prlimit --pid " .. pid .. " --as=" .. limit)
    Print('limited: ' .. tostring(tonumber(Read("limits"):match("Max address space%s+(%d+)")) == limit))
    local kept, made, stopped = {}, 0, nil
    for i = 1, 100000 do kept[i] = false end
    for i = 1, 100000 do
      local ok, result = pcall(CreateSphere, 64)
      if not ok then
        stopped = result
        break
      end
      kept[i], made = result, i
    end
    for i = 1, made do FreeEntity(kept[i]) end
    kept = nil
    collectgarbage()
    GCCollect()
    Print('stopped: ' .. tostring(stopped))
    Print('after: ' .. tostring(CreateSphere(64) ~= nil))
    Print('done')
  )lua");
  // Two renderer threads keep the program's address space small.
  const test::AppResult r = app.Run(std::chrono::seconds(120), {"LP_NUM_THREADS=2"});
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHasInOrder({"limited: true", "stopped: not enough memory", "after: true", "done"})) << r;
}

}  // namespace
}  // namespace gh

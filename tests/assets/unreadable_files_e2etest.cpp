// Every loader handed what is no asset file: a pipe nobody writes, a device that reads
// without end, a huge file of nothing. Each must give up at once, and read no further
// into a file than its format allows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/app_runner.h"
#include "support/resource_limit.h"

namespace gh {
namespace {

// The extensions the loaders below open: path + extension for each.
const char* const kExtensions[] = {"gmf", "phy", "dds", "vxs", "vert", "wav", "ogg", "rec", "raw", "png", "mat"};

// ioRead(): the bytes the program has read so far.
const char* const kIoRead = R"(
  local function ioRead()
    local f = io.open('/proc/self/io')
    local n = tonumber(string.match(f:read('*a'), 'rchar: (%d+)'))
    f:close()
    return n
  end
)";

// Calls every loader on name + its extension and prints one line per call; the script
// ends with "done". Each call may raise a Lua error or give nothing; nothing may come back.
const char* const kLoadEverything = R"(
  local mesh, terrain = CreateMesh(), CreateTerrain(64)
  local function loads(p)
    return {
      {'LoadAnimation', function() return LoadAnimation(mesh, p .. '.gmf') end},
      {'LoadBody', function() return LoadBody(p .. '.phy', nil) end},
      {'LoadFont', function() return LoadFont(p) end},
      {'LoadFont ini', function() return LoadFont(p .. 'font') end},
      {'LoadMesh', function() return LoadMesh(p .. '.gmf', nil, 0) end},
      {'LoadModel', function() return LoadModel(p .. '.gmf', nil) end},
      {'LoadScene', function() return LoadScene(p .. '.vxs') end},
      {'LoadShader', function() return LoadShader(p .. '.vert', '', '', 120) end},
      {'LoadSound', function() return LoadSound(p .. '.wav') end},
      {'LoadSound ogg', function() return LoadSound(p .. '.ogg') end},
      {'LoadSurface', function() return LoadSurface(p .. '.rec', mesh) end},
      {'LoadTerrainAlphaMap', function() return LoadTerrainAlphaMap(terrain, p .. '.dds') end},
      {'LoadTerrainHeightmap', function() return LoadTerrainHeightmap(terrain, p .. '.raw') end},
      {'LoadTerrainHeightmap png', function() return LoadTerrainHeightmap(terrain, p .. '.png') end},
      {'LoadTexture dds', function() return LoadTexture(p .. '.dds', 0) end},
      {'LoadTexture raw', function() return LoadTexture(p .. '.raw', 0) end},
      {'LoadMaterial', function() return LoadMaterial(p .. '.mat', 0) end},
      {'RunScript', function() return RunScript(p .. '.lua', 0) end},
    }
  end
  SaveTexture(CreateTexture(4, 4, 4), 'pipefont.dds')
  SaveTexture(CreateTexture(4, 4, 4), 'hugefont.dds')
  for _, p in ipairs(names) do
    for _, load in ipairs(loads(p)) do
      local before = ioRead()
      local ok, result = pcall(load[2])
      local made = ok and result ~= nil and result ~= 0 and result ~= -1
      Print(string.format('%s %s: %s, read %d MB', load[1], p, made and 'MADE' or 'refused',
                          math.floor((ioRead() - before) / 1048576)))
    end
  end
  local f = io.open('/proc/self/status')
  Print('peak ' .. math.floor(tonumber(string.match(f:read('*a'), 'VmHWM:%s*(%d+)')) / 1024) .. ' MB')
  f:close()
  Print('done')
)";

// The lines of one run: none made anything, none read more than a few MB.
void ExpectAllRefused(const test::AppResult& r) {
  ASSERT_FALSE(r.timedOut) << r;
  ASSERT_EQ(r.exitCode, 0) << r;
  ASSERT_TRUE(r.LogHas("done")) << r;
  int calls = 0;
  for (const std::string& line : r.LogLines()) {
    if (line.find(", read ") == std::string::npos) continue;
    ++calls;
    EXPECT_EQ(line.find("MADE"), std::string::npos) << line;
    EXPECT_NE(line.find(", read 0 MB"), std::string::npos) << line;
  }
  EXPECT_GT(calls, 0) << r;
}

TEST(UnreadableFiles, PipesAndDevicesAreRefusedAtOnce) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  for (const char* ext : kExtensions) {
    const std::string e = std::string(".") + ext;
    ASSERT_EQ(mkfifo((app.path() / ("pipe" + e)).c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", app.path() / ("zero" + e));
    std::filesystem::create_symlink("/dev/urandom", app.path() / ("urandom" + e));
  }
  // A script, and a font whose glyph texture is sound but whose metrics are a pipe.
  ASSERT_EQ(mkfifo((app.path() / "pipe.lua").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((app.path() / "pipefont.ini").c_str(), 0600), 0);
  app.WriteStart(std::string("names = {'pipe', 'zero', 'urandom'}\n") + kIoRead + kLoadEverything);
  ExpectAllRefused(app.Run(std::chrono::seconds(120)));
}

TEST(UnreadableFiles, AHugeFileOfNothingIsReadNoFurtherThanItsFormatAllows) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  // Sparse: three gigabytes that take no room on disk.
  std::vector<std::string> names = {"hugefont.ini"};
  for (const char* ext : kExtensions) names.push_back(std::string("huge.") + ext);
  for (const std::string& name : names) {
    app.Write(name, "");
    std::filesystem::resize_file(app.path() / name, uintmax_t{3} << 30);
  }
  app.WriteStart(std::string("names = {'huge'}\n") + kIoRead + kLoadEverything);
  const test::AppResult r = app.Run(std::chrono::seconds(120));
  ExpectAllRefused(r);
  // Nothing of the files was held in memory either (mapped pages count).
  for (const std::string& line : r.LogLines()) {
    if (line.rfind("peak ", 0) != 0) continue;
    EXPECT_LT(std::stoi(line.substr(5)), 1024) << line;
  }
}

// A sound model and texture followed by four gigabytes of zeros (a hole in a sparse
// file), in a program whose address space is too small to hold them: each loads from its
// own bytes, and the zeros after them are not read.
TEST(UnreadableFiles, AValidFileFollowedByZerosIsReadToItsOwnEndOnly) {
  GH_REQUIRE_DISPLAY();
  if (!test::kAddressSpaceLimitsWork) GTEST_SKIP() << "a sanitizer's shadow memory needs more address space";
  test::AppFolder app;
  const std::pair<const char*, const char*> copies[] = {{"ramp.gmf", "paddedramp.gmf"},
                                                        {"Effects/water02_02.dds", "paddedwater.dds"}};
  for (const auto& [from, to] : copies) {
    std::filesystem::copy_file(app.path() / from, app.path() / to);
    std::filesystem::resize_file(app.path() / to, std::filesystem::file_size(app.path() / to) + (uintmax_t{4} << 30));
  }
  app.WriteStart(std::string(kIoRead) + R"(
    local before = ioRead()
    Print('model ' .. tostring(LoadModel('paddedramp.gmf') ~= nil))
    Print('texture ' .. tostring(LoadTexture('paddedwater.dds', 0) ~= nil))
    Print(string.format('read %d MB', math.floor((ioRead() - before) / 1048576)))
    Print('done')
  )");
  test::AppResult r;
  {
    test::ResourceLimit limit(RLIMIT_AS, rlim_t{4} << 30);
    ASSERT_TRUE(limit.ok());
    r = app.Run(std::chrono::seconds(120), {"LP_NUM_THREADS=2"});
  }
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHasInOrder({"model true", "texture true", "read 0 MB", "done"})) << r;
}

}  // namespace
}  // namespace gh

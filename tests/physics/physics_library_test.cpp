/*
 * Tests the engine's binding to the physics library and the joint library, both loaded at run time
 * from a settable path. Until a library is bound, and again after it is unloaded, every entry
 * point is a stub that throws EngineError. A load is made once, a failed load is remembered and
 * not tried again, and a library whose interface version differs is refused with a warning. The
 * fixture unloads both bindings around each test and points them back at the build's library, so
 * later tests in the process can still load it.
 */
#include "physics/physics_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "physics_test_support.h"
#include "platform/filesystem.h"
#include "support/temp_dir.h"

namespace gh::test {
namespace {

namespace fs = std::filesystem;

// The library built beside the tests; TearDown points both bindings back at this path.
const std::string kBuiltLibrary = std::string(GH_APP_DIR) + "/libghphysics.so";

// Each test starts unloaded and leaves the binding pointing at the build's library.
class PhysicsLibraryTest : public ::testing::Test {
protected:
  void SetUp() override {
    UnloadNewton();
    UnloadJointLibrary();
  }
  void TearDown() override {
    UnloadNewton();
    UnloadJointLibrary();
    // Restoring both paths keeps a path set by one test, such as a temporary or moved file, from
    // reaching the next test.
    SetPhysicsLibraryPath(kBuiltLibrary);
    SetJointLibraryPath(kBuiltLibrary);
  }
};

// Runs a call that should reach an unbound stub. Only EngineError is caught, so a call that
// returns normally fails the test, and any other exception escapes it.
void ExpectUninitialized(const std::function<void()>& call) {
  try {
    call();
    ADD_FAILURE() << "the stub did not raise";
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "Attempt to call uninitialized function pointer");
  }
}

TEST_F(PhysicsLibraryTest, DefaultPathIsBesideTheExecutable) {
  // An empty path falls back to the library's default name in the application folder.
  SetPhysicsLibraryPath("");
  EXPECT_EQ(PhysicsLibraryPath(), AppDir() + "/libghphysics.so");
}

TEST_F(PhysicsLibraryTest, LoadBindsEntryPointsAndUnloadPutsStubsBack) {
  SetPhysicsLibraryPath(kBuiltLibrary);
  ExpectUninitialized([] { NewtonCreate(); });
  void* handle = LoadNewton();
  ASSERT_NE(handle, nullptr);
  // A second load returns the handle it already holds rather than opening the library again.
  EXPECT_EQ(LoadNewton(), handle);  // loaded once
  TNewtonWorld* world = NewtonCreate();
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(NewtonGetThreadsCount(world), 1);
  NewtonDestroy(world);
  // The joint library has its own binding.
  ExpectUninitialized([] { CustomDestroyJoint(nullptr); });
  SetJointLibraryPath(kBuiltLibrary);
  ASSERT_NE(LoadJointLibrary(), nullptr);
  // Once the joint library is bound, this call returns without throwing.
  CustomDestroyJoint(nullptr);  // bound: a null joint is ignored
  UnloadNewton();
  ExpectUninitialized([] { NewtonCreate(); });
}

TEST_F(PhysicsLibraryTest, MovedAwayLibraryFailsOnceAndIsNotRetried) {
  TempDir dir("ghphys");
  const std::string copy = dir / "libghphysics.so";
  // The library is copied into a temporary folder so that a loaded path can later be left empty
  // without touching the build's file.
  fs::copy_file(kBuiltLibrary, copy);
  SetPhysicsLibraryPath(copy);
  ASSERT_NE(LoadNewton(), nullptr);
  UnloadNewton();

  // The library now lies somewhere else. A path that was never loaded is used, since
  // a sanitizer runtime keeps unloaded libraries mapped under their old path.
  fs::create_directory(dir / "app");
  const std::string moved = dir / "app/libghphysics.so";
  SetPhysicsLibraryPath(moved);
  // The attempt counter counts real opens. Three LoadNewton calls below add only one.
  const int before = PhysicsLibraryLoadAttempts();
  EXPECT_EQ(LoadNewton(), nullptr);
  EXPECT_EQ(LoadNewton(), nullptr);
  // Back in place: the failure is remembered all the same.
  fs::copy_file(copy, moved);
  EXPECT_EQ(LoadNewton(), nullptr);
  // One attempt in all: the failure on the moved path is kept even after the file appears there.
  EXPECT_EQ(PhysicsLibraryLoadAttempts(), before + 1);
  ExpectUninitialized([] { NewtonCreate(); });
}

TEST_F(PhysicsLibraryTest, NameTheLibraryLacksGetsTheStub) {
  // zlib is a library, but has none of these names.
  SetJointLibraryPath("libz.so.1");
  ASSERT_NE(LoadJointLibrary(), nullptr);
  ExpectUninitialized([] { CustomDestroyJoint(nullptr); });
  ExpectUninitialized([] { HingeEnableLimits(nullptr, 1); });
}

TEST_F(PhysicsLibraryTest, ALibraryOfAnotherInterfaceVersionIsRefusedAndSaysWhy) {
  const std::string version = std::to_string(kPhysicsInterfaceVersion);
  struct Case {
    std::string path, logged;
  };
  // One case is a library built with the next interface version, and one is a library that exports
  // no version at all. Each is expected to fail with its own warning.
  const Case cases[] = {
      {GH_PHYSICS_WRONG_VERSION, "has interface version " + std::to_string(kPhysicsInterfaceVersion + 1) +
                                     "; this engine needs interface version " + version + "."},
      {"libz.so.1", "gives no interface version; this engine needs interface version " + version + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Unloading before each case gives each path a load attempt of its own.
    UnloadNewton();
    SetPhysicsLibraryPath(c.path);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(LoadNewton(), nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The warning quotes the path and then gives the reason, so both parts are matched together.
    EXPECT_NE(out.find("Warning: Physics library \"" + c.path + "\" " + c.logged), std::string::npos) << out;
    ExpectUninitialized([] { NewtonCreate(); });
  }
}

TEST_F(PhysicsLibraryTest, EveryEntryPointLeftOnItsStubIsLogged) {
  SetJointLibraryPath("libz.so.1");
  ::testing::internal::CaptureStdout();
  ASSERT_NE(LoadJointLibrary(), nullptr);
  const std::string out = ::testing::internal::GetCapturedStdout();
  int lines = 0;
// The macro runs once for each joint entry point in the list. It counts one expected warning line
// and looks for that line in the captured output.
#define GH_EXPECT_LOGGED(result, name, parameters) \
  ++lines; \
  EXPECT_NE(out.find("Warning: Joint library \"libz.so.1\" has no entry point " #name \
                     "; calling it raises an error.\n"), \
            std::string::npos) \
      << #name;
  GH_JOINT_LIBRARY_ENTRY_POINTS(GH_EXPECT_LOGGED)
#undef GH_EXPECT_LOGGED
  EXPECT_EQ(static_cast<int>(std::count(out.begin(), out.end(), '\n')), lines);
  // The physics library of this build lacks none.
  SetPhysicsLibraryPath(kBuiltLibrary);
  ::testing::internal::CaptureStdout();
  ASSERT_NE(LoadNewton(), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(PhysicsLibraryTest, FileThatIsNoLibraryFails) {
  TempDir dir("ghphys");
  // The file exists but is plain text, so opening it as a library fails and LoadNewton returns
  // null.
  SetPhysicsLibraryPath(dir.Write("libghphysics.so", "not a shared object"));
  EXPECT_EQ(LoadNewton(), nullptr);
}

TEST_F(PhysicsLibraryTest, FailedJointLibraryIsNotRetried) {
  TempDir dir("ghphys");
  SetJointLibraryPath(dir / "missing.so");
  const int before = JointLibraryLoadAttempts();
  EXPECT_EQ(LoadJointLibrary(), nullptr);
  EXPECT_EQ(LoadJointLibrary(), nullptr);
  // The second call adds no attempt because the joint failure is remembered.
  EXPECT_EQ(JointLibraryLoadAttempts(), before + 1);
  // The physics library itself is unaffected.
  SetPhysicsLibraryPath(kBuiltLibrary);
  // A failed joint library leaves the physics binding free to load.
  EXPECT_NE(LoadNewton(), nullptr);
}

TEST_F(PhysicsLibraryTest, BodyAndJointObjectsComeFromUserData) {
  // Loads both libraries, so NewtonCreate and the body calls below are bound.
  LoadPhysicsLayer();
  // A null body or joint gives no object rather than being read.
  EXPECT_EQ(GetBodyObject(nullptr), nullptr);
  EXPECT_EQ(GetJointObject(nullptr), nullptr);
  TNewtonWorld* world = NewtonCreate();
  TNewtonCollision* box = NewtonCreateBox(world, 1, 1, 1, 0, nullptr);
  Ref<Object> owner = New<Object>();
  TNewtonBody* a = NewtonCreateBody(world, box);
  TNewtonBody* b = NewtonCreateBody(world, box);
  NewtonBodySetUserData(a, owner.get());
  EXPECT_EQ(GetBodyObject(a), owner.get());
  // A body whose user data was never set maps to no object.
  EXPECT_EQ(GetBodyObject(b), nullptr);
  // The walk may destroy the body it is given.
  int visited = 0;
  // ForEachWorldBody must advance past a body before calling the callback. Here the callback
  // destroys each body it is given, yet both are visited and the world ends empty.
  ForEachWorldBody(world, [&](TNewtonBody* body) {
    ++visited;
    NewtonDestroyBody(world, body);
  });
  EXPECT_EQ(visited, 2);
  EXPECT_EQ(NewtonWorldGetFirstBody(world), nullptr);
  NewtonReleaseCollision(world, box);
  NewtonDestroy(world);
}

}  // namespace
}  // namespace gh::test

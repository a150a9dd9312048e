// A lookup past its deadline: the caller goes on at its deadline, the lookup's thread is
// joined once it ends, hanging lookups pile up no more threads, and one still hanging at
// exit does not hold the exit.
#include "platform/host_resolve.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

namespace gh {
namespace {

using namespace std::chrono_literals;

// A resolver that hangs until released, counting the names it was asked.
std::mutex gate;
std::condition_variable opened;
bool open = false;
std::atomic<int> asked{0};

unsigned HangingLookup(const std::string&) {
  ++asked;
  std::unique_lock<std::mutex> lock(gate);
  opened.wait(lock, [] { return open; });
  return 0x0A000001;
}

unsigned QuickLookup(const std::string&) { return 0x0A000002; }

// Hangs for good, touching nothing that the exit destroys.
unsigned EndlessLookup(const std::string&) {
  for (;;) pause();
}

void Release() {
  std::lock_guard<std::mutex> lock(gate);
  open = true;
  opened.notify_all();
}

// The call's result, or a failure when it does not return within seconds.
unsigned ResolveOrFail(const std::string& host, int timeoutMs) {
  auto call = std::async(std::launch::async, [&] { return ResolveHostIPv4(host, timeoutMs); });
  if (call.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "ResolveHostIPv4 did not return by its deadline";
    Release();
  }
  return call.get();
}

TEST(HostResolve, LookupsPastTheirDeadlineAreBoundedAndJoinedOnceTheyEnd) {
  SetHostLookupForTests(&HangingLookup);
  for (int i = 0; i < kMostLingeringLookups; ++i) EXPECT_EQ(ResolveOrFail("slow.example", 20), 0u);
  EXPECT_EQ(LingeringHostLookups(), kMostLingeringLookups);
  // No further thread while those hang: the name is not even asked.
  EXPECT_EQ(ResolveOrFail("slow.example", 20), 0u);
  EXPECT_EQ(asked.load(), kMostLingeringLookups);

  Release();
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (LingeringHostLookups() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(LingeringHostLookups(), 0);

  SetHostLookupForTests(&QuickLookup);
  EXPECT_EQ(ResolveOrFail("quick.example", 5000), 0x0A000002u);
  EXPECT_EQ(ResolveOrFail("10.1.2.3", 5000), 0x0A010203u);  // dotted: no lookup
  EXPECT_EQ(LingeringHostLookups(), 0);
  SetHostLookupForTests(nullptr);
}

TEST(HostResolve, ALookupHangingAtExitDoesNotHoldTheExit) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetHostLookupForTests(&EndlessLookup);
    const unsigned address = ResolveHostIPv4("slow.example", 10);
    std::exit(address == 0 && LingeringHostLookups() == 1 ? 0 : 3);  // runs the exit's destructors
  }
  int status = 0;
  pid_t ended = 0;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the process did not end: its exit waits for the lookup";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace gh

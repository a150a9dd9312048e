// Network messages: one datagram handed to the message handlers of a live loopback
// session (a server, a joined client, a connection that has not joined). The first
// byte picks the receiving end; see tests/net/message_driver.h. Whatever a peer sends,
// the handlers return, and the server still answers a ping after each input.
#include <cstdlib>

#include "support/fuzz_support.h"
#include "tests/net/message_driver.h"

using namespace gh;

namespace {
test::MessageDriver* driver = nullptr;
void RemoveDriverFolder() { driver->RemoveFolder(); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!driver) {
    fuzz::StartFileModules();
    fuzz::StartPhysicsLibrary();
    driver = new test::MessageDriver();
    std::atexit(RemoveDriverFolder);
  }
  if (!driver->Ready()) fuzz::Fail("the loopback session did not come up");
  driver->Feed(data, size);
  // Within the fuzzer's limit of 10 s per input, so a silent server is this finding.
  if (!driver->ServerAnswers(5000)) fuzz::Fail("the server no longer answers a ping");
  return 0;
}

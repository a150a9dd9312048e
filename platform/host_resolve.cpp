#include "platform/host_resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace gh {

namespace {

// Shared with the resolving thread, which may outlive the caller's wait.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  unsigned address = 0;
};

unsigned Resolve(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return 0;
  unsigned address = 0;
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      address = ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
      break;
    }
  }
  freeaddrinfo(found);
  return address;
}

}  // namespace

unsigned ResolveHostIPv4(const std::string& host, int timeoutMs) {
  if (host.empty()) return 0;
  in_addr dotted;
  if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) return ntohl(dotted.s_addr);
  if (timeoutMs <= 0) return 0;
  auto lookup = std::make_shared<Lookup>();
  // getaddrinfo cannot be cancelled: only a detached thread keeps the caller's deadline,
  // and it ends by itself once the resolver gives up (ARCHITECTURE.md says so).
  try {
    std::thread([lookup, host] {
      const unsigned address = Resolve(host);
      std::lock_guard<std::mutex> lock(lookup->mutex);
      lookup->address = address;
      lookup->finished = true;
      lookup->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return 0;
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  lookup->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return lookup->finished; });
  return lookup->finished ? lookup->address : 0;
}

}  // namespace gh

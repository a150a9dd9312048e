#include "platform/host_resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace gh {

namespace {

unsigned GetAddrInfo(const std::string& host) {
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

std::atomic<HostLookup> lookupfunction{&GetAddrInfo};

// One lookup's result, shared by its thread and the caller that waits for it: the
// thread keeps it alive for as long as it runs, whoever stops waiting.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  unsigned address = 0;

  bool Finished() {
    std::lock_guard<std::mutex> lock(mutex);
    return finished;
  }
};

// The lookup threads that outlived their callers' deadlines. A later call joins those
// that have ended. At exit those that have ended are joined and the rest, still inside
// the resolver, are left to end with the process: they touch nothing but their own
// Lookup, and waiting for the resolver's own time-out would hold the exit.
class LingeringLookups {
public:
  ~LingeringLookups() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [lookup, thread] : threads_) {
      if (lookup->Finished())
        thread.join();
      else
        thread.detach();
    }
  }

  // Joins the threads whose lookups have ended; how many still run.
  int Reap() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < threads_.size();) {
      if (threads_[i].first->Finished()) {
        threads_[i].second.join();
        threads_[i] = std::move(threads_.back());
        threads_.pop_back();
      } else {
        ++i;
      }
    }
    return int(threads_.size());
  }

  void Keep(std::shared_ptr<Lookup> lookup, std::thread thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.emplace_back(std::move(lookup), std::move(thread));
  }

private:
  std::mutex mutex_;
  std::vector<std::pair<std::shared_ptr<Lookup>, std::thread>> threads_;
};

LingeringLookups& Lingering() {
  static LingeringLookups lingering;
  return lingering;
}

}  // namespace

int LingeringHostLookups() { return Lingering().Reap(); }

void SetHostLookupForTests(HostLookup lookup) { lookupfunction = lookup ? lookup : &GetAddrInfo; }

unsigned ResolveHostIPv4(const std::string& host, int timeoutMs) {
  if (host.empty()) return 0;
  in_addr dotted;
  if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) return ntohl(dotted.s_addr);
  if (timeoutMs <= 0) return 0;
  // Lookups that hang pile up no further threads.
  if (Lingering().Reap() >= kMostLingeringLookups) return 0;
  auto lookup = std::make_shared<Lookup>();
  std::thread thread;
  try {
    thread = std::thread([lookup, host, resolve = lookupfunction.load()] {
      const unsigned address = resolve(host);
      std::lock_guard<std::mutex> lock(lookup->mutex);
      lookup->address = address;
      lookup->finished = true;
      lookup->done.notify_all();
    });
  } catch (const std::system_error&) {
    return 0;
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  const bool finished = lookup->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                              [&] { return lookup->finished; });
  const unsigned address = lookup->address;
  lock.unlock();
  if (finished)
    thread.join();
  else
    Lingering().Keep(std::move(lookup), std::move(thread));
  return finished ? address : 0;
}

}  // namespace gh

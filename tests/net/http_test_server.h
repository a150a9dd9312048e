#pragma once
// A small HTTP/1.0 server on 127.0.0.1 for the server-list tests: it records the target
// of every request and answers each with the next body of its queue (an empty body when
// the queue is empty). A silent server takes connections and never answers.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gh::test {

class HttpTestServer {
public:
  explicit HttpTestServer(bool silent = false) : silent_(silent) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    listen(listen_, 16);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HttpTestServer() {
    stop_ = true;
    thread_.join();
    for (int fd : held_) close(fd);
    close(listen_);
  }

  // The list address of a path on this server.
  std::string Address(const std::string& path = "/list") const { return "127.0.0.1:" + std::to_string(port) + path; }
  void Reply(const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.push_back(body);
  }
  std::vector<std::string> Targets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
  }

  int port = 0;

private:
  void Serve() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd r{fd, POLLIN, 0};
        if (poll(&r, 1, 1000) <= 0) break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
      }
      std::string body;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t from = request.find(' ') + 1, to = request.find(' ', from);
        targets_.push_back(request.substr(from, to - from));
        if (!replies_.empty()) {
          body = replies_.front();
          replies_.pop_front();
        }
      }
      if (silent_) {
        held_.push_back(fd);
        continue;
      }
      const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body;
      (void)!write(fd, reply.data(), reply.size());
      close(fd);
    }
  }

  bool silent_;
  int listen_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::deque<std::string> replies_;
  std::vector<std::string> targets_;
  std::vector<int> held_;
};

}  // namespace gh::test

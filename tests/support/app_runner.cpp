#include "support/app_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace gh::test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string StripCarriageReturns(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

// The executable and the shared libraries are hard-linked where possible (they are
// large; the copy's /proc/self/exe still names the temporary folder, which is what
// makes it the application folder). Data files are copied, so that a test writing
// into its folder never writes through a link into build/app.
void CopyTree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    fs::path target = to / entry.path().filename();
    // build/app is also CMake's build folder of app/: its bookkeeping is not application data.
    std::string name = entry.path().filename().string();
    if (name == "CMakeFiles" || entry.path().extension() == ".cmake") continue;
    if (entry.is_directory()) {
      CopyTree(entry.path(), target);
    } else if (entry.is_regular_file()) {
      if (entry.path().extension() == ".log") continue;
      bool binary = entry.path().extension() == ".so" ||
                    (fs::status(entry.path()).permissions() & fs::perms::owner_exec) != fs::perms::none;
      std::error_code ec;
      if (binary) fs::create_hard_link(entry.path(), target, ec);
      if (!binary || ec) fs::copy_file(entry.path(), target);
    }
  }
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The processor time (user and system, all threads) the process has used; 0 when it
// cannot be read (the process is gone).
std::chrono::milliseconds CpuTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold spaces; the fields after it start with the state.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::chrono::milliseconds(0);
  std::istringstream fields(stat.substr(close + 1));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long long user = 0, system = 0;
  fields >> user >> system;
  return std::chrono::milliseconds((user + system) * 1000 / sysconf(_SC_CLK_TCK));
}

}  // namespace

std::vector<std::string> AppResult::LogLines() const { return SplitLines(log); }
std::vector<std::string> AppResult::OutLines() const { return SplitLines(out); }

bool AppResult::LogHasInOrder(const std::vector<std::string>& lines) const {
  std::vector<std::string> all = LogLines();
  auto at = all.begin();
  for (const std::string& want : lines) {
    at = std::find(at, all.end(), want);
    if (at == all.end()) return false;
    ++at;
  }
  return true;
}

std::string AppResult::LastWords() const {
  std::string said;
  for (const std::string& l : SplitLines(err)) {
    if (l.find("runtime error:") != std::string::npos || l.find("Sanitizer") != std::string::npos) return l;
    if (!l.empty()) said = l;
  }
  return said;
}

std::ostream& operator<<(std::ostream& os, const AppResult& r) {
  os << "\n--- exit code " << r.exitCode << (r.timedOut ? " (killed by the watchdog)" : "") << "\n--- stdout:\n"
     << r.out << "--- stderr:\n"
     << r.err << "--- gearhaven.log" << (r.logExists ? ":\n" + r.log : " missing\n");
  return os;
}

AppFolder::AppFolder() : dir_("ghap") { CopyTree(GH_APP_DIR, dir_.path()); }

void AppFolder::Write(const std::string& relative, const std::string& text) const {
  fs::remove(path() / relative);  // never write through a link
  dir_.Write(relative, text);
}

void AppFolder::Remove(const std::string& relative) const { fs::remove_all(path() / relative); }

bool AppFolder::Exists(const std::string& relative) const { return fs::exists(path() / relative); }

AppResult AppFolder::Run(std::chrono::seconds timeout, const std::vector<std::string>& extraEnv,
                         std::chrono::seconds quiet) const {
  int outPipe[2], errPipe[2];
  // Close-on-exec, so that a run started meanwhile on another thread does not inherit
  // this run's write ends and keep its pipes open until that run ends.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  fs::remove(path() / "gearhaven.log");
  std::string exe = (path() / "gearhaven").string();
  std::string folder = path().string();

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    // Started from another folder on purpose: the program must find its own.
    if (chdir("/") != 0) _exit(126);
    setenv("GEARHAVEN_NO_DIALOGS", "1", 1);
    for (const std::string& kv : extraEnv) putenv(strdup(kv.c_str()));
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  pid_ = pid;
  close(outPipe[1]);
  close(errPipe[1]);
  SetNonBlocking(outPipe[0]);
  SetNonBlocking(errPipe[0]);

  AppResult r;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  // Silence is measured in processor time, which a busy machine does not stretch: a call
  // that loops keeps using it, one that waits for its turn does not. A call blocked on
  // something uses none, so long silence in wall time counts too.
  auto quietSince = Clock::now();
  std::chrono::milliseconds cpuAtQuiet(0);
  const auto quietWall = quiet * 10;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int openPipes = 2;
  while (openPipes > 0) {
    auto now = Clock::now();
    bool silent = quiet.count() > 0 && (CpuTime(pid) - cpuAtQuiet >= quiet || now - quietSince >= quietWall);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (left.count() <= 0 || silent) {
      r.timedOut = true;
      kill(-pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, int(std::min<long>(left.count(), 1000))) < 0) continue;
    bool wrote = false;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, size_t(n));
        wrote = true;
      } else if (n == 0 || errno != EAGAIN) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --openPipes;
      }
    }
    if (wrote && quiet.count() > 0) {
      quietSince = Clock::now();
      cpuAtQuiet = CpuTime(pid);
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // Whatever the program started (and left behind) goes with it.
  kill(-pid, SIGKILL);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.logExists = fs::exists(path() / "gearhaven.log");
  if (r.logExists) r.log = StripCarriageReturns(Read("gearhaven.log"));
  return r;
}

bool HasDisplay() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

}  // namespace gh::test

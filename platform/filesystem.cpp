/*
 * Maps engine paths onto the disk case-insensitively: an exact entry is used when it exists, else
 * each component missing as spelled is looked up in a per-folder index from lower-cased name to
 * on-disk name. The indexes live in one process-wide cache under a mutex, each rebuilt when its
 * folder's inode or times change. The query and change functions resolve their paths first, the
 * open helpers refuse anything but a regular file before it can block, and the path-piece helpers
 * work on the text alone.
 */
#include "platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/engine_error.h"
#include "platform/text.h"

namespace gh {

namespace {

// One folder's case-insensitive index: the lower-cased name to the first name in
// listing order. It is rebuilt when the folder changes (inode or times differ).
struct FolderIndex {
  // The folder's identity and times when the index was built; any difference forces a rebuild.
  ino_t inode = 0;
  timespec mtime{};
  timespec ctime{};
  std::unordered_map<std::string, std::string> byLowerName;
};

struct PathCache {
  std::mutex mutex;
  std::unordered_map<std::string, FolderIndex> folders;
};

PathCache& pathCache() {
  static PathCache* cache = new PathCache();  // never destroyed: used during exit
  return *cache;
}

// Compares nanoseconds too, so two changes within one second still differ.
bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool ReadNames(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  closedir(dir);
  // Sorted so that the first name in listing order does not depend on the order readdir gives.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return ListingLess(a, b); });
  return true;
}

// The entry of folder whose name equals name ignoring case, or "" when none.
std::string FindIgnoringCase(const std::string& folder, const std::string& name) {
  const std::string dir = folder.empty() ? "." : folder;
  struct stat st;
  // A missing path or a non-folder returns before the cache is touched, so only folders get index
  // entries.
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
  PathCache& cache = pathCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  // operator[] inserts an empty index on first sight; an empty map forces the build below, so an
  // empty folder is relisted on every lookup.
  FolderIndex& index = cache.folders[dir];
  if (index.inode != st.st_ino || !SameTime(index.mtime, st.st_mtim) || !SameTime(index.ctime, st.st_ctim) ||
      index.byLowerName.empty()) {
    std::vector<std::string> names;
    index.byLowerName.clear();
    // A folder that cannot be listed is left with an empty index and finds nothing.
    if (!ReadNames(dir, names)) return std::string();
    // emplace keeps an existing key, so of "Readme" and "README" the one that ListingLess puts
    // first wins.
    for (const std::string& n : names) index.byLowerName.emplace(ToLower(n), n);  // first wins
    index.inode = st.st_ino;
    index.mtime = st.st_mtim;
    index.ctime = st.st_ctim;
  }
  auto it = index.byLowerName.find(ToLower(name));
  return it == index.byLowerName.end() ? std::string() : it->second;
}

// lstat, so a dangling symbolic link still counts as an existing entry.
bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// An empty base leaves the name relative, and a base ending in "/" (the root) gets no second
// slash: ("/", "etc") gives "/etc".
std::string JoinPath(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

std::string NormalizeSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Example: with working folder /home/u, "a\b/../c/" becomes "/home/u/a/c"; lexically_normal keeps
// the trailing "/", which the loop below removes.
std::string AbsolutePath(const std::string& path) {
  std::filesystem::path p(NormalizeSlashes(path));
  if (p.is_relative()) p = std::filesystem::path(CurrentDir()) / p;
  std::string s = p.lexically_normal().generic_string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

void RefusePathWithZeroByte(const std::string& path) {
  // Returns at once when there is no zero byte; otherwise the message shows at most 200
  // characters, each zero byte written as \0, then "..." when the path is longer.
  if (path.find('\0') == std::string::npos) return;
  constexpr size_t kShown = 200;
  std::string shown;
  for (size_t i = 0; i < path.size() && i < kShown; ++i) {
    if (path[i] == '\0') {
      shown += "\\0";
    } else {
      shown += path[i];
    }
  }
  if (path.size() > kShown) shown += "...";
  ScriptInputError("The path \"" + shown + "\" holds a zero byte.");
}

bool ResolveExistingPath(const std::string& path, std::string& actual) {
  RefusePathWithZeroByte(path);
  std::string p = NormalizeSlashes(path);
  if (p.empty()) return false;
  // An exact match skips the per-component walk and the cache.
  if (EntryExists(p)) {
    actual = p;
    return true;
  }
  // The walk rebuilds the path from "/" for an absolute path, else from an empty base, that is,
  // the working folder.
  std::string base = p[0] == '/' ? "/" : "";
  size_t start = 0;
  // Each round takes the text up to the next slash; empty components from leading, doubled or
  // trailing slashes are skipped.
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    std::string component = p.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    std::string candidate = JoinPath(base, component);
    // A component that exists as spelled, or is "." or "..", is taken without a lookup. Example:
    // for "Data/maps" with only "data/maps" on disk, "Data" is not found, FindIgnoringCase("",
    // "Data") gives "data", and then "data/maps" exists as spelled.
    if (component == "." || component == ".." || EntryExists(candidate)) {
      base = candidate;
      continue;
    }
    std::string match = FindIgnoringCase(base, component);
    // One component without a match in any case fails the whole path.
    if (match.empty()) return false;
    base = JoinPath(base, match);
  }
  actual = base;
  return !base.empty();
}

std::string ResolvePathForCreate(const std::string& path) {
  std::string p = NormalizeSlashes(path);
  std::string actual;
  if (ResolveExistingPath(p, actual)) return actual;
  size_t slash = p.rfind('/');
  // A bare name with no folder part is kept as given, relative to the working folder.
  if (slash == std::string::npos) return p;
  // Example: "Save/new.dat" with only "save" on disk resolves the folder to "save" and gives
  // "save/new.dat"; a folder that cannot be resolved leaves the path as given.
  std::string folder = slash == 0 ? "/" : p.substr(0, slash);
  if (ResolveExistingPath(folder, actual)) return JoinPath(actual, p.substr(slash + 1));
  return p;
}

int OpenRegularFile(const std::string& actual, bool writeable, int64_t& size) {
  size = 0;
  // Not waiting on the open; blocking again once the file is known to be regular.
  const int fd = ::open(actual.c_str(), (writeable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  const int flags = fcntl(fd, F_GETFL);
  // Anything but a regular file, a folder included, is closed and refused; size stays 0 on every
  // failure.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  size = int64_t(st.st_size);
  return fd;
}

int CreateRegularFile(const std::string& actual) {
  // Non-blocking, a pipe without a reader fails the open at once; any other kind is
  // refused before it is emptied.
  const int fd = ::open(actual.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  const int flags = fcntl(fd, F_GETFL);
  // Emptying waits until the entry is known to be a regular file, which is why the open has no
  // O_TRUNC; a failed truncate also closes and fails.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ftruncate(fd, 0) != 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

FileKind FileType(const std::string& path) {
  std::string actual;
  if (!ResolveExistingPath(path, actual)) return kFileNone;
  struct stat st;
  // stat follows links, so a link to a folder counts as a folder, and a dangling one, which
  // resolution still finds, is kFileNone.
  if (stat(actual.c_str(), &st) != 0) return kFileNone;
  if (S_ISDIR(st.st_mode)) return kFileDirectory;
  if (S_ISREG(st.st_mode)) return kFileRegular;
  return kFileNone;
}

int64_t FileSize(const std::string& path) {
  std::string actual;
  struct stat st;
  if (!ResolveExistingPath(path, actual) || stat(actual.c_str(), &st) != 0) return -1;
  // An existing entry that is not a regular file has size 0, not -1.
  return S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
}

int64_t FileTime(const std::string& path) {
  std::string actual;
  struct stat st;
  if (!ResolveExistingPath(path, actual) || stat(actual.c_str(), &st) != 0) return -1;
  return int64_t(st.st_mtim.tv_sec);
}

bool IsSymbolicLink(const std::string& path) {
  std::string actual;
  struct stat st;
  if (!ResolveExistingPath(path, actual) || lstat(actual.c_str(), &st) != 0) return false;
  return S_ISLNK(st.st_mode);
}

bool FileIdentity(const std::string& path, FileId& id) {
  std::string actual;
  struct stat st;
  if (!ResolveExistingPath(path, actual) || stat(actual.c_str(), &st) != 0) return false;
  id.device = uint64_t(st.st_dev);
  id.inode = uint64_t(st.st_ino);
  return true;
}

bool ListDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  std::string actual;
  if (!ResolveExistingPath(path, actual)) return false;
  return ReadNames(actual, names);
}

std::string CurrentDir() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  // Falls back to "." when the working folder cannot be read; AbsolutePath then gives a relative
  // path.
  return ec ? std::string(".") : p.generic_string();
}

bool ChangeDir(const std::string& path) {
  std::string actual;
  return ResolveExistingPath(path, actual) && chdir(actual.c_str()) == 0;
}

bool CreateDir(const std::string& path, bool recurse) {
  std::string p = NormalizeSlashes(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (FileType(p) == kFileDirectory) return true;
  if (recurse) {
    size_t slash = p.rfind('/');
    // Parents are made first, top-down by recursion; a slash at index 0 stops it at the root.
    if (slash != std::string::npos && slash > 0 && !CreateDir(p.substr(0, slash), true)) return false;
  }
  std::string target = ResolvePathForCreate(p);
  // A failed mkdir still counts when the folder exists afterwards, as when something else created
  // it in between.
  return mkdir(target.c_str(), 0777) == 0 || FileType(target) == kFileDirectory;
}

bool DeleteFile(const std::string& path) {
  std::string actual;
  return ResolveExistingPath(path, actual) && unlink(actual.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  std::string source;
  if (!ResolveExistingPath(from, source)) return false;
  // The target's parent is matched ignoring case while its last name is kept as given, unless an
  // entry already matches in any case.
  return std::rename(source.c_str(), ResolvePathForCreate(to).c_str()) == 0;
}

std::string ExtractDir(const std::string& path) {
  size_t slash = LastSeparator(path);
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::string StripDir(const std::string& path) {
  size_t slash = LastSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractExt(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t slash = LastSeparator(path);
  // A dot before the last separator belongs to a folder: "a.b/c" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return path.substr(dot + 1);
}

std::string StripExt(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t slash = LastSeparator(path);
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  // ".hidden" gives the empty string here, and "hidden" from ExtractExt.
  return path.substr(0, dot);
}

std::string AppFile() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "gearhaven";
  buf[n] = 0;
  return buf;
}

std::string AppDir() { return ExtractDir(AppFile()); }

void FlushPathCache() {
  PathCache& cache = pathCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  // Each folder is relisted on its next lookup.
  cache.folders.clear();
}

}  // namespace gh

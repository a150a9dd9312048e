#pragma once
// The file system as the engine sees it. The engine lower-cases paths (cache keys,
// abstract paths), so every lookup falls back to a case-insensitive match per path
// component when the exact name is absent: the exact name first, else the first
// case-insensitive match in listing order. "\" is taken as "/". Listings are sorted
// by ListingLess so that their order is the same everywhere.
#include <cstdint>
#include <string>
#include <vector>

namespace gh {

enum FileKind { kFileNone = 0, kFileRegular = 1, kFileDirectory = 2 };

// "\" becomes "/".
std::string NormalizeSlashes(std::string path);

// The absolute form of a path: relative paths are taken from the working folder,
// "." and ".." are resolved lexically, separators are "/", no trailing "/" (except
// for the root itself).
std::string AbsolutePath(const std::string& path);

// The path of an existing entry, spelled as it is on disk. False when no entry
// matches, even ignoring case.
bool ResolveExistingPath(const std::string& path, std::string& actual);
// The path to create a file at: an existing entry (in any case) is reused; otherwise
// the existing parent folder is found ignoring case and the last name kept as given.
std::string ResolvePathForCreate(const std::string& path);

// Opens the regular file at a resolved path (ResolveExistingPath's) for reading, and
// writing too when writeable, and gives its size. Anything else is refused at once with
// -1: a pipe nobody writes would keep the open waiting for ever, and a device reads
// without end. The caller closes the descriptor.
int OpenRegularFile(const std::string& actual, bool writeable, int64_t& size);
// The one way a file is opened for writing: creates the file at a path
// (ResolvePathForCreate's) or empties the regular file there, for writing only. A pipe,
// a device or a folder is refused at once with -1, and left as it was: a pipe nobody
// reads would keep the open or the writes waiting for ever, and a device is no file to
// save to. The caller closes the descriptor.
int CreateRegularFile(const std::string& actual);

// The system reads a path only up to its first zero byte ("a.lua\0.png" would open
// "a.lua"), so a path holding one is refused: a script error. Every function below that
// looks a path up, and every stream opened by URL, refuses it so.
void RefusePathWithZeroByte(const std::string& path);

// Entry kind, size (-1 when absent) and modification time (seconds since the epoch,
// -1 when absent), all with case-insensitive resolution. Symbolic links are followed.
FileKind FileType(const std::string& path);
int64_t FileSize(const std::string& path);
int64_t FileTime(const std::string& path);
// True when the entry itself (not its target) is a symbolic link.
bool IsSymbolicLink(const std::string& path);
// The identity of an existing entry (links followed): two paths reach the same entry
// exactly when their identities are equal. False when there is none.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator<(const FileId& o) const { return device != o.device ? device < o.device : inode < o.inode; }
};
bool FileIdentity(const std::string& path, FileId& id);

// The names in a folder (without "." and ".."), sorted by ListingLess. False when the
// folder cannot be listed.
bool ListDirectory(const std::string& path, std::vector<std::string>& names);

std::string CurrentDir();
bool ChangeDir(const std::string& path);
// Creates the folder (and, with recurse, its missing parents); true when it exists after.
bool CreateDir(const std::string& path, bool recurse = false);
bool DeleteFile(const std::string& path);
// Replaces to if it exists.
bool RenameFile(const std::string& from, const std::string& to);

// Path pieces, on "/" or "\" separators: "a/b.c.d" gives dir "a", file "b.c.d",
// extension "d" (without the dot) and stripped "a/b.c".
std::string ExtractDir(const std::string& path);
std::string StripDir(const std::string& path);
std::string ExtractExt(const std::string& path);
std::string StripExt(const std::string& path);

// The running executable and its folder.
std::string AppFile();
std::string AppDir();

// Drops the case-insensitive lookup cache (tests that rename folders behind its back).
void FlushPathCache();

}  // namespace gh

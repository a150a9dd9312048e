#include "foundation/abstract_file_system.h"

#include <set>
#include <unordered_map>
#include <vector>

#include "platform/filesystem.h"
#include "platform/stream_factory.h"
#include "platform/text.h"
#include "zip/archive.h"
#include "zip/entry_stream.h"
#include "zip/password_path_stream.h"

namespace gh {

namespace {

std::unordered_map<std::string, std::string>& abstractpaths() {
  static auto* m = new std::unordered_map<std::string, std::string>();
  return *m;
}

void RegisterPakEntries(const std::string& full) {
  Ref<ZipReader> reader = New<ZipReader>();
  if (!reader->OpenZip(full)) return;  // not an archive: only the pak file itself is registered
  for (int i = 0; i < reader->getFileCount(); ++i) {
    const std::string& entry = reader->getFileInfo(i)->zipFileName;
    std::string file = StripDir(entry);
    if (ExtractExt(file).empty()) continue;  // folders and names without an extension
    abstractpaths()[ToLower(file)] = ToLower(std::string("zip::").append(full).append("//").append(entry));
  }
  reader->CloseZip();
}

std::string AbsoluteLower(const std::string& path) { return ToLower(AbsolutePath(path)); }

class TAbstractStreamFactory : public TStreamFactory {
  GH_OBJECT(TAbstractStreamFactory, TStreamFactory)

public:
  // Always opened for reading, whatever is asked.
  Ref<TStream> CreateStream(const std::string& url, const std::string& protocol, const std::string&, bool,
                            bool) override {
    if (protocol != "abstract") return nullptr;
    std::string name = ToLower(url);
    size_t sep = name.find("::");
    if (sep != std::string::npos) name = name.substr(sep + 2);
    if (name.empty()) return nullptr;
    auto it = abstractpaths().find(name);
    if (it == abstractpaths().end() || it->second.empty()) return nullptr;
    return ReadStream(it->second);
  }
};

}  // namespace

namespace {

// Registers the files of a folder and of its subfolders. A folder met again (through a
// bind mount, say) is not walked twice: a tree that reaches back into itself ends.
void RegisterFolder(std::string root, std::set<FileId>& walked) {
  FileId id;
  if (!FileIdentity(root, id) || !walked.insert(id).second) return;
  std::vector<std::string> names;
  if (!ListDirectory(root, names)) return;
  if (!root.empty() && root.back() == '/') root.pop_back();
  if (!root.empty() && root.back() == '\\') root.pop_back();
  for (const std::string& name : names) {
    const std::string full = std::string(root).append("/").append(name);
    // A dangling link or an entry removed meanwhile is skipped, not the rest. Linked
    // folders are not walked (a link to an ancestor would never end); a linked file
    // is registered as itself, a linked pak scanned like any other.
    const FileKind kind = FileType(full);
    if (kind == kFileDirectory && IsSymbolicLink(full)) continue;
    switch (kind) {
      case kFileRegular:
        abstractpaths()[ToLower(name)] = AbsoluteLower(full);
        if (ToLower(ExtractExt(name)) == "pak") RegisterPakEntries(full);
        break;
      case kFileDirectory: RegisterFolder(full, walked); break;
      default: break;
    }
  }
}

}  // namespace

int RegisterAbstractPath(const std::string& folder) {
  std::set<FileId> walked;
  RegisterFolder(AbsolutePath(folder), walked);
  return 0;
}

int ClearAbstractPaths() {
  abstractpaths().clear();
  return 0;
}

std::string AbstractPath(const std::string& path) {
  RefusePathWithZeroByte(path);  // also the names looked up in the registry: one rule
  size_t sep = path.find("::");
  if (sep == std::string::npos) {
    return FileType(path) == kFileNone ? std::string() : AbsoluteLower(path);
  }
  std::string protocol = ToLower(path.substr(0, sep));
  std::string rest = path.substr(sep + 2);
  if (protocol == "abstract") {
    auto it = abstractpaths().find(ToLower(NormalizeSlashes(rest)));
    return it == abstractpaths().end() ? std::string() : it->second;
  }
  if (protocol == "zip") {
    rest = NormalizeSlashes(rest);
    size_t split = rest.find("//");
    if (split == std::string::npos) return std::string();
    std::string entry = rest.substr(split + 2);
    size_t more = entry.find("//");
    if (more != std::string::npos) entry.resize(more);
    return ToLower("zip::" + AbsolutePath(rest.substr(0, split)) + "//" + entry);
  }
  if (protocol == "incbin") return path;
  return ToLower(NormalizeSlashes(path));
}

int InitAbstractFileSystemModule() {
  static bool started = false;
  if (started) return 0;
  started = true;
  InitZipEngineModule();
  InitZipStreamModule();
  RegisterStreamFactory(New<TAbstractStreamFactory>());
  return 0;
}

}  // namespace gh

/*
 * Opens one archive entry as a read-only stream and registers the "zip" and "zip?" protocols. The
 * factory splits the path at "//", opens the archive as a stream, and Open_ builds a minizip
 * handle over it, locates the entry and opens it through a ZipEntryReader. The reader gets the
 * password stored under the archive's canonical path, so SetPassword has to come before the entry
 * is opened. Reads advance pos_, and a backward seek reopens the entry and reads forward again.
 */
#include "zip/entry_stream.h"

#include <map>

#include "platform/buffered_stream.h"
#include "platform/filesystem.h"
#include "platform/stream_factory.h"
#include "platform/text.h"

namespace gh {

namespace {

std::map<std::string, std::string>& passwords() {
  // Allocated once and never deleted, so the map is still usable from other static objects'
  // destructors.
  static auto* m = new std::map<std::string, std::string>();
  return *m;
}

}  // namespace

TZipStream::~TZipStream() { TZipStream::Close(); }

std::string TZipStream::GetCanonicalZipPath(const std::string& path) {
  std::string p = path.find("::") == std::string::npos ? AbsolutePath(path) : path;
  // A path with "::" skips AbsolutePath, so "Z::A.ZIP" and "z::a.zip" share one password.
  return ReplaceAll(ToLower(p), "\\\\", "/");
}

void TZipStream::SetPassword(const std::string& archivePath, const std::string& password) {
  passwords()[GetCanonicalZipPath(archivePath)] = password;
}

void TZipStream::ClearPassword(const std::string& archivePath) {
  passwords().erase(GetCanonicalZipPath(archivePath));
}

std::string TZipStream::GetPassword(const std::string& archivePath) {
  auto it = passwords().find(GetCanonicalZipPath(archivePath));
  return it == passwords().end() ? std::string() : it->second;
}

Ref<TZipStream> TZipStream::Open_(const std::string& zipUrl, const std::string& entryName,
                                  const Ref<TStream>& innerStream) {
  if (!innerStream) return nullptr;
  std::string name = entryName;
  size_t sep = name.rfind("::");
  // For an entryName of "a::b", the entry looked up is "b".
  if (sep != std::string::npos) name = name.substr(sep + 2);
  Ref<TZipStream> s = New<TZipStream>();
  s->zipUrl = zipUrl;
  s->innerStream = innerStream;
  s->ioFileFuncDef = TZLibFileFuncDef::Create(innerStream);
  s->unzfile = s->ioFileFuncDef->Open(zipUrl);
  bool opened = false;
  try {
    // The && chain stops early, so the entry is opened only when the archive opened and the entry
    // was found. OpenCurrentFile_ may throw for sizes the archive cannot hold.
    opened = s->unzfile && LocateEntry(s->unzfile, name, false) && s->OpenCurrentFile_();
  } catch (...) {
    s->Close();  // a damaged entry: the archive is closed now, not at the next collection
    throw;
  }
  if (!opened) {
    s->Close();
    return nullptr;
  }
  s->size_ = s->entry_.Size();
  return s;
}

// The archive's byte size lets the reader reject stored sizes larger than the archive.
bool TZipStream::OpenCurrentFile_() { return entry_.Open(unzfile, GetPassword(zipUrl), innerStream->Size()); }

int64_t TZipStream::Read(void* buffer, int64_t count) {
  if (!unzfile) return 0;
  int64_t n = entry_.Read(buffer, count);
  pos_ += n;
  return n;
}

int64_t TZipStream::Write(const void*, int64_t) { RuntimeError("Stream is not writeable"); }

void TZipStream::DiscardBytes_(int64_t count) {
  // The buffer's contents are never read, so one static buffer serves every stream.
  static unsigned char discard[1024];
  while (count > 0) {
    int64_t n = Read(discard, count < int64_t(sizeof discard) ? count : int64_t(sizeof discard));
    if (n <= 0) break;  // the end of the entry
    count -= n;
  }
}

int64_t TZipStream::Seek(int64_t position) {
  if (!unzfile) return pos_;
  if (position < 0) position = 0;
  if (position != pos_) {
    if (position < pos_) {
      entry_.Close();
      // pos_ is reset before reopening because Read adds to it from the entry's start.
      pos_ = 0;
      if (!OpenCurrentFile_()) RuntimeError("Unable to find file");
    }
    // A target past the end stops at the end, so Pos() can be less than position.
    DiscardBytes_(position - pos_);
  }
  return Pos();
}

int TZipStream::Close() {
  if (unzfile) {
    entry_.Close();
    unzClose(unzfile);  // its close callback closes the archive stream
    unzfile = nullptr;
  }
  return 0;
}

namespace {

class TZipStreamFactory : public TStreamFactory {
  GH_OBJECT(TZipStreamFactory, TStreamFactory)

public:
  Ref<TStream> CreateStream(const std::string&, const std::string& protocol, const std::string& path, bool,
                            bool writeable) override {
    if ((protocol != "zip" && protocol != "zip?") || writeable) return nullptr;
    size_t sep = path.find("//");
    if (sep == std::string::npos) return nullptr;
    std::string archive = ReplaceAll(path.substr(0, sep), "\\\\", "/");
    std::string entry = path.substr(sep + 2);
    Ref<TStream> archiveStream = ReadStream(archive);
    Ref<TZipStream> zip;
    if (archiveStream) zip = TZipStream::Open_(archive, entry, archiveStream);
    if (zip) return WrapInBufferedStream(Ref<TStream>(zip), 4096);
    // No TZipStream took ownership of the archive stream, so it is closed here.
    if (archiveStream) archiveStream->Close();
    if (protocol == "zip?") return ReadStream(entry);
    return nullptr;
  }
};

}  // namespace

int InitZipStreamModule() {
  static bool started = false;
  if (started) return 0;
  started = true;
  // The buffered streams are started first because the factory wraps every entry stream in one.
  InitBufferedStreamModule();
  RegisterStreamFactory(New<TZipStreamFactory>());
  return 0;
}

}  // namespace gh

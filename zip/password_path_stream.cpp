#include "zip/password_path_stream.h"

#include <vector>

#include "platform/stream_factory.h"
#include "platform/text.h"
#include "zip/entry_stream.h"

namespace gh {

namespace {

std::vector<std::string> SplitPieces(const std::string& path) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t sep = path.find("::", start);
    pieces.push_back(path.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) break;
    start = sep + 2;
  }
  return pieces;
}

}  // namespace

Ref<TZipEStream> TZipEStream::Create(const std::string& zipfile, const std::string& filename, int case_sensitive,
                                     const std::string& password) {
  Ref<TZipEStream> s = New<TZipEStream>();
  s->reader = New<ZipReader>();
  if (!s->reader->OpenZip(zipfile)) return nullptr;
  s->filename = filename;
  s->case_sensitive = case_sensitive;
  s->password = password;
  // Every failure to open, a damaged or lying entry included, gives the Null object.
  bool found = false;
  try {
    found = s->find_file(true);
  } catch (const EngineError&) {
  }
  if (!found) {
    s->Close();
    return nullptr;
  }
  return s;
}

bool TZipEStream::find_file(bool check) {
  unzFile file = reader->m_zipFile;
  if (!file || !LocateEntry(file, filename, case_sensitive != 0) ||
      !entry_.Open(file, password, reader->ArchiveSize()))
    return false;
  file_size = entry_.Size();
  if (check && file_size > 0) {
    // Reading the first byte shows a damaged entry now rather than at the first read.
    unsigned char b;
    if (entry_.Read(&b, 1) != 1) return false;
    return entry_.Open(file, password, reader->ArchiveSize());
  }
  return true;
}

int64_t TZipEStream::Read(void* buffer, int64_t count) {
  if (!entry_.IsOpen() || entry_.Pos() >= file_size) return 0;
  return entry_.Read(buffer, count);
}

int64_t TZipEStream::Seek(int64_t position) {
  if (!entry_.IsOpen()) return Pos();
  if (position < 0) position = 0;
  if (position < entry_.Pos() && !find_file(false)) RuntimeError("Unable to find file");
  unsigned char discard[1024];
  while (entry_.Pos() < position) {
    int64_t want = position - entry_.Pos();
    int64_t n = Read(discard, want < int64_t(sizeof discard) ? want : int64_t(sizeof discard));
    if (n <= 0) break;  // the end of the entry: a seek past it stops there
  }
  return entry_.Pos();
}

int TZipEStream::Close() {
  entry_.Close();
  if (reader) reader->CloseZip();
  return 0;
}

namespace {

class TZipEngineStreamFactory : public TStreamFactory {
  GH_OBJECT(TZipEngineStreamFactory, TStreamFactory)

public:
  // Always read-only, whatever is asked.
  Ref<TStream> CreateStream(const std::string&, const std::string& protocol, const std::string& path, bool,
                            bool) override {
    if (protocol != "zipe") return nullptr;
    std::vector<std::string> pieces = SplitPieces(path);
    if (pieces.size() != 2 && pieces.size() != 3) return nullptr;
    return TZipEStream::Create(pieces[0], pieces[1], 0, pieces.size() == 3 ? pieces[2] : std::string());
  }
};

}  // namespace

int InitZipEngineModule() {
  static bool started = false;
  if (started) return 0;
  started = true;
  InitZipStreamModule();
  RegisterStreamFactory(New<TZipEngineStreamFactory>());
  return 0;
}

std::string RedactZipePasswords(const std::string& text) {
  // A path ends at a quote, and in an unquoted line at white space: the password piece
  // is replaced, whatever follows it is kept.
  auto pathEnd = [&](size_t from) {
    size_t end = text.find_first_of("\"' \t\r\n", from);
    return end == std::string::npos ? text.size() : end;
  };
  std::string lower = ToLower(text);
  std::string out;
  size_t copied = 0;
  size_t at = 0;
  while ((at = lower.find("zipe::", at)) != std::string::npos) {
    size_t end = pathEnd(at);
    // Pieces after the protocol: archive, entry, password.
    size_t first = text.find("::", at + 6);
    size_t second = (first == std::string::npos || first >= end) ? std::string::npos : text.find("::", first + 2);
    if (second != std::string::npos && second < end) {
      out.append(text, copied, second + 2 - copied);
      out += "***";
      copied = end;
    }
    at = end;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace gh

#pragma once
// Read-only streams on one entry of a zip archive: "zip::<archive>//<entry>" (the
// archive may be any path the stream layer opens, the entry name is matched ignoring
// ASCII case) and "zip?::<archive>//<entry>", which falls back to opening the entry
// path as a plain path when the archive has no such entry. Each entry stream comes
// wrapped in a 4096-byte buffered stream. A password set for an archive opens its
// encrypted entries.
#include <memory>
#include <string>

#include "platform/stream.h"
#include "zip/entry_reader.h"

namespace gh {

class TZipStream : public TStream {
  GH_OBJECT(TZipStream, TStream)

public:
  TZipStream() = default;
  ~TZipStream() override;

  // The canonical form of an archive path, the key of the password map: the absolute
  // form when it has no "::", lower-cased, with "\\" pairs turned into "/".
  static std::string GetCanonicalZipPath(const std::string& path);
  static void SetPassword(const std::string& archivePath, const std::string& password);
  static void ClearPassword(const std::string& archivePath);
  static std::string GetPassword(const std::string& archivePath);

  // Opens the entry (the text after the last "::" of entryName, if any) of the
  // archive read from innerStream. Null when the archive or entry cannot be opened.
  static Ref<TZipStream> Open_(const std::string& zipUrl, const std::string& entryName,
                               const Ref<TStream>& innerStream);

  int Eof() override { return pos_ >= size_ ? 1 : 0; }
  int64_t Pos() override { return pos_; }
  int64_t Size() override { return size_; }
  // Forward by reading on, backward by reading again from the entry's start.
  int64_t Seek(int64_t position) override;
  int64_t Read(void* buffer, int64_t count) override;
  // Raises "Stream is not writeable".
  int64_t Write(const void* buffer, int64_t count) override;
  int Flush() override { return 0; }
  // Closes the entry and the archive (and with it the archive stream).
  int Close() override;

  Ref<TStream> innerStream;
  unzFile unzfile = nullptr;
  Ref<TZLibFileFuncDef> ioFileFuncDef;
  std::string zipUrl;

private:
  bool OpenCurrentFile_();
  void DiscardBytes_(int64_t count);

  ZipEntryReader entry_;
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

// Module start-up (once): the buffered streams, then the "zip" and "zip?" protocols.
int InitZipStreamModule();

}  // namespace gh

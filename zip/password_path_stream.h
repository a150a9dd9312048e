#pragma once
// "zipe::<archive>::<entry>[::<password>]": one archive entry as a read-only stream,
// through the zip engine's reader. Entry names are matched ignoring ASCII case.
#include <string>

#include "zip/archive.h"

namespace gh {

class TZipEStream : public TStream {
  GH_OBJECT(TZipEStream, TStream)

public:
  ~TZipEStream() override { TZipEStream::Close(); }

  // Null when the archive or entry cannot be opened or read.
  static Ref<TZipEStream> Create(const std::string& zipfile, const std::string& filename, int case_sensitive,
                                 const std::string& password);

  int Eof() override { return entry_.Pos() >= file_size ? 1 : 0; }
  int64_t Pos() override { return entry_.Pos(); }
  int64_t Size() override { return file_size; }
  // Forward by reading on, stopping at the end of the entry; backward by reading
  // again from the start ("Unable to find file" when the entry cannot be reopened).
  int64_t Seek(int64_t position) override;
  int64_t Read(void* buffer, int64_t count) override;
  int Flush() override { return 0; }
  int Close() override;

  std::string filename;
  int case_sensitive = 0;
  std::string password;
  int64_t file_size = 0;
  Ref<ZipReader> reader;

private:
  bool find_file(bool check);
  ZipEntryReader entry_;
};

// Module start-up (once): the zip streams, then the "zipe" protocol.
int InitZipEngineModule();

// The text with the password piece of every "zipe::" path replaced by "***", for
// printing. A path ends at a quote, white space or the end of the text.
std::string RedactZipePasswords(const std::string& text);

}  // namespace gh

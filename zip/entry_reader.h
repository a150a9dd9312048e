#pragma once
// The pieces every zip reader shares: minizip reading an archive through our own
// streams, the read errors, and the reader of one entry. Password entries use the
// traditional zip encryption, which this build of minizip cannot decrypt: they are
// read raw and decrypted and inflated here. Every entry's CRC is checked when its
// last byte has been read.
#include <minizip/unzip.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "zip/raw_entry.h"

namespace gh {

// A zip entry that cannot be read: damaged, wrongly encrypted or cut short.
class TZipStreamReadException : public StreamReadError {
public:
  explicit TZipStreamReadException(std::string message) : StreamReadError(std::move(message)) {}
  std::string ToString() const { return Message(); }
};

// Raises TZipStreamReadException for a negative minizip or zlib result: -1 "Zip file
// error", -2 "Zip stream error", -3 "Zip data error", -4 "Zip memory error", -5 "Zip
// buffer error", -6 "Zip version error", any other "Zip file error".
void CheckZLibError(int64_t code);

// minizip's I/O table over a stream: the stream is what minizip reads (and, when
// writable, writes) as the archive. Closing the archive closes the stream.
class TZLibFileFuncDef : public Object {
  GH_OBJECT(TZLibFileFuncDef, Object)

public:
  static Ref<TZLibFileFuncDef> Create(const Ref<TStream>& archive, bool writable = false);
  // Opens the archive with minizip; nullptr when it is no zip archive.
  unzFile Open(const std::string& name);

  zlib_filefunc64_def table{};
  Ref<TStream> archiveStream;
};

// Information about the current entry of an unzip handle.
struct ZipEntryInfo {
  std::string name;
  int flag = 0;
  int method = 0;
  uint32_t crc = 0;
  uint32_t dosDate = 0;
  int64_t compressedSize = 0;
  int64_t uncompressedSize = 0;
  bool encrypted() const { return flag & 1; }
};
bool CurrentEntryInfo(unzFile file, ZipEntryInfo& info);

// Makes the entry of that name current; caseSensitive 0 compares ignoring ASCII case
// ("\" in name is taken as "/").
bool LocateEntry(unzFile file, const std::string& name, bool caseSensitive);

// Reads the current entry of an unzip handle from its start.
class ZipEntryReader {
public:
  ZipEntryReader() = default;
  ~ZipEntryReader() { Close(); }
  ZipEntryReader(const ZipEntryReader&) = delete;
  ZipEntryReader& operator=(const ZipEntryReader&) = delete;

  // Opens the current entry of an archive of archiveSize bytes. An encrypted entry
  // needs its password; a wrong one or none fails here. False also for a compression
  // method that cannot be read. Sizes the archive cannot hold (a compressed size
  // beyond the archive, an uncompressed size beyond what the stored bytes expand to)
  // raise "Zip file error" before anything is sized by them.
  bool Open(unzFile file, const std::string& password, int64_t archiveSize);
  // Up to count bytes; 0 at the end of the entry. Raises TZipStreamReadException for
  // damaged data, data that ends early or a CRC that does not match.
  int64_t Read(void* buffer, int64_t count);
  void Close();

  bool IsOpen() const { return file_ != nullptr; }
  int64_t Pos() const { return pos_; }
  int64_t Size() const { return info_.uncompressedSize; }
  const ZipEntryInfo& Info() const { return info_; }

private:
  int64_t ReadPlain(void* buffer, int64_t count);
  int64_t ReadDecrypted(void* buffer, int64_t count);
  int64_t ReadRaw(unsigned char* buffer, int64_t count);  // decrypted raw bytes

  unzFile file_ = nullptr;
  ZipEntryInfo info_;
  int64_t pos_ = 0;
  uLong crc_ = 0;
  // Decryption state of a password entry.
  bool decrypting_ = false;
  ZipCryptKeys keys_{std::string()};
  int64_t rawLeft_ = 0;  // encrypted bytes not yet read from the archive
  bool inflating_ = false;
  z_stream inflate_{};
  std::vector<unsigned char> input_;
};

}  // namespace gh

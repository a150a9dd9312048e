/*
 * Bridges minizip to the engine's streams and reads one archive entry at a time. TZLibFileFuncDef
 * fills minizip's 64-bit file function table with callbacks that reach archiveStream through the
 * opaque pointer, so the def must outlive any handle opened with it. LocateEntry makes an entry
 * current. ZipEntryReader::Open checks its stated sizes, then either lets minizip decompress it
 * or, for password entries, takes the stored bytes raw and decrypts and inflates them itself. Read
 * keeps a running CRC and raises TZipStreamReadException when data ends early or the CRC differs
 * at the stated end.
 */
#include "zip/entry_reader.h"

#include <algorithm>
#include <cstring>

namespace gh {

namespace {

// Indexed by -code-1 for codes -1 to -6. Example: -3 gives "Zip data error".
const char* const kZipErrors[] = {"Zip file error",   "Zip stream error", "Zip data error",
                                  "Zip memory error", "Zip buffer error", "Zip version error"};

[[noreturn]] void RaiseDataError() { throw TZipStreamReadException("Zip data error"); }

// Deflate cannot expand data by more than this factor.
constexpr int64_t kMaxDeflateRatio = 1032;

// The stated sizes of an entry against the bytes that can produce them.
void CheckStatedSizes(const ZipEntryInfo& info, int64_t archiveSize) {
  // The 12-byte encryption header carries no entry data. Example: an encrypted deflated entry of
  // 100 bytes leaves 88, so at most 88*1032+1024 = 91840 uncompressed bytes. An encrypted entry
  // shorter than 12 bytes gets a negative bound and is always refused.
  int64_t data = info.compressedSize - (info.encrypted() ? 12 : 0);
  int64_t most = info.method == 0 ? data : data * kMaxDeflateRatio + 1024;
  if (info.compressedSize < 0 || info.compressedSize > archiveSize || info.uncompressedSize < 0 ||
      info.uncompressedSize > most)
    throw TZipStreamReadException(kZipErrors[0]);
}

// --- minizip callbacks: each reaches the archive stream, and none lets an exception
// out into minizip's C frames.

TZLibFileFuncDef* Def(voidpf opaque) { return static_cast<TZLibFileFuncDef*>(opaque); }

// The stream is already open, so the name and mode are ignored and the def itself serves as
// minizip's file handle.
voidpf ZCALLBACK OpenFile(voidpf opaque, const void*, int) { return opaque; }

// Errors and exceptions become a read of 0 bytes, which minizip treats as a short read.
uLong ZCALLBACK ReadFile(voidpf opaque, voidpf, void* buf, uLong size) {
  try {
    int64_t n = Def(opaque)->archiveStream->Read(buf, int64_t(size));
    return n > 0 ? uLong(n) : 0;
  } catch (...) {
    return 0;
  }
}

// Used for read-only defs: reporting 0 bytes written makes every write fail.
uLong ZCALLBACK RefuseWrite(voidpf, voidpf, const void*, uLong) { return 0; }

uLong ZCALLBACK WriteFile(voidpf opaque, voidpf, const void* buf, uLong size) {
  try {
    int64_t n = Def(opaque)->archiveStream->Write(buf, int64_t(size));
    return n > 0 ? uLong(n) : 0;
  } catch (...) {
    return 0;
  }
}

// ZPOS64_T(-1) is minizip's failure value for a position.
ZPOS64_T ZCALLBACK TellFile(voidpf opaque, voidpf) {
  try {
    int64_t p = Def(opaque)->archiveStream->Pos();
    return p < 0 ? ZPOS64_T(-1) : ZPOS64_T(p);
  } catch (...) {
    return ZPOS64_T(-1);
  }
}

long ZCALLBACK SeekFile(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
  try {
    TStream* s = Def(opaque)->archiveStream.get();
    int64_t target;
    switch (origin) {
      case ZLIB_FILEFUNC_SEEK_SET: target = int64_t(offset); break;
      case ZLIB_FILEFUNC_SEEK_CUR: target = s->Pos() + int64_t(offset); break;
      case ZLIB_FILEFUNC_SEEK_END: target = s->Size() + int64_t(offset); break;
      default: return -1;  // an invalid origin
    }
    if (target < 0) return -1;
    // Success only when the stream lands exactly on the requested position.
    return s->Seek(target) == target ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

// Non-zero when bytes written never reached the file: the archive is then incomplete.
int ZCALLBACK CloseFile(voidpf opaque, voidpf) {
  try {
    return Def(opaque)->archiveStream->Close() != 0 ? -1 : 0;
  } catch (...) {
    return -1;
  }
}

// Errors are already reported through each callback's return value, so no error state is kept.
int ZCALLBACK TestErrorFile(voidpf, voidpf) { return 0; }

}  // namespace

void CheckZLibError(int64_t code) {
  if (code >= 0) return;
  const char* message = (code >= -6) ? kZipErrors[-code - 1] : kZipErrors[0];
  throw TZipStreamReadException(message);
}

// opaque is the def's own address, which is how every callback finds archiveStream.
Ref<TZLibFileFuncDef> TZLibFileFuncDef::Create(const Ref<TStream>& archive, bool writable) {
  Ref<TZLibFileFuncDef> def = New<TZLibFileFuncDef>();
  def->archiveStream = archive;
  def->table.zopen64_file = OpenFile;
  def->table.zread_file = ReadFile;
  def->table.zwrite_file = writable ? WriteFile : RefuseWrite;
  def->table.ztell64_file = TellFile;
  def->table.zseek64_file = SeekFile;
  def->table.zclose_file = CloseFile;
  def->table.zerror_file = TestErrorFile;
  def->table.opaque = def.get();
  return def;
}

// The name reaches only OpenFile, which ignores it.
unzFile TZLibFileFuncDef::Open(const std::string& name) {
  if (!archiveStream) return nullptr;
  return unzOpen2_64(name.c_str(), &table);
}

bool CurrentEntryInfo(unzFile file, ZipEntryInfo& info) {
  unz_file_info64 raw;
  if (unzGetCurrentFileInfo64(file, &raw, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  // minizip ends the name with a zero only when the buffer has room for one: ask for
  // exactly the stated length and take that many bytes.
  std::string name(raw.size_filename, '\0');
  if (unzGetCurrentFileInfo64(file, &raw, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  info.name = std::move(name);
  info.flag = int(raw.flag);
  info.method = int(raw.compression_method);
  info.crc = uint32_t(raw.crc);
  info.dosDate = uint32_t(raw.dosDate);
  info.compressedSize = int64_t(raw.compressed_size);
  info.uncompressedSize = int64_t(raw.uncompressed_size);
  return true;
}

bool LocateEntry(unzFile file, const std::string& name, bool caseSensitive) {
  std::string entry = name;
  std::replace(entry.begin(), entry.end(), '\\', '/');
  // 1 compares exactly, 2 ignores ASCII case (0 would mean the system's default,
  // which is exact on this platform).
  return unzLocateFile(file, entry.c_str(), caseSensitive ? 1 : 2) == UNZ_OK;
}

bool ZipEntryReader::Open(unzFile file, const std::string& password, int64_t archiveSize) {
  Close();
  ZipEntryInfo info;
  if (!file || !CurrentEntryInfo(file, info)) return false;
  // Throws rather than returning false; ExtractFile catches it.
  CheckStatedSizes(info, archiveSize);
  info_ = info;
  pos_ = 0;
  crc_ = crc32(0, nullptr, 0);
  if (!info.encrypted()) {
    if (unzOpenCurrentFile(file) != UNZ_OK) return false;
    file_ = file;
    return true;
  }
  // A password entry: read the stored bytes and decrypt them here.
  if (password.empty() || (info.method != 0 && info.method != Z_DEFLATED)) return false;
  int method = 0, level = 0;
  // With raw set, minizip hands back the stored bytes without decrypting or inflating them.
  if (unzOpenCurrentFile2(file, &method, &level, 1) != UNZ_OK) return false;
  file_ = file;
  decrypting_ = true;
  keys_ = ZipCryptKeys(password);
  // Counts the stored bytes still unread, the 12-byte header included.
  rawLeft_ = info.compressedSize;
  unsigned char header[12];
  // Decrypting the header advances the key state, which must happen before any data byte is
  // decrypted.
  if (rawLeft_ < 12 || ReadRaw(header, 12) != 12) {
    Close();
    return false;
  }
  // The last header byte repeats the CRC's top byte (or, for entries whose sizes
  // follow the data, the time's high byte): a wrong password shows here.
  unsigned char check = (info.flag & 8) ? static_cast<unsigned char>((info.dosDate >> 8) & 0xFF)
                                        : static_cast<unsigned char>(info.crc >> 24);
  if (header[11] != check) {
    Close();
    return false;
  }
  if (info.method == Z_DEFLATED) {
    std::memset(&inflate_, 0, sizeof inflate_);
    // Negative window bits select raw deflate with no zlib header, as zip entries store it.
    if (inflateInit2(&inflate_, -MAX_WBITS) != Z_OK) {
      Close();
      return false;
    }
    inflating_ = true;
    input_.resize(16384);
  }
  return true;
}

// Can be called repeatedly, since each release is guarded by its flag or pointer.
void ZipEntryReader::Close() {
  if (inflating_) inflateEnd(&inflate_);
  inflating_ = false;
  decrypting_ = false;
  if (file_) unzCloseCurrentFile(file_);
  file_ = nullptr;
}

// Reads at most rawLeft_ bytes in chunks of up to 1 MiB, and stops early when minizip returns 0.
// The keys change with every byte, so each byte must be decrypted exactly once and in stream
// order.
int64_t ZipEntryReader::ReadRaw(unsigned char* buffer, int64_t count) {
  count = std::min(count, rawLeft_);
  int64_t total = 0;
  while (total < count) {
    unsigned chunk = unsigned(std::min<int64_t>(count - total, 1 << 20));
    int n = unzReadCurrentFile(file_, buffer + total, chunk);
    CheckZLibError(n);
    if (n == 0) break;
    total += n;
  }
  for (int64_t i = 0; i < total; ++i) buffer[i] = keys_.Decrypt(buffer[i]);
  rawLeft_ -= total;
  return total;
}

// minizip inflates and checks this data itself. The count is capped at 1 GiB because it returns an
// int.
int64_t ZipEntryReader::ReadPlain(void* buffer, int64_t count) {
  int n = unzReadCurrentFile(file_, buffer, unsigned(std::min<int64_t>(count, 1 << 30)));
  CheckZLibError(n);
  return n;
}

// A stored encrypted entry is the decrypted bytes themselves. Otherwise input is refilled 16 KiB
// at a time whenever inflate has used it all.
int64_t ZipEntryReader::ReadDecrypted(void* buffer, int64_t count) {
  if (!inflating_) return ReadRaw(static_cast<unsigned char*>(buffer), count);
  inflate_.next_out = static_cast<Bytef*>(buffer);
  inflate_.avail_out = uInt(std::min<int64_t>(count, 1 << 30));
  while (inflate_.avail_out > 0) {
    if (inflate_.avail_in == 0 && rawLeft_ > 0) {
      int64_t n = ReadRaw(input_.data(), int64_t(input_.size()));
      inflate_.next_in = input_.data();
      inflate_.avail_in = uInt(n);
    }
    uInt before = inflate_.avail_out;
    int r = inflate(&inflate_, Z_SYNC_FLUSH);
    if (r == Z_STREAM_END) break;
    if (r == Z_NEED_DICT) RaiseDataError();
    // Z_BUF_ERROR only means no progress was possible, so it is not raised.
    if (r < 0 && r != Z_BUF_ERROR) CheckZLibError(r);
    if (inflate_.avail_out == before && inflate_.avail_in == 0 && rawLeft_ == 0) break;  // input ended
  }
  // The bytes produced: the capped request minus unused output space. Example: asking for 100 and
  // leaving 30 returns 70.
  return int64_t(uInt(std::min<int64_t>(count, 1 << 30)) - inflate_.avail_out);
}

int64_t ZipEntryReader::Read(void* buffer, int64_t count) {
  if (!file_ || count <= 0) return 0;
  // Reads never go past the stated uncompressed size, so the CRC is checked once, exactly when
  // pos_ reaches that size.
  int64_t left = info_.uncompressedSize - pos_;
  if (left <= 0) return 0;
  count = std::min(count, left);
  int64_t n = decrypting_ ? ReadDecrypted(buffer, count) : ReadPlain(buffer, count);
  // An entry whose data ends before its stated size is damaged.
  if (n <= 0) RaiseDataError();
  crc_ = crc32_z(crc_, static_cast<const Bytef*>(buffer), size_t(n));
  pos_ += n;
  if (pos_ == info_.uncompressedSize && uint32_t(crc_) != info_.crc) RaiseDataError();
  return n;
}

}  // namespace gh

/*
 * Reads and writes zip archives over the engine's streams. ZipReader::OpenZip gives the archive
 * stream to minizip through a callback table for extraction. Separately, ZipFile::readFileList
 * reopens the same name and scans the central directory itself into a TZipFileList sorted by
 * simple name, which getFileInfo and getFileInfoByName search. ExtractFile pulls one located entry
 * whole through ZipEntryReader into a ZipRamStream. ZipWriter routes every added file or stream
 * through AddData, which stores it under a relative name and records that name in the sorted list.
 * Each OpenZip first closes whatever the object already had open.
 */
#include "zip/archive.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include "platform/buffered_stream.h"
#include "platform/filesystem.h"
#include "platform/stream_factory.h"
#include "platform/text.h"
#include "zip/raw_entry.h"

namespace gh {

namespace {

// Record signatures for the local file header, the central directory record and the end of central
// directory record, compared with the 32-bit value read at a record's start.
constexpr uint32_t kLocalHeaderSig = 0x04034B50;
constexpr uint32_t kCentralHeaderSig = 0x02014B50;
constexpr uint32_t kEndOfCentralDirSig = 0x06054B50;

}  // namespace

// Reads the three 32-bit fields in order: CRC, compressed size, uncompressed size. No signature is
// read here, so the caller must already be positioned on them.
void SZIPFileDataDescriptor::fill(TStream* stream) {
  CRC32 = uint32_t(stream->ReadInt());
  CompressedSize = uint32_t(stream->ReadInt());
  UncompressedSize = uint32_t(stream->ReadInt());
}

// On a signature mismatch only the 4 signature bytes have been consumed, which lets
// ScanCentralHeader step back exactly 4 bytes.
void SZIPCentralFileHeader::fill(TStream* stream) {
  Sig = uint32_t(stream->ReadInt());
  if (Sig != kCentralHeaderSig) return;
  VersionMadeBy = stream->ReadShort();
  VersionToExtract = stream->ReadShort();
  GeneralBitFlag = stream->ReadShort();
  CompressionMethod = stream->ReadShort();
  LastModFileTime = stream->ReadShort();
  LastModFileDate = stream->ReadShort();
  DataDescriptor.fill(stream);
  FilenameLength = stream->ReadShort();
  ExtraFieldLength = stream->ReadShort();
  CommentLength = stream->ReadShort();
  DiskNumStart = stream->ReadShort();
  InternalFileAttributes = stream->ReadShort();
  ExternalFileAttributes = uint32_t(stream->ReadInt());
  RelativeOffsetOfLocalHeader = uint32_t(stream->ReadInt());
  FileName = stream->ReadString(FilenameLength);
  ExtraField = stream->ReadString(ExtraFieldLength);
  FileComment = stream->ReadString(CommentLength);
}

// This byte-wise ordering of simple names is shared by Create's sort, AddEntry's upper_bound and
// findFile's lower_bound; the three must agree for lookups to work.
int SZipFileEntry::Compare(Object* other) {
  auto* e = DownCast<SZipFileEntry>(other);
  if (!e) return -1;
  return simpleFileName < e->simpleFileName ? -1 : (simpleFileName > e->simpleFileName ? 1 : 0);
}

Ref<TZipFileList> TZipFileList::Create(const Ref<TStream>& stream, int ignoreCase, int ignorePaths) {
  if (!stream) return nullptr;
  Ref<TZipFileList> list = New<TZipFileList>();
  list->zipFile = stream;
  list->IgnoreCase = ignoreCase;
  list->IgnorePaths = ignorePaths;
  // A failed scan discards the list. The stable sort keeps entries with equal simple names in
  // directory order, so findFile returns the first of them.
  if (!list->ScanCentralHeader()) return nullptr;
  std::stable_sort(list->FileList.begin(), list->FileList.end(),
                   [](const Ref<SZipFileEntry>& a, const Ref<SZipFileEntry>& b) { return a->Compare(b.get()) < 0; });
  return list;
}

int TZipFileList::ScanCentralHeader() {
  TStream* s = zipFile.get();
  // A damaged directory ends the scan with a read error: no list rather than a
  // list of whatever was read so far.
  try {
    s->Seek(0);
    if (uint32_t(s->ReadInt()) != kLocalHeaderSig) return 0;  // "Invalid ZIP file!"
    int64_t offset = 0;
    // The search starts at the last position where a 4-byte signature fits and walks toward the
    // start. Position 0 is never tested, since it already holds the local header.
    for (int64_t pos = s->Size() - 4; pos > 0; --pos) {
      s->Seek(pos);
      if (uint32_t(s->ReadInt()) == kEndOfCentralDirSig) {
        // In the end of central directory record, these 12 bytes are the two disk numbers, the two
        // entry counts and the directory size; the directory's offset follows them.
        s->SkipBytes(12);
        offset = int64_t(uint32_t(s->ReadInt()));
        break;
      }
    }
    // Covers both a missing end record and an offset of 0, which cannot hold a directory because
    // the local header is there.
    if (offset == 0) return 0;  // "unable to locate central directory!"
    s->Seek(offset);
    // Records are read until the stream ends or a record has another signature, normally the end
    // record. Seeking back 4 bytes leaves the stream on that signature.
    while (!s->Eof()) {
      Ref<SZipFileEntry> entry = SZipFileEntry::Create();
      entry->header = New<SZIPCentralFileHeader>();
      entry->header->fill(s);
      if (entry->header->Sig != kCentralHeaderSig) {
        s->Seek(s->Pos() - 4);
        break;
      }
      entry->zipFileName = entry->header->FileName;
      extractFilename(entry.get());
      FileList.push_back(entry);
    }
  } catch (const EngineError&) {
    FileList.clear();
    return 0;
  }
  return 1;
}

// Entries read with an empty stored name keep an empty simple name. Entries from AddEntry have no
// header and are always split. Example: "Data/Models/Crate.mdl" with IgnoreCase gives path
// "data/models" and simple name "crate.mdl" with IgnorePaths, or the full lower-cased name without
// it. Only '/' splits here.
void TZipFileList::extractFilename(SZipFileEntry* entry) const {
  if (entry->header && entry->header->FilenameLength == 0) return;
  if (IgnoreCase) entry->zipFileName = ToLower(entry->zipFileName);
  size_t slash = entry->zipFileName.rfind('/');
  entry->simpleFileName = slash == std::string::npos ? entry->zipFileName : entry->zipFileName.substr(slash + 1);
  entry->path = slash == std::string::npos ? std::string() : entry->zipFileName.substr(0, slash);
  if (!IgnorePaths) entry->simpleFileName = entry->zipFileName;
}

std::string TZipFileList::deletePathFromFilename(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

SZipFileEntry* TZipFileList::getFileInfo(int index) const {
  if (index < 0 || index >= getFileCount())
    RuntimeError("TZipReader.getFileInfo(): Invalid index " + std::to_string(index));
  return FileList[size_t(index)].get();
}

// The key is normalised the way extractFilename normalised the names, so the lower_bound over the
// sorted list can match. readFileList builds its list with both flags 0, so there names match
// exactly, including the path.
SZipFileEntry* TZipFileList::findFile(const std::string& name) const {
  std::string key = IgnoreCase ? ToLower(name) : name;
  if (IgnorePaths) key = deletePathFromFilename(key);
  auto it = std::lower_bound(FileList.begin(), FileList.end(), key,
                             [](const Ref<SZipFileEntry>& e, const std::string& k) { return e->simpleFileName < k; });
  return (it != FileList.end() && (*it)->simpleFileName == key) ? it->get() : nullptr;
}

// upper_bound puts the new entry after any equal names, which keeps the list sorted as the stable
// sort would.
void TZipFileList::AddEntry(const std::string& name) {
  Ref<SZipFileEntry> entry = SZipFileEntry::Create();
  entry->zipFileName = name;
  extractFilename(entry.get());
  auto at = std::upper_bound(FileList.begin(), FileList.end(), entry,
                             [](const Ref<SZipFileEntry>& a, const Ref<SZipFileEntry>& b) {
                               return a->Compare(b.get()) < 0;
                             });
  FileList.insert(at, entry);
}

// A negative size gives an empty buffer. data_ points into _data, so _data must keep its size
// afterwards.
Ref<ZipRamStream> ZipRamStream::ZCreate(int64_t size, bool readable, bool writeable) {
  Ref<ZipRamStream> s = New<ZipRamStream>();
  s->_data.assign(size_t(size < 0 ? 0 : size), 0);
  s->data_ = s->_data.data();
  s->size_ = int64_t(s->_data.size());
  s->readable_ = readable;
  s->writeable_ = writeable;
  return s;
}

// Opens its own stream by name, apart from the one minizip holds. An empty file yields no list.
void ZipFile::readFileList() {
  clearFileList();
  if (m_name.empty()) return;
  Ref<TStream> stream = ReadStream(m_name);
  if (!stream) return;
  if (stream->Size() > 0) {
    // The directory search steps backwards a byte at a time: buffer it.
    m_zipFileList = TZipFileList::Create(WrapInBufferedStream(stream, 4096), 0, 0);
  }
  stream->Close();
  if (m_zipFileList) m_zipFileList->zipFile = nullptr;  // closed; the list keeps the names only
}

// Without a list, every index raises the same message as an out-of-range index.
SZipFileEntry* ZipFile::getFileInfo(int index) const {
  if (!m_zipFileList) RuntimeError("TZipReader.getFileInfo(): Invalid index " + std::to_string(index));
  return m_zipFileList->getFileInfo(index);
}

SZipFileEntry* ZipFile::getFileInfoByName(const std::string& name) const {
  return m_zipFileList ? m_zipFileList->findFile(name) : nullptr;
}

// io_ keeps the stream alive for minizip's callbacks. If minizip rejects the archive, the stream
// is closed here, because no handle exists to close it.
int ZipReader::OpenZip(const std::string& name) {
  CloseZip();
  Ref<TStream> stream = ReadStream(name);
  if (!stream) return 0;
  io_ = TZLibFileFuncDef::Create(stream);
  m_zipFile = io_->Open(name);
  if (!m_zipFile) {
    stream->Close();
    io_ = nullptr;
    return 0;
  }
  setName(name);
  readFileList();
  return 1;
}

// LocateEntry makes the named entry minizip's current one, which reader.Open then reads. A
// caseSensitive of 0 ignores ASCII case.
Ref<ZipRamStream> ZipReader::ExtractFile(const std::string& name, int caseSensitive, const std::string& password) {
  if (!m_zipFile || !LocateEntry(m_zipFile, name, caseSensitive != 0)) return nullptr;
  // A damaged entry, or one whose stated size the archive cannot hold (refused before
  // anything is allocated), gives the Null object.
  try {
    ZipEntryReader reader;
    if (!reader.Open(m_zipFile, password, ArchiveSize())) return nullptr;
    const int64_t size = reader.Size();
    Ref<ZipRamStream> out = ZipRamStream::ZCreate(size, true, false);
    // Read raises when data stops before the stated size, and that is caught below. A result of n
    // <= 0 is a further guard against an endless loop.
    for (int64_t got = 0; got < size;) {
      int64_t n = reader.Read(out->_data.data() + got, size - got);
      if (n <= 0) return nullptr;
      got += n;
    }
    return out;
  } catch (const EngineError&) {
    return nullptr;
  }
}

int ZipReader::ExtractFileToDisk(const std::string& name, const std::string& destination, int caseSensitive,
                                 const std::string& password) {
  Ref<ZipRamStream> data = ExtractFile(name, caseSensitive, password);
  if (!data) return 0;
  std::string target = ResolvePathForCreate(destination);
  // The entry replaces a file only: a pipe or a device in its place stays as it is.
  if (std::string existing; ResolveExistingPath(target, existing) && FileType(existing) != kFileRegular) return 0;
  // Writing to a temporary file beside the target, tagged with the process id, means the target
  // only changes through the final rename, after every byte has been written.
  std::string temporary = target + ".part" + std::to_string(getpid());
  Ref<TStream> out = WriteStream(temporary);
  if (!out) return 0;
  bool ok = true;
  try {
    out->WriteBytes(data->_data.data(), int64_t(data->_data.size()));
    out->Flush();
  } catch (const EngineError&) {
    ok = false;
  }
  // Close is checked too, since buffered bytes can still fail to reach the file at that point.
  if (out->Close() != 0) ok = false;
  if (!ok || !RenameFile(temporary, target)) {
    DeleteFile(temporary);
    return 0;
  }
  return 1;
}

// Used as the upper bound for an entry's stated compressed size.
int64_t ZipReader::ArchiveSize() const { return io_ ? io_->archiveStream->Size() : 0; }

// The minizip handle is closed before io_ is dropped, because the callback table's opaque pointer
// refers to io_.
void ZipReader::CloseZip() {
  if (m_zipFile) unzClose(m_zipFile);  // closes the archive stream
  m_zipFile = nullptr;
  io_ = nullptr;
  setName("");
  clearFileList();
}

// Example: "C:/games/./data//a.txt" drops "C:", skips the empty and "." parts and gives
// "games/data/a.txt"; "a/../b" gives "". The loop runs while start <= size, so a name ending in
// '/' yields one last empty part, which is skipped.
std::string RelativeEntryName(const std::string& path) {
  std::string p = NormalizeSlashes(path);
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) p = p.substr(2);
  std::string out;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    std::string part = p.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::string();
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// Appending needs an existing file opened for reading and writing. minizip gets the target name,
// but all its I/O goes through io_'s callbacks. readFileList then lists any entries already in the
// archive.
int ZipWriter::OpenZip(const std::string& name, int append) {
  CloseZip("");
  std::string target;
  if (append) {
    if (!ResolveExistingPath(name, target)) return 0;
  } else {
    target = ResolvePathForCreate(name);
  }
  Ref<TStream> stream = append ? OpenStream(target, true, true) : WriteStream(target);
  if (!stream) return 0;
  io_ = TZLibFileFuncDef::Create(stream, true);
  m_zipFile = zipOpen2_64(target.c_str(), append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE, nullptr,
                          &io_->table);
  if (!m_zipFile) {
    stream->Close();
    io_ = nullptr;
    return 0;
  }
  setName(target);
  readFileList();
  return 1;
}

// The level is kept only while an archive is open. CloseZip does not reset it, so it carries into
// the next archive; -1 is zlib's default level.
void ZipWriter::SetCompressionLevel(int level) {
  if (m_zipFile) m_compressionLevel = level;
}

int ZipWriter::AddFile(const std::string& path, const std::string& password) {
  std::string bytes;
  if (!m_zipFile || !LoadStreamBytes(path, bytes)) return 0;
  return AddData(path, bytes, FileTime(path), password);
}

// The stream is read from position 0 in 64 KiB chunks until Read returns nothing. The entry gets
// the current time.
int ZipWriter::AddStream(TStream* stream, const std::string& name, const std::string& password) {
  if (!m_zipFile || !stream) return 0;
  stream->Seek(0);
  std::string bytes;
  char chunk[65536];
  for (;;) {
    int64_t n = stream->Read(chunk, sizeof chunk);
    if (n <= 0) break;
    bytes.append(chunk, size_t(n));
  }
  return AddData(name, bytes, int64_t(std::time(nullptr)), password);
}

int ZipWriter::AddData(const std::string& name, const std::string& bytes, int64_t time, const std::string& password) {
  std::string entry = RelativeEntryName(name);
  if (entry.empty()) return 0;
  zip_fileinfo info{};
  // A negative time means now. tm_mon stays 0-based as in struct tm, and the year becomes a full
  // year number.
  std::time_t t = time < 0 ? std::time(nullptr) : std::time_t(time);
  std::tm local{};
  localtime_r(&t, &local);
  info.tmz_date.tm_sec = uInt(local.tm_sec);
  info.tmz_date.tm_min = uInt(local.tm_min);
  info.tmz_date.tm_hour = uInt(local.tm_hour);
  info.tmz_date.tm_mday = uInt(local.tm_mday);
  info.tmz_date.tm_mon = uInt(local.tm_mon);
  info.tmz_date.tm_year = uInt(local.tm_year + 1900);
  // The CRC of the plain bytes is needed up front: the encrypted path passes it to
  // EncryptTraditional and to zipCloseFileInZipRaw64, since minizip never sees those bytes.
  uLong crc = crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  // Entries whose size reaches 0xFFFFFFFF no longer fit 32-bit size fields, so they are written as
  // zip64.
  int zip64 = bytes.size() >= 0xFFFFFFFFu ? 1 : 0;
  int level = m_compressionLevel;
  std::string stored;
  const std::string* data = &bytes;
  int result;
  if (password.empty()) {
    result = zipOpenNewFileInZip3_64(m_zipFile, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     level, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, zip64);
  } else {
    // This minizip encrypts in a form no other reader accepts (its key schedule reads
    // the CRC table with the wrong element size), so the entry is compressed and
    // encrypted here and handed over raw, with the encryption flag set.
    std::string deflated = DeflateRaw(bytes, level);
    // Empty output for non-empty input is taken as a compression failure.
    if (deflated.empty() && !bytes.empty()) return 0;
    stored = EncryptTraditional(deflated, password, uint32_t(crc));
    data = &stored;
    result = zipOpenNewFileInZip4_64(m_zipFile, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     level, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 1, zip64);
  }
  if (result != ZIP_OK) return 0;
  size_t done = 0;
  // zipWriteInFileInZip takes an unsigned count, so data goes in chunks of at most 1 GiB. Example:
  // 3 GiB takes three calls.
  while (done < data->size() && result == ZIP_OK) {
    unsigned chunk = unsigned(std::min<size_t>(data->size() - done, 1u << 30));
    result = zipWriteInFileInZip(m_zipFile, data->data() + done, chunk);
    done += chunk;
  }
  // Raw entries are closed with the uncompressed size and CRC given explicitly. The entry is
  // closed even after a failed write, before 0 is returned.
  int closed = password.empty() ? zipCloseFileInZip(m_zipFile)
                                : zipCloseFileInZipRaw64(m_zipFile, ZPOS64_T(bytes.size()), crc);
  if (closed != ZIP_OK || result != ZIP_OK) return 0;
  // A newly created archive has no list until its first entry is added.
  if (!m_zipFileList) m_zipFileList = New<TZipFileList>();
  m_zipFileList->AddEntry(entry);
  return 1;
}

void ZipWriter::CloseZip(const std::string& comment) {
  // zipClose writes the central directory and the comment, then closes the stream through the
  // CloseFile callback.
  if (m_zipFile) zipClose(m_zipFile, comment.empty() ? nullptr : comment.c_str());
  m_zipFile = nullptr;
  io_ = nullptr;
  setName("");
  clearFileList();
}

}  // namespace gh

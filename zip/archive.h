#pragma once
// Whole zip archives: ZipReader opens an archive, lists its entries through the
// engine's own reading of the central directory (sorted by entry name) and extracts
// entries into memory or to disk; ZipWriter creates or extends archives.
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory_stream.h"
#include "platform/object.h"
#include "zip/entry_reader.h"

namespace gh {

class SZIPFileDataDescriptor : public Object {
  GH_OBJECT(SZIPFileDataDescriptor, Object)

public:
  void fill(TStream* stream);
  uint32_t CRC32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
};

// One record of the central directory, read in its on-disk order.
class SZIPCentralFileHeader : public Object {
  GH_OBJECT(SZIPCentralFileHeader, Object)

public:
  // Reads the record; the name, extra field and comment only when the signature is
  // that of a central directory record.
  void fill(TStream* stream);

  uint32_t Sig = 0;
  int VersionMadeBy = 0;
  int VersionToExtract = 0;
  int GeneralBitFlag = 0;
  int CompressionMethod = 0;
  int LastModFileTime = 0;
  int LastModFileDate = 0;
  SZIPFileDataDescriptor DataDescriptor;
  int FilenameLength = 0;
  int ExtraFieldLength = 0;
  int CommentLength = 0;
  int DiskNumStart = 0;
  int InternalFileAttributes = 0;
  uint32_t ExternalFileAttributes = 0;
  uint32_t RelativeOffsetOfLocalHeader = 0;
  std::string FileName;
  std::string ExtraField;
  std::string FileComment;
};

class SZipFileEntry : public Object {
  GH_OBJECT(SZipFileEntry, Object)

public:
  static Ref<SZipFileEntry> Create() { return New<SZipFileEntry>(); }
  bool Less(SZipFileEntry* other) const { return simpleFileName < other->simpleFileName; }
  bool EqEq(SZipFileEntry* other) const { return simpleFileName == other->simpleFileName; }
  // -1 when other is no entry, else the comparison of the two simple names.
  int Compare(Object* other) override;

  std::string zipFileName;     // the name as stored
  std::string simpleFileName;  // the name the list is sorted and searched by
  std::string path;            // the folder part of the name
  Ref<SZIPCentralFileHeader> header;
};

// The entries of one archive, sorted by simpleFileName.
class TZipFileList : public Object {
  GH_OBJECT(TZipFileList, Object)

public:
  // Null for a Null stream or an archive whose central directory cannot be read (it
  // must begin with a local file header).
  static Ref<TZipFileList> Create(const Ref<TStream>& stream, int ignoreCase, int ignorePaths);

  int getFileCount() const { return static_cast<int>(FileList.size()); }
  // Raises "TZipReader.getFileInfo(): Invalid index <index>" out of range.
  SZipFileEntry* getFileInfo(int index) const;
  // The first entry whose simple name equals name (lower-cased with IgnoreCase,
  // reduced to its file part with IgnorePaths); nullptr when none.
  SZipFileEntry* findFile(const std::string& name) const;
  int ScanCentralHeader();
  void extractFilename(SZipFileEntry* entry) const;
  static std::string deletePathFromFilename(const std::string& name);
  // Appends an entry the writer added (kept sorted).
  void AddEntry(const std::string& name);

  Ref<TStream> zipFile;
  std::vector<Ref<SZipFileEntry>> FileList;
  int IgnoreCase = 0;
  int IgnorePaths = 0;
};

// A memory stream over the bytes it owns (an extracted entry).
class ZipRamStream : public TRamStream {
  GH_OBJECT(ZipRamStream, TRamStream)

public:
  static Ref<ZipRamStream> ZCreate(int64_t size, bool readable, bool writeable);
  std::vector<unsigned char> _data;
};

class ZipFile : public Object {
  GH_OBJECT(ZipFile, Object)

public:
  void readFileList();
  void clearFileList() { m_zipFileList = nullptr; }
  int getFileCount() const { return m_zipFileList ? m_zipFileList->getFileCount() : 0; }
  void setName(const std::string& name) { m_name = name; }
  const std::string& getName() const { return m_name; }
  SZipFileEntry* getFileInfo(int index) const;
  SZipFileEntry* getFileInfoByName(const std::string& name) const;

  std::string m_name;
  Ref<TZipFileList> m_zipFileList;
};

class ZipReader : public ZipFile {
  GH_OBJECT(ZipReader, ZipFile)

public:
  ~ZipReader() override { CloseZip(); }

  // Opens an archive (any path the stream layer opens); 1 on success, else 0.
  int OpenZip(const std::string& name);
  // The whole entry in memory; Null when the archive is not open, the entry is
  // missing, its password is wrong or missing, or its data is damaged. Entries whose
  // stated size the archive cannot hold are refused before anything is allocated.
  Ref<ZipRamStream> ExtractFile(const std::string& name, int caseSensitive, const std::string& password);
  // Extracts into memory first and replaces the destination only once the whole entry
  // has been read: 1 when written, 0 when nothing was changed.
  int ExtractFileToDisk(const std::string& name, const std::string& destination, int caseSensitive,
                        const std::string& password);
  void CloseZip();
  // The open archive's size in bytes; 0 when none is open.
  int64_t ArchiveSize() const;

  unzFile m_zipFile = nullptr;

private:
  Ref<TZLibFileFuncDef> io_;
};

class ZipWriter : public ZipFile {
  GH_OBJECT(ZipWriter, ZipFile)

public:
  ~ZipWriter() override { CloseZip(""); }

  // Creates the archive, or with append adds to an existing one. 1 on success.
  int OpenZip(const std::string& name, int append);
  void SetCompressionLevel(int level);
  // Adds a file under its path made relative (no root, no drive); 0 for a path that
  // cannot be read or contains "..". A password encrypts the entry.
  int AddFile(const std::string& path, const std::string& password);
  // Adds the stream's bytes from its start under name (made relative the same way).
  int AddStream(TStream* stream, const std::string& name, const std::string& password);
  void CloseZip(const std::string& comment);

  zipFile m_zipFile = nullptr;
  int m_compressionLevel = -1;

private:
  int AddData(const std::string& name, const std::string& bytes, int64_t time, const std::string& password);
  Ref<TZLibFileFuncDef> io_;  // the archive's file, opened as every written file is
};

// An archive entry name as the writer stores it: "/" separators, without root or
// drive; "" when the name is empty or goes up a folder ("..").
std::string RelativeEntryName(const std::string& path);

}  // namespace gh

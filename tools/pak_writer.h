#pragma once
// Writes zip archives ("pak" files) with minizip: stored or deflated entries, folder
// entries and traditionally encrypted entries. Used by the make_pak tool and by tests
// that need archives (it stays independent of the engine's own zip writer, which it
// helps to test). HandArchive writes one byte by byte, with stated values that may lie.
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zip/raw_entry.h"

namespace gh::tools {

struct PakEntry {
  PakEntry(std::string name, std::string data, int method = Z_DEFLATED, std::string password = {})
      : name(std::move(name)), data(std::move(data)), method(method), password(std::move(password)) {}

  std::string name;  // "/" separators; a name ending in "/" is a folder entry
  std::string data;
  int method = Z_DEFLATED;  // or 0: stored
  int level = Z_DEFAULT_COMPRESSION;
  std::string password;  // non-empty: encrypted
};

// False when the archive cannot be written.
inline bool WritePak(const std::string& path, const std::vector<PakEntry>& entries,
                     const std::string& comment = std::string()) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const PakEntry& e : entries) {
    zip_fileinfo info{};
    info.tmz_date = {0, 0, 12, 1, 0, 2020};
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()));
    int zip64 = e.data.size() >= 0xFFFFFFFFu ? 1 : 0;
    int level = e.method == 0 ? 0 : e.level;
    if (e.password.empty()) {
      if (zipOpenNewFileInZip3_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.method, level, 0,
                                  -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, zip64) != ZIP_OK) {
        ok = false;
        break;
      }
      if (!e.data.empty() && zipWriteInFileInZip(zip, e.data.data(), unsigned(e.data.size())) != ZIP_OK) ok = false;
      if (zipCloseFileInZip(zip) != ZIP_OK) ok = false;
      continue;
    }
    // Encrypted entries are made here and handed over raw: this minizip's own
    // encryption is not the standard one.
    std::string body = gh::EncryptTraditional(e.method == 0 ? e.data : gh::DeflateRaw(e.data, level), e.password,
                                              uint32_t(crc));
    if (zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.method, level, 1,
                                -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 1, zip64) != ZIP_OK) {
      ok = false;
      break;
    }
    if (zipWriteInFileInZip(zip, body.data(), unsigned(body.size())) != ZIP_OK) ok = false;
    if (zipCloseFileInZipRaw64(zip, e.data.size(), crc) != ZIP_OK) ok = false;
  }
  if (zipClose(zip, comment.empty() ? nullptr : comment.c_str()) != ZIP_OK) ok = false;
  return ok;
}

// One entry of a hand-made archive: the bytes as stored and what the headers state.
struct RawZipEntry {
  std::string name;
  std::string stored;
  int method = 0;
  uint32_t crc = 0;
  uint64_t uncompressed = 0;
  bool zip64 = false;  // the uncompressed size goes in a zip64 extra field
};

// An entry whose headers tell the truth about its data.
inline RawZipEntry TruthfulEntry(const std::string& name, const std::string& data, int method = 0) {
  return {name, method == 0 ? data : gh::DeflateRaw(data, 6), method,
          uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))), data.size()};
}

// The archive's bytes: local headers with the data, the central directory, its end.
inline std::string HandArchive(const std::vector<RawZipEntry>& entries) {
  auto put = [](std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 255));
  };
  // The fields both headers share, from the version needed on.
  auto common = [&](std::string& s, const RawZipEntry& e, const std::string& extra) {
    put(s, 20, 2);
    put(s, 0, 2);  // flags
    put(s, uint32_t(e.method), 2);
    put(s, 0, 4);  // time and date
    put(s, e.crc, 4);
    put(s, e.stored.size(), 4);
    put(s, e.zip64 ? 0xFFFFFFFFu : uint32_t(e.uncompressed), 4);
    put(s, e.name.size(), 2);
    put(s, extra.size(), 2);
  };
  std::string out, central;
  for (const RawZipEntry& e : entries) {
    std::string extra;
    if (e.zip64) {
      put(extra, 1, 2);
      put(extra, 8, 2);
      put(extra, e.uncompressed, 8);
    }
    uint32_t offset = uint32_t(out.size());
    put(out, 0x04034B50, 4);
    common(out, e, extra);
    out += e.name + extra + e.stored;
    put(central, 0x02014B50, 4);
    put(central, 45, 2);  // made by
    common(central, e, extra);
    put(central, 0, 2);  // comment length
    put(central, 0, 2);  // disk
    put(central, 0, 2);  // internal attributes
    put(central, 0, 4);  // external attributes
    put(central, offset, 4);
    central += e.name + extra;
  }
  uint32_t at = uint32_t(out.size());
  out += central;
  put(out, 0x06054B50, 4);
  put(out, 0, 4);
  put(out, entries.size(), 2);
  put(out, entries.size(), 2);
  put(out, central.size(), 4);
  put(out, at, 4);
  put(out, 0, 2);
  return out;
}

}  // namespace gh::tools

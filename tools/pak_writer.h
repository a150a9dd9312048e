#pragma once
// Writes zip archives ("pak" files) with minizip: stored or deflated entries, folder
// entries and traditionally encrypted entries. Used by the make_pak tool and by tests
// that need archives (it stays independent of the engine's own zip writer, which it
// helps to test).
#include <minizip/zip.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "foundation/zip_raw_entry.h"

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

}  // namespace gh::tools

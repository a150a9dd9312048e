#pragma once
// Entry data as a zip archive stores it: raw deflate, and the traditional zip
// encryption (a 12-byte header whose last byte repeats the CRC's top byte, then the
// data). Header-only, so that the archive tools share it with the engine.
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

namespace gh {

// The traditional encryption's key schedule.
struct ZipCryptKeys {
  uint32_t keys[3];
  explicit ZipCryptKeys(const std::string& password) : keys{0x12345678u, 0x23456789u, 0x34567890u} {
    for (unsigned char c : password) Update(c);
  }
  void Update(unsigned char plain) {
    static const z_crc_t* table = get_crc_table();
    keys[0] = uint32_t(table[(keys[0] ^ plain) & 0xFF] ^ (keys[0] >> 8));
    keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
    keys[2] = uint32_t(table[(keys[2] ^ (keys[1] >> 24)) & 0xFF] ^ (keys[2] >> 8));
  }
  unsigned char StreamByte() const {
    uint32_t t = (keys[2] & 0xFFFF) | 2;
    return static_cast<unsigned char>((t * (t ^ 1)) >> 8);
  }
  unsigned char Decrypt(unsigned char c) {
    unsigned char p = c ^ StreamByte();
    Update(p);
    return p;
  }
  unsigned char Encrypt(unsigned char p) {
    unsigned char c = p ^ StreamByte();
    Update(p);
    return c;
  }
};

// Raw deflate (no zlib header) of the whole data; "" when zlib fails.
inline std::string DeflateRaw(const std::string& data, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::string();
  std::string out(deflateBound(&z, uLong(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  int r = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return r == Z_STREAM_END ? out : std::string();
}

// The stored form of an encrypted entry: the encrypted 12-byte header, then the
// encrypted data.
inline std::string EncryptTraditional(const std::string& data, const std::string& password, uint32_t crc) {
  ZipCryptKeys keys(password);
  std::random_device random;
  std::string out;
  out.reserve(data.size() + 12);
  for (int i = 0; i < 10; ++i) out.push_back(char(keys.Encrypt(static_cast<unsigned char>(random()))));
  out.push_back(char(keys.Encrypt(static_cast<unsigned char>(crc >> 16))));
  out.push_back(char(keys.Encrypt(static_cast<unsigned char>(crc >> 24))));
  for (unsigned char c : data) out.push_back(char(keys.Encrypt(c)));
  return out;
}

}  // namespace gh

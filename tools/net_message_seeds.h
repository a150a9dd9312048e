/*
 * Builds raw datagrams as a message id byte followed by a body of little-endian fields. The NetPut
 * helpers append integers low byte first, floats by their bit pattern and text lines ended by
 * "\r\n". The record builders compose entity and motion records from those helpers.
 * NetMessageSeeds strings these pieces into named datagrams, some sound and some with counts, ids,
 * names or lengths that do not match their bytes.
 */
#pragma once
// Well-formed and damaged network messages, as raw datagrams (id byte, then the body):
// the seeds of the message-handler fuzz harness and of the seeded run in the tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace gh::tools {

// Only the low 8 bits are kept, and the wider writers build on it low byte first, so NetPut16(s,
// 17) appends 0x11 then 0x00.
inline void NetPut8(std::string& s, int v) { s.push_back(char(v & 255)); }
inline void NetPut16(std::string& s, int v) {
  NetPut8(s, v);
  NetPut8(s, v >> 8);
}
inline void NetPut32(std::string& s, uint32_t v) {
  NetPut16(s, int(v & 0xFFFF));
  NetPut16(s, int(v >> 16));
}
inline void NetPutFloat(std::string& s, float f) {
  uint32_t v;
  // Copying the float's bits into an integer lets it go out through the same little-endian writer
  // as any uint32.
  std::memcpy(&v, &f, 4);
  NetPut32(s, v);
}
inline void NetPutLine(std::string& s, const std::string& text) { s += text + "\r\n"; }

// An entity record: a controller (class 65536) or a model (class 4) at a pose.
inline std::string NetControllerRecord(int id, float height, float radius, float x) {
  std::string s;
  NetPut32(s, uint32_t(id));
  NetPut32(s, 65536);
  NetPutFloat(s, height);
  NetPutFloat(s, radius);
  // Six pose floats follow the height and radius: x, then 0, 0, 0, 90, 0.
  for (float f : {x, 0.0f, 0.0f, 0.0f, 90.0f, 0.0f}) NetPutFloat(s, f);
  return s;
}
inline std::string NetModelRecord(int id, const std::string& file) {
  std::string s;
  NetPut32(s, uint32_t(id));
  NetPut32(s, 4);
  NetPutLine(s, file);
  // Six pose floats, 0 through 5, follow the file line.
  for (int i = 0; i < 6; ++i) NetPutFloat(s, float(i));
  return s;
}
inline std::string NetMotionRecord(int id, int snap, float x) {
  std::string s;
  NetPut32(s, uint32_t(id));
  // The snap value takes a single byte, before six pose floats.
  NetPut8(s, snap);
  for (float f : {x, 1.0f, 2.0f, 0.0f, 45.0f, 0.0f}) NetPutFloat(s, f);
  return s;
}

// Named datagrams covering every message id, valid and damaged.
inline std::vector<std::pair<std::string, std::string>> NetMessageSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  auto add = [&](const std::string& name, const std::string& bytes) { seeds.emplace_back(name, bytes); };
  std::string s;
  s = "\x03";
  NetPut32(s, 12345);
  add("ping", s);
  // Pong reuses the ping body, the 32-bit 12345, under id 4.
  add("pong", "\x04" + s.substr(1));
  s = "\x05";
  NetPut16(s, 17);
  NetPutLine(s, "newcomer");
  add("join", s);
  s = "\x05";
  NetPut16(s, 16);
  NetPutLine(s, "old");
  add("join-old-version", s);
  s = "\x07";
  NetPut8(s, 0);
  NetPutLine(s, "hello all");
  add("chat-all", s);
  s = "\x07";
  NetPut8(s, 2);
  NetPutLine(s, "psst");
  NetPutLine(s, "fuzz");
  NetPutLine(s, "nobody");
  add("chat-named", s);
  // Damaged: the count byte claims 255 names but only one line follows.
  add("chat-lying-count", std::string("\x07\xFF", 2) + "x\r\n");
  add("rename", "\x09" + std::string("renamed\r\n"));
  add("rename-control", std::string("\x09\x01\x02\r\n", 5));
  add("leave", "\x0D");
  add("custom", "\x40" + std::string("payload"));
  s = "\x10";
  NetPut16(s, 2);
  s += NetControllerRecord(0, 1.8f, 0.4f, 1) + NetModelRecord(1, "crate.gmf");
  add("entities", s);
  s = "\x10";
  // Damaged: the count claims 65535 records but only one follows.
  NetPut16(s, 65535);
  s += NetControllerRecord(2, 1, 1, 0);
  add("entities-lying-count", s);
  s = "\x10";
  NetPut16(s, 3);
  // Ids -1 and 0x7FFFFFFF test the range limits, written through the uint32 cast as 0xFFFFFFFF and
  // 0x7FFFFFFF.
  s += NetControllerRecord(-1, 1, 1, 0) + NetControllerRecord(0x7FFFFFFF, 1, 1, 0) + NetControllerRecord(3, 1, 1, 0);
  NetPut32(s, 7);  // an unknown class after three records
  add("entities-bad-ids", s);
  s = "\x10";
  NetPut16(s, 2);
  s += NetModelRecord(4, "script.lua") + NetModelRecord(5, "../crate.gmf");
  add("entities-refused-models", s);
  s = "\x11";
  NetPut16(s, 2);
  NetPut32(s, 5);
  NetPut8(s, 20);
  s += NetMotionRecord(0, 0, 3) + NetMotionRecord(99, 1, 4);
  add("physics", s);
  s = "\x11";
  NetPut16(s, 1);
  NetPut32(s, 0x7FFFFFFF);
  NetPut8(s, 0);
  // Dividing 1.0f by 0.0f gives positive infinity, so the pose carries a non-finite x.
  s += NetMotionRecord(0, 0, 1.0f / 0.0f);
  add("physics-rate-0-infinite", s);
  s = "\x12";
  NetPut32(s, 0);
  add("removal", s);
  s = "\x12";
  NetPut32(s, 4000);
  add("removal-unknown", s);
  // An empty datagram has no id byte at all, and short-join stops after one byte of its two-byte
  // version.
  add("empty", "");
  add("short-join", "\x05\x11");
  return seeds;
}

}  // namespace gh::tools

#pragma once
// A resizable block of memory with little-endian peeks and pokes (vertex data,
// packets, embedded files). Offsets outside the bank raise the engine's runtime error.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/object.h"

namespace gh {

class TStream;

class TBank : public Object {
  GH_OBJECT(TBank, Object)

public:
  TBank() = default;
  explicit TBank(int64_t size);
  ~TBank() override;
  TBank(const TBank&) = delete;
  TBank& operator=(const TBank&) = delete;

  static Ref<TBank> Create(int64_t size = 0);
  // A bank over memory it does not own; it cannot be resized.
  static Ref<TBank> CreateStatic(void* data, int64_t size);
  // The whole content of a stream opened from url; Null when it cannot be opened.
  static Ref<TBank> Load(const std::string& url);

  unsigned char* Buf() { return data_; }
  const unsigned char* Buf() const { return data_; }
  int64_t Size() const { return size_; }
  int64_t Capacity() const { return capacity_; }
  bool IsStatic() const { return static_; }
  // Keeps the content up to the new size; bytes added are zero.
  void Resize(int64_t size) {
    if (size > size_ && size <= capacity_) {  // the common case inline: growing in place
      std::memset(data_ + size_, 0, size_t(size - size_));
      size_ = size;
    } else {
      ResizeOutOfPlace(size);
    }
  }
  // Sizes the bank for a caller that writes every byte added at once (a file's block
  // copied in): those bytes are left as they are, not zeroed first.
  void ResizeUnfilled(int64_t size);
  // Makes room for at least capacity bytes without changing the size, so that a bank
  // grown a little at a time is moved in memory only now and then.
  void Reserve(int64_t capacity);

  int PeekByte(int64_t offset) const;   // 0..255
  int PeekShort(int64_t offset) const;  // 0..65535
  int PeekInt(int64_t offset) const;
  int64_t PeekLong(int64_t offset) const;
  float PeekFloat(int64_t offset) const;
  double PeekDouble(int64_t offset) const;
  void PokeByte(int64_t offset, int value);
  void PokeShort(int64_t offset, int value);
  void PokeInt(int64_t offset, int value);
  void PokeLong(int64_t offset, int64_t value);
  void PokeFloat(int64_t offset, float value);
  void PokeDouble(int64_t offset, double value);

  // Stream transfers of count bytes at offset; they return the bytes moved.
  int64_t Read(TStream* stream, int64_t offset, int64_t count);
  int64_t Write(TStream* stream, int64_t offset, int64_t count);
  // Writes the whole bank to a stream opened for writing from url; false on failure.
  bool Save(const std::string& url);

private:
  void ResizeOutOfPlace(int64_t size);
  void Grow(int64_t size);
  void Check(int64_t offset, int64_t bytes) const;
  void Peek(int64_t offset, void* out, int64_t bytes) const;
  void Poke(int64_t offset, const void* in, int64_t bytes);

  unsigned char* data_ = nullptr;
  int64_t size_ = 0;
  int64_t capacity_ = 0;
  bool static_ = false;
};

}  // namespace gh

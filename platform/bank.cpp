/*
 * Manages a TBank's bytes. Owned banks grow through realloc, while static banks wrap memory they
 * do not own and refuse to grow. Every peek, poke and stream transfer passes one bounds check.
 * Typed accesses copy raw bytes, so values are stored lowest byte first. Load and Save loop over
 * the stream, because one call may move fewer bytes than asked.
 */
#include "platform/bank.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/stream.h"
#include "platform/stream_factory.h"

namespace gh {

TBank::TBank(int64_t size) { Resize(size); }

TBank::~TBank() {
  // A static bank's memory belongs to whoever created it, so only owned memory is freed.
  if (!static_) std::free(data_);
}

Ref<TBank> TBank::Create(int64_t size) { return New<TBank>(size); }

Ref<TBank> TBank::CreateStatic(void* data, int64_t size) {
  Ref<TBank> bank = New<TBank>();
  bank->data_ = static_cast<unsigned char*>(data);
  // A negative size gives an empty bank. Size equals capacity, so any growth raises the
  // static-bank error.
  bank->size_ = bank->capacity_ = size < 0 ? 0 : size;
  bank->static_ = true;
  return bank;
}

Ref<TBank> TBank::Load(const std::string& url) {
  Ref<TStream> stream = ReadStream(url);
  if (!stream) return nullptr;
  Ref<TBank> bank = Create();
  int64_t size = stream->Size();
  // A stream reporting no size skips this step and is read wholly in chunks by the loop below.
  if (size > 0) {
    // Trust the stated size only as a first guess: read until the data ends.
    bank->Resize(size);
    int64_t got = bank->Read(stream.get(), 0, size);
    // Shrinks the bank to the bytes actually read; the loop below then appends anything beyond the
    // stated size.
    bank->Resize(got);
  }
  unsigned char chunk[16384];
  for (;;) {
    int64_t n = stream->Read(chunk, sizeof chunk);
    if (n <= 0) break;
    int64_t at = bank->Size();
    bank->Resize(at + n);
    std::memcpy(bank->Buf() + at, chunk, size_t(n));
  }
  stream->Close();
  return bank;
}

void TBank::Grow(int64_t size) {
  if (size < 0) RuntimeError("Illegal bank size");
  if (size > capacity_) {
    if (static_) RuntimeError("Static banks cannot be resized");
    // Grows by half again, or to the size asked if that is larger. From capacity 100, a request
    // for 120 gives 150 and a request for 200 gives 200.
    int64_t capacity = capacity_ + capacity_ / 2;
    if (capacity < size) capacity = size;
    auto* data = static_cast<unsigned char*>(std::realloc(data_, size_t(capacity)));
    // When realloc fails it leaves the old block intact, and data_ still points to it.
    if (!data) throw std::bad_alloc();
    data_ = data;
    capacity_ = capacity;
  }
}

void TBank::ResizeOutOfPlace(int64_t size) {
  Grow(size);
  if (size > size_) std::memset(data_ + size_, 0, size_t(size - size_));
  size_ = size;
}

void TBank::ResizeUnfilled(int64_t size) {
  Grow(size);
  size_ = size;
}

void TBank::Reserve(int64_t capacity) {
  // Never shrinks. Unlike Grow, it allocates exactly the capacity asked for.
  if (capacity <= capacity_) return;
  if (static_) RuntimeError("Static banks cannot be resized");
  auto* data = static_cast<unsigned char*>(std::realloc(data_, size_t(capacity)));
  if (!data) throw std::bad_alloc();
  data_ = data;
  capacity_ = capacity;
}

void TBank::Check(int64_t offset, int64_t bytes) const {
  // Tested as offset > size_ - bytes so that offset plus bytes cannot overflow. For example,
  // offset 8 with bytes 4 passes only when size_ is at least 12.
  if (offset < 0 || bytes < 0 || offset > size_ - bytes) RuntimeError("Illegal bank offset");
}

void TBank::Peek(int64_t offset, void* out, int64_t bytes) const {
  Check(offset, bytes);
  std::memcpy(out, data_ + offset, size_t(bytes));
}

void TBank::Poke(int64_t offset, const void* in, int64_t bytes) {
  Check(offset, bytes);
  std::memcpy(data_ + offset, in, size_t(bytes));
}

// The engine runs on little-endian machines only; memcpy keeps the byte order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian host expected");

int TBank::PeekByte(int64_t offset) const {
  uint8_t v;
  Peek(offset, &v, 1);
  return v;
}
int TBank::PeekShort(int64_t offset) const {
  uint16_t v;
  Peek(offset, &v, 2);
  // uint16_t widens without a sign, so the result is never negative.
  return v;
}
int TBank::PeekInt(int64_t offset) const {
  int32_t v;
  Peek(offset, &v, 4);
  return v;
}
int64_t TBank::PeekLong(int64_t offset) const {
  int64_t v;
  Peek(offset, &v, 8);
  return v;
}
float TBank::PeekFloat(int64_t offset) const {
  float v;
  Peek(offset, &v, 4);
  return v;
}
double TBank::PeekDouble(int64_t offset) const {
  double v;
  Peek(offset, &v, 8);
  return v;
}
void TBank::PokeByte(int64_t offset, int value) {
  // Only the low 8 bits are kept: 300 is stored as 44.
  auto v = static_cast<uint8_t>(value);
  Poke(offset, &v, 1);
}
void TBank::PokeShort(int64_t offset, int value) {
  auto v = static_cast<uint16_t>(value);
  Poke(offset, &v, 2);
}
void TBank::PokeInt(int64_t offset, int value) {
  auto v = static_cast<int32_t>(value);
  Poke(offset, &v, 4);
}
void TBank::PokeLong(int64_t offset, int64_t value) { Poke(offset, &value, 8); }
void TBank::PokeFloat(int64_t offset, float value) { Poke(offset, &value, 4); }
void TBank::PokeDouble(int64_t offset, double value) { Poke(offset, &value, 8); }

int64_t TBank::Read(TStream* stream, int64_t offset, int64_t count) {
  Check(offset, count);
  int64_t total = 0;
  while (total < count) {
    int64_t n = stream->Read(data_ + offset + total, count - total);
    // A stream returning zero or a negative count ends the transfer early; the total is what
    // actually moved.
    if (n <= 0) break;
    total += n;
  }
  return total;
}

int64_t TBank::Write(TStream* stream, int64_t offset, int64_t count) {
  Check(offset, count);
  int64_t total = 0;
  while (total < count) {
    int64_t n = stream->Write(data_ + offset + total, count - total);
    if (n <= 0) break;
    total += n;
  }
  return total;
}

bool TBank::Save(const std::string& url) {
  Ref<TStream> stream = WriteStream(url);
  if (!stream) return false;
  // A partial write leaves written false, so the save fails.
  const bool written = Write(stream.get(), 0, size_) == size_;
  // Buffered bytes that never reach the file fail the save too.
  return stream->Close() == 0 && written;
}

}  // namespace gh

/*
 * Both streams keep pos_ within [0, size] through Clamp. Seek clamps the request, and Read copies
 * at most what is left before advancing by the count it moved. TRamStream never grows. TBankStream
 * resizes its bank on a write past the end, unless the bank is static.
 */
#include "platform/memory_stream.h"

#include <cstring>

namespace gh {

namespace {
int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

Ref<TRamStream> TRamStream::Create(void* data, int64_t size, bool readable, bool writeable) {
  Ref<TRamStream> s = New<TRamStream>();
  s->data_ = static_cast<unsigned char*>(data);
  // A negative size counts as an empty block.
  s->size_ = size < 0 ? 0 : size;
  s->readable_ = readable;
  s->writeable_ = writeable;
  return s;
}

int64_t TRamStream::Seek(int64_t position) {
  pos_ = Clamp(position, 0, size_);
  return pos_;
}

int64_t TRamStream::Read(void* buffer, int64_t count) {
  if (!readable_ || count <= 0) return 0;
  // With size 10, pos 8 and count 5, n is clamped to 2, and pos_ ends at 10.
  int64_t n = Clamp(count, 0, size_ - pos_);
  if (n > 0) std::memcpy(buffer, data_ + pos_, size_t(n));
  pos_ += n;
  return n;
}

int64_t TRamStream::Write(const void* buffer, int64_t count) {
  if (!writeable_ || count <= 0) return 0;
  int64_t n = Clamp(count, 0, size_ - pos_);
  if (n > 0) std::memcpy(data_ + pos_, buffer, size_t(n));
  pos_ += n;
  return n;
}

Ref<TBankStream> TBankStream::Create(const Ref<TBank>& bank) {
  Ref<TBankStream> s = New<TBankStream>();
  // A null bank leaves the empty bank made by the default constructor.
  if (bank) s->bank_ = bank;
  return s;
}

int64_t TBankStream::Seek(int64_t position) {
  pos_ = Clamp(position, 0, bank_->Size());
  return pos_;
}

int64_t TBankStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t n = Clamp(count, 0, bank_->Size() - pos_);
  if (n > 0) std::memcpy(buffer, bank_->Buf() + pos_, size_t(n));
  pos_ += n;
  return n;
}

int64_t TBankStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // A static bank cuts the write to the bytes that remain. At the end that is 0, and the check on
  // 661 returns 0.
  if (pos_ + count > bank_->Size()) {
    if (bank_->IsStatic())
      count = bank_->Size() - pos_;
    else
      bank_->Resize(pos_ + count);
  }
  if (count <= 0) return 0;
  std::memcpy(bank_->Buf() + pos_, buffer, size_t(count));
  pos_ += count;
  return count;
}

}  // namespace gh

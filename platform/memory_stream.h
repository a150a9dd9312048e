#pragma once
// Streams over memory: TRamStream over a fixed block, TBankStream over a bank that
// grows when written past its end.
#include "platform/bank.h"
#include "platform/stream.h"

namespace gh {

class TRamStream : public TStream {
  GH_OBJECT(TRamStream, TStream)

public:
  TRamStream() = default;
  // The memory must outlive the stream. Writes past size are cut short.
  static Ref<TRamStream> Create(void* data, int64_t size, bool readable, bool writeable);

  int Eof() override { return pos_ >= size_ ? 1 : 0; }
  int64_t Pos() override { return pos_; }
  int64_t Size() override { return size_; }
  int64_t Seek(int64_t position) override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;

protected:
  unsigned char* data_ = nullptr;
  int64_t size_ = 0;
  int64_t pos_ = 0;
  bool readable_ = false;
  bool writeable_ = false;
};

class TBankStream : public TStream {
  GH_OBJECT(TBankStream, TStream)

public:
  TBankStream() : bank_(TBank::Create()) {}
  // A stream at position 0 of the bank (a new empty bank when Null).
  static Ref<TBankStream> Create(const Ref<TBank>& bank);

  int Eof() override { return pos_ >= bank_->Size() ? 1 : 0; }
  int64_t Pos() override { return pos_; }
  int64_t Size() override { return bank_->Size(); }
  int64_t Seek(int64_t position) override;
  int64_t Read(void* buffer, int64_t count) override;
  // Grows the bank as needed.
  int64_t Write(const void* buffer, int64_t count) override;

  TBank* Bank() const { return bank_.get(); }

private:
  Ref<TBank> bank_;
  int64_t pos_ = 0;
};

}  // namespace gh

/*
 * Resolves URL-like paths to streams. A path without "::" opens a file; otherwise the lower-cased
 * protocol and the rest are offered to a chain of factories, newest first, until one returns a
 * stream. The chain starts with built-in factories for embedded blocks, byte order and text
 * encodings plus an HTTP factory, and RegisterStreamFactory appends more. The byte-order and text
 * factories open their rest through OpenStream again, so protocols nest. A registry of named
 * embedded blocks, filled by RegisterIncbin, serves the incbin protocol and the IncbinPtr and
 * IncbinLen lookups.
 */
#include "platform/stream_factory.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "platform/http_stream.h"
#include "platform/incbin.h"
#include "platform/memory_stream.h"
#include "platform/stream_wrappers.h"
#include "platform/text.h"

namespace gh {

namespace {

// Only the pointer and size are stored, so the bytes must outlive every lookup and every stream
// made from them.
struct Incbin {
  const void* data;
  size_t size;
};

// Created on first call and never deleted, so it exists whenever a static initializer registers
// into it and is not destroyed during exit.
std::map<std::string, Incbin>& incbins() {
  static auto* m = new std::map<std::string, Incbin>();
  return *m;
}

// Tries the exact name first, then scans every entry ignoring ASCII case. When keys differ only in
// case, an exact match wins; otherwise the first one in map order does.
const Incbin* FindIncbin(const std::string& name) {
  auto& m = incbins();
  auto it = m.find(name);
  if (it != m.end()) return &it->second;
  for (auto& [key, value] : m) {
    if (EqualsIgnoreCase(key, name)) return &value;
  }
  return nullptr;
}

class IncbinFactory : public TStreamFactory {
  GH_OBJECT(IncbinFactory, TStreamFactory)

public:
  Ref<TStream> CreateStream(const std::string&, const std::string& protocol, const std::string& path, bool,
                            bool writeable) override {
    // Embedded blocks are read-only: a request that asks for writing is declined, which leaves the
    // remaining factories to try.
    if (protocol != "incbin" || writeable) return nullptr;
    const Incbin* file = FindIncbin(path);
    if (!file) return nullptr;
    return TRamStream::Create(const_cast<void*>(file->data), int64_t(file->size), true, false);
  }
};

class EndianFactory : public TStreamFactory {
  GH_OBJECT(EndianFactory, TStreamFactory)

public:
  Ref<TStream> CreateStream(const std::string&, const std::string& protocol, const std::string& path, bool readable,
                            bool writeable) override {
    if (protocol != "bigendian" && protocol != "littleendian") return nullptr;
    // The inner path goes through OpenStream, so "bigendian::incbin::data.bin" opens
    // "incbin::data.bin" and then wraps it.
    Ref<TStream> inner = OpenStream(path, readable, writeable);
    if (!inner) return nullptr;
    if (protocol == "bigendian") return New<TBigEndianStream>(inner);
    // The base typed operations are already little-endian, so a plain forwarder is enough here.
    return New<TStreamWrapper>(inner);
  }
};

class TextFactory : public TStreamFactory {
  GH_OBJECT(TextFactory, TStreamFactory)

public:
  Ref<TStream> CreateStream(const std::string&, const std::string& protocol, const std::string& path, bool readable,
                            bool writeable) override {
    TextEncoding encoding;
    if (protocol == "latin1")
      encoding = TextEncoding::kLatin1;
    else if (protocol == "utf8")
      encoding = TextEncoding::kUtf8;
    else if (protocol == "utf16le")
      encoding = TextEncoding::kUtf16LE;
    else if (protocol == "utf16be")
      encoding = TextEncoding::kUtf16BE;
    else
      return nullptr;
    Ref<TStream> inner = OpenStream(path, readable, writeable);
    if (!inner) return nullptr;
    return New<TTextStream>(inner, encoding);
  }
};

// OpenStream asks from the back. Among the built-ins the HTTP factory is asked first and the text
// factory last, and every factory registered later is asked before any of them.
struct FactoryChain {
  std::vector<Ref<TStreamFactory>> newestLast;
  FactoryChain() {
    newestLast.emplace_back(New<TextFactory>());
    newestLast.emplace_back(New<EndianFactory>());
    newestLast.emplace_back(New<IncbinFactory>());
    newestLast.push_back(MakeHttpStreamFactory());
  }
};

FactoryChain& chain() {
  static FactoryChain* c = new FactoryChain();  // never destroyed: streams open during exit
  return *c;
}

}  // namespace

// Registering a name again replaces its earlier entry.
void RegisterIncbin(const std::string& name, const void* data, size_t size) { incbins()[name] = Incbin{data, size}; }

const void* IncbinPtr(const std::string& name) {
  const Incbin* file = FindIncbin(name);
  return file ? file->data : nullptr;
}

size_t IncbinLen(const std::string& name) {
  const Incbin* file = FindIncbin(name);
  return file ? file->size : 0;
}

// A null factory is ignored.
void RegisterStreamFactory(const Ref<TStreamFactory>& factory) {
  if (factory) chain().newestLast.push_back(factory);
}

// Splits at the first "::" only and lowers just the protocol, so "Zip::a::b" gives "zip" and
// "a::b".
bool SplitProtocol(const std::string& url, std::string& protocol, std::string& rest) {
  size_t sep = url.find("::");
  if (sep == std::string::npos) return false;
  protocol = ToLower(url.substr(0, sep));
  rest = url.substr(sep + 2);
  return true;
}

Ref<TStream> OpenStream(const std::string& url, bool readable, bool writeable) {
  RefusePathWithZeroByte(url);
  std::string protocol, path;
  if (!SplitProtocol(url, protocol, path)) return TFileStream::Open(url, readable, writeable);
  // A factory may register another while it runs; walk a copy.
  std::vector<Ref<TStreamFactory>> factories = chain().newestLast;
  // Counts down with i-- > 0 so that the unsigned index stops at 0 and an empty list runs no
  // iteration.
  for (size_t i = factories.size(); i-- > 0;) {
    Ref<TStream> stream = factories[i]->CreateStream(url, protocol, path, readable, writeable);
    if (stream) return stream;
  }
  return nullptr;
}

Ref<TStream> ReadStream(const std::string& url) { return OpenStream(url, true, false); }
Ref<TStream> WriteStream(const std::string& url) { return OpenStream(url, false, true); }

// Reserves only when Size is positive, because 0 means unknown. Once the stream opens the result
// is true, however many bytes the reads deliver.
bool LoadStreamBytes(const std::string& url, std::string& bytes) {
  Ref<TStream> stream = ReadStream(url);
  if (!stream) return false;
  bytes.clear();
  int64_t size = stream->Size();
  if (size > 0) bytes.reserve(size_t(size));
  char chunk[65536];
  for (;;) {
    int64_t n = stream->Read(chunk, sizeof chunk);
    if (n <= 0) break;
    bytes.append(chunk, size_t(n));
  }
  stream->Close();
  return true;
}

}  // namespace gh

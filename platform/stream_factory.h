#pragma once
// Opening streams by URL-like path. "protocol::rest" (protocol compared lower-case,
// it may contain "?") is offered to the protocol factories, newest registered first,
// until one returns a stream. A path without "::" is a plain file, opened with
// case-insensitive path resolution (platform/filesystem.h).
//
// Built-in protocols: "incbin" (embedded files), "littleendian" and "bigendian"
// (typed values in that byte order), "latin1", "utf8", "utf16le" and "utf16be" (text
// lines in that encoding), "http" and "https" (platform/http_stream.h). Other layers
// register theirs ("abstract", "zip", ...).
// Failures are quiet: the result is a Null Ref.
#include <string>

#include "platform/object.h"
#include "platform/stream.h"

namespace gh {

class TStreamFactory : public Object {
  GH_OBJECT(TStreamFactory, Object)

public:
  // url is the whole path as given; protocol the lower-cased text before the first
  // "::"; path the text after it. Returns Null when this factory does not serve it.
  virtual Ref<TStream> CreateStream(const std::string& url, const std::string& protocol, const std::string& path,
                                    bool readable, bool writeable) = 0;
};

// Puts a factory at the head of the chain; it is asked before every older one.
void RegisterStreamFactory(const Ref<TStreamFactory>& factory);

// Opens for reading and/or writing. A plain file opened for writing only is created
// or truncated; for reading and writing it must exist and keeps its bytes.
Ref<TStream> OpenStream(const std::string& url, bool readable = true, bool writeable = true);
Ref<TStream> ReadStream(const std::string& url);
Ref<TStream> WriteStream(const std::string& url);

// Splits "proto::rest" into the lower-cased protocol and the rest; false when the url
// has no "::".
bool SplitProtocol(const std::string& url, std::string& protocol, std::string& rest);

// Reads a whole stream opened from url into bytes; false when it cannot be opened.
bool LoadStreamBytes(const std::string& url, std::string& bytes);

}  // namespace gh

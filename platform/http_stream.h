#pragma once
// The "http" and "https" stream protocols: "http::host[:port]/path?query" makes one HTTP
// GET of http://host[:port]/path?query and gives its reply body as a read-only stream
// (read it as text lines). A failed connection, a reply other than 2xx, a body over the
// size cap or a time-out gives no stream. Redirects are not followed.
#include <cstdint>

#include "platform/stream.h"

namespace gh {

struct HttpLimits {
  int connectms = 2000;  // connecting, name resolution included
  int totalms = 5000;    // the whole request
  int64_t maxbodybytes = 1 << 20;
};
HttpLimits& HttpStreamLimits();

class TStreamFactory;
// The factory of both protocols; the stream chain holds one from the start.
Ref<TStreamFactory> MakeHttpStreamFactory();

}  // namespace gh

/*
 * Implements the http and https stream protocols by running one blocking libcurl GET per stream
 * request and collecting the reply body in memory. HttpFactory rebuilds the URL from the protocol
 * and path, then calls Get. Get reads the process-wide HttpStreamLimits at that moment for its
 * time-outs and body cap. Collect appends each received piece to the Body and stops the transfer
 * once the cap would be passed. Get returns the stream, rewound to its start, only for a complete
 * 2xx reply.
 */
#include "platform/http_stream.h"

#include <curl/curl.h>

#include <mutex>
#include <string>

#include "platform/memory_stream.h"
#include "platform/stream_factory.h"

namespace gh {

HttpLimits& HttpStreamLimits() {
  static HttpLimits limits;
  return limits;
}

namespace {

struct Body {
  Ref<TBankStream> stream = TBankStream::Create(nullptr);
  int64_t cap = 0;
  bool overflow = false;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
  Body* body = static_cast<Body*>(user);
  const size_t n = size * count;
  // A body of exactly cap bytes is accepted, and one byte more sets overflow. Returning fewer
  // bytes than given makes curl end the transfer with an error.
  if (body->stream->Size() + int64_t(n) > body->cap) {
    body->overflow = true;
    return 0;  // ends the transfer
  }
  body->stream->Write(data, int64_t(n));
  return n;
}

Ref<TStream> Get(const std::string& url) {
  static std::once_flag once;
  // curl_global_init must run before any handle is created, and call_once makes it run once even
  // when several threads open streams.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) return nullptr;
  const HttpLimits& limits = HttpStreamLimits();
  Body body;
  body.cap = limits.maxbodybytes;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectms));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(limits.totalms));
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // A status of 0 (no reply was received) also falls outside 200 to 299 and gives no stream.
  if (result != CURLE_OK || body.overflow || status < 200 || status > 299) return nullptr;
  body.stream->Seek(0);
  return body.stream;
}

class HttpFactory : public TStreamFactory {
  GH_OBJECT(HttpFactory, TStreamFactory)

public:
  Ref<TStream> CreateStream(const std::string&, const std::string& protocol, const std::string& path, bool,
                            bool writeable) override {
    if ((protocol != "http" && protocol != "https") || writeable || path.empty()) return nullptr;
    return Get(protocol + "://" + path);
  }
};

}  // namespace

Ref<TStreamFactory> MakeHttpStreamFactory() { return New<HttpFactory>(); }

}  // namespace gh

// Replies of the game-server list service, read as Publish and Query read them.
#include "net/server_list_reply.h"
#include "platform/memory_stream.h"
#include "support/fuzz_support.h"

using namespace gh;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ref<TStream> reply = TRamStream::Create(const_cast<uint8_t*>(data), int64_t(size), true, false);
  ReplyHasText(reply.get());
  reply->Seek(0);
  const std::vector<ServerListLine> lines = ReadServerListReply(reply.get(), 256);
  if (lines.size() > 256) fuzz::Fail("more lines than asked for");
  for (const ServerListLine& line : lines)
    if (line.text.empty()) fuzz::Fail("a blank line was kept");
  GCCollect();
  return 0;
}

#pragma once
// Reading the replies of the game-server list service.
#include <string>
#include <vector>

#include "platform/stream.h"

namespace gh {

struct ServerListLine {
  std::string host;  // the first "|" field
  std::string text;  // the whole line, trimmed
};

// True when a line of the reply is not blank after trimming (the service's error text).
bool ReplyHasText(TStream* reply);
// The lines that are not blank after trimming, at most maxLines of them.
std::vector<ServerListLine> ReadServerListReply(TStream* reply, int maxLines);

}  // namespace gh

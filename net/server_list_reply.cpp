/*
 * Reads a service reply line by line, skips lines that are blank after trimming, and splits each
 * kept line at its first "|" into a host and the whole text.
 */
#include "net/server_list_reply.h"

namespace gh {

namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (unsigned char)s[b] <= 32) ++b;
  while (e > b && (unsigned char)s[e - 1] <= 32) --e;
  return s.substr(b, e - b);
}

}  // namespace

bool ReplyHasText(TStream* reply) {
  while (!reply->Eof())
    if (!Trim(reply->ReadLine()).empty()) return true;
  return false;
}

std::vector<ServerListLine> ReadServerListReply(TStream* reply, int maxLines) {
  std::vector<ServerListLine> lines;
  while (!reply->Eof() && int(lines.size()) < maxLines) {
    std::string text = Trim(reply->ReadLine());
    if (text.empty()) continue;
    ServerListLine line;
    // With no "|", find returns npos and substr takes the whole line, so the host is the entire
    // trimmed text.
    line.host = Trim(text.substr(0, text.find('|')));
    line.text = std::move(text);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace gh

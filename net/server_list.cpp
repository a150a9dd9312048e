// The game-server list: a web service reached by HTTP GETs whose replies are read as
// text lines. Every request is bounded by the HTTP stream's time-outs, and Query by a
// cap on the lines it reads and a budget for resolving their host names.
#include <map>

#include "net/net_clock.h"
#include "net/net_settings.h"
#include "net/server.h"
#include "net/server_list_reply.h"
#include "platform/host_resolve.h"
#include "platform/stream_factory.h"

namespace gh {

namespace {

// The stream path of a list address: as given when it names its protocol, else http.
std::string ListStreamPath(const std::string& address) {
  std::string protocol, rest;
  if (SplitProtocol(address, protocol, rest)) return address;
  if (address.rfind("http://", 0) == 0) return "http::" + address.substr(7);
  if (address.rfind("https://", 0) == 0) return "https::" + address.substr(8);
  return "http::" + address;
}

// Opens the request and closes it without reading the reply.
int Request(const std::string& target) {
  Ref<TStream> reply = ReadStream(ListStreamPath(target));
  if (!reply) return 0;
  reply->Close();
  return 1;
}

}  // namespace

std::string TServer::EncodeURL(const std::string& text) {
  static const std::string kEscaped = "'%<>\\^[]+$,@:;/!#?=&";
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c <= 32 || c > 122 || kEscaped.find(char(c)) != std::string::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

int TServer::Publish(const std::string& serverName, const std::string& gameName, const std::string& listAddress) {
  url = listAddress;
  Ref<TStream> reply = ReadStream(ListStreamPath(listAddress + "?action=addserver&gamename=" + EncodeURL(gameName) +
                                                 "&servername=" + std::to_string(port) + "|" +
                                                 EncodeURL(serverName)));
  if (!reply) return 0;
  // Any text in the reply is the service's complaint.
  const bool failed = ReplyHasText(reply.get());
  reply->Close();
  if (failed) return 0;
  lastrefreshtime = NetMillisecs();
  return 1;
}

int TServer::Remove() { return Request(url + "?action=removeserver"); }

int TServer::Refresh() { return Request(url + "?action=refreshserver"); }

std::vector<std::string> TServer::Query(const std::string& gameName, const std::string& listAddress) {
  const NetSettings& settings = NetworkSettings();
  const std::string address = listAddress.empty() ? settings.defaultlistaddress : listAddress;
  std::vector<std::string> servers;
  if (address.empty()) return servers;
  Ref<TStream> reply = ReadStream(ListStreamPath(address + "?action=listservers&gamename=" + EncodeURL(gameName)));
  if (!reply) return servers;
  std::vector<ServerListLine> lines = ReadServerListReply(reply.get(), settings.maxlistlines);
  reply->Close();
  // Host names share one time budget; a name asked twice is resolved once.
  const int deadline = NetMillisecs() + settings.resolvebudgetms;
  std::map<std::string, unsigned> resolved;
  for (const ServerListLine& line : lines) {
    auto known = resolved.find(line.host);
    unsigned ip = 0;
    if (known != resolved.end()) {
      ip = known->second;
    } else {
      ip = ResolveHostIPv4(line.host, deadline - NetMillisecs());
      resolved[line.host] = ip;
    }
    servers.push_back(std::to_string(int(ip)) + "|" + line.text);
  }
  return servers;
}

}  // namespace gh

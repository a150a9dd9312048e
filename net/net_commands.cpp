/*
 * Forwards each network command to the matching TPacket, TServer, TClient or TTerminal method, and
 * passes every object argument through Use first, so a null one raises the engine's null-access
 * error instead of being dereferenced. Commands whose method returns nothing answer 0, and
 * BroadcastMessage discards what Broadcast returns.
 */
#include "net/net_commands.h"

namespace gh {

namespace {
// The commands reach through their object arguments: a missing one is the engine's
// runtime error, as for every other Null object.
template <class T>
T& Use(T* object) {
  if (!object) ThrowNullAccess();
  return *object;
}
}  // namespace

Ref<TPacket> CreatePacket() { return TPacket::Create(); }

// The peer count is left at its default 0, so TServer::Create picks 64 peers for a port range and
// 32 for a single port.
Ref<TServer> CreateServer(int firstPort, int count) { return TServer::Create(firstPort, count); }

int PublishServer(TServer* server, const std::string& serverName, const std::string& gameName,
                  const std::string& listAddress) {
  return Use(server).Publish(serverName, gameName, listAddress);
}

int SendToClient(TServer* server, TClient* record, int id, TPacket* packet, int flags, int channel) {
  return Use(server).Send(record, id, packet, flags, channel);
}

int SendToServer(TClient* client, int id, TPacket* packet, int flags, int channel) {
  return Use(client).Send(id, packet, flags, channel);
}

int BroadcastMessage(TTerminal* terminal, int id, TPacket* packet, int flags, int channel) {
  Use(terminal).Broadcast(id, packet, flags, channel);
  return 0;
}

Ref<TClient> CreateClient(int firstPort, int count) { return TClient::Create(firstPort, count); }

int ConnectToServer(TClient* client, int ip, int port) { return Use(client).Connect(ip, port); }

int DisconnectClient(TServer* server, TClient* record, int force) {
  Use(server).Disconnect(record, force);
  return 0;
}

int DisconnectFromServer(TClient* client, int force) {
  Use(client).Disconnect(force);
  return 0;
}

int SetPlayerName(TClient* client, const std::string& name) {
  Use(client).SetName(name);
  return 0;
}

int PingServer(TClient* client, int ip, int port) { return Use(client).Ping(ip, port); }

int SayMessage(TClient* client, const std::string& text, const std::vector<std::string>& recipients) {
  return Use(client).Say(text, recipients);
}

// SyncEntity takes two more arguments that the command fixes at 0 and nullptr; their meaning is
// defined by TTerminal.
int SyncNetworkEntity(TTerminal* terminal, TEntity* entity) { return Use(terminal).SyncEntity(entity, 0, nullptr); }

int UpdateNetwork(TTerminal* terminal) {
  Use(terminal).Update();
  return 0;
}

}  // namespace gh

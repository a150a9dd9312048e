#pragma once
// The network commands: module-level functions over the operations of TPacket, TServer
// and TClient. They are for C++ callers; scripts do not see them.
#include <string>
#include <vector>

#include "net/client.h"
#include "net/packet.h"
#include "net/server.h"

namespace gh {

Ref<TPacket> CreatePacket();
Ref<TServer> CreateServer(int firstPort, int count);
int PublishServer(TServer* server, const std::string& serverName, const std::string& gameName,
                  const std::string& listAddress);
int SendToClient(TServer* server, TClient* record, int id, TPacket* packet, int flags, int channel);
int SendToServer(TClient* client, int id, TPacket* packet, int flags, int channel);
int BroadcastMessage(TTerminal* terminal, int id, TPacket* packet, int flags, int channel);
Ref<TClient> CreateClient(int firstPort, int count);
int ConnectToServer(TClient* client, int ip, int port);
int DisconnectClient(TServer* server, TClient* record, int force);
int DisconnectFromServer(TClient* client, int force);
int SetPlayerName(TClient* client, const std::string& name);
int PingServer(TClient* client, int ip, int port);
int SayMessage(TClient* client, const std::string& text, const std::vector<std::string>& recipients);
int SyncNetworkEntity(TTerminal* terminal, TEntity* entity);
int UpdateNetwork(TTerminal* terminal);

}  // namespace gh

#pragma once
// TClient: the joining end of a multiplayer game. It binds its own ENet host, connects to
// a server, joins under a player name, chats, renames itself, measures latency (also
// towards servers it is not connected to) and leaves. Made without a host, it is the
// record a server keeps of each joined client.
//
// From ends other than its server a client takes pings, and pongs from the host it
// is pinging; everything else from them is dropped.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "net/server.h"
#include "net/terminal.h"

namespace gh {

class TClient : public TTerminal {
  GH_OBJECT(TClient, TTerminal)

public:
  // The owner's hook: (client, message id, packet or nullptr).
  using Callback = std::function<int(TClient*, int, TPacket*)>;
  static constexpr int maxplayers = 64;

  TClient();
  ~TClient() override;

  std::string name;     // at most 16 characters
  Ref<TServer> server;  // the record of the server; Null when not connected
  int connected = 0;
  int joined = 0;
  Callback callback;
  Ref<Object> userdata;
  int latency = 0;               // ms from the last ping to its pong
  ENetPeer* pingpeer = nullptr;  // the extra connection of a ping to another host

  int Broadcast(int id, TPacket* packet, int flags, int channel) override;
  int Relay(TTerminal* from, int id, TPacket* packet, int flags, int channel) override;
  int Free() override;
  int SyncEntity(TEntity* entity, int priority, TTerminal* clientRecord) override;
  int EvaluateEvent(int id, TPacket* packet, ENetPeer* peer) override;
  int UpdatePhysics() override;

  // Binds a host: with more than one port the first of first..first+count-1 that binds
  // (0 means 7776), else that port; 32 peers. Null when no host could be made.
  static Ref<TClient> Create(int firstPort, int count);
  virtual int Disconnect(int force);
  virtual int SetName(const std::string& newName);
  // ip in host order, 0 for this machine. The connection comes up later, in Update.
  virtual int Connect(int ip, int port);
  virtual int Send(int id, TPacket* packet, int flags, int channel);
  virtual int Join();
  virtual int Ping(int ip, int port);
  virtual int Say(const std::string& text, const std::vector<std::string>& recipients);

  // How long Ping waits for another host's connection, and how long Disconnect waits
  // for the server's acknowledgement in all and per poll (ms).
  static constexpr int kPingWaitMs = 1000;
  static constexpr int kLeaveWaitMs = 10000;
  static constexpr int kLeavePollMs = 100;

protected:
  TTerminal* SenderRecord(ENetPeer* peer) override;
  bool TakesEntitiesFrom(TTerminal* sender) override { return sender && sender == server.get(); }
  void AfterReceiveLoop() override;
  bool TakeKeptEvent(ENetEvent& event) override;
  int RemoteEntities() override { return TableEntities(server.get()); }

private:
  int CallHook(int id, TPacket* packet);
  Ref<TPacket> JoinRequest();
  void DropKeptEvents();
  void ForgetServer();
  // Disconnect, waiting at most maxWaitMs for the server's acknowledgement.
  int Leave(int force, int maxWaitMs);

  Ref<TPacket> pingpacket_;
  std::deque<ENetEvent> keptevents_;  // events that came in during a Ping's wait
  bool disconnectafterloop_ = false;
};

}  // namespace gh

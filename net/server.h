#pragma once
// TServer: the hosting end of a multiplayer game. It binds an ENet host, admits clients
// by name and protocol version, relays chat, renames, entity lists and physics between
// them, bans and kicks, and can list itself on a game-server list reached over HTTP.
// Made without a host, it is the record a client keeps of its server.
//
// A client record exists for each joined client only (from an accepted join request
// until leave, disconnect or kick); the record is kept in its peer's data, so messages
// are matched to their sender by connection. Messages from a peer without a record are
// taken only for pings, join requests, leave requests and the connection events.
#include <functional>
#include <string>
#include <vector>

#include "net/terminal.h"
#include "platform/list.h"
#include "platform/map.h"

namespace gh {

class TClient;

class TServer : public TTerminal {
  GH_OBJECT(TServer, TTerminal)

public:
  // The owner's hook: (server, client record or nullptr, message id, packet or nullptr).
  using Callback = std::function<int(TServer*, TClient*, int, TPacket*)>;

  TServer();
  ~TServer() override;

  Ref<TList> clients;  // joined client records, in joining order
  Callback callback;
  std::vector<int> bannedips;  // host order; only grows
  Ref<TMap> clientmap;         // player name to client record
  std::string url;             // the list address given to Publish; empty when not listed
  int lastrefreshtime = 0;

  int Free() override;
  int Relay(TTerminal* from, int id, TPacket* packet, int flags, int channel) override;
  // Refreshes the listing when due, then the receive loop.
  int Update() override;
  int EvaluateEvent(int id, TPacket* packet, ENetPeer* peer) override;
  int Broadcast(int id, TPacket* packet, int flags, int channel) override;
  int UpdatePhysics() override;

  virtual int Ping(TClient* record);
  static std::string EncodeURL(const std::string& text);
  // A physics update per client record; not used by SendPhysics.
  // Not TTerminal::ReallySendPhysics2 (the per-terminal update), which it does not replace.
  virtual int ReallySendPhysics();  // NOLINT(bugprone-virtual-near-miss)
  // Binds a host: with more than one port the first of first..first+count-1 that binds
  // (0 means 7777) with 64 peers, else that port with 32 peers. `peers` other than 0
  // replaces the peer count. Null when no host could be made.
  static Ref<TServer> Create(int firstPort, int count, int peers = 0);
  virtual int Publish(const std::string& serverName, const std::string& gameName, const std::string& listAddress);
  virtual int Remove();
  // "ip|line" per listed server, ip the host's first IPv4 address (host order, as a
  // decimal int; 0 when it does not resolve). An empty list address means the default
  // of the network settings.
  static std::vector<std::string> Query(const std::string& gameName, const std::string& listAddress);
  virtual int Refresh();
  virtual TClient* FindClientByName(const std::string& name);
  virtual TClient* FindClientByPeer(ENetPeer* peer);
  virtual TClient* FindClient(int ip, int port);
  // 1 when ENet accepted the message; raises "Can't send to local client." for a record
  // without a peer.
  virtual int Send(TClient* record, int id, TPacket* packet, int flags, int channel);
  virtual int Disconnect(TClient* record, int force);
  virtual int BanIP(int ip);
  virtual int IPBanned(int ip);
  virtual int Kick(TClient* record);

protected:
  TTerminal* SenderRecord(ENetPeer* peer) override;
  bool TakesEntitiesFrom(TTerminal* sender) override { return sender != nullptr; }
  bool IsServer() const override { return true; }
  int RemoteEntities() override;

private:
  int CallHook(TClient* record, int id, TPacket* packet);
  void Join(ENetPeer* peer, TPacket& request);
  void Chat(TClient* record, TPacket& message);
  void Rename(TClient* record, TPacket& request);
  void Leave(ENetPeer* peer, TClient* record);
  // Takes a record out of clients and clientmap and detaches it from its peer.
  void DropRecord(TClient* record);
  void SendEntityTable(TClient* record);
  void BroadcastName(int id, const std::string& name);
};

// 1..16 characters, none of them a control character.
bool ValidPlayerName(const std::string& name);

}  // namespace gh

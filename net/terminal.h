#pragma once
// TTerminal: the common base of TServer and TClient. A local terminal owns an ENet host,
// keeps the table of the entities it sends, sends their motion and runs the receive
// loop that turns ENet events into messages. The same classes made without a host are
// the records one end keeps of the other: a server keeps a TClient record per joined
// client, a client a TServer record of its server; entities that arrive from an end are
// kept in the table of that end's record under the sender's ids.
//
// Remote input never ends the program: a message that is too short, comes from an end
// that may not send it, or describes something impossible is dropped with a
// rate-limited warning. Everything runs on the caller's thread inside Update and the
// owner's calls; the receive loop never blocks.
#include <enet/enet.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "net/entity_records.h"
#include "net/line_limiter.h"
#include "net/packet.h"
#include "platform/object.h"
#include "scene/entity.h"

namespace gh {

enum NetMessageId {
  kMsgConnected = 1,
  kMsgDisconnected = 2,
  kMsgPing = 3,
  kMsgPong = 4,
  kMsgJoin = 5,
  kMsgJoinAnswer = 6,
  kMsgChat = 7,
  kMsgRename = 9,
  kMsgRenameAnswer = 10,
  kMsgPlayerJoined = 11,
  kMsgPlayerLeft = 12,
  kMsgLeave = 13,
  kMsgLeaveAcknowledged = 14,
  kMsgNameChanged = 15,
  kMsgEntityList = 16,
  kMsgPhysics = 17,
  kMsgEntityRemoved = 18,
};

// ENet packet flags as the messages use them.
enum NetFlags { kNetReliable = 1, kNetUnsequenced = 2 };

// The physics send rate, in updates per second, that new terminals start with (30).
extern float networksendrate;

class TTerminal : public Object {
  GH_OBJECT(TTerminal, Object)

public:
  static constexpr int protocolversion = 17;

  TTerminal();
  ~TTerminal() override;  // destroys a host that Free has not

  int port = 0;                               // the bound port, or in a record the remote end's port
  int ip = 0;                                 // IPv4 in host order; 0 for any
  ENetHost* enethost = nullptr;               // a local terminal's host; none in a record
  ENetPeer* enetpeer = nullptr;               // in a record: the peer through which that end is reached
  int64_t incomgingbandwidth = 0;             // bytes received, id bytes included
  int64_t outgoingbandwidth = 0;              // bytes sent, id bytes included; a broadcast counts once,
                                              // a relay or send once per recipient ENet took
  std::vector<Ref<TEntity>> networkentities;  // slots may be Null
  int physicssenditerator = 1;
  int physicsreceiveiterator = 0;
  int lastsendtime = 0;
  int lasthighprioritysendtime = 0;
  // This terminal's physics send rate. A client takes its server's.
  float sendrate;
  // In a record: the send rate that end last announced (1 to 60), which paces the
  // interpolation of its entities.
  float receiverate;
  LineLimiter droppedlines;  // reports of dropped input from this end

  // The table slot; Null outside the table.
  virtual TEntity* GetRemoteNetworkEntity(int index);
  virtual TEntity* GetSyncedEntity(int index);
  // Frees every entity in the record's table and empties its slots.
  virtual int FreeRemoteEntities(TTerminal* record);
  // Stops sending the entity and tells the other ends.
  virtual int RemoveEntity(TEntity* entity);
  virtual int Broadcast(int id, TPacket* packet, int flags, int channel) = 0;
  // Sends to every end but `from`; nothing here.
  virtual int Relay(TTerminal* from, int id, TPacket* packet, int flags, int channel);
  virtual int Free();
  // Stores the entity in the first empty slot (or a new one), sets its localnetworkid
  // and returns that id.
  virtual int InsertEntity(TEntity* entity);
  // Starts sending a model or controller; raises "Unsupported entity class." for any
  // other entity. Returns its id in this table.
  virtual int SyncEntity(TEntity* entity, int priority, TTerminal* clientRecord);
  virtual int SendEntity(TEntity* entity);
  // The free hook of synced entities: RemoveEntity on the entity's terminal.
  static int freefromnetworkcallback(TEntity* entity);
  virtual int UpdatePhysics();
  virtual int UpdatePhysicsEntity(TEntity* entity);
  // The motion of the entities this terminal owns that moved (or, given a record, of
  // the entities that end does not own); Null when none did.
  virtual Ref<TPacket> AssemblePhysicsPacket(TTerminal* forRecord = nullptr);
  virtual int ReallySendPhysics2();
  virtual int SendPhysics();
  // Once per frame: sends physics, interpolates, makes the entities of records that
  // waited, then handles every waiting event (none while records still wait).
  virtual int Update();
  virtual int EvaluateEvent(int id, TPacket* packet, ENetPeer* peer) = 0;

  // What the receive loop does with one datagram from a peer; the message handlers'
  // entry for tests and the fuzz harness.
  void ReceiveDatagram(ENetPeer* peer, const unsigned char* data, size_t size);

protected:
  // The record of the end a peer belongs to, or nullptr.
  virtual TTerminal* SenderRecord(ENetPeer* peer) = 0;
  // Whether entity lists, motion and removals are taken from that end.
  virtual bool TakesEntitiesFrom(TTerminal* sender) = 0;
  virtual bool IsServer() const { return false; }
  // Called when the receive loop has finished (deferred work of the handlers).
  virtual void AfterReceiveLoop() {}
  // Events kept from an earlier wait, handled before the host's new ones.
  virtual bool TakeKeptEvent(ENetEvent&) { return false; }
  // Entities all remote ends have in the tables of their records.
  virtual int RemoteEntities() = 0;
  // Entities in one record's table.
  static int TableEntities(const TTerminal* record);

  void HandleEvent(ENetEvent& event);
  // One message to one peer of this terminal's host; 1 when ENet accepted it.
  int SendToPeer(ENetPeer* peer, int id, TPacket* packet, int flags, int channel);
  // One framed message to one of the peers it goes to, counted in outgoingbandwidth
  // when ENet accepted it. The caller releases the packet after the last peer.
  int SendShared(ENetPeer* peer, int channel, ENetPacket* framed);
  // Interpolates every entity of a record's table.
  void UpdatePhysicsTable(TTerminal* record);
  // The limiter for input from a peer: its record's, else this terminal's.
  LineLimiter& LimiterFor(TTerminal* sender) { return sender ? sender->droppedlines : droppedlines; }
  static std::string AddressText(ENetPeer* peer);
  // A packet that only `slot` holds, emptied; a new one when someone else holds it.
  static Ref<TPacket> Reuse(Ref<TPacket>& slot);
  // Raises StreamReadError for a message that has no body.
  static TPacket& Body(TPacket* packet);

  int receiveloopdepth_ = 0;

private:
  void ReceiveEntityList(TTerminal* sender, TPacket& body);
  void ReceivePhysics(TTerminal* sender, TPacket& body);
  void ReceiveRemoval(TTerminal* sender, TPacket& body);
  // Makes the entities of waiting records while this Update's allowance lasts.
  void MakeWaitingEntities();
  // True when it made the record's entity; owned and total count it.
  bool ApplyEntityRecord(TTerminal* sender, const EntityRecord& record, int& owned, int& total);
  bool ApplyMotionRecord(TTerminal* sender, const MotionRecord& record, float rate, TPacket* relay);

  Ref<TPacket> receivepacket_, physicspacket_, relaypacket_;
  std::vector<EntityRecord> entityrecords_;
  // Entity records read but not yet made, oldest first, each with the end it came from.
  struct WaitingRecord {
    Ref<TTerminal> sender;
    EntityRecord record;
  };
  std::deque<WaitingRecord> waitingrecords_;
  int madethisupdate_ = 0;  // entities made from remote records in this Update
  std::vector<MotionRecord> motionrecords_;
};

}  // namespace gh

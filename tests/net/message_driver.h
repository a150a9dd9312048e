#pragma once
// Feeds raw datagrams straight into the message handlers of a live loopback session: a
// server, a client joined to it as "fuzz" and a raw connection that has not joined. The
// fuzz harness and the seeded run of the tests share it. Each input is one byte that
// picks the receiving end and sender, then the datagram:
//   0: the server, from the joined client;  1: the server, from the raw connection;
//   2: the client, from its server.
#include <enet/enet.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "engine/engine_module.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "net/client.h"
#include "net/server.h"
#include "physics/world_creation.h"
#include "platform/clock.h"
#include "platform/engine_error.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "tests/net/open_throttle.h"
#include "tools/gmf_writer.h"

namespace gh::test {

class MessageDriver {
public:
  // A world is made when the physics library can be loaded; without one, entity
  // records are refused ("No current world."), which the handlers must take as well.
  // The engine start-up registers the model loader.
  MessageDriver() {
    static const bool started = [] { return enet_initialize() == 0; }();
    (void)started;
    InitEngineModule();
    char folder[] = "/tmp/gh-net-fuzz-XXXXXX";
    if (mkdtemp(folder)) {
      folder_ = folder;
      // A real model file, so that model records load one.
      std::ofstream(folder_ + "/crate.gmf", std::ios::binary) << tools::GMFFloorModel(2).Write();
      RegisterAbstractPath(folder_);
    }
    if (!currentworld) {
      try {
        world_ = CreateWorld();
      } catch (const EngineError&) {
      }
    }
    server = TServer::Create(0, 1);
    client = TClient::Create(0, 1);
    raw_ = enet_host_create(nullptr, 1, 8, 0, 0);
    if (!server || !client || !raw_) return;
    OpenThrottles(client->enethost);
    OpenThrottles(raw_);
    client->SetName("fuzz");
    client->Connect(0, server->port);
    ENetAddress a;
    enet_address_set_host(&a, "127.0.0.1");
    a.port = enet_uint16(server->port);
    enet_host_connect(raw_, &a, 8, 0);
    // Generous limits: on a loaded machine a loopback exchange can stall for seconds,
    // and a goal that is reached costs only the time it takes.
    const int start = Millisecs();
    while (Millisecs() - start < 20000 && !(client->joined && RawPeerAtServer())) {
      Drain();
      usleep(1000);
    }
    joinedpeer_ = client->joined ? server->FindClientByName("fuzz")->enetpeer : nullptr;
    rawpeer_ = RawPeerAtServer();
  }
  ~MessageDriver() {
    if (client) client->Free();
    if (server) server->Free();
    if (raw_) enet_host_destroy(raw_);
    if (world_) world_->Clear();
    GCCollect();
    RemoveFolder();
  }
  // The fuzz harness keeps its driver for the whole process and calls this at exit,
  // so replaying a corpus leaves no folder behind.
  void RemoveFolder() {
    if (folder_.empty()) return;
    std::remove((folder_ + "/crate.gmf").c_str());
    rmdir(folder_.c_str());
    folder_.clear();
  }

  bool Ready() const { return joinedpeer_ && rawpeer_; }
  long Fed() const { return fed_; }

  void Feed(const uint8_t* data, size_t size) {
    if (!Ready() || size == 0) return;
    const unsigned char* datagram = data + 1;
    const size_t length = size - 1;
    int end = data[0] % 3;
    if (end == 2 && !(client->server && client->server->enetpeer)) end = 0;
    if (end == 0) {
      Rejoin();
      server->ReceiveDatagram(joinedpeer_, datagram, length);
    } else if (end == 1) {
      // A join the input made from this connection is left again first.
      const unsigned char leave = kMsgLeave;
      if (server->FindClientByPeer(rawpeer_)) server->ReceiveDatagram(rawpeer_, &leave, 1);
      server->ReceiveDatagram(rawpeer_, datagram, length);
    } else {
      client->ReceiveDatagram(client->server->enetpeer, datagram, length);
    }
    if (++fed_ % 64 == 0) Drain();
  }

  // Sends what the handlers queued and takes what came back.
  void Drain() {
    if (server && server->enethost) server->Update();
    if (client && client->enethost) client->Update();
    ENetEvent e;
    while (raw_ && enet_host_service(raw_, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        if (e.packet->dataLength == 5 && e.packet->data[0] == 4) ++pongs_;
        enet_packet_destroy(e.packet);
      }
    }
    GCCollect();
  }

  // The raw connection pings; true when the server's pong comes back in time.
  bool ServerAnswers(int waitMillisecs = 20000) {
    const int before = pongs_;
    const unsigned char ping[5] = {3, 1, 2, 3, 4};
    enet_peer_send(&raw_->peers[0], 0, enet_packet_create(ping, 5, ENET_PACKET_FLAG_RELIABLE));
    const int start = Millisecs();
    while (Millisecs() - start < waitMillisecs) {
      Drain();
      if (pongs_ > before) return true;
      usleep(1000);
    }
    return false;
  }

  Ref<TServer> server;
  Ref<TClient> client;

private:
  // The server's side of the raw connection: connected, no record.
  ENetPeer* RawPeerAtServer() const {
    if (!server || !server->enethost) return nullptr;
    for (size_t i = 0; i < server->enethost->peerCount; ++i) {
      ENetPeer* p = &server->enethost->peers[i];
      if (p->state == ENET_PEER_STATE_CONNECTED && p != joinedpeer_ && !p->data && p->address.port != client->port)
        return p;
    }
    return nullptr;
  }

  // A leave takes the joined record away: join again under a fresh name.
  void Rejoin() {
    if (server->FindClientByPeer(joinedpeer_)) return;
    std::string join = "\x05";
    join += char(17);
    join += char(0);
    join += "fuzz" + std::to_string(++rejoins_) + "\r\n";
    server->ReceiveDatagram(joinedpeer_, reinterpret_cast<const unsigned char*>(join.data()), join.size());
  }

  ENetHost* raw_ = nullptr;
  ENetPeer* joinedpeer_ = nullptr;
  ENetPeer* rawpeer_ = nullptr;
  Ref<TWorld> world_;
  std::string folder_;
  long fed_ = 0;
  int pongs_ = 0;
  int rejoins_ = 0;
};

}  // namespace gh::test

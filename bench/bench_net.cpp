// Networking on loopback.
// 1. A ping round trip through TClient and TServer (message 3 out, 4 back, each 5
//    bytes, handled by their receive loops) against two raw ENet hosts exchanging the
//    same 5 bytes with the same polling, in alternating rounds (which side goes first
//    alternates too), each pong checked (one per ping, with the ping's stamp; the
//    engine's also with the server's address); the ratio is reported.
// 2. A server with 256 clients, each sending 30 reliable messages a second for 10 s:
//    every message is counted at the server's hook (none may be lost); the server's
//    Update time per frame and the allocations per message inside it (ENet's, counted by
//    its allocation callbacks, and the rest of the process's, the engine's) are reported.
// 3. A flood: 31 peers, each below the entities-per-peer cap, send 250 character
//    controllers each, all at one spot (7,750 in all), while another peer pings every
//    frame. The engine's frame is the server's Update and a world update (one physics
//    step); the baseline is a raw ENet host taking the same datagrams and answering the
//    same pings. Once a server has taken the flood it must answer nine pings in ten at
//    least (they are unreliable; while the flood overfills the server's socket, some are
//    lost and counted), and the engine must make exactly as many controllers as its caps
//    let in. The slowest frame of each side (the engine's also
//    split into Update and world update) and the slowest ping answer are reported; the
//    server keeps its frame when its slowest frame stays under 100 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "bench_world_fixture.h"
#include "net/client.h"
#include "net/enet_layer.h"
#include "net/net_clock.h"
#include "net/net_settings.h"
#include "net/server.h"
#include "platform/object.h"
#include "scene/world_commands.h"
#include "short_round.h"
#include "tests/net/open_throttle.h"
#include "tools/net_message_seeds.h"

namespace {

using gh::Ref;
using gh::TClient;
using gh::TPacket;
using gh::TServer;
using Clock = std::chrono::steady_clock;

long long enetallocations = 0;

void StartENet() {
  static const bool started = [] {
    ENetCallbacks callbacks{};
    callbacks.malloc = [](size_t n) {
      ++enetallocations;
      return std::malloc(n);
    };
    callbacks.free = std::free;
    callbacks.no_memory = std::abort;
    return enet_initialize_with_callbacks(ENET_VERSION, &callbacks) == 0;
  }();
  if (!started) std::abort();
}

int PortBase() { return 30000 + int(getpid() % 1000) * 32; }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- Ping round trip ------------------------------------------------------------------

struct RawPair {
  ENetHost* server = nullptr;
  ENetHost* client = nullptr;
  ENetPeer* peer = nullptr;  // the client's peer of the server
  RawPair() {
    ENetAddress a{ENET_HOST_ANY, 0};
    ENetAddress any = a;
    // The same host set-up as the engine's: 64 peers for a server on a port range, 32 for
    // a client (ENet walks every peer slot on each service call).
    server = enet_host_create(&any, 64, 8, 0, 0);
    client = enet_host_create(&any, 32, 8, 0, 0);
    enet_address_set_host(&a, "127.0.0.1");
    a.port = server->address.port;
    peer = enet_host_connect(client, &a, 8, 0);
    bool up = false;
    ENetEvent e;
    while (!up) {
      enet_host_service(server, &e, 1);
      if (enet_host_service(client, &e, 1) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) up = true;
    }
  }
  ~RawPair() {
    enet_host_destroy(client);
    enet_host_destroy(server);
  }
  // 5 bytes out, the same 5 back with the id changed, polled as the receive loops poll:
  // each host until it has no event left.
  // 1 when the pong that came back carries the ping's stamp.
  int RoundTrip(int stamp) {
    unsigned char ping[5] = {3};
    std::memcpy(ping + 1, &stamp, 4);
    enet_peer_send(peer, 0, enet_packet_create(ping, 5, 0));
    for (;;) {
      ENetEvent e;
      while (enet_host_service(server, &e, 0) > 0) {
        if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
        unsigned char pong[5];
        std::memcpy(pong, e.packet->data, 5);
        pong[0] = 4;
        enet_peer_send(e.peer, 0, enet_packet_create(pong, 5, 0));
        enet_packet_destroy(e.packet);
      }
      // Like a receive loop: everything waiting is taken before the pong counts.
      bool pong = false, stamped = false;
      while (enet_host_service(client, &e, 0) > 0) {
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
          if (e.packet->data[0] == 4) {
            pong = true;
            stamped = std::memcmp(e.packet->data + 1, &stamp, 4) == 0;
          }
          enet_packet_destroy(e.packet);
        }
      }
      if (pong) return stamped ? 1 : 0;
    }
  }
};

struct EnginePair {
  Ref<TServer> server;
  Ref<TClient> client;
  int pongs = 0;
  // The last pong's body: the ping's stamp, then the address it came from.
  int pongStamp = 0, pongPort = 0, pongSize = 0;
  EnginePair() {
    server = TServer::Create(PortBase(), 16);
    client = TClient::Create(0, 1);
    client->SetName("pinger");
    client->callback = [this](TClient*, int id, TPacket* packet) {
      if (id != gh::kMsgPong) return 0;
      ++pongs;
      pongSize = int(packet->Size());
      pongStamp = packet->ReadInt();
      packet->ReadInt();  // the server's address
      pongPort = packet->ReadInt();
      return 0;
    };
    client->Connect(0, server->port);
    while (!client->joined) {
      server->Update();
      client->Update();
    }
  }
  ~EnginePair() {
    client->Free();
    server->Free();
  }
  // 1 when one pong came back with the ping's stamp (the clock's milliseconds when it
  // was sent) and the server's port.
  int RoundTrip() {
    const int before = pongs;
    const int notBefore = gh::NetMillisecs();
    client->Ping(0, 0);
    const int notAfter = gh::NetMillisecs();
    while (pongs == before) {
      server->Update();
      client->Update();
    }
    const bool stamped = pongSize == 12 && pongStamp - notBefore >= 0 && notAfter - pongStamp >= 0 &&
                         pongPort == server->port;
    return pongs - before == 1 && stamped ? 1 : 0;
  }
};

// The thread's processor time (system calls included): both sides run on this thread,
// so this is their work, without the waits a loaded machine adds to the wall clock.
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_PingRoundTrip(benchmark::State& state) {
  StartENet();
  RawPair raw;
  EnginePair engine;
  double rawTime = 0, engineTime = 0;
  int stamp = 0;
  auto rawSide = [&] {
    const double t0 = ThreadSeconds();
    const int pongs = raw.RoundTrip(++stamp);
    rawTime += ThreadSeconds() - t0;
    return pongs;
  };
  auto engineSide = [&] {
    const double t0 = ThreadSeconds();
    const int pongs = engine.RoundTrip();
    engineTime += ThreadSeconds() - t0;
    return pongs;
  };
  bool answered = true;
  bench::AlternatingRounds(state, engineSide, rawSide,
                           [&](int e, int r) { answered = answered && e == 1 && r == 1; });
  if (!answered) state.SkipWithError("answers differ: a ping was not answered by exactly one pong with its stamp");
  const double n = double(state.iterations());
  state.counters["raw_cpu_us"] = rawTime / n * 1e6;
  state.counters["engine_cpu_us"] = engineTime / n * 1e6;
  state.counters["engine/raw"] = engineTime / rawTime;
}
BENCHMARK(BM_PingRoundTrip)->Unit(benchmark::kMicrosecond);

// ---- 256 clients at 30 messages a second ----------------------------------------------------

void BM_ServerWith256Clients(benchmark::State& state) {
  StartENet();
  constexpr int kClients = 256, kRate = 30, kSeconds = 10, kMessage = 0x40;
  for (auto _ : state) {
    Ref<TServer> server = TServer::Create(PortBase() + 16, 16, kClients);
    long long received = 0;
    server->callback = [&](TServer*, TClient*, int id, TPacket*) {
      received += id == kMessage;
      return 0;
    };
    std::vector<Ref<TClient>> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(TClient::Create(0, 1));
      clients.back()->SetName("player" + std::to_string(i));
      clients.back()->Connect(0, server->port);
    }
    for (bool all = false; !all;) {
      server->Update();
      all = true;
      for (auto& c : clients) {
        c->Update();
        all = all && c->joined;
      }
    }
    Ref<TPacket> body = TPacket::Create();
    body->WriteInt(0);
    body->WriteFloat(1.5f);
    body->WriteLine("move");
    long long sent = 0, frames = 0;
    std::vector<long long> perclient(kClients);
    long long engineAllocs = 0, enetAllocs = 0;
    Clock::duration updateTime{};
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::seconds(kSeconds);
    auto serverUpdate = [&] {
      const long long a0 = bench::g_allocations.load(), e0 = enetallocations;
      const Clock::time_point t0 = Clock::now();
      server->Update();
      updateTime += Clock::now() - t0;
      // The counter sees ENet's mallocs too: they are reported apart.
      engineAllocs += bench::g_allocations.load() - a0 - (enetallocations - e0);
      enetAllocs += enetallocations - e0;
      ++frames;
    };
    while (Clock::now() < end) {
      // Each client's sends are spread evenly over the second, staggered by client.
      const double elapsed = Seconds(Clock::now() - start);
      for (int i = 0; i < kClients; ++i) {
        const long long due = (long long)((elapsed + double(i) / kClients / kRate) * kRate);
        long long& mine = perclient[size_t(i)];
        while (mine < due && mine < kRate * kSeconds) {
          clients[size_t(i)]->Send(kMessage, body.get(), gh::kNetReliable, 0);
          ++mine;
          ++sent;
        }
        clients[size_t(i)]->Update();
      }
      serverUpdate();
    }
    const Clock::time_point drainEnd = Clock::now() + std::chrono::seconds(5);
    while (received < sent && Clock::now() < drainEnd) {
      for (auto& c : clients) c->Update();
      serverUpdate();
    }
    state.counters["sent"] = double(sent);
    state.counters["lost"] = double(sent - received);
    state.counters["update_us_per_frame"] = Seconds(updateTime) / double(frames) * 1e6;
    state.counters["frames"] = double(frames);
    state.counters["engine_allocs_per_msg"] = double(engineAllocs) / double(received);
    state.counters["enet_allocs_per_msg"] = double(enetAllocs) / double(received);
    for (auto& c : clients) c->Free();
    server->Free();
    gh::GCCollect();
  }
}
BENCHMARK(BM_ServerWith256Clients)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ---- A flood of controllers at one spot ---------------------------------------------------

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The peers of the flood and the pinging peer, each a raw ENet host of one peer.
struct Flood {
  static constexpr int kPeers = 31, kPerPeer = 250;
  std::vector<ENetHost*> hosts;  // the flooding peers', then the pinger's
  std::vector<ENetPeer*> peers;
  int pings = 0, pongs = 0;
  double slowestpingms = 0;
  // The pings sent once the server had taken the flood, and their pongs.
  bool after = false;
  int afterstamp = 0, pingsafter = 0, pongsafter = 0;

  // Connects every peer to the server on `port`; serve() runs the server meanwhile.
  template <class Serve>
  bool Connect(int port, Serve serve) {
    ENetAddress a;
    enet_address_set_host(&a, "127.0.0.1");
    a.port = enet_uint16(port);
    for (int i = 0; i <= kPeers; ++i) {
      hosts.push_back(enet_host_create(nullptr, 1, 8, 0, 0));
      gh::test::OpenThrottles(hosts.back());
      peers.push_back(enet_host_connect(hosts.back(), &a, 8, 0));
    }
    std::vector<bool> up(hosts.size());
    const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
    for (size_t connected = 0; connected < hosts.size();) {
      if (Clock::now() > end) return false;
      serve();
      for (size_t i = 0; i < hosts.size(); ++i) {
        ENetEvent e;
        while (enet_host_service(hosts[i], &e, 0) > 0) {
          if (e.type == ENET_EVENT_TYPE_CONNECT && !up[i]) {
            up[i] = true;
            ++connected;
          }
          if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        }
      }
    }
    return true;
  }
  ~Flood() {
    for (ENetHost* h : hosts) enet_host_destroy(h);
  }
  static void Send(ENetPeer* peer, const std::string& bytes, enet_uint32 flags) {
    enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), flags));
  }
  // Each flooding peer joins and sends its controllers, all at the origin.
  void Start() {
    for (int p = 0; p < kPeers; ++p) {
      std::string join = "\x05";
      gh::tools::NetPut16(join, gh::TTerminal::protocolversion);
      gh::tools::NetPutLine(join, "flood" + std::to_string(p));
      Send(peers[size_t(p)], join, ENET_PACKET_FLAG_RELIABLE);
      std::string list = "\x10";
      gh::tools::NetPut16(list, kPerPeer);
      for (int id = 0; id < kPerPeer; ++id) list += gh::tools::NetControllerRecord(id, 1.8f, 0.4f, 0);
      Send(peers[size_t(p)], list, ENET_PACKET_FLAG_RELIABLE);
      enet_host_flush(hosts[size_t(p)]);
    }
  }
  // Every flooding peer's messages reached the server and were acknowledged.
  bool Delivered() {
    for (int p = 0; p < kPeers; ++p) {
      ENetPeer* peer = peers[size_t(p)];
      if (!enet_list_empty(&peer->outgoingCommands) || !enet_list_empty(&peer->sentReliableCommands)) return false;
    }
    return true;
  }
  void Ping() {
    std::string ping = "\x03";
    gh::tools::NetPut32(ping, uint32_t(gh::NetMillisecs()));
    Send(peers.back(), ping, 0);
    enet_host_flush(hosts.back());
    ++pings;
    pingsafter += after;
  }
  // Takes what reached the peers: what the server relays is dropped, pongs are timed.
  void Service() {
    for (ENetHost* h : hosts) {
      ENetEvent e;
      while (enet_host_service(h, &e, 0) > 0) {
        if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
        if (h == hosts.back() && e.packet->dataLength == 5 && e.packet->data[0] == gh::kMsgPong) {
          int stamp;
          std::memcpy(&stamp, e.packet->data + 1, 4);
          slowestpingms = std::max(slowestpingms, double(gh::ElapsedMillisecs(gh::NetMillisecs(), stamp)));
          ++pongs;
          pongsafter += after && gh::ElapsedMillisecs(stamp, afterstamp) >= 0;
        }
        enet_packet_destroy(e.packet);
      }
    }
  }
};

struct FloodRound {
  double slowestframems = 0, slowestpingms = 0;
  int lost = 0;                           // pings without a pong
  int pingsafter = 0, answeredafter = 0;  // once the server had taken the flood
  bool finished = false;                  // the server took the whole flood in time
};

// The flood against one server: serve() is one frame of the server and returns its
// time; done() tells when it has made what its caps let in. It has taken the flood
// once that is so and every message of the flood was delivered. After that, as many
// frames again as the flood took, at least 60, keep the server busy with what it made.
template <class Serve, class Done>
FloodRound RunFlood(int port, Serve serve, Done done) {
  FloodRound round;
  Flood flood;
  if (!flood.Connect(port, [&] { serve(); })) return round;
  flood.Start();
  const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
  int frames = 0, tail = -1;
  while (tail != 0 && Clock::now() < end) {
    flood.Ping();
    round.slowestframems = std::max(round.slowestframems, serve());
    flood.Service();
    ++frames;
    if (tail < 0 && flood.Delivered() && done()) {
      tail = std::max(frames, bench::ShortRound() ? 10 : 60);
      flood.after = true;
      flood.afterstamp = gh::NetMillisecs();
    }
    if (tail > 0) --tail;
  }
  round.finished = tail == 0;
  const Clock::time_point drain = Clock::now() + std::chrono::seconds(5);
  while (flood.pongs < flood.pings && Clock::now() < drain) {
    serve();
    flood.Service();
  }
  round.lost = flood.pings - flood.pongs;
  round.pingsafter = flood.pingsafter;
  round.answeredafter = flood.pongsafter;
  round.slowestpingms = flood.slowestpingms;
  return round;
}

void BM_ServerUnderControllerFlood(benchmark::State& state) {
  StartENet();
  const gh::NetSettings& settings = gh::NetworkSettings();
  const int expected = std::min(settings.maxremoteentities, Flood::kPeers * Flood::kPerPeer);
  double engineUpdateMs = 0, engineWorldMs = 0;
  int made = 0;
  auto engine = [&] {
    bench::BenchWorld world;
    Ref<TServer> server = TServer::Create(0, 1, Flood::kPeers + 1);
    auto entities = [&] {
      int n = 0;
      for (gh::Object* o : *server->clients)
        for (auto& e : static_cast<TClient*>(o)->networkentities) n += bool(e);
      return n;
    };
    FloodRound round = RunFlood(
        server->port,
        [&] {
          const Clock::time_point t0 = Clock::now();
          server->Update();
          const Clock::time_point t1 = Clock::now();
          gh::UpdateWorld(1);
          const Clock::time_point t2 = Clock::now();
          engineUpdateMs = std::max(engineUpdateMs, Milliseconds(t1 - t0));
          engineWorldMs = std::max(engineWorldMs, Milliseconds(t2 - t1));
          return Milliseconds(t2 - t0);
        },
        [&] { return entities() >= expected; });
    made = entities();
    server->Free();
    return round;
  };
  auto raw = [&] {
    ENetAddress any{ENET_HOST_ANY, 0};
    ENetHost* host = enet_host_create(&any, Flood::kPeers + 1, 8, 0, 0);
    int lists = 0;
    FloodRound round = RunFlood(
        host->address.port,
        [&] {
          const Clock::time_point t0 = Clock::now();
          ENetEvent e;
          while (enet_host_service(host, &e, 0) > 0) {
            if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
            const unsigned char id = e.packet->dataLength ? e.packet->data[0] : 0;
            if (id == gh::kMsgPing) {
              ENetPacket* pong = enet_packet_create(e.packet->data, e.packet->dataLength, 0);
              pong->data[0] = gh::kMsgPong;
              enet_peer_send(e.peer, 0, pong);
            }
            lists += id == gh::kMsgEntityList;
            enet_packet_destroy(e.packet);
          }
          return Milliseconds(Clock::now() - t0);
        },
        [&] { return lists == Flood::kPeers; });
    enet_host_destroy(host);
    return round;
  };
  FloodRound engineRound, rawRound;
  bench::AlternatingRounds(state, engine, raw, [&](const FloodRound& e, const FloodRound& r) {
    engineRound = e;
    rawRound = r;
    if (!e.finished || !r.finished) state.SkipWithError("a server did not take the whole flood in time");
    // Pings are unreliable: some are lost while the flood overfills the server's socket.
    if (e.answeredafter * 10 < e.pingsafter * 9 || r.answeredafter * 10 < r.pingsafter * 9)
      state.SkipWithError("a server did not answer nine pings in ten once it had taken the flood");
    if (made != expected)
      state.SkipWithError("answers differ: the flood made another number of controllers than the caps let in");
  });
  state.counters["made"] = made;
  state.counters["engine_slowest_frame_ms"] = engineRound.slowestframems;
  state.counters["engine_slowest_update_ms"] = engineUpdateMs;
  state.counters["engine_slowest_world_ms"] = engineWorldMs;
  state.counters["engine_slowest_ping_ms"] = engineRound.slowestpingms;
  state.counters["engine_pings_lost"] = engineRound.lost;
  state.counters["raw_slowest_frame_ms"] = rawRound.slowestframems;
  state.counters["raw_slowest_ping_ms"] = rawRound.slowestpingms;
  state.counters["raw_pings_lost"] = rawRound.lost;
}
BENCHMARK(BM_ServerUnderControllerFlood)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

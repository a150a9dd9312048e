// Joining, chat, renames, pings, leaving, kicks and the port ranges of both ends, over
// loopback ENet hosts in one process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "net/net_commands.h"
#include "platform/timer.h"
#include "tests/net/net_test_support.h"

namespace gh {
namespace {

using test::CountId;
using test::Line;
using test::RawPeer;
using test::Seen;

constexpr int kLoopback = 2130706433;

// A UDP port held by a plain socket that never answers; -1 when it is taken.
class HeldPort {
public:
  explicit HeldPort(int port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~HeldPort() {
    if (fd_ >= 0) close(fd_);
  }
  bool held() const { return fd_ >= 0; }
  int port() const { return port_; }

private:
  int fd_ = -1;
  int port_ = 0;
};

const Seen* Last(const std::vector<Seen>& log, int id) {
  for (auto it = log.rbegin(); it != log.rend(); ++it)
    if (it->id == id) return &*it;
  return nullptr;
}

class SessionTest : public test::NetTest {};

TEST_F(SessionTest, JoinAnswersWithTheOtherPlayersAndAnnouncesTheNewOne) {
  TClient* a = AddClient("anna");
  EXPECT_EQ(a->joined, 1);
  EXPECT_EQ(Last(seen[0], kMsgJoinAnswer)->bytes, std::string("\x01\x00", 2));
  EXPECT_EQ(Last(seen[0], kMsgConnected)->bytes, std::string("\x11\x00", 2) + Line("anna"));  // the join request
  TClient* b = AddClient("bert");
  EXPECT_EQ(b->joined, 1);
  EXPECT_EQ(Last(seen[1], kMsgJoinAnswer)->bytes, "\x01\x01" + Line("anna"));
  ASSERT_TRUE(Pump([&] { return CountId(seen[0], kMsgPlayerJoined) == 2; }));
  EXPECT_EQ(Last(seen[0], kMsgPlayerJoined)->bytes, Line("bert"));
  // The owner's hook hears of each join with the request.
  ASSERT_EQ(CountId(serverseen, kMsgPlayerJoined), 2);
  EXPECT_EQ(Last(serverseen, kMsgPlayerJoined)->from, "bert");
  EXPECT_EQ(Last(serverseen, kMsgPlayerJoined)->bytes, std::string("\x11\x00", 2) + Line("bert"));
  EXPECT_EQ(server->clients->Count(), 2);
  EXPECT_EQ(server->FindClientByName("bert")->port, b->port);
  EXPECT_EQ(server->FindClient(kLoopback, a->port), server->FindClientByName("anna"));
}

TEST_F(SessionTest, RefusedJoinsRegisterNothing) {
  AddClient("anna");
  struct Case {
    int version;
    std::string name;
    char reason;
  } cases[] = {
      {17, "anna", 1},               // taken
      {17, "", 1},                   // empty
      {17, "seventeen-chars-x", 1},  // too long
      {17,
       std::string("a\x07"
                   "b"),
       1},              // control character
      {16, "carl", 2},  // wrong protocol version
  };
  for (const Case& c : cases) {
    RawPeer raw;
    ASSERT_TRUE(raw.Connect(server->port, {server.get()}));
    raw.Send(std::string("\x05", 1) + char(c.version) + '\0' + Line(c.name));
    ASSERT_TRUE(Pump([&] { return !raw.received.empty(); }, 3000, {&raw})) << c.name;
    EXPECT_EQ(raw.received[0], std::string("\x06\x00", 2) + c.reason) << c.name;
    EXPECT_EQ(server->clients->Count(), 1);
    EXPECT_EQ(server->clientmap->Count(), 1);
  }
  EXPECT_EQ(server->FindClientByName("carl"), nullptr);
  EXPECT_EQ(CountId(seen[0], kMsgPlayerJoined), 1);  // only anna's own
}

TEST_F(SessionTest, ANameOfSixteenCharactersJoins) {
  TClient* c = AddClient("sixteen-chars-xx");
  EXPECT_EQ(c->joined, 1);
  EXPECT_EQ(Last(seen[0], kMsgJoinAnswer)->bytes, std::string("\x01\x00", 2));
  EXPECT_TRUE(server->FindClientByName("sixteen-chars-xx"));
}

TEST_F(SessionTest, AClientRefusedForItsNameLeavesTheServer) {
  AddClient("anna");
  TClient* twin = AddClient("anna");
  EXPECT_EQ(Last(seen[1], kMsgJoinAnswer)->bytes, std::string("\x00\x01", 2));
  EXPECT_EQ(twin->joined, 0);
  EXPECT_EQ(twin->server, nullptr);  // it left once the receive loop was done
  EXPECT_EQ(twin->connected, 0);
  EXPECT_EQ(server->clients->Count(), 1);
}

TEST_F(SessionTest, ChatGoesToEverybodyOrToTheNamedPlayersThatExist) {
  TClient* a = AddClient("anna");
  TClient* b = AddClient("bert");
  AddClient("carl");
  EXPECT_EQ(a->Say("hello", {}), 1);
  ASSERT_TRUE(Pump([&] {
    return CountId(seen[0], kMsgChat) && CountId(seen[1], kMsgChat) && CountId(seen[2], kMsgChat);
  }));
  for (auto& log : seen) EXPECT_EQ(Last(log, kMsgChat)->bytes, Line("anna") + Line("hello"));
  EXPECT_EQ(SayMessage(b, "psst", {"carl", "nobody"}), 1);
  ASSERT_TRUE(Pump([&] { return CountId(seen[2], kMsgChat) == 2; }));
  Settle(50);
  EXPECT_EQ(Last(seen[2], kMsgChat)->bytes, Line("bert") + Line("psst"));
  EXPECT_EQ(CountId(seen[0], kMsgChat), 1);
  EXPECT_EQ(CountId(seen[1], kMsgChat), 1);
  EXPECT_EQ(CountId(serverseen, kMsgChat), 0);  // no hook for chat
}

TEST_F(SessionTest, RenamesAreAnsweredAnnouncedAndRefusedForTakenOrBadNames) {
  TClient* a = AddClient("anna");
  TClient* b = AddClient("bert");
  a->SetName("zoe");
  ASSERT_TRUE(Pump([&] { return CountId(seen[1], kMsgNameChanged) == 1; }));
  EXPECT_EQ(a->name, "zoe");
  std::string accepted = "\x01";
  accepted += Line("zoe");
  EXPECT_EQ(Last(seen[0], kMsgRenameAnswer)->bytes, accepted);
  EXPECT_EQ(Last(seen[1], kMsgNameChanged)->bytes, Line("anna") + Line("zoe"));
  EXPECT_EQ(server->FindClientByName("anna"), nullptr);
  ASSERT_NE(server->FindClientByName("zoe"), nullptr);
  for (const std::string& refused : {std::string("zoe"), std::string("x\ty")}) {
    const int answers = CountId(seen[1], kMsgRenameAnswer);
    SetPlayerName(b, refused);
    ASSERT_TRUE(Pump([&] { return CountId(seen[1], kMsgRenameAnswer) > answers; }));
    EXPECT_EQ(Last(seen[1], kMsgRenameAnswer)->bytes, std::string("\x00", 1));
    EXPECT_EQ(b->name, "bert");
  }
  EXPECT_EQ(server->FindClientByName("bert")->name, "bert");
  // Not connected, the name changes at once; only 16 characters count.
  Ref<TClient> idle = TClient::Create(0, 1);
  idle->SetName("twenty-characters-xy");
  EXPECT_EQ(idle->name, "twenty-character");
  idle->Free();
}

TEST_F(SessionTest, PingThroughTheConnectionAndToAnotherHost) {
  TClient* a = AddClient("anna");
  // The server's own address goes through the connection.
  EXPECT_EQ(PingServer(a, kLoopback, server->port), 1);
  ASSERT_TRUE(Pump([&] { return CountId(seen[0], kMsgPong) == 1; }));
  const Seen* pong = Last(seen[0], kMsgPong);
  ASSERT_EQ(pong->bytes.size(), 12u);  // the stamp, then the server's address and port
  Ref<TPacket> body = TPacket::Create();
  body->Assign(pong->bytes.data(), 12);
  body->ReadInt();
  EXPECT_EQ(body->ReadInt(), kLoopback);
  EXPECT_EQ(body->ReadInt(), server->port);
  EXPECT_GE(a->latency, 0);
  EXPECT_EQ(a->pingpeer, nullptr);

  // Another host answers through a connection of its own, served here by a thread.
  Ref<TServer> other = TServer::Create(test::PortBase() + 16, 16);
  ASSERT_TRUE(other);
  std::atomic<bool> stop{false};
  std::thread serve([&] {
    while (!stop) {
      other->Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const int result = a->Ping(kLoopback, other->port);
  EXPECT_EQ(result, 1);
  EXPECT_NE(a->pingpeer, nullptr);
  bool answered = Pump([&] { return CountId(seen[0], kMsgPong) == 2; });
  stop = true;
  serve.join();
  ASSERT_TRUE(answered);
  body->Assign(Last(seen[0], kMsgPong)->bytes.data(), 12);
  body->ReadInt();
  body->ReadInt();
  EXPECT_EQ(body->ReadInt(), other->port);
  EXPECT_EQ(a->pingpeer, nullptr);
  EXPECT_EQ(a->connected, 1);  // the main connection is untouched
  other->Free();
}

TEST_F(SessionTest, PingOfASilentPortGivesUpWithinASecond) {
  Ref<TClient> c = TClient::Create(0, 1);
  HeldPort silent(0);
  ASSERT_TRUE(silent.held());
  // The engine clock moves 50 ms at each reading: the wait is counted on that clock, so
  // that a slow machine running the polls late changes nothing.
  int64_t now = 0;
  SetClockForTesting([&] { return now += 50'000'000; });
  const int start = Millisecs();
  const int result = c->Ping(kLoopback, silent.port());
  const int took = Millisecs() - start;
  SetClockForTesting(nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_GE(took, 1000);
  EXPECT_LE(took, 1200);  // given up at the first look past the second
  EXPECT_EQ(c->pingpeer, nullptr);
  c->Free();
}

TEST_F(SessionTest, EventsOfTheMainConnectionDuringAPingAreKept) {
  TClient* a = AddClient("anna");
  AddClient("bert");
  const int64_t before = server->incomgingbandwidth;
  clients[1]->Say("during", {});
  clients[1]->Update();
  // Relayed to anna, who is busy pinging a silent port when it arrives.
  ASSERT_TRUE(test::PumpUntil({server.get()}, [&] { return server->incomgingbandwidth > before; }));
  enet_host_flush(server->enethost);
  HeldPort silent(0);
  EXPECT_EQ(a->Ping(kLoopback, silent.port()), 0);
  a->Update();
  EXPECT_EQ(CountId(seen[0], kMsgChat), 1);
}

// A broadcast counts its message once; Relay and Send count it for each recipient that
// ENet took it for, and nothing for a send that ENet refuses (a channel the peers lack).
TEST_F(SessionTest, SentBytesCountABroadcastOnceAndARelayPerRecipient) {
  TClient* a = AddClient("anna");
  AddClient("bert");
  AddClient("cleo");
  Ref<TPacket> body = TPacket::Create();
  body->WriteLine("1234567");  // 9 bytes, 10 with the id
  TClient* fromAnna = server->FindClientByName("anna");
  ASSERT_NE(fromAnna, nullptr);
  const struct {
    const char* what;
    std::function<void()> send;
    int64_t bytes;
  } cases[] = {
      {"broadcast", [&] { server->Broadcast(0x40, body.get(), kNetReliable, 0); }, 10},
      {"relay", [&] { server->Relay(fromAnna, 0x40, body.get(), kNetReliable, 0); }, 20},
      {"send", [&] { server->Send(fromAnna, 0x40, body.get(), kNetReliable, 0); }, 10},
      {"relay on a channel the peers lack", [&] { server->Relay(nullptr, 0x40, body.get(), 0, 200); }, 0},
  };
  for (const auto& c : cases) {
    const int64_t before = server->outgoingbandwidth;
    c.send();
    EXPECT_EQ(server->outgoingbandwidth - before, c.bytes) << c.what;
  }
  const int64_t clientBefore = a->outgoingbandwidth;
  a->Broadcast(0x40, body.get(), kNetReliable, 0);
  EXPECT_EQ(a->outgoingbandwidth - clientBefore, 10);
}

TEST_F(SessionTest, LeavingIsAnnouncedAndClearsTheClient) {
  TClient* a = AddClient("anna");
  AddClient("bert");
  ASSERT_TRUE(Pump([&] { return CountId(seen[0], kMsgPlayerJoined) == 2; }));
  // The server is not serviced here: the client waits one empty poll of 100 ms, not ten
  // seconds (the bound lies far from both, so that a loaded machine cannot cross it).
  const int start = Millisecs();
  DisconnectFromServer(a, 0);
  EXPECT_LT(Millisecs() - start, 2000);
  EXPECT_EQ(a->connected, 0);
  EXPECT_EQ(a->joined, 0);
  EXPECT_EQ(a->server, nullptr);
  EXPECT_EQ(a->Say("gone", {}), 0);  // no "Client is not connected." error
  ASSERT_TRUE(Pump([&] { return CountId(seen[1], kMsgPlayerLeft) == 1; }));
  EXPECT_EQ(Last(seen[1], kMsgPlayerLeft)->bytes, Line("anna"));
  EXPECT_EQ(Last(serverseen, kMsgLeave)->from, "anna");
  EXPECT_EQ(server->clients->Count(), 1);
  EXPECT_EQ(server->FindClientByName("anna"), nullptr);
}

TEST_F(SessionTest, ADisconnectByTheServerClearsTheClient) {
  TClient* a = AddClient("anna");
  DisconnectClient(server.get(), server->FindClientByName("anna"), 0);
  EXPECT_EQ(server->clients->Count(), 0);
  ASSERT_TRUE(Pump([&] { return CountId(seen[0], kMsgDisconnected) == 1; }));
  EXPECT_EQ(a->connected, 0);
  EXPECT_EQ(a->joined, 0);
  EXPECT_EQ(a->server, nullptr);
  EXPECT_EQ(a->Say("anyone?", {}), 0);
}

TEST_F(SessionTest, AKickedAddressIsTurnedAwayWithoutAnAnswer) {
  TClient* a = AddClient("anna");
  server->Kick(server->FindClientByName("anna"));
  EXPECT_EQ(server->IPBanned(kLoopback), 1);
  ASSERT_TRUE(Pump([&] { return CountId(seen[0], kMsgDisconnected) == 1; }));
  ASSERT_EQ(a->Connect(0, server->port), 1);
  ASSERT_TRUE(Pump([&] { return CountId(seen[0], kMsgDisconnected) == 2; }));
  EXPECT_EQ(CountId(seen[0], kMsgJoinAnswer), 1);  // only the first join's
  EXPECT_EQ(server->clients->Count(), 0);
}

TEST_F(SessionTest, AJoinFromTheAddressOfALostConnectionDropsTheOldRecord) {
  TClient* a = AddClient("anna");
  AddClient("bert");
  const int port = a->port;
  a->Free();  // gone without a word
  // ENet seeds connection ids from the host's address and the second: a host made at
  // the freed one's address would repeat its id, and the server would take the new
  // connection for a duplicate of the old one.
  Ref<TClient> spacer = TClient::Create(0, 1);
  Ref<TClient> again = TClient::Create(port, 1);
  ASSERT_TRUE(again);
  again->SetName("anna2");
  int answers = 0;
  again->callback = [&](TClient*, int id, TPacket*) {
    if (id == kMsgJoinAnswer) ++answers;
    return 0;
  };
  ASSERT_EQ(again->Connect(0, server->port), 1);
  ASSERT_TRUE(Pump([&] {
    again->Update();
    return answers == 1 && CountId(seen[1], kMsgPlayerLeft) == 1;
  }));
  EXPECT_EQ(Last(seen[1], kMsgPlayerLeft)->bytes, Line("anna"));
  EXPECT_EQ(server->FindClientByName("anna"), nullptr);
  EXPECT_NE(server->FindClientByName("anna2"), nullptr);
  again->Free();
  spacer->Free();
}

TEST(PortRangeTest, EachEndTakesTheFirstFreePortOfItsRange) {
  test::StartENetOnce();
  HeldPort server7777(7777), client7776(7776);
  Ref<TServer> server = TServer::Create(0, 10);
  ASSERT_TRUE(server);
  EXPECT_GT(server->port, 7777);  // 7777 is taken, by us or by someone else
  EXPECT_LE(server->port, 7786);
  Ref<TClient> client = CreateClient(0, 10);
  ASSERT_TRUE(client);
  EXPECT_GT(client->port, 7776);
  EXPECT_LE(client->port, 7785);
  // One port: exactly that one, or nothing.
  const int free = HeldPort(0).port();
  Ref<TServer> exact = CreateServer(free, 1);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->port, free);
  EXPECT_EQ(TServer::Create(free, 1), nullptr);
  EXPECT_EQ(TClient::Create(free, 0), nullptr);
  exact->Free();
  client->Free();
  server->Free();
}

}  // namespace
}  // namespace gh

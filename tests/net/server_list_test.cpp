// The game-server list over HTTP, against a local server: the exact requests, what the
// replies mean, and how long an absent or silent service can hold the caller.
#include <gtest/gtest.h>

#include "net/net_settings.h"
#include "platform/http_stream.h"
#include "tests/net/http_test_server.h"
#include "tests/net/net_test_support.h"

namespace gh {
namespace {

using test::HttpTestServer;

class ServerListTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::StartENetOnce();
    lister = New<TServer>();
    lister->port = 7777;
  }
  void TearDown() override {
    HttpStreamLimits() = HttpLimits();
    NetworkSettings() = NetSettings();
    SetNetClock(nullptr);
  }
  Ref<TServer> lister;  // a server record is enough to publish
};

TEST_F(ServerListTest, EncodeURL) {
  EXPECT_EQ(TServer::EncodeURL(" '~"), "%20%27%7E");
  EXPECT_EQ(TServer::EncodeURL("'%<>\\^[]+$,@:;/!#?=&"),
            "%27%25%3C%3E%5C%5E%5B%5D%2B%24%2C%40%3A%3B%2F%21%23%3F%3D%26");
  EXPECT_EQ(TServer::EncodeURL("Az09-_.*(){z"), "Az09-_.*()%7Bz");
  EXPECT_EQ(TServer::EncodeURL(std::string("\x01\x80\xFF", 3)), "%01%80%FF");
}

TEST_F(ServerListTest, PublishSendsTheListingAndTakesABlankReplyAsSuccess) {
  HttpTestServer http;
  http.Reply("\r\n");
  test::fakenow = 5000;
  SetNetClock(test::FakeClock);
  EXPECT_EQ(lister->Publish("My Server", "Space & Time", http.Address()), 1);
  EXPECT_EQ(http.Targets().at(0), "/list?action=addserver&gamename=Space%20%26%20Time&servername=7777|My%20Server");
  EXPECT_EQ(lister->url, http.Address());
  EXPECT_EQ(lister->lastrefreshtime, 5000);
  http.Reply("error\n");
  EXPECT_EQ(lister->Publish("My Server", "g", "http://" + http.Address()), 0);
  EXPECT_EQ(http.Targets().size(), 2u);
}

TEST_F(ServerListTest, AnAbsentOrSilentServiceFailsInBoundedTime) {
  int closedPort;
  {
    HttpTestServer gone;
    closedPort = gone.port;
  }
  // Refused at once, not after the 5 s limit of a request; the bounds lie far from both
  // outcomes, so that a loaded machine cannot cross them.
  int start = Millisecs();
  EXPECT_EQ(lister->Publish("s", "g", "127.0.0.1:" + std::to_string(closedPort) + "/list"), 0);
  EXPECT_TRUE(TServer::Query("g", "127.0.0.1:" + std::to_string(closedPort) + "/list").empty());
  EXPECT_LT(Millisecs() - start, 2500);

  // A silent service: given up at the limit of 300 ms, not the 5 s of the default.
  HttpTestServer silent(true);
  HttpStreamLimits().totalms = 300;
  start = Millisecs();
  EXPECT_EQ(lister->Publish("s", "g", silent.Address()), 0);
  const int took = Millisecs() - start;
  EXPECT_GE(took, 250);
  EXPECT_LT(took, 2500);
}

TEST_F(ServerListTest, ThePublishedServerRefreshesEveryFourMinutesAndLeavesTheListWhenFreed) {
  HttpTestServer http;
  Ref<TServer> server = TServer::Create(test::PortBase(), 32);
  ASSERT_TRUE(server);
  SetNetClock(test::FakeClock);
  test::fakenow = 1000;
  ASSERT_EQ(server->Publish("s", "g", http.Address()), 1);
  test::fakenow = 241000;
  server->Update();
  EXPECT_EQ(http.Targets().size(), 1u);
  test::fakenow = 241001;
  server->Update();
  server->Update();
  ASSERT_EQ(http.Targets().size(), 2u);
  EXPECT_EQ(http.Targets()[1], "/list?action=refreshserver");
  server->Free();
  ASSERT_EQ(http.Targets().size(), 3u);
  EXPECT_EQ(http.Targets()[2], "/list?action=removeserver");
  EXPECT_EQ(server->url, "");
}

TEST_F(ServerListTest, QueryResolvesEachListedHost) {
  HttpTestServer http;
  http.Reply("127.0.0.1|a|7777\r\n\r\n  localhost|b \r\n10.1.2.3\n");
  const std::vector<std::string> servers = TServer::Query("My Game", http.Address());
  EXPECT_EQ(http.Targets().at(0), "/list?action=listservers&gamename=My%20Game");
  const std::vector<std::string> expected = {"2130706433|127.0.0.1|a|7777", "2130706433|localhost|b",
                                             "167838211|10.1.2.3"};
  EXPECT_EQ(servers, expected);
}

TEST_F(ServerListTest, QueryIsBoundedAndUsesTheDefaultAddressOnlyWhenOneIsSet) {
  EXPECT_TRUE(TServer::Query("g", "").empty());  // no default: no request at all
  HttpTestServer http;
  NetworkSettings().defaultlistaddress = http.Address("/gameservers/gameservers.php");
  std::string many;
  for (int i = 0; i < 300; ++i) many += "192.168.0." + std::to_string(i % 250) + "|x\n";
  http.Reply(many);
  EXPECT_EQ(TServer::Query("g", "").size(), 256u);
  EXPECT_EQ(http.Targets().at(0), "/gameservers/gameservers.php?action=listservers&gamename=g");
  // A name that does not resolve in the time left gives 0.
  NetworkSettings().resolvebudgetms = 0;
  http.Reply("unresolvable.invalid|y\n");
  EXPECT_EQ(TServer::Query("g", "").at(0), "0|unresolvable.invalid|y");
}

}  // namespace
}  // namespace gh

#pragma once
// Settings of the network layer. They bound what a remote peer or a list service can
// make this program do; none is on the wire.
#include <string>

namespace gh {

struct NetSettings {
  // The game-server list address Query uses when it is given none. Empty: Query then
  // makes no request and finds no servers.
  std::string defaultlistaddress;
  // Entities one client may have in the table of its record on a server; records past it
  // are dropped. A quarter of the total, so that one flooding client leaves room for
  // the others. A client's only remote end is its server, which speaks for every
  // player: the total alone bounds it.
  int maxentitiesperpeer = 256;
  // Entities all remote ends together may have on this terminal (a server counts the
  // tables of all its client records); records past it are dropped as well.
  int maxremoteentities = 1024;
  // Entities that remote records may make in one Update, all ends together: making one
  // costs far more than reading it (a physics body, and on a server a relay to every
  // other client). Records past it wait for the next Update, and so does every message
  // that arrives behind them.
  int maxentitiesperupdate = 64;
  // Entity or motion records read from one message; a message announcing more is dropped.
  int maxrecordspermessage = 4096;
  // The largest datagram and the most data waiting per peer that a host accepts; the
  // largest legitimate message (4096 motion records) is far below it.
  int maxpacketbytes = 2 * 1024 * 1024;
  // Lines of a server-list reply that Query reads, and the time it may spend resolving
  // their host names, all lines together.
  int maxlistlines = 256;
  int resolvebudgetms = 5000;
};

NetSettings& NetworkSettings();

}  // namespace gh

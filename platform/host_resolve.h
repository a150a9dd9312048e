#pragma once
// Host-name resolution to the first IPv4 address, bounded in time.
#include <string>

namespace gh {

// The host's first IPv4 address in host order, or 0 when it does not resolve within
// timeoutMs. A dotted address is read without asking the resolver. The resolver cannot
// be cancelled, so a lookup past its deadline goes on in a thread of its own, which a
// later call joins once it has ended; while kMostLingeringLookups such lookups still
// run, a name is not looked up at all (0).
unsigned ResolveHostIPv4(const std::string& host, int timeoutMs);

inline constexpr int kMostLingeringLookups = 4;

// Lookups that went past their deadlines and have not ended yet.
int LingeringHostLookups();

// The function that looks a name up (getaddrinfo by default); tests put a slow one in.
using HostLookup = unsigned (*)(const std::string& host);
void SetHostLookupForTests(HostLookup lookup);

}  // namespace gh

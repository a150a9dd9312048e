#pragma once
// Host-name resolution to the first IPv4 address, bounded in time.
#include <string>

namespace gh {

// The host's first IPv4 address in host order, or 0 when it does not resolve within
// timeoutMs. A dotted address is read without asking the resolver.
unsigned ResolveHostIPv4(const std::string& host, int timeoutMs);

}  // namespace gh

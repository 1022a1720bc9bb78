/*
 * Sends a probe over a UDP socket and gathers the announcements that come back until a deadline.
 * Broadcast discovery and the single-address probe share the socket setup, the send and the
 * collection loop. DiscoverUnits filters the broadcast results by address and falls back to the
 * direct probe when nothing matches. The network overrides are read on every call, and a malformed
 * setting aborts before anything is sent.
 */
#include "ip/discovery.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <string>

#include "device/failure.h"
#include "ip/announcement.h"
#include "ip/ethernet_timing.h"
#include "platform/debug_trace.h"
#include "platform/network_overrides.h"
#include "platform/udp_socket.h"

namespace qm207::ip {
namespace {

platform::DiscoveryOverrides Overrides() {
  std::string problem;
  const auto overrides = platform::ReadDiscoveryOverrides(&problem);
  if (!overrides) {
    // Nothing is sent anywhere on a malformed setting.
    platform::TraceLine(problem);
    throw kBroadcastSendFailed;
  }
  return *overrides;
}

// Makes the discovery socket bound to the local port the overrides name, else to
// `default_port`; raises the failure texts. Only a privileged program may bind a port below
// 1024: without that privilege the default port gives way to one the system chooses, from
// which every unit that answers the sender is still found.
platform::UdpSocket MakeProbeSocket(const platform::DiscoveryOverrides &overrides,
                                    uint16_t default_port, bool broadcast) {
  platform::UdpSocket socket;
  if (!socket.Open()) throw kInvalidSocket;
  const uint16_t local_port = overrides.local_port.value_or(default_port);
  int error = 0;
  if (!socket.Bind(platform::kAnyAddress, local_port, false, &error)) {
    // An override port is used as given, and only a permission refusal on the default port falls
    // back; any other bind failure is thrown.
    if (overrides.local_port || error != EACCES) throw kSocketBindFailed;
    platform::TraceLine("no privilege to bind local port " + std::to_string(local_port) +
                        ": probing from a port the system chooses (units that answer only to "
                        "port " +
                        std::to_string(local_port) + " are not found)");
    if (!socket.Bind(platform::kAnyAddress, 0)) throw kSocketBindFailed;
  }
  if (broadcast && !socket.EnableBroadcast()) throw kBroadcastFailed;
  return socket;
}

// Reads every announcement that arrives within wait; free units become records.
void CollectAnnouncements(platform::UdpSocket &socket, std::chrono::milliseconds wait,
                          ConnectionList *list) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::array<uint8_t, kAnnouncementBufferSize> buffer;
  for (;;) {
    // Rounded up so that a remaining fraction of a millisecond still waits instead of ending the
    // loop early.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    const auto waited = socket.WaitReadable(left);
    if (waited == platform::UdpSocket::WaitResult::kTimedOut) return;
    // A failed wait ends collection quietly and keeps the records already appended.
    if (waited != platform::UdpSocket::WaitResult::kReadable) return;
    // A flood of datagrams must not hold discovery past its wait.
    while (std::chrono::steady_clock::now() < deadline) {
      const auto datagram = socket.ReceiveFrom(buffer);
      if (!datagram) break;
      // A datagram larger than the buffer is skipped, not parsed from its first part.
      if (datagram->Truncated()) continue;
      const auto announcement = ParseAnnouncement(std::span(buffer).first(datagram->size));
      // Units that announce themselves as locked are left out.
      if (!announcement || announcement->locked) continue;
      list->push_back(std::make_unique<EthernetConnection>(*announcement, datagram->from));
    }
  }
}

void SendProbe(platform::UdpSocket &socket, const platform::Ipv4Endpoint &to) {
  // A partial or failed send is treated the same as no send at all.
  if (socket.SendTo(kProbe, to) != static_cast<long>(kProbe.size())) throw kBroadcastSendFailed;
}

}  // namespace

ConnectionList DiscoverByBroadcast() {
  const auto overrides = Overrides();
  const auto wait = CurrentEthernetTimings().broadcast_wait;
  auto socket = MakeProbeSocket(overrides, overrides.probe_port, true);
  SendProbe(socket, {overrides.broadcast_address, overrides.probe_port});
  ConnectionList list;
  CollectAnnouncements(socket, wait, &list);
  return list;
}

void ProbeAddress(std::string_view address_with_port, ConnectionList *list) {
  const auto colon = address_with_port.find(':');
  if (colon == std::string_view::npos || colon + 1 == address_with_port.size()) return;
  // The port is the decimal number after the colon.
  const std::string_view port_text = address_with_port.substr(colon + 1);
  unsigned long port = 0;
  size_t digits = 0;
  while (digits < port_text.size() && port_text[digits] >= '0' && port_text[digits] <= '9') {
    // Clamped at 1000000 so that long runs of digits cannot overflow: "99999999" stops at 1000000
    // and is rejected below as above 65535.
    port = std::min(port * 10 + static_cast<unsigned long>(port_text[digits] - '0'), 1000000ul);
    ++digits;
  }
  // A bad port throws, while a bad address only traces and returns with nothing probed.
  if (digits == 0 || port == 0 || port > 65535) throw kInvalidIpPort;
  const auto address = platform::ParseIpv4(address_with_port.substr(0, colon));
  if (!address) {
    platform::TraceLine("not an address: " + std::string(address_with_port));
    return;
  }
  const auto overrides = Overrides();
  const auto wait = CurrentEthernetTimings().probe_wait;
  // The local port defaults to the target port here, not to the broadcast probe port.
  auto socket = MakeProbeSocket(overrides, static_cast<uint16_t>(port), false);
  SendProbe(socket, {*address, static_cast<uint16_t>(port)});
  CollectAnnouncements(socket, wait, list);
}

ConnectionList DiscoverUnits(const char *address) {
  ConnectionList found = DiscoverByBroadcast();
  if (!address) return found;
  const std::string_view wanted(address);
  const auto colon = wanted.find(':');
  // A trailing colon with nothing after it counts as no port, so the comparison uses the bare
  // address.
  const bool with_port = colon != std::string_view::npos && colon + 1 < wanted.size();
  ConnectionList kept;
  for (auto &connection : found) {
    const std::string text =
        with_port ? connection->AddressText() + ':' + std::to_string(connection->Port())
                  : connection->AddressText();
    if (text == wanted) kept.push_back(std::move(connection));
  }
  // Broadcast matches win, and the direct probe runs only when none matched.
  if (!kept.empty()) return kept;
  ProbeAddress(wanted, &kept);
  // More than one answering unit at the given address is thrown as an error, while zero units are
  // returned as an empty list.
  if (kept.size() > 1) throw kMultipleDevicesFound;
  return kept;
}

}  // namespace qm207::ip

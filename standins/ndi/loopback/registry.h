#pragma once

// The registry of the loopback network: one folder under the file-system root
// where every announced source keeps an entry (name, address, groups, how it
// is reachable) for as long as it holds the lock of its name. A source that
// dies loses its lock with its process, so a left-over entry never counts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loopback/addresses.h"

namespace ndi_loopback {

// How finders and receivers can learn of a source, as on a real network.
enum class Reach {
    mdns,         // announced to everyone on the segment
    discovery,    // registered only with its discovery servers
    unannounced,  // found only by asking its machine (an extra address)
};

struct SourceEntry {
    std::string name;  // full NDI name, "HOST (Source)"
    Endpoint endpoint;
    std::vector<std::string> groups;
    Reach reach = Reach::mdns;
    std::vector<std::string> discovery_servers;  // discovery_server_key form
    int64_t since_ns = 0;                        // announcement time, orders lists

    std::string url() const { return endpoint_text(endpoint); }
};

class Registry {
  public:
    explicit Registry(std::string dir);
    // The registry of this process's file-system root.
    static Registry current();

    // The folder; it also identifies the network, so that processes under two
    // roots never meet even though they share the machine's loopback ports.
    const std::string& dir() const { return dir_; }

    // Entries whose source is alive, in announcement order.
    std::vector<SourceEntry> live_sources() const;

    // The port a source of this name listened on before, so that it comes
    // back at the same URL address.
    std::optional<uint16_t> remembered_port(const std::string& name) const;
    void remember_port(const std::string& name, uint16_t port) const;
    bool port_remembered_for_other(uint16_t port, const std::string& name) const;

    std::string entry_path(const std::string& name) const;
    std::string lock_path(const std::string& name) const;
    std::string port_path(const std::string& name) const;

  private:
    std::string dir_;
};

// A name held on the network. claim() takes the name's lock; publish() writes
// the entry; the destructor removes the entry before releasing the lock.
class Announcement {
  public:
    static std::optional<Announcement> claim(const Registry& registry, const std::string& name,
                                             std::string& error);
    Announcement(Announcement&& other) noexcept;
    Announcement& operator=(Announcement&&) = delete;
    Announcement(const Announcement&) = delete;
    ~Announcement();

    bool publish(const SourceEntry& entry, std::string& error);

  private:
    Announcement(std::string entry_path, int lock_fd);

    std::string entry_path_;
    int lock_fd_ = -1;
    bool published_ = false;
};

}  // namespace ndi_loopback

// Finding: NDIlib_find_* over the registry of the loopback network.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/call_log.h"
#include "loopback/visibility.h"
#include "ndi/ndi_lib.h"

using ndi_call_log::text_or_null;
using namespace ndi_loopback;

namespace {

using SourceList = std::vector<std::pair<std::string, std::string>>;  // name, URL

// The longest pause between two looks at the registry, and so roughly the longest delay before a
// waiting caller learns of a change.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// Atomic, so finders created on several threads get different numbers. A create that fails uses up
// its number too.
std::atomic<int> next_finder_id{1};

// Merges the configuration with the caller's settings. Extra addresses add up, while groups named
// by the caller replace the configured ones: configured group "a" and caller's group "b" give a
// view of "b" alone.
FinderView view_of(const NDIlib_find_create_t* settings, const NetworkConfig& config) {
    FinderView view;
    view.discovery_servers = config.discovery_servers;
    view.extra_ips = config.extra_ips;
    if (settings != nullptr) {
        view.show_local_sources = settings->show_local_sources;
        if (settings->p_groups != nullptr) view.groups = split_list(settings->p_groups);
        if (settings->p_extra_ips != nullptr)
            for (auto& ip : split_list(settings->p_extra_ips)) view.extra_ips.push_back(ip);
    }
    // A missing group list, or one that splits into nothing, falls back to the configured groups
    // and then to the default, so the view ends up with at least one group.
    if (view.groups.empty()) view.groups = config.recv_groups;
    if (view.groups.empty()) view.groups.emplace_back(kDefaultGroup);
    return view;
}

}  // namespace

// The mutex guards the three lists, which change from call to call; the const members are read
// without it.
struct NDIlib_find_instance_type {
    NDIlib_find_instance_type(int id_, Registry registry_, FinderView view_)
        : id(id_), registry(std::move(registry_)), view(std::move(view_)) {}

    SourceList visible() const {
        SourceList list;
        for (const auto& source : registry.live_sources())
            if (finder_lists(source, view)) list.emplace_back(source.name, source.url());
        return list;
    }

    const int id;  // numbers finders in the call log
    const Registry registry;
    const FinderView view;
    std::mutex mutex;
    SourceList last_seen;  // the list as the caller last learnt it
    // What the last get_current_sources returned; the records point into it.
    SourceList returned;
    std::vector<NDIlib_source_t> records;
};

extern "C" {

// The call is logged before the finder is built, so a failed create leaves a line as well.
// Exceptions become a null result, since they must not reach a C caller.
NDIlib_find_instance_t NDIlib_find_create_v3(const NDIlib_find_create_t* p_create_settings,
                                             const char* p_config_data) {
    const int id = next_finder_id++;
    if (ndi_call_log::enabled()) {
        nlohmann::ordered_json line = {{"call", "find_create_v3"}, {"find", id}};
        if (p_create_settings == nullptr) {
            line["settings"] = nullptr;
        } else {
            line["show_local_sources"] = p_create_settings->show_local_sources;
            line["groups"] = text_or_null(p_create_settings->p_groups);
            line["extra_ips"] = text_or_null(p_create_settings->p_extra_ips);
        }
        line["config"] = text_or_null(p_config_data);
        ndi_call_log::write(std::move(line));
    }
    try {
        return new NDIlib_find_instance_type(
            id, Registry::current(),
            view_of(p_create_settings, parse_network_config(p_config_data)));
    } catch (...) {
        return nullptr;
    }
}

void NDIlib_find_destroy(NDIlib_find_instance_t p_instance) {
    if (p_instance == nullptr) return;
    if (ndi_call_log::enabled())
        ndi_call_log::write({{"call", "find_destroy"}, {"find", p_instance->id}});
    delete p_instance;
}

// The list is compared before the time is checked, so a timeout of 0 still takes one look. The
// lock is held across the sleeps, so another wait or list call on this finder blocks until this
// one ends.
bool NDIlib_find_wait_for_sources(NDIlib_find_instance_t p_instance, uint32_t timeout_in_ms) {
    if (p_instance == nullptr) return false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_in_ms);
    try {
        std::lock_guard lock(p_instance->mutex);
        for (;;) {
            SourceList now = p_instance->visible();
            // A source that vanished counts as a change just as a new one does. A new finder
            // starts with an empty list, so any visible source ends its first wait at once.
            if (now != p_instance->last_seen) {
                p_instance->last_seen = std::move(now);
                return true;
            }
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) return false;
            // Never sleeps past the deadline: a 120 ms timeout sleeps about 50, 50 and then 20 ms.
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(left, kPollInterval));
        }
    } catch (...) {
        return false;
    }
}

// The array and its strings belong to the finder. They last until the next call of this function
// or the destroy call; waiting for sources leaves them alone.
const NDIlib_source_t* NDIlib_find_get_current_sources(NDIlib_find_instance_t p_instance,
                                                       uint32_t* p_no_sources) {
    // Set first, so that each early return and the exception path report zero sources.
    if (p_no_sources != nullptr) *p_no_sources = 0;
    if (p_instance == nullptr) return nullptr;
    try {
        std::lock_guard lock(p_instance->mutex);
        p_instance->returned = p_instance->visible();
        // Marks this list as learnt, so a later wait reports only what changes after it.
        p_instance->last_seen = p_instance->returned;
        p_instance->records.clear();
        for (const auto& [name, url] : p_instance->returned)
            p_instance->records.push_back(NDIlib_source_t{name.c_str(), {url.c_str()}});
        if (p_no_sources != nullptr)
            *p_no_sources = static_cast<uint32_t>(p_instance->records.size());
        return p_instance->records.empty() ? nullptr : p_instance->records.data();
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"

#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/temp_root.h"

namespace webui_test {

using namespace std::chrono_literals;

// A fresh root with the web UI's data directory copied into it, the stand-in
// commands on PATH and /bin/ip-for-iface, and the server run as a process.
class WebUi {
  public:
    WebUi();
    // On a root the test made, which other programs of the system share.
    explicit WebUi(testing_support::TempRoot& root);
    ~WebUi();
    WebUi(const WebUi&) = delete;
    WebUi& operator=(const WebUi&) = delete;

    testing_support::TempRoot& root() { return root_; }
    const std::string& data_dir() const { return data_dir_; }
    int port() const { return port_; }
    testing_support::ChildProcess& process() { return *process_; }

    // Starts the server with these extra options (-iface defaults to an
    // interface that does not exist, so the host's own network never shows)
    // and waits until it serves.
    void start(std::vector<std::string> options = {});
    // An environment variable for the server started next (and the commands
    // it runs).
    void set_env(const std::string& name, const std::string& value) { env_[name] = value; }
    // Runs the program in the data directory with exactly these arguments.
    std::unique_ptr<testing_support::ChildProcess> launch(const std::vector<std::string>& args);
    void stop();
    // The server's log so far (it logs to standard error).
    std::string log() const;
    // Waits until the log holds text; the log reaches the test a little after
    // the answer does.
    bool logged(const std::string& text);

    // Stand-in answers and the calls recorded.
    void answer(const std::string& command, const std::string& out, int rc = 0,
                const std::string& last_arg = "");
    std::vector<std::string> calls(const std::string& command) const;

    // The address 10.0.0.5 reported by ip-for-iface, with a gateway and an
    // mDNS name device.local.
    void answer_network(const std::string& addr = "10.0.0.5",
                        const std::string& name = "device.local");

  private:
    void set_up_root();

    std::unique_ptr<testing_support::TempRoot> own_root_;
    testing_support::TempRoot& root_;
    std::string data_dir_;
    int port_ = 0;
    std::unique_ptr<testing_support::ChildProcess> process_;
    std::map<std::string, std::string> env_;
};

// A browser-like client on the server's own pages: sends Origin with every
// POST and a Referer of a page with every GET, keeps the session cookie, never
// follows redirects.
class Client {
  public:
    explicit Client(int port, std::string host_header = "");

    httplib::Result get(const std::string& path, const httplib::Headers& extra = {});
    httplib::Result post(const std::string& path, const std::string& form_body,
                         const httplib::Headers& extra = {});
    // A multipart form, as a browser sends files.
    httplib::Result post_multipart(const std::string& path,
                                   const httplib::MultipartFormDataItems& items,
                                   const httplib::Headers& extra = {});
    // Logs in with password; true when the server redirected to the dashboard.
    bool login(const std::string& password);

    const std::string& session() const { return session_; }
    void set_session(std::string value) { session_ = std::move(value); }

  private:
    httplib::Headers headers(const httplib::Headers& extra, bool with_origin) const;
    void keep_cookie(const httplib::Result& r);

    httplib::Client http_;
    std::string host_;
    std::string session_;
};

// A test with the web UI and a client that logs in with the password
// "letmein1" once the test has set up the root and started it.
class LoggedInTest : public testing::Test {
  protected:
    void SetUp() override;
    void start_and_login(std::vector<std::string> options = {});
    // How often the stand-in command was run with exactly this argument vector
    // (a JSON array, as the stand-in records it).
    std::size_t count_calls(const std::string& command, const std::string& call) const;
    // The permission bits of a file under the root, 0 when it is missing.
    mode_t mode_of(const char* path);

    WebUi ui;
    std::unique_ptr<Client> client;
};

// The message a page shows, and whether it is shown as an error.
std::string message_of(const httplib::Result& r);
bool message_is_error(const httplib::Result& r);

// A form posted to a page and the message the answer shows.
struct MessageCase {
    std::string form;
    std::string message;
    bool error;
};
// Posts each form in turn and checks the message of each answer.
void expect_messages(Client& client, const std::string& path,
                     const std::vector<MessageCase>& cases);
// The value of attribute attr of the element with id, empty when absent.
std::string attribute_of(const std::string& page, const std::string& id, const std::string& attr);

// The Set-Cookie headers of a response.
std::vector<std::string> set_cookies(const httplib::Result& r);

// Writes a bcrypt hash (cheap cost) of password into the password file or the
// installation's default file.
std::string cheap_hash(const std::string& password);

// Runs the current test inside a new network namespace with its loopback up
// and a veth device named eth0 (MAC 0c:1c:57:aa:bb:cc, address 10.1.2.3/24).
// nullopt with a reason when namespaces are not available here.
class NetNamespace {
  public:
    static std::unique_ptr<NetNamespace> enter(std::string* why_not);
    ~NetNamespace();

  private:
    explicit NetNamespace(int original) : original_(original) {}
    int original_;
};

}  // namespace webui_test

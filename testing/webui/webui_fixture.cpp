/*
 * Runs the web UI program on a throwaway root and talks to it over HTTP as a browser would. WebUi
 * prepares the root, starts the server and scripts the commands it calls through files under
 * /var/standin. Client sends requests and carries the session cookie from replies into later
 * requests, and LoggedInTest joins the two. The remaining helpers pick messages, attributes and
 * cookies out of replies, and NetNamespace gives the calling thread a network of its own.
 */
#include "webui_fixture.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "auth/password.h"
#include "testing/program_command.h"

namespace fs = std::filesystem;

namespace webui_test {

namespace {

// The server answers some requests before their bodies have arrived (a
// refusal, an update already in progress) and closes: a client still sending
// then gets EPIPE, which the tests look past, not a signal that ends them.
const bool kBrokenPipesAreErrors = [] {
    // Runs while the program's globals are initialised, so it does not depend on a fixture being
    // set up.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

// Served from the data directory copy; holds the root's path, which no
// other test's copy shares.
constexpr const char* kInstanceMarker = "/static/test-instance.txt";

int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is still 0, which asks the kernel to choose one, and getsockname tells
    // which it chose.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        throw std::runtime_error("no free port");
    }
    // From here another process can take the port before the server binds it, which is why start
    // tries more than once.
    close(fd);
    return ntohs(addr.sin_port);
}

// Runs the system's own ip tool (not the stand-in).
bool system_ip(const std::vector<std::string>& args) {
    std::string tool;
    for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (access(candidate, X_OK) == 0) {
            tool = candidate;
            break;
        }
    if (tool.empty()) return false;
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string line;
    for (const std::string& a : argv) line += a + " ";
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> cargv;
        for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        // _exit leaves out the exit handlers and buffered output copied from the parent, which
        // exit would run and print a second time.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// root_ refers to what own_root_ holds, so own_root_ must be the earlier member.
WebUi::WebUi() : own_root_(std::make_unique<testing_support::TempRoot>()), root_(*own_root_) {
    set_up_root();
}

WebUi::WebUi(testing_support::TempRoot& root) : root_(root) { set_up_root(); }

void WebUi::set_up_root() {
    data_dir_ = root_.path("/webui-data");
    // Each instance gets its own copy, so its marker file and any changes stay out of the source
    // directory.
    fs::copy(WEBUI_DATA_DIR, data_dir_, fs::copy_options::recursive);
    fs::create_symlink(std::string(QUILLON_STANDIN_BIN) + "/standin",
                       root_.path("/bin/ip-for-iface"));
    fs::create_directories(root_.path("/var/standin"));
    std::ofstream(data_dir_ + kInstanceMarker) << root_.dir();
}

// Members are destroyed after this body, so the server is told to stop before a root owned here is
// deleted.
WebUi::~WebUi() { stop(); }

void WebUi::start(std::vector<std::string> options) {
    bool has_iface = false;
    // Matching the prefix also accepts the form "-iface=name".
    for (const std::string& o : options) has_iface = has_iface || o.rfind("-iface", 0) == 0;
    if (!has_iface) options.insert(options.end(), {"-iface", "qtest-none0"});
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = free_port();
        std::vector<std::string> args = {"-port", std::to_string(port_), "-logtostderr"};
        args.insert(args.end(), options.begin(), options.end());
        process_ = launch(args);
        // Ready once this copy serves its own marker file: a test running
        // beside this one may have drawn the same port and be the one that
        // answers on it, and a port taken meanwhile ends this copy.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            httplib::Client probe("127.0.0.1", port_);
            probe.set_connection_timeout(1s);
            if (auto r = probe.Get(kInstanceMarker);
                r && r->status == 200 && r->body == root_.dir())
                return;
            // This wait is also the pause between probes, and it ends early when the server exits.
            if (process_->wait_exit(50ms)) break;
        }
        // Only a lost port earns another attempt. Any other exit, or 60 s without the marker,
        // throws with the server's output.
        if (process_->output().find("Could not listen") == std::string::npos)
            throw std::runtime_error("web UI did not start:\n" + process_->output());
    }
    throw std::runtime_error("web UI found no free port");
}

std::unique_ptr<testing_support::ChildProcess> WebUi::launch(const std::vector<std::string>& args) {
    // env changes directory for the child alone, so the test process keeps its own working
    // directory.
    std::vector<std::string> argv = {"/usr/bin/env", "--chdir=" + data_dir_};
    const std::vector<std::string> program = testing_support::program_command(
        {testing_support::built_program("cmd/quillon-web-ui/quillon-web-ui")});
    argv.insert(argv.end(), program.begin(), program.end());
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> env = env_;
    // Set after env_ is copied, so a test's own variables cannot replace the root or the search
    // path.
    env["QUILLON_ROOT"] = root_.dir();
    // The first directory wins, so a command found there hides the system's command of the same
    // name.
    env["PATH"] = std::string(QUILLON_STANDIN_BIN) + ":" + std::getenv("PATH");
    return std::make_unique<testing_support::ChildProcess>(argv, env);
}

// process_ is kept, so log can still return the output after the server has stopped.
void WebUi::stop() {
    if (!process_) return;
    process_->signal(SIGTERM);
    process_->wait_exit(10s);
}

std::string WebUi::log() const { return process_ ? process_->output() : ""; }

bool WebUi::logged(const std::string& text) {
    return process_ && process_->wait_for(text, 30s).has_value();
}

void WebUi::answer(const std::string& command, const std::string& out, int rc,
                   const std::string& last_arg) {
    // With command "ip" and last_arg "up" the files are ip.out.up and ip.rc.up; without last_arg
    // they are ip.out and ip.rc.
    const std::string suffix = last_arg.empty() ? "" : "." + last_arg;
    root_.write("/var/standin/" + command + ".out" + suffix, out);
    root_.write("/var/standin/" + command + ".rc" + suffix, std::to_string(rc));
}

std::vector<std::string> WebUi::calls(const std::string& command) const {
    std::istringstream in(root_.read("/var/standin/" + command + ".calls"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One address goes into all three answers, so the interface, the route and the name lookup agree.
void WebUi::answer_network(const std::string& addr, const std::string& name) {
    answer("ip-for-iface", addr + "\n");
    answer("ip", "1.2.3.4 via 10.0.0.1 dev eth0 src " + addr + " uid 0\n    cache\n");
    answer("avahi-resolve-address", addr + "\t" + name + "\n");
}

Client::Client(int port, std::string host_header) : http_("127.0.0.1", port) {
    // Only the Host, Origin and Referer headers follow host_header. The connection itself still
    // goes to 127.0.0.1.
    host_ = host_header.empty() ? "127.0.0.1:" + std::to_string(port) : host_header;
    http_.set_read_timeout(120s);
    http_.set_write_timeout(120s);
}

httplib::Headers Client::headers(const httplib::Headers& extra, bool with_origin) const {
    httplib::Headers h = {{"Host", host_}};
    // A form sends its page's origin; a link followed names the page it was on.
    if (with_origin)
        h.emplace("Origin", "http://" + host_);
    else
        h.emplace("Referer", "http://" + host_ + "/dashboard");
    if (!session_.empty()) h.emplace("Cookie", "QuillonSession=" + session_);
    // Headers can hold a name more than once, so a default must be erased before its replacement
    // goes in. Erasing them all first lets extra carry the same name twice.
    for (const auto& [k, v] : extra) h.erase(k);
    for (const auto& [k, v] : extra) h.emplace(k, v);
    return h;
}

void Client::keep_cookie(const httplib::Result& r) {
    for (const std::string& c : set_cookies(r)) {
        const std::string prefix = "QuillonSession=";
        if (c.rfind(prefix, 0) != 0) continue;
        // For "QuillonSession=abc; Path=/" the prefix is 15 long and the semicolon is at 18, which
        // leaves the 3 characters "abc". Without a semicolon the count is huge and substr stops at
        // the end. An empty value clears the session, and headers then sends no cookie.
        session_ = c.substr(prefix.size(), c.find(';') - prefix.size());
    }
}

httplib::Result Client::get(const std::string& path, const httplib::Headers& extra) {
    httplib::Result r = http_.Get(path, headers(extra, false));
    keep_cookie(r);
    return r;
}

httplib::Result Client::post(const std::string& path, const std::string& form_body,
                             const httplib::Headers& extra) {
    httplib::Result r =
        http_.Post(path, headers(extra, true), form_body, "application/x-www-form-urlencoded");
    keep_cookie(r);
    return r;
}

httplib::Result Client::post_multipart(const std::string& path,
                                       const httplib::MultipartFormDataItems& items,
                                       const httplib::Headers& extra) {
    httplib::Result r = http_.Post(path, headers(extra, true), items);
    keep_cookie(r);
    return r;
}

bool Client::login(const std::string& password) {
    httplib::Result r =
        post("/login", "auth_password=" + httplib::detail::encode_query_param(password));
    return r && r->status == 302 && r->get_header_value("Location") == "/dashboard";
}

// Stores the hash of the password that start_and_login sends, before the server is started.
void LoggedInTest::SetUp() { ui.root().write("/etc/quillon-passwd", cheap_hash("letmein1")); }

void LoggedInTest::start_and_login(std::vector<std::string> options) {
    ui.start(std::move(options));
    client = std::make_unique<Client>(ui.port());
    // A failed ASSERT leaves only this helper, and the calling test goes on unless it checks for
    // the failure.
    ASSERT_TRUE(client->login("letmein1"));
}

std::size_t LoggedInTest::count_calls(const std::string& command, const std::string& call) const {
    const std::vector<std::string> calls = ui.calls(command);
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

mode_t LoggedInTest::mode_of(const char* path) {
    struct stat st {};
    // The mask drops the file type and keeps the permission, set-id and sticky bits. A path that
    // cannot be examined gives 0.
    return stat(ui.root().path(path).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void expect_messages(Client& client, const std::string& path,
                     const std::vector<MessageCase>& cases) {
    // The cases share one client and run in order, so a session change made by one carries over to
    // the next.
    for (const MessageCase& c : cases) {
        auto r = client.post(path, c.form);
        ASSERT_TRUE(r) << c.form;
        EXPECT_EQ(message_of(r), c.message) << c.form;
        EXPECT_EQ(message_is_error(r), c.error) << c.form;
    }
}

std::string message_of(const httplib::Result& r) {
    if (!r) return "";
    const std::string& body = r->body;
    // The tag is matched without its closing bracket because more attributes may follow the class.
    const std::size_t tag = body.find("<p class=\"message\"");
    if (tag == std::string::npos) return "";
    const std::size_t start = body.find('>', tag);
    const std::size_t end = body.find("</p>", start);
    if (start == std::string::npos || end == std::string::npos) return "";
    // The page escapes what it shows; the test compares the words.
    std::string text = body.substr(start + 1, end - start - 1);
    // The ampersand comes last: "&amp;lt;" then ends as the text "&lt;" and not as "<".
    for (const auto& [entity, c] :
         {std::pair{"&#39;", "'"}, std::pair{"&quot;", "\""}, std::pair{"&lt;", "<"},
          std::pair{"&gt;", ">"}, std::pair{"&amp;", "&"}})
        for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
            text.replace(at, std::strlen(entity), c);
    return text;
}

std::string attribute_of(const std::string& page, const std::string& id, const std::string& attr) {
    const std::size_t at = page.find("id=\"" + id + "\"");
    if (at == std::string::npos) return "";
    const std::size_t end = page.find('>', at);
    const std::string tag = page.substr(at, end - at);
    // The search starts at the id, so only attributes after it in the tag are found. The leading
    // space keeps "value" from matching inside "data-value".
    const std::size_t value = tag.find(" " + attr + "=\"");
    if (value == std::string::npos) return "";
    // The 3 covers the space, the equals sign and the opening quote.
    const std::size_t start = value + attr.size() + 3;
    return tag.substr(start, tag.find('"', start) - start);
}

bool message_is_error(const httplib::Result& r) {
    // The whole start of the tag must match, including the order of its attributes.
    return r && r->body.find(R"(<p class="message" id="message" data-kind="error")") !=
                    std::string::npos;
}

std::vector<std::string> set_cookies(const httplib::Result& r) {
    std::vector<std::string> out;
    if (!r) return out;
    // A reply may carry several Set-Cookie headers, so each is fetched by its index.
    for (std::size_t i = 0; i < r->get_header_value_count("Set-Cookie"); ++i)
        out.push_back(r->get_header_value("Set-Cookie", i));
    return out;
}

std::string cheap_hash(const std::string& password) {
    // Cost 4 is the lowest bcrypt allows, which keeps logins quick. value() throws if no hash was
    // made.
    return webui::bcrypt_hash(password, 4).value();
}

std::unique_ptr<NetNamespace> NetNamespace::enter(std::string* why_not) {
    // Opened before unshare, because the destructor needs this descriptor to return to the old
    // namespace.
    const int original = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original < 0 || unshare(CLONE_NEWNET) != 0) {
        if (original >= 0) close(original);
        *why_not = "cannot make a network namespace here (needs root)";
        return nullptr;
    }
    // From here the object owns the descriptor, so a failed set-up below also goes back to the old
    // namespace on return.
    std::unique_ptr<NetNamespace> ns(new NetNamespace(original));
    // Each ip command runs in a child that inherits the new namespace. eth0 has to be created
    // before it can get an address or be brought up.
    if (!system_ip({"link", "set", "lo", "up"}) ||
        !system_ip({"link", "add", "eth0", "address", "0c:1c:57:aa:bb:cc", "type", "veth", "peer",
                    "name", "qpeer0"}) ||
        !system_ip({"addr", "add", "10.1.2.3/24", "dev", "eth0"}) ||
        !system_ip({"link", "set", "eth0", "up"})) {
        *why_not = "cannot set up eth0 in the network namespace";
        return nullptr;
    }
    return ns;
}

NetNamespace::~NetNamespace() {
    // setns moves only the calling thread, so the object must be destroyed on the thread that
    // entered.
    setns(original_, CLONE_NEWNET);
    close(original_);
}

}  // namespace webui_test

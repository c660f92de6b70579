/*
 * Runs a private Mosquitto process for tests. The constructor picks a free loopback port and
 * writes a configuration file into the given folder; Start spawns the broker binary with that file
 * and polls the port until a TCP connect succeeds; Stop sends SIGTERM and reaps the child. The
 * port is chosen once and kept, so Stop followed by Start reopens the broker on the same address,
 * and the destructor stops any process still running. Available lets a test skip itself when the
 * binary is not installed.
 */
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Declared here because posix_spawn is handed the process's environment to pass on to the broker.
extern char** environ;

namespace nocturna::testing {

// A private Mosquitto broker on 127.0.0.1 and a free port, with its own configuration in
// a folder of the test's; stopped by its PID. Can be stopped and started again on the
// same port to test reconnection.
class MosquittoBroker {
  public:
    struct Options {
        // user -> password; when not empty, anonymous logins are refused.
        std::vector<std::pair<std::string, std::string>> users;
        // Extra configuration lines (queue limits for benchmarks, ...).
        std::vector<std::string> extraLines;
    };

    // Members are initialised in declaration order, so folder_, options_ and port_ are all set
    // before WriteConfig runs; the configuration file exists as soon as the object does, before
    // any Start.
    MosquittoBroker(const std::filesystem::path& folder, Options options = {})
        : folder_(folder), options_(std::move(options)), port_(FreePort()) {
        WriteConfig();
    }
    ~MosquittoBroker() { Stop(); }

    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Checks only that the broker binary exists at the fixed path; mosquitto_passwd, used when
    // users are given, is not checked.
    static bool Available() { return std::filesystem::exists(kBinary); }

    std::uint16_t Port() const { return port_; }

    // True when the broker accepts connections within a few seconds.
    bool Start() {
        const std::string config = (folder_ / "mosquitto.conf").string();
        std::vector<std::string> args = {kBinary, "-c", config};
        std::vector<char*> argv;
        // argv points into the strings of args, so args must stay alive until posix_spawn returns.
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        // The argument array must end with a null pointer.
        argv.push_back(nullptr);
        // The broker's own chatter (a warning when run as root) stays out of test output.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&pid_, kBinary, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // After a failed spawn pid_ may hold an unspecified value, so it is cleared to keep Stop
        // from signalling it.
        if (spawned != 0) {
            pid_ = 0;
            return false;
        }
        // Polls every 20 ms for up to 10 seconds. A broker that started but never listens still
        // leaves pid_ set, so Stop and the destructor still reap it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Accepts()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void Stop() {
        // Once pid_ is 0, further calls do nothing.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // Waiting for the exit before clearing pid_ means a following Start does not compete
            // with the old process for the port.
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = 0;
        }
    }

  private:
    static constexpr const char* kBinary = "/usr/sbin/mosquitto";

    // Binding port 0 makes the kernel pick a free port, which is read back before the socket is
    // closed; the port is only likely, not certain, to stay free until the broker binds it.
    static std::uint16_t FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    // A plain connect probe: success means something is listening on the port, and the probe
    // socket is closed at once.
    bool Accepts() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port_);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    void WriteConfig() {
        std::filesystem::create_directories(folder_);
        std::ofstream config(folder_ / "mosquitto.conf");
        // The listener binds only to loopback, and persistence and logging are off, so each start
        // begins with no stored state and writes nothing beside the configuration.
        config << "listener " << port_ << " 127.0.0.1\n"
               << "persistence false\n"
               << "log_dest none\n";
        if (::geteuid() == 0) {
            config << "user root\n";
        }
        if (options_.users.empty()) {
            config << "allow_anonymous true\n";
        } else {
            const auto passwords = folder_ / "passwords";
            // Creating or truncating the password file first keeps entries from an earlier run in
            // the same folder from surviving; each user is then added by its own mosquitto_passwd
            // call.
            std::ofstream(passwords).close();
            for (const auto& [user, password] : options_.users) {
                const std::string command = "mosquitto_passwd -b '" + passwords.string() + "' '" +
                                            user + "' '" + password + "' >/dev/null 2>&1";
                // The exit code is ignored: a user that failed to be added shows up only later, as
                // a refused login.
                [[maybe_unused]] const int rc = std::system(command.c_str());
            }
            config << "allow_anonymous false\n"
                   << "password_file " << passwords.string() << "\n";
        }
        // Extra lines are written last, after all generated lines.
        for (const std::string& line : options_.extraLines) {
            config << line << "\n";
        }
    }

    std::filesystem::path folder_;
    Options options_;
    std::uint16_t port_;
    // 0 means no running broker.
    pid_t pid_ = 0;
};

}  // namespace nocturna::testing

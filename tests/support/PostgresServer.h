#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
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

namespace nocturna::testing {

// A private PostgreSQL server: initdb into a folder of the test's, the server on
// 127.0.0.1 at a free port with its socket in that folder, a password login
// (scram-sha-256), stopped by its PID. PostgreSQL refuses to run as root: when the tests
// run as root, the server's files belong to an unprivileged user and its programs run as
// that user. Can be stopped and started again on the same port.
class PostgresServer {
  public:
    static constexpr const char* kUser = "nocturna";
    static constexpr const char* kPassword = "Ночь-42 'q' \\x";

    explicit PostgresServer(const std::filesystem::path& folder)
        : folder_(folder), bin_(FindBin()), port_(FreePort()) {}
    ~PostgresServer() { Stop(); }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    static bool Available() { return !FindBin().empty(); }

    // initdb; false when it failed (its output is in initdb.log).
    bool Init() {
        std::filesystem::create_directories(folder_);
        const std::filesystem::path pwfile = folder_ / "pwfile";
        std::ofstream(pwfile) << kPassword << "\n";
        if (::geteuid() == 0) {
            const passwd* user = ::getpwnam("nobody");
            if (user == nullptr) {
                return false;
            }
            uid_ = user->pw_uid;
            gid_ = user->pw_gid;
            for (const auto& path : {folder_, pwfile}) {
                if (::chown(path.c_str(), uid_, gid_) != 0) {
                    return false;
                }
            }
        }
        return Run({(bin_ / "initdb").string(), "-D", Data().string(), "-U", kUser,
                    "--auth=scram-sha-256", "--pwfile=" + pwfile.string(), "-E", "UTF8",
                    "--locale=C", "--no-sync"},
                   folder_ / "initdb.log", true) == 0;
    }

    // Starts the server and waits until it answers; false when it did not.
    bool Start() {
        pid_ =
            Spawn({(bin_ / "postgres").string(), "-D", Data().string(), "-p", std::to_string(port_),
                   "-k", folder_.string(), "-c", "listen_addresses=127.0.0.1", "-c",
                   fsync_ ? "fsync=on" : "fsync=off", "-c", "max_connections=40"},
                  folder_ / "server.log");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const std::string ping =
            "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=postgres";
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            if (PQping(ping.c_str()) == PQPING_OK) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Stops the server by its PID (a fast shutdown) and waits for it.
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGINT);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = 0;
        }
    }

    // Tests run without flushing to disk; a benchmark may ask for it (before Start).
    void SetFsync(bool on) { fsync_ = on; }

    std::uint16_t Port() const { return port_; }
    // The server's main process while it runs (its connections are its children).
    pid_t Pid() const { return pid_; }

    // A connection string for a database of the server, with the right password or
    // another one.
    std::string ConnInfo(const std::string& database,
                         const std::string& password = kPassword) const {
        return "host=127.0.0.1 port=" + std::to_string(port_) + " user=" + kUser +
               " dbname=" + database + " password='" + Escaped(password) + "'";
    }

    // Makes a database (once); false when the server refused.
    bool CreateDatabase(const std::string& name) {
        PGconn* conn = PQconnectdb(ConnInfo("postgres").c_str());
        bool ok = PQstatus(conn) == CONNECTION_OK;
        if (ok) {
            const std::string sql = "CREATE DATABASE " + name;
            PGresult* result = PQexec(conn, sql.c_str());
            ok = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
        }
        PQfinish(conn);
        return ok;
    }

  private:
    std::filesystem::path Data() const { return folder_ / "data"; }

    static std::string Escaped(const std::string& text) {
        std::string escaped;
        for (const char c : text) {
            if (c == '\'' || c == '\\') {
                escaped += '\\';
            }
            escaped += c;
        }
        return escaped;
    }

    static std::filesystem::path FindBin() {
        std::filesystem::path best;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
            const std::filesystem::path bin = entry.path() / "bin";
            if (std::filesystem::exists(bin / "initdb") &&
                std::filesystem::exists(bin / "postgres") && (best.empty() || bin > best)) {
                best = bin;
            }
        }
        return best;
    }

    static std::uint16_t FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    // Forks the program as the server's user, its output into `log`.
    pid_t Spawn(std::vector<std::string> args, const std::filesystem::path& log) const {
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (out >= 0) {
                ::dup2(out, STDOUT_FILENO);
                ::dup2(out, STDERR_FILENO);
            }
            if (uid_ != 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0)) {
                ::_exit(126);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    int Run(std::vector<std::string> args, const std::filesystem::path& log, bool) const {
        const pid_t pid = Spawn(std::move(args), log);
        int status = 0;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path folder_;
    std::filesystem::path bin_;
    std::uint16_t port_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    pid_t pid_ = 0;
    bool fsync_ = false;
};

}  // namespace nocturna::testing

/*
 * Runs the simulator executable as a child process and gives its output, written by the child into
 * files in a caller-given folder. `Start` spawns it with stdout and stderr opened on `sim.out` and
 * `sim.err`. `Wait` polls for the child's end and `Stop` sends SIGTERM, then SIGKILL if it is
 * still running after ten seconds. `pid_` is zero whenever no child is tracked, and `exitCode_`
 * holds the code of the last child reaped by `Wait`. The destructor calls `Stop`, so a child that
 * is still running is ended when the object goes away.
 */
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

namespace nocturna::testing {

// The nocturna-sim executable run as a child process, its output kept in files; stopped by
// its PID.
class SimProcess {
  public:
    explicit SimProcess(const std::filesystem::path& folder) : folder_(folder) {}
    ~SimProcess() { Stop(); }

    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    static std::filesystem::path Binary() { return NOCTURNA_SIM_BINARY; }

    bool Start(const std::vector<std::string>& options) {
        std::vector<std::string> args{Binary().string()};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        // `argv` points into the strings of `args`, so `args` must stay alive and unchanged until
        // `posix_spawn` has returned.
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const std::string out = (folder_ / "sim.out").string();
        const std::string err = (folder_ / "sim.err").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The output files are truncated on every start, so `Output` and `Errors` show only the
        // latest run.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int spawned =
            posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // POSIX leaves the pid unspecified when the spawn fails, so it is zeroed to keep the "no
        // child" rule.
        if (spawned != 0) {
            pid_ = 0;
        }
        return pid_ > 0;
    }

    // The exit code once the process has ended within the patience; none otherwise.
    std::optional<int> Wait(std::chrono::seconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        // Polls every 10 ms with WNOHANG rather than blocking, so a child that hangs costs at most
        // `patience`.
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                // A child ended by a signal rather than by exit is recorded as -1.
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return exitCode_;
    }

    // SIGTERM, as the run command's trap sends it; the exit code.
    std::optional<int> Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            if (!Wait(std::chrono::seconds(10))) {
                ::kill(pid_, SIGKILL);
                int status = 0;
                ::waitpid(pid_, &status, 0);
                pid_ = 0;
            }
        }
        return exitCode_;
    }

    std::string Output() const { return ReadBytes(folder_ / "sim.out"); }
    std::string Errors() const { return ReadBytes(folder_ / "sim.err"); }

  private:
    std::filesystem::path folder_;
    pid_t pid_ = 0;
    std::optional<int> exitCode_;
};

}  // namespace nocturna::testing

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

extern char** environ;

namespace nocturna::testing {

// The nocturna executable as a child process, offscreen, with its user folders (key file,
// data) under `home` and its output in home/console.out.
class ConsoleProcess {
  public:
    ~ConsoleProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool Start(const std::filesystem::path& binary, const std::filesystem::path& dataDir,
               const std::filesystem::path& home) {
        std::vector<std::string> args = {binary.string(), "--data-dir", dataDir.string()};
        std::vector<std::string> env = {
            "QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_DATA_HOME=" + (home / "data").string(), "XDG_RUNTIME_DIR=" + home.string(),
            "HOME=" + home.string()};
        for (char** each = environ; *each != nullptr; ++each) {
            const std::string entry = *each;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "QT_QPA_PLATFORM" && !name.starts_with("XDG_") && name != "HOME") {
                env.push_back(entry);
            }
        }
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        const std::string out = (home / "console.out").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const int spawned =
            posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0;
    }

    // SIGTERM, then the exit code once the process has ended; none when it did not end
    // within the patience.
    std::optional<int> Terminate(std::chrono::seconds patience = std::chrono::seconds(30)) {
        ::kill(pid_, SIGTERM);
        return WaitForExit(patience);
    }

    // The exit code once the process has ended by itself; none when it did not end.
    std::optional<int> WaitForExit(std::chrono::seconds patience = std::chrono::seconds(30)) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (::waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = 0;
};

}  // namespace nocturna::testing

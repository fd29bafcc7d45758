// The emulator program telvex-emu on a pseudo-terminal, for end-to-end tests on the port
// library's device search: the program started with its command line, its trigger commands and
// the lines it prints. Tests that include this define TELVEX_EMU_PATH.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace telvex_testing {

// telvex-emu on a pseudo-terminal; its standard input takes trigger commands.
class EmulatorProcess {
public:
    // Arguments after the program name, as on its command line.
    explicit EmulatorProcess(std::vector<std::string> args = {}) {
        // Made before the fork: the child only calls what is safe there.
        std::vector<char*> argv{const_cast<char*>("telvex-emu")};
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2], in[2];
        if (::pipe(out) != 0 || ::pipe(in) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(in[0], STDIN_FILENO);
            for (int fd : {out[0], out[1], in[0], in[1]})
                ::close(fd);
            ::execv(TELVEX_EMU_PATH, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(in[0]);
        commands_ = in[1];
        out_ = ::fdopen(out[0], "r");
        std::string s = readLine();
        auto eq = s.find('=');
        if (eq != std::string::npos)
            path_ = s.substr(eq + 1);
    }
    ~EmulatorProcess() {
        if (commands_ >= 0)
            ::close(commands_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_)
            std::fclose(out_);
    }
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    const std::string& path() const { return path_; }
    // A trigger command and the emulator's answer.
    std::string command(const std::string& text) {
        std::string line = text + "\n";
        if (::write(commands_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return "write failed";
        return readLine();
    }
    // The end of the commands: the line keeps running.
    void endCommands() {
        ::close(commands_);
        commands_ = -1;
    }
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // The value of the next "NAME=value" line the emulator prints.
    std::string printed() {
        std::string s = readLine();
        return s.substr(s.find('=') + 1);
    }
    // The next line the emulator prints (waiting for it), without its end; empty at the end.
    std::string readLine() {
        char text[256] = {};
        if (!out_ || !std::fgets(text, sizeof text, out_))
            return {};
        std::string s = text;
        return s.substr(0, s.find_last_not_of("\r\n") + 1);
    }

private:
    pid_t pid_ = -1;
    int commands_ = -1;
    FILE* out_ = nullptr;
    std::string path_;
};

// While it lives, the port library's device search offers only the given port: the system's
// own serial devices are hidden behind an empty folder standing for sysfs.
class OnlyPortSearched {
public:
    explicit OnlyPortSearched(const std::string& port)
        : folder_(std::filesystem::temp_directory_path() /
                  ("telvex-sysfs-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder_);
        ::setenv("KANLO_SYSFS_ROOT", folder_.c_str(), 1);
        ::setenv("KANLO_EXTRA_PORTS", port.c_str(), 1);
    }
    ~OnlyPortSearched() {
        ::unsetenv("KANLO_SYSFS_ROOT");
        ::unsetenv("KANLO_EXTRA_PORTS");
        std::filesystem::remove_all(folder_);
    }
    OnlyPortSearched(const OnlyPortSearched&) = delete;
    OnlyPortSearched& operator=(const OnlyPortSearched&) = delete;

private:
    std::filesystem::path folder_;
};

} // namespace telvex_testing

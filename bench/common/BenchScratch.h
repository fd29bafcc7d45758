#pragma once

// Everything a benchmark writes to the temporary folder (its scratch databases, the files of a
// private database server) goes into a folder of the run's own, removed when the run ends,
// however it ends: normally, by an abort or an uncaught exception, or by a signal. The benchmark
// runs in a child process, in a process group of its own, with TMPDIR (and FIREBIRD_TMP, unless
// set) naming that folder; the parent does nothing but wait for it, pass on the signals that end
// a run, stop what the child left running (a private database server, which leaves the child's
// process group but keeps its TMPDIR), remove the folder and end as the child ended. Called
// first thing in main, before any thread or Qt object exists.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench_scratch {

inline volatile sig_atomic_t g_group = 0;

inline void passOn(int sig) {
    if (g_group > 0)
        ::kill(-static_cast<pid_t>(g_group), sig);
}

inline int removeEntry(const char* path, const struct stat*, int, FTW*) {
    ::remove(path);
    return 0;
}

// The processes whose environment holds the entry (TMPDIR naming the run's folder): the child's
// and whatever it started, wherever they went.
inline std::vector<pid_t> processesWith(const std::string& entry) {
    std::vector<pid_t> out;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return out;
    while (const dirent* e = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0)
            continue;
        const int fd = ::open(("/proc/" + std::string(e->d_name) + "/environ").c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        std::string environ;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            environ.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        if (('\0' + environ).find('\0' + entry + '\0') != std::string::npos)
            out.push_back(pid);
    }
    ::closedir(proc);
    return out;
}

// Ends the processes the run left: asked first, then made to.
inline void stopLeftBehind(pid_t group, const std::string& entry) {
    ::kill(-group, SIGTERM);
    for (pid_t pid : processesWith(entry))
        ::kill(pid, SIGTERM);
    for (int i = 0; i < 100 && !processesWith(entry).empty(); ++i)
        ::usleep(20000);
    ::kill(-group, SIGKILL);
    for (pid_t pid : processesWith(entry))
        ::kill(pid, SIGKILL);
}

} // namespace bench_scratch

inline void runInScratchFolder() {
    using namespace bench_scratch;
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/brindova-bench-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return; // without a folder of its own the run goes on as it would have
    const pid_t child = ::fork();
    if (child < 0) {
        ::rmdir(folder.c_str());
        return;
    }
    if (child == 0) {
        ::setpgid(0, 0);
        ::setenv("TMPDIR", folder.c_str(), 1);
        ::setenv("FIREBIRD_TMP", folder.c_str(), 0);
        return;
    }
    ::setpgid(child, child); // as the child does: whichever comes first
    g_group = child;
    struct sigaction pass = {};
    pass.sa_handler = passOn;
    sigemptyset(&pass.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(sig, &pass, nullptr);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    stopLeftBehind(child, "TMPDIR=" + folder);
    ::nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

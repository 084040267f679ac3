#pragma once

#include <fcntl.h>
#include <glob.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Unprivileged.h"

namespace pst::test {

// A PostgreSQL server of the test's own: a fresh cluster in a temporary folder, listening on a
// Unix socket in that folder only (no TCP), run as an unprivileged user when the test runs as
// root (the server refuses root); stopped and removed at the end.
class PgServer {
public:
    // With a password, the server asks for it (scram-sha-256) instead of trusting its socket.
    explicit PgServer(const std::string& password = {}) {
        m_bin = ServerBinaries();
        std::string folder = (std::filesystem::temp_directory_path() / "pst-pg-XXXXXX").string();
        if (!::mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
        m_folder = folder;
        GiveToUnprivileged(m_folder);
        std::vector<std::string> initdb = {
            m_bin + "/initdb", "-D", m_folder + "/data", "-U", "pst", "--locale=C", "-E", "UTF8",
            "--no-sync"};
        if (password.empty()) {
            initdb.insert(initdb.end(), {"-A", "trust"});
        } else {
            const std::string file = m_folder + "/password";
            std::ofstream(file) << password << "\n";
            GiveToUnprivileged(file);
            initdb.insert(initdb.end(), {"-A", "scram-sha-256", "--pwfile=" + file});
        }
        Run(std::move(initdb), "initdb");
        Start();
    }
    ~PgServer() {
        if (m_running)
            RunQuietly(m_folder, {m_bin + "/pg_ctl", "-D", m_folder + "/data", "-m", "immediate",
                                  "-w", "stop"});
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Both return once the server accepts connections, or has gone.
    void Start() {
        Run({m_bin + "/pg_ctl", "-D", m_folder + "/data", "-l", m_folder + "/log", "-w", "-t",
             "120", "-o", "-k " + m_folder + " -c listen_addresses='' -c fsync=off", "start"},
            "pg_ctl start");
        m_running = true;
    }
    void Stop() {
        Run({m_bin + "/pg_ctl", "-D", m_folder + "/data", "-m", "fast", "-w", "-t", "120", "stop"},
            "pg_ctl stop");
        m_running = false;
    }
    // A libpq location of its database, with `password` in it when given (a server made
    // without one trusts its socket, so any password is accepted).
    std::string Location(const std::string& password = {}) const {
        return "postgresql://pst" + (password.empty() ? "" : ":" + password) +
               "@/postgres?host=" + m_folder;
    }

    // Runs SQL on its database with psql; throws when it fails.
    void Sql(const std::string& statement, const std::string& password = {}) const {
        Run({m_bin + "/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", Location(password), "-c",
             statement},
            "psql");
    }

private:
    // The newest server's programs; throws with a clear message when none is installed.
    static std::string ServerBinaries() {
        glob_t found{};
        std::vector<std::string> folders;
        if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0)
            for (size_t i = 0; i < found.gl_pathc; ++i)
                folders.push_back(std::filesystem::path(found.gl_pathv[i]).parent_path().string());
        ::globfree(&found);
        if (folders.empty())
            throw std::runtime_error(
                "the PostgreSQL server is not installed (no /usr/lib/postgresql/*/bin/initdb): "
                "install the Debian package postgresql (scripts/setup does)");
        std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        return folders.back();
    }
    // Runs a server program to its end, as the unprivileged user when this is root.
    // Its output goes to the folder's log.
    static int RunQuietly(const std::string& folder, std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const auto ids = NobodyIds();
        const pid_t child = ::fork();
        if (child < 0) return -1;
        if (child == 0) {
            const int log =
                ::open((folder + "/programs.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            if (::chdir(folder.c_str()) != 0) ::_exit(125);
            if (::geteuid() == 0 && (!ids || ::setgroups(0, nullptr) != 0 ||
                                     ::setgid(ids->second) != 0 || ::setuid(ids->first) != 0))
                ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    void Run(std::vector<std::string> args, const std::string& what) const {
        const int rc = RunQuietly(m_folder, std::move(args));
        if (rc != 0)
            throw std::runtime_error(
                what + " failed with status " + std::to_string(rc) +
                (rc == 126 ? " (no unprivileged user to run the server)" : "") + "; its output: " +
                ReadLog("programs.log") + "; the server's log: " + ReadLog("log"));
    }
    std::string ReadLog(const std::string& name) const {
        std::ifstream in(m_folder + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_bin;
    std::string m_folder;
    bool m_running = false;
};

// A server of the test's own, or none, with the test failed and told why.
inline std::unique_ptr<PgServer> StartPgServer(const std::string& password = {}) {
    try {
        return std::make_unique<PgServer>(password);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "cannot start a PostgreSQL server for the test: " << e.what();
        return nullptr;
    }
}

}  // namespace pst::test

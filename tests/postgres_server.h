// postgres_server.h: a PostgreSQL server of the test binary's own, started
// once per process: initdb into a temporary directory, the server listening
// on a Unix socket there only, passwords required (scram-sha-256) and given
// to every client through a PGPASSFILE. PostgreSQL refuses to run as root,
// so the server runs as Debian's `postgres` user. A guard process stops it
// and removes the directory when the test process ends, however it ends.
#ifndef DORVA_TESTS_POSTGRES_SERVER_H_
#define DORVA_TESTS_POSTGRES_SERVER_H_

#include <fcntl.h>
#include <glob.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli_test_support.h"

namespace dorva::testing {

class PostgresServer {
 public:
  static constexpr char kPassword[] = "s3cret-for-tests";

  // The server of this process, started on first use; nullptr with
  // error() set when it could not be started.
  static PostgresServer* Get() {
    static PostgresServer server;
    return server.ok_ ? &server : nullptr;
  }
  static const std::string& error() { return Get() ? Empty() : Failed(); }

  const std::string& socket_dir() const { return dir_; }

  // A URI for the database `name` (no password in it: PGPASSFILE gives it).
  std::string Uri(const std::string& name) const {
    return "postgresql:///" + name + "?host=" + dir_ + "&user=postgres";
  }

  // Creates the database `name`; false with `why` on failure.
  bool CreateDatabase(const std::string& name, std::string& why) const {
    return Exec("postgres", "CREATE DATABASE " + name, why);
  }

  // Runs `sql` on the database `name`; the first column of every row as
  // text, rows separated by "|"; "error: ..." on failure.
  std::string Query(const std::string& name, const std::string& sql) const {
    PGconn* conn = PQconnectdb(Conninfo(name).c_str());
    std::string out;
    if (PQstatus(conn) != CONNECTION_OK) {
      out = std::string("error: ") + PQerrorMessage(conn);
    } else {
      PGresult* r = PQexec(conn, sql.c_str());
      const ExecStatusType s = PQresultStatus(r);
      if (s == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(r); ++i) {
          if (i > 0) out += "|";
          out += PQgetvalue(r, i, 0);
        }
      } else if (s != PGRES_COMMAND_OK) {
        out = std::string("error: ") + PQerrorMessage(conn);
      }
      PQclear(r);
    }
    PQfinish(conn);
    return out;
  }
  bool Exec(const std::string& name, const std::string& sql, std::string& why) const {
    why = Query(name, sql);
    return !why.starts_with("error: ");
  }

 private:
  PostgresServer() { ok_ = Start(); }
  ~PostgresServer() {
    // The guard sees its pipe close and stops the server.
    if (guard_pipe_ >= 0) ::close(guard_pipe_);
    if (guard_ > 0) ::waitpid(guard_, nullptr, 0);
  }

  static const std::string& Empty() {
    static const std::string e;
    return e;
  }
  static std::string& Failed() {
    static std::string e;
    return e;
  }

  std::string Conninfo(const std::string& name) const {
    return "host=" + dir_ + " user=postgres dbname=" + name;
  }

  static std::string BinDir() {
    glob_t g{};
    std::string dir;
    if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
      dir = std::filesystem::path(g.gl_pathv[g.gl_pathc - 1]).parent_path().string();
    ::globfree(&g);
    return dir;
  }

  // Runs `args` as the user postgres; its exit status.
  static int AsPostgres(const std::vector<std::string>& args, const std::string& log) {
    std::vector<std::string> all = {"/usr/sbin/runuser", "-u", "postgres", "--"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  bool Start() {
    std::string& why = Failed();
    const std::string bin = BinDir();
    if (bin.empty()) {
      why = "no initdb under /usr/lib/postgresql/*/bin: scripts/setup.sh test installs postgresql";
      return false;
    }
    passwd* pg = ::getpwnam("postgres");
    if (pg == nullptr) {
      why = "no user postgres: scripts/setup.sh test installs postgresql";
      return false;
    }
    std::string pattern = "/tmp/dorva-pg-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      why = "cannot make a directory for the server";
      return false;
    }
    dir_ = pattern;
    // What the set-up commands print (written by root), and the server's
    // own log (written by postgres).
    const std::string log = dir_ + "/setup.log";
    const std::string server_log = dir_ + "/server.log";
    if (::chown(dir_.c_str(), pg->pw_uid, pg->pw_gid) != 0 || ::chmod(dir_.c_str(), 0755) != 0) {
      why = "cannot hand " + dir_ + " to postgres";
      return false;
    }
    const std::string pwfile = dir_ + "/password";
    WriteFile(pwfile, kPassword);
    (void)::chown(pwfile.c_str(), pg->pw_uid, pg->pw_gid);
    (void)::chmod(pwfile.c_str(), 0600);
    StartGuard(bin);
    if (AsPostgres({bin + "/initdb", "-D", dir_ + "/data", "-U", "postgres", "-E", "UTF8", "--no-sync",
                    "--auth-local=scram-sha-256", "--auth-host=scram-sha-256", "--pwfile=" + pwfile},
                   log) != 0) {
      why = "initdb failed: " + ReadFile(log);
      return false;
    }
    if (AsPostgres({bin + "/pg_ctl", "-D", dir_ + "/data", "-l", server_log, "-w", "-t", "60", "-o",
                    "-k " + dir_ + " -c listen_addresses= -c fsync=off -c full_page_writes=off", "start"},
                   log) != 0) {
      why = "the server did not start: " + ReadFile(log) + ReadFile(server_log);
      return false;
    }
    // The password reaches every client, the dorva children included,
    // through libpq's own password file.
    const std::string passfile = dir_ + "/pgpass";
    WriteFile(passfile, "*:*:*:postgres:" + std::string(kPassword) + "\n");
    (void)::chmod(passfile.c_str(), 0600);
    ::setenv("PGPASSFILE", passfile.c_str(), 1);
    return true;
  }

  // A process that waits for this one to end (the pipe's last writer
  // closes), then stops the server and removes its directory.
  void StartGuard(const std::string& bin) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<std::string> stop = {"/usr/sbin/runuser", "-u", "postgres",  "--", bin + "/pg_ctl", "-D",
                                     dir_ + "/data",      "-m", "immediate", "-w", "stop"};
    std::vector<char*> argv;
    for (std::string& a : stop) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string dir = dir_;
    guard_ = ::fork();
    if (guard_ == 0) {
      ::close(fds[1]);
      // Out of the test's session and deaf to the signals that end it, so
      // that it outlives the test process whatever ends that.
      ::setsid();
      for (const int sig : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) ::signal(sig, SIG_IGN);
      char c;
      while (::read(fds[0], &c, 1) != 0) {
      }
      const pid_t pid = ::fork();
      if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
      }
      ::waitpid(pid, nullptr, 0);
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
      ::_exit(0);
    }
    ::close(fds[0]);
    guard_pipe_ = fds[1];
  }

  std::string dir_;
  bool ok_ = false;
  pid_t guard_ = -1;
  int guard_pipe_ = -1;
};

}  // namespace dorva::testing

#endif  // DORVA_TESTS_POSTGRES_SERVER_H_

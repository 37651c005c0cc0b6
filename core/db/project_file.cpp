// Creating, opening, copying and configuring project files. Files come from
// outside, so every connection runs in SQLite's defensive mode with an
// untrusted schema, and no path is ever taken for an SQLite URI.
#include "core/db/project_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/db/migrations.h"
#include "core/db/schema.h"

namespace vestrano::db {

namespace {

// Read-write on an existing file, no per-connection mutex. No URI flag: a
// project path is always a plain file name.
constexpr int kProjectOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
constexpr int kCreateOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

int64_t now_nanos() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return ns > 0 ? ns : 0;
}

Result<void> check_path_text(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return unexpected(db_error("path contains a NUL character", SQLITE_CANTOPEN));
  }
  if (!is_valid_utf8(path)) return unexpected(db_error("path is not valid UTF-8", SQLITE_CANTOPEN));
  return {};
}

// Settings every connection we open gets before any statement touches the
// file: foreign keys on (the upgrade switches them off at its end), defensive
// mode, and no trust in functions named by the file's own schema.
// `sqlite_name` is the name SQLite receives as it is: a file path goes
// through sqlite_file_name first.
Result<Connection> open_configured(const std::string& sqlite_name, int flags) {
  VESTRANO_ASSIGN(Connection conn, Connection::open_raw(sqlite_name, flags));
  sqlite3* h = conn.handle();
  sqlite3_extended_result_codes(h, 1);
  sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  int fk = 0;
  if (sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &fk) != SQLITE_OK || fk != 1) {
    return unexpected(conn.last_error());
  }
  return conn;
}

Result<Connection> open_guarded(const std::string& path, int flags) {
  VESTRANO_TRY(check_path_text(path));
  return open_configured(sqlite_file_name(path), flags);
}

void remove_quietly(const std::string& path) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::error_code ec;
    std::filesystem::remove(path + suffix, ec);
  }
}

// Copies the main database of `src` into a new file at `dest` with the online
// backup, 100 pages a step.
Result<void> backup_into(const Connection& src, const std::string& dest) {
  VESTRANO_ASSIGN(Connection out, open_guarded(dest, kCreateOpenFlags));
  sqlite3_backup* backup = sqlite3_backup_init(out.handle(), "main", src.handle(), "main");
  if (!backup) return unexpected(out.last_error());
  int rc;
  do {
    rc = sqlite3_backup_step(backup, 100);
  } while (rc == SQLITE_OK);
  const int step_rc = rc;
  sqlite3_backup_finish(backup);
  if (step_rc != SQLITE_DONE) {
    // Busy and locked sources end the copy like any other failure.
    std::string message = sqlite3_errmsg(out.handle());
    if (step_rc == SQLITE_BUSY || step_rc == SQLITE_LOCKED || message == "not an error") {
      message = sqlite3_errstr(step_rc);
    }
    return unexpected(db_error(std::move(message), step_rc));
  }
  out.close();
  return {};
}

}  // namespace

std::string sqlite_file_name(const std::string& path) {
  // SQLite gives both a meaning of their own: a URI, and a private database
  // in memory that would silently take the place of the file.
  if (path.rfind("file:", 0) == 0 || path == ":memory:") return "./" + path;
  return path;
}

std::string now_text() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return std::to_string(secs > 0 ? secs : 0);
}

void apply_connection_pragmas(const Connection& conn, bool is_file) {
  (void)conn.exec("PRAGMA cache_size = -65536");
  (void)conn.exec("PRAGMA temp_store = MEMORY");
  (void)conn.exec("PRAGMA synchronous = NORMAL");
  if (is_file) (void)conn.exec("PRAGMA mmap_size = 268435456");
}

Result<Connection> open_database_file(const std::string& path) {
  VESTRANO_ASSIGN(Connection conn, open_guarded(path, kProjectOpenFlags));
  apply_connection_pragmas(conn, true);
  return conn;
}

Result<Connection> create_project_file(const std::string& path) {
  // The system cannot take a name holding NUL: that is its refusal, Io.
  if (path.find('\0') != std::string::npos) return unexpected(CoreError(IoError::from_errno(EINVAL)));
  VESTRANO_TRY(check_path_text(path));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    int err = errno;
    if (err == EEXIST) return unexpected(CoreError::invalid_input("el destino ya existe: " + path));
    return unexpected(CoreError(IoError::from_errno(err)));
  }
  ::close(fd);
  auto conn = open_database_file(path);
  if (!conn) {
    remove_quietly(path);
    return conn;
  }
  auto init = init_schema(*conn);
  if (!init) {
    conn->close();
    remove_quietly(path);
    return unexpected(std::move(init).error());
  }
  return conn;
}

Result<Connection> open_project_file(const std::string& path) {
  VESTRANO_ASSIGN(Connection conn, open_database_file(path));
  VESTRANO_TRY(migrate_schema(conn));
  for (const char* warm : {"SELECT 1 FROM schedule_session LIMIT 1", "SELECT 1 FROM unavailability LIMIT 1",
                           "SELECT 1 FROM entity_rule LIMIT 1"}) {
    auto stmt = conn.prepare(warm);
    if (stmt) (void)stmt->step();
  }
  return conn;
}

Result<Connection> open_memory_project() {
  VESTRANO_ASSIGN(Connection conn, open_configured(":memory:", kCreateOpenFlags));
  apply_connection_pragmas(conn, false);
  VESTRANO_TRY(init_schema(conn));
  return conn;
}

Result<std::string> memory_image(const Connection& conn) {
  sqlite3_int64 size = 0;
  unsigned char* bytes = sqlite3_serialize(conn.handle(), "main", &size, 0);
  if (bytes == nullptr) return unexpected(db_error("could not serialize the database"));
  std::string image(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  sqlite3_free(bytes);
  return image;
}

Result<Connection> open_memory_image(std::string_view image) {
  VESTRANO_ASSIGN(Connection conn, open_configured(":memory:", kCreateOpenFlags));
  apply_connection_pragmas(conn, false);
  const auto size = static_cast<sqlite3_int64>(image.size());
  auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(image.size())));
  if (bytes == nullptr) return unexpected(db_error("out of memory", SQLITE_NOMEM));
  std::memcpy(bytes, image.data(), image.size());
  // The database takes the bytes (and frees them, even when it refuses them).
  const int rc = sqlite3_deserialize(conn.handle(), "main", bytes, size, size,
                                     SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
  if (rc != SQLITE_OK) return unexpected(db_error(sqlite3_errstr(rc), rc));
  // As open_memory_project leaves its connection (the schema step ends with
  // enforcement off).
  VESTRANO_TRY(conn.exec("PRAGMA foreign_keys=OFF"));
  return conn;
}

Result<Connection> save_project_as(const Connection& conn, const std::string& target) {
  VESTRANO_TRY(check_path_text(target));
  auto main_file = conn.query_row("SELECT file FROM pragma_database_list WHERE name='main'", {},
                                  [](const Row& row) { return row.text(0); });
  if (main_file && !main_file->empty()) {
    std::error_code ec1, ec2;
    auto current = std::filesystem::canonical(*main_file, ec1);
    auto wanted = std::filesystem::canonical(target, ec2);
    if (!ec1 && !ec2 && current == wanted) return open_project_file(target);
  }

  const std::string temp = target + kSaveTempMarker + std::to_string(now_nanos());
  auto copied = backup_into(conn, temp);
  if (!copied) {
    remove_quietly(temp);
    return unexpected(std::move(copied).error());
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    remove_quietly(temp);
    return unexpected(CoreError(IoError::from_errno(err)));
  }
  return open_project_file(target);
}

}  // namespace vestrano::db

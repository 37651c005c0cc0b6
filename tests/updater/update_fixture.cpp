// The updater test kit.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include "update_fixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

extern char** environ;

namespace vestrano::testing {

// `argv` names the program first; an empty list would leave only the null terminator as args[0]. A
// program that cannot be started and one ended by a signal both give -1, so callers treat anything
// but 0 as failure.
int run_tool(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions apply in the child alone. A tool that reads its standard input gets end of file
  // at once instead of waiting for someone to type.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  // A signal handled in this process can interrupt waitpid before the child has ended. Giving up
  // then would leave `status` at 0, which reads as a successful exit.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Empty input gives an empty string; the output has no line breaks.
std::string base64(const std::string& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // The bound is written as a sum because `bytes.size() - 2` would wrap around for inputs shorter
  // than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // "Man" is 0x4D616E, cut into 19, 22, 5 and 46: "TWFu". The casts keep bytes above 0x7F from
    // being sign-extended over their neighbours' bits where char is signed.
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += table[v >> 18 & 63];
    out += table[v >> 12 & 63];
    out += table[v >> 6 & 63];
    out += table[v & 63];
  }
  // One or two bytes left are filled up with zero bits, and '=' stands for each absent byte: "M"
  // gives "TQ==", "Ma" gives "TWE=".
  if (i + 1 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    out += table[v >> 18 & 63];
    out += table[v >> 12 & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += table[v >> 18 & 63];
    out += table[v >> 12 & 63];
    out += table[v >> 6 & 63];
    out += '=';
  }
  return out;
}

// ------------------------------------------------------------------ folders

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp writes the final name over the six X's, so `pattern` must be a writable string and
  // holds the real path only after this call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The overload with an error code does not throw for a failed removal; an exception leaving a
  // destructor would end the whole test program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// The map sorts by path, so two snapshots compare equal whatever order the file system lists
// entries in. Modes are printed in decimal: a 0644 file reads "file 420 " and then its bytes.
// Times and owners are left out.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    // lstat describes a link itself, so a link whose target is gone is still recorded as a link.
    struct stat st;
    ::lstat(it->path().c_str(), &st);
    std::string rel = it->path().lexically_relative(folder).string();
    std::string mode = std::to_string(st.st_mode & 07777);
    if (S_ISLNK(st.st_mode)) out[rel] = "link " + fs::read_symlink(it->path()).string();
    else if (S_ISDIR(st.st_mode)) out[rel] = "folder " + mode;
    else out[rel] = "file " + mode + " " + read_file(it->path());
  }
  return out;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order; sorting lets a test compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// ------------------------------------------------------------------ keys

SigningKey::SigningKey(const fs::path& folder) : folder_(folder) {
  fs::create_directories(folder_);
  // -W makes a key without a password, so later signing asks for none; -f lets the pair replace
  // one already in the folder.
  int rc = run_tool({"minisign", "-G", "-f", "-W", "-p", (folder_ / "key.pub").string(), "-s",
                     (folder_ / "key.sec").string()});
  if (rc != 0) throw std::runtime_error("minisign -G failed");
  public_key_ = base64(read_file(folder_ / "key.pub"));
}

// minisign signs files, so the data goes to disk first and stays there until the folder is
// removed. The counter is shared by all keys of the process, so two keys in one folder never
// overwrite each other's data files.
std::string SigningKey::signature_file(const std::string& data, bool legacy) const {
  static std::atomic<int> counter{0};
  fs::path file = folder_ / ("data-" + std::to_string(counter++));
  write_file(file, data);
  fs::path sig = file;
  // += extends the file name itself, data-0 to data-0.minisig, where /= would name something
  // inside it.
  sig += ".minisig";
  std::vector<std::string> argv{"minisign", "-S", "-s", (folder_ / "key.sec").string(), "-m", file.string(),
                                "-x", sig.string()};
  if (legacy) argv.push_back("-l");
  if (run_tool(argv) != 0) throw std::runtime_error("minisign -S failed");
  return read_file(sig);
}

// The steps build on each other: a self-signed authority, then the server's key and request, then
// the authority's signature on that request. `folder` must exist already.
TestPki TestPki::create(const fs::path& folder) {
  TestPki pki{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
  fs::path ca_key = folder / "ca.key", csr = folder / "server.csr", ext = folder / "server.ext";
  write_file(ext, "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
  int rc = run_tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", ca_key.string(), "-out", pki.ca_file.string(), "-days", "2", "-subj",
                     "/CN=Vestrano test CA"});
  // Or-ing the results keeps an earlier failure from being hidden by a later success; -1 stays -1
  // whatever follows.
  rc |= run_tool({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                  pki.key_file.string(), "-out", csr.string(), "-subj", "/CN=127.0.0.1"});
  rc |= run_tool({"openssl", "x509", "-req", "-in", csr.string(), "-CA", pki.ca_file.string(), "-CAkey",
                  ca_key.string(), "-CAcreateserial", "-out", pki.cert_file.string(), "-days", "2", "-extfile",
                  ext.string()});
  if (rc != 0) throw std::runtime_error("openssl failed");
  return pki;
}

// ------------------------------------------------------------------ packages

PackEntry file_entry(std::string path, std::string content, unsigned mode) {
  return PackEntry{std::move(path), std::move(content), PackEntry::Kind::File, mode};
}

PackEntry program_entry(std::string content) { return file_entry("vestrano", std::move(content), 0755); }

namespace {
// libarchive takes the returned count as the bytes consumed, so the full length tells it that
// nothing is left to hand over again.
la_ssize_t append_to_string(struct archive*, void* user, const void* buffer, size_t length) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}
}  // namespace

// Paths, modes and link targets are passed on unchecked, so a test can also describe entries an
// unpacker ought to refuse.
std::string make_package(const std::vector<PackEntry>& entries, bool gzip) {
  std::string out;
  struct archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  if (gzip) {
    archive_write_add_filter_gzip(a);
    // Without the time of writing in its header, the same entries give the
    // same bytes in any second: a test that signs one package and serves
    // another made from the same entries must not see them differ.
    archive_write_set_filter_option(a, "gzip", "timestamp", nullptr);
  }
  // Without this, libarchive would fill the last block up with zero bytes, which would follow the
  // end of the gzip stream.
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open(a, &out, nullptr, append_to_string, nullptr);
  for (const PackEntry& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.kind) {
      case PackEntry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The tar header carries the size and is written before the data, so it must be known
        // here.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case PackEntry::Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case PackEntry::Kind::Link:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case PackEntry::Kind::HardLink:
        archive_entry_set_filetype(entry, AE_IFREG);
        // A hard link is a regular entry that names another entry and carries no bytes of its own.
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case PackEntry::Kind::CharDevice:
        archive_entry_set_filetype(entry, AE_IFCHR);
        // The device is only described in the header; no node is made on this machine.
        archive_entry_set_rdev(entry, makedev(1, 3));
        break;
      case PackEntry::Kind::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(a, entry);
    // For both kinds of link `content` is the target, already in the header, so only plain files
    // write it as data.
    if (e.kind == PackEntry::Kind::File && !e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing writes the end of the archive and flushes the compressor through the callback; `out`
  // is incomplete before it.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// ------------------------------------------------------------------ server

struct TestHttpsServer::Impl {
  explicit Impl(const TestPki& pki) : server(pki.cert_file.c_str(), pki.key_file.c_str()) {}
  httplib::SSLServer server;
  std::thread thread;
  std::thread watchdog;
  // Guards `stopping`, `routes` and `requests`, which the test's thread, the request handlers and
  // the watchdog share.
  std::mutex mutex;
  std::condition_variable cv;
  bool stopping = false;
  // Per path: the answers in turn (the last repeats) and how many were asked for.
  std::map<std::string, std::pair<std::vector<Served>, std::size_t>> routes;
  std::vector<std::string> requests;
};

TestHttpsServer::TestHttpsServer(const TestPki& pki) : impl_(std::make_unique<Impl>(pki)) {
  if (!impl_->server.is_valid()) throw std::runtime_error("test HTTPS server has no valid certificate");
  // The handlers and both threads use this plain pointer. It stays valid because the destructor
  // joins the threads before `impl_` is freed.
  Impl* impl = impl_.get();
  auto streamed = streamed_;
  impl->server.Get(".*", [impl, streamed](const httplib::Request& req, httplib::Response& res) {
    // A copy is taken under the lock and sent after it is released, so a slow client holds up
    // neither serve() nor other requests.
    Served answer;
    {
      std::lock_guard<std::mutex> lock(impl->mutex);
      // Recorded before the lookup, so paths that end in a 404 are listed too.
      impl->requests.push_back(req.path);
      auto it = impl->routes.find(req.path);
      if (it == impl->routes.end()) {
        res.status = 404;
        return;
      }
      auto& [answers, asked] = it->second;
      // With two answers, requests get index 0, 1, 1 and so on. The subtraction relies on
      // serve_in_turn() refusing an empty list.
      answer = answers[std::min(asked++, answers.size() - 1)];
    }
    if (answer.stall) {
      std::unique_lock<std::mutex> lock(impl->mutex);
      // Waiting releases the mutex, so other requests go on meanwhile. If the server is already
      // stopping, the wait ends at once.
      impl->cv.wait(lock, [impl] { return impl->stopping; });
      res.status = 503;
      return;
    }
    res.status = answer.status;
    // The first case that applies wins: redirect, chunked, announced length, plain body. An answer
    // with an announced length therefore ignores its `body`.
    if (!answer.redirect_to.empty()) {
      res.set_redirect(answer.redirect_to);
    } else if (answer.chunked) {
      // The provider runs after this handler has returned and `answer` is gone, so it shares
      // ownership of the body.
      auto body = std::make_shared<std::string>(answer.body);
      res.set_chunked_content_provider(answer.content_type, [body](size_t offset, httplib::DataSink& sink) {
        if (offset >= body->size()) {
          sink.done();
          return true;
        }
        // A body of 40000 bytes goes out as 16384, 16384 and 7232; the call after that finds
        // nothing left and ends the stream.
        size_t n = std::min<size_t>(body->size() - offset, 16384);
        return sink.write(body->data() + offset, n);
      });
    } else if (answer.announced_length > 0) {
      res.set_content_provider(answer.announced_length, answer.content_type,
                               [streamed](size_t, size_t length, httplib::DataSink& sink) {
                                 static const std::string filler(65536, 'x');
                                 // `length` is what remains of the announced size: 150000 bytes go
                                 // out as 65536, 65536 and 18928. Bytes are counted only after a
                                 // successful write.
                                 size_t n = std::min(length, filler.size());
                                 if (!sink.write(filler.data(), n)) return false;
                                 streamed->fetch_add(n);
                                 return true;
                               });
    } else if (!answer.body.empty()) {
      res.set_content(answer.body, answer.content_type.c_str());
    }
  });
  // The system picks a free port. Binding before the thread starts means `port_` is settled when
  // url() is first called.
  port_ = impl->server.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test HTTPS server cannot bind 127.0.0.1");
  impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
  // The server's stop() does nothing until its loop has started; a test that
  // ends before then (a busy machine is that slow to start the thread) would
  // leave the loop waiting in accept() for ever. So it starts before we go on.
  while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A test that hangs must not leave a server behind.
  impl->watchdog = std::thread([impl] {
    std::unique_lock<std::mutex> lock(impl->mutex);
    // The destructor ends this wait early by setting `stopping`; otherwise the two minutes run
    // out.
    impl->cv.wait_for(lock, std::chrono::minutes(2), [impl] { return impl->stopping; });
    // Stalled requests end too, so the server's threads can be joined.
    impl->stopping = true;
    // The mutex is released before stop(), because stalled handlers need it to wake and finish.
    lock.unlock();
    impl->cv.notify_all();
    impl->server.stop();
  });
  // The socket is bound and listening: connections wait in its backlog.
}

// The watchdog is the one that calls stop(), so waking and joining it comes first; only then does
// the listening thread return and can be joined. This also holds when the watchdog has already run
// out.
TestHttpsServer::~TestHttpsServer() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  impl_->watchdog.join();
  impl_->thread.join();
}

std::string TestHttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void TestHttpsServer::serve(const std::string& path, Served answer) {
  serve_in_turn(path, {std::move(answer)});
}

void TestHttpsServer::serve_in_turn(const std::string& path, std::vector<Served> answers) {
  if (answers.empty()) throw std::invalid_argument("serve_in_turn needs at least one answer");
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Serving a path again replaces its answers and starts the count from 0.
  impl_->routes[path] = {std::move(answers), 0};
}

std::vector<std::string> TestHttpsServer::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

// ------------------------------------------------------------------ dialog, restart

void ScriptedDialog::push(std::optional<bool> answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(answer);
}

// The hold covers one dialog and goes before the scripted answers: the held dialog takes none from
// the queue.
void ScriptedDialog::hold_next() {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_ = true;
}

// The callback is called with the mutex free, since it may open another dialog and show() locks
// the same mutex. With no dialog held, nothing happens.
void ScriptedDialog::release(bool answer) {
  std::function<void(bool)> callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback = std::move(held_);
    // A moved-from function has no defined state; clearing it lets wait_until_open() tell that
    // nothing is held.
    held_ = nullptr;
  }
  if (callback) callback(answer);
}

bool ScriptedDialog::wait_until_open(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns true at once if a dialog is already held, and false when the time runs out.
  return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return static_cast<bool>(held_); });
}

void ScriptedDialog::show(const updater::MessageDialogRequest& request, std::function<void(bool)> on_answer) {
  std::optional<bool> answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back(request);
    if (hold_) {
      hold_ = false;
      held_ = std::move(on_answer);
      cv_.notify_all();
      return;
    }
    // An empty queue and a scripted "nothing" both leave `answer` unset, so neither calls the
    // callback.
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
  }
  if (answer) on_answer(*answer);
  // Otherwise the callback goes unanswered when it goes out of scope.
}

std::vector<updater::MessageDialogRequest> ScriptedDialog::shown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shown_;
}

// Only notes the path, so the test process goes on running.
void RecordingRestarter::restart(const fs::path& new_executable) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(new_executable);
}

std::vector<fs::path> RecordingRestarter::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

}  // namespace vestrano::testing

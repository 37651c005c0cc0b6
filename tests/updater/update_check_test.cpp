// The update check end to end, against a loopback HTTPS server with a test
// certificate authority, keys and signatures made by minisign, a temporary
// install folder, scripted dialog answers, the stand-in solver and a
// recording restarter. Every refusal must leave the install folder as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "app/commands/dispatcher.h"
#include "app/resident/engine.h"
#include "app/updater/check_result.h"
#include "app/updater/install.h"
#include "app/updater/manifest.h"
#include "app/updater/package_archive.h"
#include "app/updater/update_check.h"
#include "core/json/text.h"
#include "update_fixture.h"

namespace vestrano::testing {
namespace {

using namespace vestrano::updater;

// Finds the stand-in solver in the build's bin/.
class BuildTreeHost : public resident::EngineHost {
 public:
  Expected<fs::path, std::string> resolve_resource(const fs::path& relative) const override {
    return fs::path(VESTRANO_BUILD_DIR "/bin") / relative;
  }
  void diagnostic_line(std::string_view) const override {}
};

// Throws from the dialog, as a fault deep inside a check would.
class ThrowingDialog : public MessageDialogService {
 public:
  void show(const MessageDialogRequest&, std::function<void(bool)>) override {
    throw std::runtime_error("el diálogo falló");
  }
};

std::string json_text(std::string_view s) {
  std::string out;
  json::write_string(out, s);
  return out;
}

template <class F>
bool eventually(F done, int ms = 30000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool alive(uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; }

const std::string kManifestPath = "/latest/latest.json";

class UpdateCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    keys_folder_ = new TempFolder("vestrano-update-keys-");
    pki_ = new TestPki(TestPki::create(keys_folder_->path()));
    key_ = new SigningKey(keys_folder_->path() / "release");
    other_key_ = new SigningKey(keys_folder_->path() / "other");
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_key_;
    delete pki_;
    delete keys_folder_;
  }

  void SetUp() override {
    server_ = std::make_unique<TestHttpsServer>(*pki_);
    install_ = root_.path() / "vestrano";
    fs::create_directories(install_ / "vestrano-engine-runtime");
    write_file(install_ / kInstallMarker, "instalación de prueba\n");
    write_file(install_ / "vestrano", "#!/bin/sh\necho antigua\n");
    fs::permissions(install_ / "vestrano", fs::perms(0755));
    write_file(install_ / "vestrano-engine-runtime" / "vestrano-engine", "motor antiguo");

    auto services = std::make_shared<UpdateServices>();
    services->settings.endpoint = server_->url(kManifestPath);
    services->settings.public_key = key_->public_key();
    services->settings.ca_file = pki_->ca_file.string();
    services->settings.install_folder = install_;
    services->dialogs = dialog_;
    services->restarter = restarter_;
    services->diagnostic = [this](std::string_view line) {
      std::lock_guard<std::mutex> lock(lines_mutex_);
      lines_.emplace_back(line);
    };
    services_ = services;
  }

  void TearDown() override { resident::stop_engine(engine_); }

  UpdateServices& services() { return const_cast<UpdateServices&>(*services_); }
  UpdateApp app() const { return UpdateApp{services_, engine_}; }
  UpdateOutcome check() { return run_update_check(app(), services_->control); }

  static std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
    json::Value entry = json::Value::object({{"url", json::Value(url)}, {"signature", json::Value(signature)}});
    json::Value doc = json::Value::object({{"version", json::Value(version)},
                                           {"notes", json::Value("Mejoras")},
                                           {"pub_date", json::Value("2026-12-01T10:00:00Z")},
                                           {"platforms", json::Value::object({{"linux-x86_64", entry}})}});
    return json::to_text(doc);
  }

  // Publishes `package` as version `version` with `signature`.
  void publish(const std::string& version, const std::string& package, const std::string& signature) {
    std::string path = "/paquetes/vestrano-" + version + ".tar.gz";
    server_->serve(kManifestPath, Served{200, manifest(version, server_->url(path), signature)});
    server_->serve(path, Served{200, package, "application/gzip"});
  }

  static std::string good_package() {
    return make_package({program_entry("#!/bin/sh\necho nueva\n"),
                         file_entry("vestrano-engine-runtime/vestrano-engine", "motor nuevo", 0755)});
  }

  uint32_t start_solver() {
    auto started = resident::ensure_engine(engine_, solver_host_);
    EXPECT_TRUE(started);
    auto pid = engine_.running_pid();
    EXPECT_TRUE(pid.has_value());
    return pid.value_or(0);
  }

  bool package_requested() const {
    for (const auto& p : server_->requests())
      if (p.rfind("/paquetes/", 0) == 0) return true;
    return false;
  }

  static const UpdateFailure* failure(const UpdateOutcome& o) { return std::get_if<UpdateFailure>(&o); }
  static const UpdateCheckResult* result(const UpdateOutcome& o) { return std::get_if<UpdateCheckResult>(&o); }

  static inline TempFolder* keys_folder_ = nullptr;
  static inline TestPki* pki_ = nullptr;
  static inline SigningKey* key_ = nullptr;
  static inline SigningKey* other_key_ = nullptr;

  std::unique_ptr<TestHttpsServer> server_;
  TempFolder root_;
  fs::path install_;
  std::shared_ptr<ScriptedDialog> dialog_ = std::make_shared<ScriptedDialog>();
  std::shared_ptr<RecordingRestarter> restarter_ = std::make_shared<RecordingRestarter>();
  std::shared_ptr<const UpdateServices> services_;
  resident::ResidentEngine engine_;
  BuildTreeHost solver_host_;
  std::mutex lines_mutex_;
  std::vector<std::string> lines_;
};

TEST_F(UpdateCheck, LaterIsDeferredWithBothVersionsAndTheNextCheckAsksAgain) {
  publish("0.2.6", good_package(), key_->sign(good_package()));
  dialog_->push(false);
  UpdateOutcome first = check();
  ASSERT_TRUE(result(first));
  EXPECT_EQ(to_json(*result(first)), R"({"status":"deferred","current_version":"0.2.5","available_version":"0.2.6"})");
  EXPECT_FALSE(services_->control.held());

  ASSERT_EQ(dialog_->shown().size(), 1u);
  const MessageDialogRequest asked = dialog_->shown()[0];
  EXPECT_EQ(asked.title, "Actualización disponible");
  EXPECT_EQ(asked.message, "Hay una nueva versión de Vestrano (0.2.6). ¿Quieres instalarla ahora? La aplicación se reiniciará.");
  EXPECT_EQ(asked.confirm_label, "Instalar y reiniciar");
  EXPECT_EQ(asked.cancel_label, "Más tarde");
  EXPECT_FALSE(package_requested());

  dialog_->push(false);
  UpdateOutcome second = check();
  ASSERT_TRUE(result(second));
  EXPECT_EQ(result(second)->status, UpdateCheckResult::Status::Deferred);
  EXPECT_EQ(dialog_->shown().size(), 2u);
}

TEST_F(UpdateCheck, NothingNewerIsUpToDateWithoutAQuestion) {
  struct Case {
    const char* what;
    Served answer;
  } cases[] = {
      {"same version", Served{200, manifest("0.2.5", "https://127.0.0.1/p.tar.gz", "x")}},
      {"older version", Served{200, manifest("0.2.4", "https://127.0.0.1/p.tar.gz", "x")}},
      {"pre-release of the running version", Served{200, manifest("0.2.5-rc.1", "https://127.0.0.1/p.tar.gz", "x")}},
      {"newer build of the same version", Served{200, manifest("0.2.5+2", "https://127.0.0.1/p.tar.gz", "x")}},
      {"204 No Content", Served{204, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_->serve(kManifestPath, c.answer);
    UpdateOutcome o = check();
    ASSERT_TRUE(result(o)) << (failure(o) ? failure(o)->text : "");
    EXPECT_EQ(to_json(*result(o)), R"({"status":"up_to_date","current_version":"0.2.5"})");
  }
  EXPECT_TRUE(dialog_->shown().empty());
  EXPECT_FALSE(services_->control.held());
}

TEST_F(UpdateCheck, UnusableManifestsGiveTheReleaseText) {
  const std::string url = server_->url("/paquetes/p.tar.gz");
  struct Case {
    const char* what;
    Served answer;
  } cases[] = {
      {"500", Served{500, "{}"}},
      {"404", Served{404, ""}},
      {"bad JSON", Served{200, "{\"version\":"}},
      {"not an object", Served{200, "[]"}},
      {"no version", Served{200, R"({"platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})"}},
      {"version is no semantic version", Served{200, manifest("0.3", url, "s")}},
      {"version is a number", Served{200, R"({"version":3,"platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})"}},
      {"no platforms", Served{200, R"({"version":"0.2.6"})"}},
      {"no entry for this platform",
       Served{200, R"({"version":"0.2.6","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})"}},
      {"no url", Served{200, R"({"version":"0.2.6","platforms":{"linux-x86_64":{"signature":"s"}}})"}},
      {"signature not a text", Served{200, R"({"version":"0.2.6","platforms":{"linux-x86_64":{"url":"u","signature":1}}})"}},
      {"notes not a text", Served{200, R"({"version":"0.2.6","notes":[],"platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})"}},
      {"larger than 1 MiB, sent without a length", Served{200, std::string((1u << 20) + 10, ' '), "application/json", true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_->serve(kManifestPath, c.answer);
    UpdateOutcome o = check();
    ASSERT_TRUE(failure(o));
    EXPECT_EQ(failure(o)->text, "Could not fetch a valid release JSON from the remote");
  }
  EXPECT_TRUE(dialog_->shown().empty());
  EXPECT_FALSE(services_->control.held());
}

TEST_F(UpdateCheck, ServersOutsideHttpsOrTheTrustedAuthoritiesAreRefused) {
  server_->serve(kManifestPath, Served{204, ""});
  services().settings.ca_file.clear();  // the system's authorities do not know the test one
  UpdateOutcome o = check();
  ASSERT_TRUE(failure(o));
  EXPECT_EQ(failure(o)->text.rfind("error sending request for url (" + server_->url(kManifestPath) + "): ", 0), 0u)
      << failure(o)->text;

  services().settings.ca_file = pki_->ca_file.string();
  services().settings.endpoint = "http://127.0.0.1:" + std::to_string(server_->port()) + kManifestPath;
  o = check();
  ASSERT_TRUE(failure(o));
  EXPECT_EQ(failure(o)->text.rfind("invalid update address", 0), 0u) << failure(o)->text;

  services().settings.endpoint.clear();
  o = check();
  ASSERT_TRUE(failure(o));
  EXPECT_EQ(failure(o)->text, "Updater does not have any endpoints set.");
}

TEST_F(UpdateCheck, RedirectsAreFollowedOnlyToHttps) {
  const std::string plain = "http://127.0.0.1:" + std::to_string(server_->port()) + "/otro/latest.json";
  server_->serve("/otro/latest.json", Served{204, ""});

  server_->serve(kManifestPath, Served{302, "", "", false, 0, server_->url("/otro/latest.json")});
  UpdateOutcome o = check();
  ASSERT_TRUE(result(o)) << (failure(o) ? failure(o)->text : "");
  EXPECT_EQ(result(o)->status, UpdateCheckResult::Status::UpToDate);

  server_->serve(kManifestPath, Served{302, "", "", false, 0, plain});
  o = check();
  ASSERT_TRUE(failure(o));
  EXPECT_EQ(failure(o)->text.rfind("error sending request for url (", 0), 0u) << failure(o)->text;
  EXPECT_EQ(server_->requests().size(), 3u);  // the plain address was never asked

  // The package too: a redirect to another https address is followed.
  const std::string package = good_package();
  publish("0.2.6", package, key_->sign(package));
  server_->serve("/paquetes/vestrano-0.2.6.tar.gz", Served{302, "", "", false, 0, server_->url("/espejo/p.tar.gz")});
  server_->serve("/espejo/p.tar.gz", Served{200, package, "application/gzip"});
  dialog_->push(true);
  o = check();
  EXPECT_TRUE(std::holds_alternative<RestartRequested>(o)) << (failure(o) ? failure(o)->text : "");
}

TEST_F(UpdateCheck, APackageAnsweredWith404GivesTheStatusText) {
  server_->serve(kManifestPath, Served{200, manifest("0.2.6", server_->url("/paquetes/no-existe.tar.gz"), "s")});
  dialog_->push(true);
  UpdateOutcome o = check();
  ASSERT_TRUE(failure(o));
  EXPECT_EQ(failure(o)->text, "Download request failed with status: `404 Not Found`");
  EXPECT_TRUE(restarter_->calls().empty());
}

TEST_F(UpdateCheck, APackageOnPlainHttpIsNotFetched) {
  std::string url = "http://127.0.0.1:" + std::to_string(server_->port()) + "/paquetes/p.tar.gz";
  server_->serve(kManifestPath, Served{200, manifest("0.2.6", url, key_->sign(good_package()))});
  dialog_->push(true);
  UpdateOutcome o = check();
  ASSERT_TRUE(failure(o));
  EXPECT_EQ(failure(o)->text, "refusing a download that does not use https: " + url);
  EXPECT_FALSE(package_requested());
}

TEST_F(UpdateCheck, RefusedPackagesLeaveTheInstallationAndTheSolverAsTheyWere) {
  const std::string good = good_package();
  const std::string not_tar = "esto no es un paquete";
  const std::string no_program = make_package({file_entry("LEEME", "sin programa")});
  const std::string unsafe = make_package({program_entry(), file_entry("../fuera", "x")});
  struct Case {
    const char* what;
    std::string served;
    std::string signature;
    std::string expected;  // "" for any non-empty text
  } cases[] = {
      {"tampered package", good + "x", key_->sign(good), ""},
      {"signed with another key", good, other_key_->sign(good), ""},
      {"no signature", good, "", ""},
      {"not a gzip tar", not_tar, key_->sign(not_tar), std::string(kInvalidPackageText)},
      {"no program", no_program, key_->sign(no_program), std::string(kBinaryNotFoundText)},
      {"unsafe entry", unsafe, key_->sign(unsafe), ""},
  };
  const uint32_t solver = start_solver();
  const auto before = snapshot(install_);
  const auto siblings = names_in(root_.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    publish("0.2.6", c.served, c.signature);
    dialog_->push(true);
    UpdateOutcome o = check();
    ASSERT_TRUE(failure(o));
    if (!c.expected.empty()) {
      EXPECT_EQ(failure(o)->text, c.expected);
    }
    EXPECT_FALSE(failure(o)->text.empty());
    EXPECT_EQ(snapshot(install_), before);
    EXPECT_EQ(names_in(root_.path()), siblings);
    EXPECT_EQ(engine_.running_pid(), solver);
    EXPECT_TRUE(alive(solver));
    EXPECT_TRUE(restarter_->calls().empty());
    EXPECT_FALSE(services_->control.held());
  }
}

TEST_F(UpdateCheck, OversizePackagesAreRefusedWithNothingOnDisk) {
  services().settings.transfer.package_bytes = 64 * 1024;
  const auto before = snapshot(install_);
  const auto siblings = names_in(root_.path());
  struct Case {
    const char* what;
    Served answer;
  } cases[] = {
      {"honest length of 64 MiB", Served{200, "", "application/gzip", false, 64u << 20}},
      {"no length, 1 MiB sent", Served{200, std::string(1u << 20, 'z'), "application/gzip", true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_->serve(kManifestPath, Served{200, manifest("0.2.6", server_->url("/paquetes/grande.tar.gz"), "s")});
    server_->serve("/paquetes/grande.tar.gz", c.answer);
    dialog_->push(true);
    UpdateOutcome o = check();
    ASSERT_TRUE(failure(o));
    EXPECT_EQ(failure(o)->text, "the download is larger than the allowed 65536 bytes");
    EXPECT_EQ(snapshot(install_), before);
    EXPECT_EQ(names_in(root_.path()), siblings);
  }
  // The announced length was refused before the body was read: the server
  // got rid of far less than it announced.
  EXPECT_LT(server_->streamed_bytes(), 16u << 20);
}

TEST_F(UpdateCheck, AGoodPackageStopsTheSolverExchangesTheFolderAndAsksForTheRestart) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "signature over the package" : "signature over its digest");
    const uint32_t solver = start_solver();
    const std::string version = legacy ? "0.2.7" : "0.2.6";
    const std::string package = make_package({program_entry("#!/bin/sh\necho " + version + "\n"),
                                              file_entry("vestrano-engine-runtime/vestrano-engine", "motor " + version, 0755)});
    services().settings.running_version = legacy ? "0.2.6" : "0.2.5";
    publish(version, package, key_->sign(package, legacy));
    dialog_->push(true);

    UpdateOutcome o = check();
    ASSERT_TRUE(std::holds_alternative<RestartRequested>(o)) << (failure(o) ? failure(o)->text : "");
    EXPECT_FALSE(engine_.running_pid().has_value());
    EXPECT_TRUE(eventually([&] { return !alive(solver); }));

    std::map<std::string, std::string> expected{
        {".vestrano-install", "file " + std::to_string(0644) + " instalación de prueba\n"},
        {"vestrano", "file " + std::to_string(0755) + " #!/bin/sh\necho " + version + "\n"},
        {"vestrano-engine-runtime", snapshot(install_)["vestrano-engine-runtime"]},
        {"vestrano-engine-runtime/vestrano-engine", "file " + std::to_string(0755) + " motor " + version},
    };
    EXPECT_EQ(snapshot(install_), expected);
    // The old tree is gone and no staging folder is left.
    EXPECT_EQ(names_in(root_.path()), std::vector<std::string>{"vestrano"});
    ASSERT_FALSE(restarter_->calls().empty());
    EXPECT_EQ(restarter_->calls().back(), install_ / "vestrano");
    EXPECT_FALSE(services_->control.held());
  }
  EXPECT_EQ(restarter_->calls().size(), 2u);
}

TEST_F(UpdateCheck, ADialogDroppedUnansweredIsAnError) {
  publish("0.2.6", good_package(), key_->sign(good_package()));
  dialog_->push(std::nullopt);
  UpdateOutcome o = check();
  ASSERT_TRUE(failure(o));
  EXPECT_EQ(failure(o)->text, "se cerró el diálogo de actualización sin respuesta");
  EXPECT_FALSE(services_->control.held());

  services().dialogs = nullptr;  // no dialog service at all
  o = check();
  ASSERT_TRUE(failure(o));
  EXPECT_EQ(failure(o)->text, "se cerró el diálogo de actualización sin respuesta");
  EXPECT_FALSE(package_requested());
}

TEST_F(UpdateCheck, CopiesOutsideAnInstallFolderAreRefusedBeforeDownloading) {
  TempFolder plain;
  fs::create_directories(root_.path() / "enlazada");
  write_file(root_.path() / "enlazada" / "vestrano", "x");
  fs::create_symlink(install_ / kInstallMarker, root_.path() / "enlazada" / kInstallMarker);
  fs::create_directory_symlink(install_, root_.path() / "atajo");
  struct Case {
    const char* what;
    fs::path folder;
  } cases[] = {
      {"the build tree this test runs from (no marker)", fs::path()},
      {"a folder without the marker", plain.path()},
      {"a system folder", "/usr/bin"},
      {"the root folder", "/"},
      {"a marker that is a link", root_.path() / "enlazada"},
      {"a folder that is a link", root_.path() / "atajo"},
  };
  const uint32_t solver = start_solver();
  publish("0.2.6", good_package(), key_->sign(good_package()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    services().settings.install_folder = c.folder;
    dialog_->push(true);
    UpdateOutcome o = check();
    ASSERT_TRUE(failure(o));
    EXPECT_EQ(failure(o)->text.rfind("esta copia de Vestrano no se puede actualizar: la carpeta ", 0), 0u)
        << failure(o)->text;
    EXPECT_NE(failure(o)->text.find("no es una instalación de Vestrano"), std::string::npos);
  }
  EXPECT_FALSE(package_requested());
  EXPECT_EQ(engine_.running_pid(), solver);
  EXPECT_TRUE(restarter_->calls().empty());
}

TEST_F(UpdateCheck, ACheckWhileAnotherRunsIsBusyAndTouchesNoNetwork) {
  publish("0.2.6", good_package(), key_->sign(good_package()));
  {
    auto held = services_->control.try_take();
    ASSERT_TRUE(held);
    UpdateOutcome o = check();
    ASSERT_TRUE(result(o));
    EXPECT_EQ(to_json(*result(o)), R"({"status":"busy"})");
    EXPECT_TRUE(server_->requests().empty());
    EXPECT_TRUE(services_->control.held());  // the holder keeps it
  }
  EXPECT_FALSE(services_->control.held());

  // The first check waits on its open dialog; a second one meanwhile is busy.
  dialog_->hold_next();
  UpdateOutcome first;
  std::thread running([&] { first = check(); });
  ASSERT_TRUE(dialog_->wait_until_open());
  const size_t asked = server_->requests().size();
  UpdateOutcome second = check();
  ASSERT_TRUE(result(second));
  EXPECT_EQ(result(second)->status, UpdateCheckResult::Status::Busy);
  EXPECT_EQ(server_->requests().size(), asked);
  dialog_->release(false);
  running.join();
  ASSERT_TRUE(result(first));
  EXPECT_EQ(result(first)->status, UpdateCheckResult::Status::Deferred);

  // Once answered, the next check runs in full.
  dialog_->push(false);
  UpdateOutcome third = check();
  ASSERT_TRUE(result(third));
  EXPECT_EQ(result(third)->status, UpdateCheckResult::Status::Deferred);
  EXPECT_EQ(dialog_->shown().size(), 2u);
}

TEST_F(UpdateCheck, AnExceptionInsideACheckFreesTheFlag) {
  publish("0.2.6", good_package(), key_->sign(good_package()));
  services().dialogs = std::make_shared<ThrowingDialog>();
  EXPECT_THROW(check(), std::runtime_error);
  EXPECT_FALSE(services_->control.held());

  services().dialogs = dialog_;
  dialog_->push(false);
  UpdateOutcome o = check();
  ASSERT_TRUE(result(o));
  EXPECT_EQ(result(o)->status, UpdateCheckResult::Status::Deferred);
}

TEST_F(UpdateCheck, TheStartUpCheckWritesOnlyItsFailuresToStandardError) {
  services().diagnostic = stderr_line;
  struct Case {
    const char* what;
    std::string endpoint;
    std::optional<std::string> prefix;  // nothing: no line at all
  } cases[] = {
      {"server that cannot be reached", "https://127.0.0.1:1/latest/latest.json",
       "automatic update failed: error sending request for url (https://127.0.0.1:1/latest/latest.json): "},
      {"up to date", server_->url(kManifestPath), std::nullopt},
      {"dialog dropped", server_->url(kManifestPath),
       "automatic update failed: se cerró el diálogo de actualización sin respuesta\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    services().settings.endpoint = c.endpoint;
    if (std::string(c.what) == "up to date") server_->serve(kManifestPath, Served{204, ""});
    if (std::string(c.what) == "dialog dropped") publish("0.2.6", good_package(), key_->sign(good_package()));
    ::testing::internal::CaptureStderr();
    auto_update_task(app(), services_->control);
    std::string written = ::testing::internal::GetCapturedStderr();
    if (!c.prefix) {
      EXPECT_EQ(written, "");
    } else {
      EXPECT_EQ(written.rfind(*c.prefix, 0), 0u) << written;
      EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);
      EXPECT_EQ(written.back(), '\n');
    }
    EXPECT_FALSE(services_->control.held());
  }
}

TEST_F(UpdateCheck, TheStartUpTaskRunsInTheBackground) {
  services().settings.endpoint = "https://127.0.0.1:1/latest/latest.json";
  spawn_auto_update(app());
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(lines_mutex_);
    return !lines_.empty();
  }));
  std::lock_guard<std::mutex> lock(lines_mutex_);
  EXPECT_EQ(lines_[0].rfind("automatic update failed: ", 0), 0u);
}

// ------------------------------------------------------------ the command

class UpdateCommand : public UpdateCheck {
 protected:
  struct Answer {
    bool resolved = false;
    std::string json;
    int count = 0;
  };
  struct Box {
    std::mutex mutex;
    std::condition_variable cv;
    Answer answer;
  };

  commands::Responder responder(std::shared_ptr<Box> box) {
    return commands::Responder([box](bool resolved, std::string text) {
      std::lock_guard<std::mutex> lock(box->mutex);
      if (++box->answer.count == 1) box->answer = Answer{resolved, std::move(text), 1};
      box->cv.notify_all();
    });
  }
  Answer call(const json::Value& args) {
    commands::Dispatcher dispatcher(state::AppState::create(), handle());
    auto box = std::make_shared<Box>();
    dispatcher.dispatch("check_for_updates", args, responder(box));
    std::unique_lock<std::mutex> lock(box->mutex);
    EXPECT_TRUE(box->cv.wait_for(lock, std::chrono::seconds(20), [&] { return box->answer.count > 0; }));
    return box->answer;
  }
  state::AppHandle handle() {
    state::AppHandle h{std::make_shared<BuildTreeHost>(), std::make_shared<events::NullEventSink>()};
    h.updates = services_;
    return h;
  }
};

TEST_F(UpdateCommand, ReadsNoArgumentsAndResolvesWithTheCheckResult) {
  server_->serve(kManifestPath, Served{204, ""});
  for (json::Value args : {json::Value::object(), json::Value(nullptr), json::Value("no es un objeto"),
                           json::Value::object({{"force", json::Value(true)}})}) {
    Answer a = call(args);
    EXPECT_TRUE(a.resolved);
    EXPECT_EQ(a.json, R"({"status":"up_to_date","current_version":"0.2.5"})");
  }
}

// The user reads a Spanish sentence for the step that failed first, then the
// failing part's own words; a text that is already ours comes alone.
TEST_F(UpdateCommand, RejectsWithAPlainTextWithoutACode) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string text;
    bool starts_with = false;  // the text is the start of the answer
  } cases[] = {
      {"bad manifest", [&] { server_->serve(kManifestPath, Served{500, ""}); },
       "El servidor de actualizaciones no dio una respuesta válida. "
       "Detalle: Could not fetch a valid release JSON from the remote"},
      {"dialog dropped",
       [&] {
         publish("0.2.6", good_package(), key_->sign(good_package()));
         dialog_->push(std::nullopt);
       },
       "se cerró el diálogo de actualización sin respuesta"},
      {"exception inside", [&] { services().dialogs = std::make_shared<ThrowingDialog>(); }, "el diálogo falló"},
      {"no server", [&] { services().settings.endpoint = "https://127.0.0.1:1/latest/latest.json"; },
       "No se pudo conectar con el servidor de actualizaciones. Detalle: error sending request for url (", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    Answer a = call(json::Value::object());
    EXPECT_FALSE(a.resolved);
    if (c.starts_with) {
      const std::string quoted = json_text(c.text);
      EXPECT_EQ(a.json.rfind(quoted.substr(0, quoted.size() - 1), 0), 0u) << a.json;
    } else {
      EXPECT_EQ(a.json, json_text(c.text));
    }
    EXPECT_FALSE(services_->control.held());
  }
}

TEST_F(UpdateCommand, AProgramWithoutUpdateServicesHasNoEndpoint) {
  commands::Dispatcher dispatcher(state::AppState::create(),
                                  state::AppHandle{std::make_shared<BuildTreeHost>(), std::make_shared<events::NullEventSink>()});
  auto box = std::make_shared<Box>();
  dispatcher.dispatch("check_for_updates", json::Value::object(), responder(box));
  std::unique_lock<std::mutex> lock(box->mutex);
  ASSERT_TRUE(box->cv.wait_for(lock, std::chrono::seconds(20), [&] { return box->answer.count > 0; }));
  EXPECT_FALSE(box->answer.resolved);
  EXPECT_EQ(box->answer.json, json_text("La búsqueda de actualizaciones no está configurada en esta copia de Vestrano. "
                                        "Detalle: Updater does not have any endpoints set."));
}

TEST_F(UpdateCommand, AnInstalledUpdateNeverSettlesTheCall) {
  publish("0.2.6", good_package(), key_->sign(good_package()));
  dialog_->push(true);
  commands::Dispatcher dispatcher(state::AppState::create(), handle());
  auto box = std::make_shared<Box>();
  commands::Responder kept = responder(box);  // our copy keeps the call open
  dispatcher.dispatch("check_for_updates", json::Value::object(), kept);
  ASSERT_TRUE(eventually([&] { return !restarter_->calls().empty() && !services_->control.held(); }))
      << [&] {
           std::lock_guard<std::mutex> lock(box->mutex);
           return box->answer.json;
         }();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(kept.answered());
}

}  // namespace
}  // namespace vestrano::testing

// The update check: manifest, question, download, signature, install, restart.
#include "app/updater/update_check.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "app/runtime/channel.h"
#include "app/runtime/pool.h"
#include "app/updater/https_fetch.h"
#include "app/updater/install.h"
#include "app/updater/manifest.h"
#include "app/updater/minisign.h"
#include "app/updater/semver.h"

namespace vestrano::updater {

// The newline is joined to a copy first, so text and line end go out in one fwrite call.
void stderr_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// With the sentence "A." and the text "b" the user reads "A. Detalle: b".
std::string failure_message(const UpdateFailure& failure) {
  if (failure.sentence.empty()) return failure.text;
  return std::string(failure.sentence) + " Detalle: " + failure.text;
}

std::string dialog_message(std::string_view version) {
  return "Hay una nueva versión de Vestrano (" + std::string(version) +
         "). ¿Quieres instalarla ahora? La aplicación se reiniciará.";
}

namespace {

// The updater made from the settings: everything it needs already read.
struct Updater {
  // Not owned: the settings must outlive the Updater. In run_update_check they belong to the
  // services that app holds for the whole call.
  const UpdaterSettings* settings;
  SemVer running;
  MinisignPublicKey key;
};

// Runs before any network access, so a bad setting ends the check without a request. The empty
// address is tested first because check_endpoint would report it as a missing https scheme.
Expected<Updater, std::string> obtain_updater(const UpdaterSettings& settings) {
  if (settings.endpoint.empty()) return unexpected(std::string(kNoEndpointText));
  auto endpoint = check_endpoint(settings.endpoint);
  if (!endpoint) return unexpected("invalid update address " + settings.endpoint + ": " + endpoint.error());
  auto key = parse_public_key(settings.public_key);
  if (!key) return unexpected("invalid updater public key: " + key.error());
  auto running = parse_semver(settings.running_version);
  if (!running) return unexpected("invalid running version " + settings.running_version);
  return Updater{&settings, std::move(*running), key.value()};
}

// The size cap, the total time and the accepted type differ between manifest and package; the
// other limits are common to both transfers.
FetchOptions fetch_options(const UpdaterSettings& s, std::size_t cap, long timeout, std::string accept) {
  FetchOptions o;
  o.max_bytes = cap;
  o.timeout_seconds = timeout;
  o.connect_timeout_seconds = s.transfer.connect_timeout_seconds;
  o.stall_bytes_per_second = s.transfer.stall_bytes_per_second;
  o.stall_seconds = s.transfer.stall_seconds;
  o.max_redirects = s.transfer.max_redirects;
  o.ca_file = s.ca_file;
  o.accept = std::move(accept);
  return o;
}

// The announced update, or nothing when the server has none newer.
Expected<std::optional<UpdateManifest>, UpdateFailure> check(const Updater& u) {
  const UpdaterSettings& s = *u.settings;
  auto fetched = https_get(s.endpoint, fetch_options(s, s.transfer.manifest_bytes, s.transfer.manifest_timeout_seconds,
                                                     "application/json"));
  if (!fetched) {
    // An oversized manifest means that the server did answer, so the user is told of a bad answer
    // and not of a failed connection.
    if (fetched.error().kind == FetchError::Kind::TooLarge) {
      return unexpected(UpdateFailure{std::string(kInvalidManifestText), kBadAnswerSentence});
    }
    return unexpected(UpdateFailure{std::move(fetched).error().text, kNoConnectionSentence});
  }
  const HttpResponse& response = fetched.value();
  // Must come before the range test and the parser: 204 lies within 200 to 299 but brings no
  // manifest to parse.
  if (response.status == 204) return std::optional<UpdateManifest>();
  if (response.status < 200 || response.status > 299) {
    return unexpected(UpdateFailure{std::string(kInvalidManifestText), kBadAnswerSentence});
  }
  auto manifest = parse_manifest(response.body, s.target);
  if (!manifest) return unexpected(UpdateFailure{std::move(manifest).error(), kBadAnswerSentence});
  // A manifest that is not newer gives the same empty optional as a 204, and the caller reports
  // both as up to date.
  if (!is_newer(manifest.value().semver, u.running)) return std::optional<UpdateManifest>();
  return std::optional<UpdateManifest>(std::move(manifest).value());
}

// Asks the user; true to install, false for later, nothing when the dialog
// went away unanswered.
std::optional<bool> ask_user(const UpdateServices& services, const std::string& version) {
  auto [tx, rx] = runtime::oneshot<bool>();
  if (services.dialogs) {
    // Copies of the callback share this one sender. If the dialog drops them all without calling
    // one, the sender goes too and recv returns nothing.
    auto sender = std::make_shared<runtime::OneshotSender<bool>>(std::move(tx));
    MessageDialogRequest request{std::string(kDialogTitle), dialog_message(version), std::string(kDialogConfirm),
                                 std::string(kDialogCancel)};
    services.dialogs->show(request, [sender](bool confirmed) { sender->send(confirmed); });
  } else {
    // Replacing tx destroys the real sender. Left in place, it would live until this function
    // returns, and recv below would wait for it without end.
    tx = runtime::OneshotSender<bool>();  // nobody to ask: the answer never comes
  }
  return rx.recv();
}

// Downloads the package, checks it and installs it; the new program's path.
Expected<std::filesystem::path, UpdateFailure> download_and_install(const Updater& u, const UpdateManifest& m,
                                                                    const resident::ResidentEngine& engine) {
  const UpdaterSettings& s = *u.settings;
  // A copy that cannot be replaced is refused before anything is downloaded.
  auto folder = locate_install_folder(s);
  if (!folder) return unexpected(UpdateFailure{std::move(folder).error(), kInstallSentence});

  // Only a failed transfer is an error here. An HTTP error status still arrives as a response, so
  // it is tested separately below.
  auto fetched = https_get(m.url, fetch_options(s, s.transfer.package_bytes, s.transfer.package_timeout_seconds, ""));
  if (!fetched) return unexpected(UpdateFailure{std::move(fetched).error().text, kDownloadSentence});
  const HttpResponse& response = fetched.value();
  if (response.status < 200 || response.status > 299) {
    return unexpected(UpdateFailure{"Download request failed with status: `" + status_text(response.status) + "`",
                                    kDownloadSentence});
  }

  // The signature is checked over the same bytes in memory that install_package receives next.
  // Keep this order, so that a package with a bad signature never reaches the unpacking.
  auto verified = verify_signature(response.body, m.signature, u.key);
  if (!verified) return unexpected(UpdateFailure{std::move(verified).error(), kSignatureSentence});

  // Stopping the solver is passed as a callback, so install_package picks the moment. A failed
  // download or signature returns earlier and leaves the solver running.
  auto installed =
      install_package(response.body, folder.value(), s.unpack, [&engine] { resident::stop_engine(engine); });
  if (!installed) return unexpected(UpdateFailure{std::move(installed).error(), kInstallSentence});
  return std::move(installed).value();
}

}  // namespace

// Each step returns at its first failure, and the failure carries the sentence of that step. The
// settings are parsed anew on every run.
UpdateOutcome run_update_check(const UpdateApp& app, UpdateControl control) {
  // The guard lives until the function returns, so the flag stays taken while the dialog waits for
  // the user. A second check started meanwhile gets the busy result.
  auto guard = control.try_take();
  if (!guard) return UpdateCheckResult::busy();
  if (!app.services) return UpdateFailure{std::string(kNoEndpointText), kNotConfiguredSentence};
  const UpdateServices& services = *app.services;

  auto updater = obtain_updater(services.settings);
  if (!updater) return UpdateFailure{std::move(updater).error(), kNotConfiguredSentence};

  auto checked = check(updater.value());
  if (!checked) return std::move(checked).error();
  // Two layers are opened in turn: the Expected above holds a failure, and the optional inside it
  // is empty when there is nothing to install.
  if (!checked.value()) return UpdateCheckResult::up_to_date(services.settings.running_version);
  // Refers into checked, which must stay alive and unmoved until download_and_install has used the
  // manifest.
  const UpdateManifest& manifest = *checked.value();
  std::string current_version = services.settings.running_version;
  std::string available_version = manifest.version;

  auto answer = ask_user(services, available_version);
  // No answer is tested before the answer is read, since dereferencing an empty optional is
  // undefined. This failure has no sentence because its text is already written for the user.
  if (!answer) return UpdateFailure{std::string(kDialogDroppedText)};
  if (!*answer) return UpdateCheckResult::deferred(std::move(current_version), std::move(available_version));

  auto installed = download_and_install(updater.value(), manifest, app.engine);
  if (!installed) return std::move(installed).error();
  // Reached only after a successful install. Without a restarter the outcome is still
  // RestartRequested, though nothing has restarted the program.
  if (services.restarter) services.restarter->restart(installed.value());
  return RestartRequested{};
}

void auto_update_task(const UpdateApp& app, UpdateControl control) {
  UpdateOutcome outcome = run_update_check(app, std::move(control));
  // Busy, up to date, deferred and restart outcomes fall through silently. The line takes only the
  // failure's text, without the sentence meant for the user.
  if (const auto* failure = std::get_if<UpdateFailure>(&outcome)) {
    std::string line(kAutoUpdateFailedPrefix);
    line += failure->text;
    if (app.services && app.services->diagnostic) app.services->diagnostic(line);
    else stderr_line(line);
  }
}

void spawn_auto_update(UpdateApp app) {
  // The task owns its copy of app, and with it a share of the services, so the caller's own may go
  // away while the check still runs.
  runtime::spawn_detached([app = std::move(app)] {
    // Taking the control from the services lets this check and others using the same services
    // exclude each other. With null services a new one merely fills the parameter, as
    // run_update_check goes no further than its test for them.
    UpdateControl control = app.services ? app.services->control : UpdateControl();
    auto_update_task(app, control);
  });
}

}  // namespace vestrano::updater

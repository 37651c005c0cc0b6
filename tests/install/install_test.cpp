// The project's own install and packaging steps, run on this build: the
// install into a temporary PREFIX (menu entry, icons, launcher), the
// installed program started from there under Xvfb with its title and icon,
// reinstalling and uninstalling, and a release package signed with a test key
// and served over loopback HTTPS, installed by the update check over the
// installed copy.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <variant>

#include "app/updater/install.h"
#include "app/updater/settings.h"
#include "app/updater/update_check.h"
#include "core/json/text.h"
#include "embedded/version.h"
#include "shell/app_context.h"
#include "tests/install/png_read.h"
#include "tests/install/run_shell.h"
#include "tests/updater/update_fixture.h"
#include "tests/window/window_fixture.h"

namespace vestrano::install_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::names_in;
using testing::read_file;
using testing::snapshot;
using testing::write_file;
using window_test::Child;
using window_test::Clock;

const fs::path kSource = VESTRANO_SOURCE_DIR;
const fs::path kBuild = VESTRANO_BUILD_DIR;

class InstallTest : public ::testing::Test {
 protected:
  fs::path prefix() const { return root_.path() / "prefix"; }
  fs::path folder() const { return prefix() / "lib" / "vestrano"; }
  fs::path launcher() const { return prefix() / "bin" / "vestrano"; }
  fs::path entry() const { return prefix() / "share" / "applications" / "vestrano.desktop"; }
  fs::path hicolor() const { return prefix() / "share" / "icons" / "hicolor"; }

  int install(std::string* output = nullptr) {
    return shell("bash " + quoted(kSource / "scripts" / "install.sh") + " " + quoted(kBuild) + " " + quoted(prefix()),
                 output);
  }
  int uninstall(std::string* output = nullptr) {
    return shell("bash " + quoted(kSource / "scripts" / "install.sh") + " --uninstall " + quoted(prefix()), output);
  }

  // Files of other programs in the same PREFIX, which no step may touch.
  void add_neighbours() {
    for (const char* path : {"bin/otro", "share/applications/otro.desktop", "share/icons/hicolor/32x32/apps/otro.png",
                             "lib/otro/otro"}) {
      fs::create_directories((prefix() / path).parent_path());
      write_file(prefix() / path, std::string("de otro programa: ") + path);
    }
  }
  std::map<std::string, std::string> neighbours() const {
    std::map<std::string, std::string> out;
    for (const auto& [path, what] : snapshot(prefix())) {
      if (path.find("otro") != std::string::npos) out[path] = what;
    }
    return out;
  }

  // Everything in PREFIX but the install folder.
  std::map<std::string, std::string> outside_install_folder() const {
    auto all = snapshot(prefix());
    std::erase_if(all, [](const auto& item) { return item.first.rfind("lib/vestrano", 0) == 0; });
    return all;
  }

  testing::TempFolder root_{"vestrano-install-"};
};

TEST_F(InstallTest, ReinstallsAndUninstallsOnlyWhatIsItsOwn) {
  add_neighbours();
  const auto others = neighbours();
  std::string log;
  ASSERT_EQ(install(&log), 0) << log;
  ASSERT_EQ(install(&log), 0) << "again over itself\n" << log;
  EXPECT_EQ(names_in(folder()), (std::vector<std::string>{".vestrano-install", "vestrano", "vestrano-engine-runtime"}));
  EXPECT_EQ(names_in(folder() / "vestrano-engine-runtime"), std::vector<std::string>{"vestrano-engine"});
  EXPECT_EQ(names_in(prefix() / "lib"), (std::vector<std::string>{"otro", "vestrano"})) << "no staging folder left";
  EXPECT_EQ(fs::canonical(launcher()), folder() / "vestrano");
  EXPECT_EQ(neighbours(), others);

  ASSERT_EQ(uninstall(&log), 0) << log;
  for (const fs::path& gone : {folder(), launcher(), entry(), hicolor() / "32x32/apps/vestrano.png",
                               hicolor() / "128x128/apps/vestrano.png", hicolor() / "256x256/apps/vestrano.png",
                               hicolor() / "scalable/apps/vestrano.svg"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << gone;
  }
  EXPECT_EQ(neighbours(), others);

  // A folder of that name that is no installation of ours is left alone.
  fs::create_directories(folder());
  write_file(folder() / "vestrano", "ajeno");
  const auto foreign = snapshot(prefix());
  EXPECT_NE(install(&log), 0);
  EXPECT_NE(log.find("no es una instalación de Vestrano"), std::string::npos) << log;
  EXPECT_NE(uninstall(&log), 0);
  EXPECT_EQ(snapshot(prefix()), foreign);
}

// Whatever stands at PREFIX/bin/vestrano and is not the link the install
// makes belongs to someone else: the install refuses before writing anything,
// and neither it nor the uninstall removes that file.
TEST_F(InstallTest, AForeignLauncherSurvivesInstallAndUninstall) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"a file of its own", [](const fs::path& p) { write_file(p, "#!/bin/sh\necho otro vestrano\n"); }},
      {"a link elsewhere", [](const fs::path& p) { fs::create_symlink("/usr/bin/env", p); }},
      {"a dangling link elsewhere", [](const fs::path& p) { fs::create_symlink("../opt/vestrano/vestrano", p); }},
      {"a folder", [](const fs::path& p) { fs::create_directories(p / "dentro"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(prefix());
    add_neighbours();
    c.make(launcher());
    const auto before = snapshot(prefix());
    std::string log;
    EXPECT_NE(install(&log), 0) << log;
    EXPECT_NE(log.find(launcher().string() + " ya existe y no es el enlace que instala Vestrano"), std::string::npos)
        << log;
    EXPECT_EQ(snapshot(prefix()), before) << "nothing written";
    EXPECT_EQ(uninstall(&log), 0) << log;
    EXPECT_EQ(snapshot(prefix()), before) << "nothing removed";
  }

  // Installed first, the launcher replaced afterwards by the user's own: a
  // new install leaves both alone, the uninstall removes only what is ours.
  fs::remove_all(prefix());
  std::string log;
  ASSERT_EQ(install(&log), 0) << log;
  fs::remove(launcher());
  write_file(launcher(), "mío");
  const auto installed = snapshot(prefix());
  EXPECT_NE(install(&log), 0) << log;
  EXPECT_EQ(snapshot(prefix()), installed);
  ASSERT_EQ(uninstall(&log), 0) << log;
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(read_file(launcher()), "mío");
}

// A relative PREFIX is taken from the folder the install runs in; the menu
// entry names the launcher by its absolute path, which the desktop can start
// from anywhere.
TEST_F(InstallTest, ARelativePrefixGivesAnAbsoluteMenuEntry) {
  const std::string script = quoted(kSource / "scripts" / "install.sh");
  const std::string in_root = "cd " + quoted(root_.path()) + " && bash " + script;
  for (const char* relative : {"prefix", "./sub/../prefix"}) {
    SCOPED_TRACE(relative);
    std::string log;
    ASSERT_EQ(shell(in_root + " " + quoted(kBuild) + " " + relative, &log), 0) << log;
    std::string text = read_file(entry());
    const std::string key = "\nExec=";
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string exec = text.substr(at + key.size(), text.find('\n', at + 1) - at - key.size());
    EXPECT_EQ(exec, launcher().string());
    EXPECT_EQ(fs::canonical(exec), folder() / "vestrano");
    ASSERT_EQ(shell(in_root + " --uninstall " + relative, &log), 0) << log;
    EXPECT_FALSE(fs::exists(fs::symlink_status(launcher())));
    EXPECT_FALSE(fs::exists(entry()));
  }
}

// `make install` installs no Debian package and never calls sudo: with a
// package the program needs missing it names it and stops before building or
// copying. The missing test tool (xvfb) is not its concern.
TEST_F(InstallTest, MakeInstallNamesMissingPackagesInsteadOfAskingForRoot) {
  const fs::path bin = root_.path() / "fake-bin";
  const fs::path asked = root_.path() / "asked-for-root";
  fs::create_directories(bin);
  write_file(bin / "dpkg-query",
             "#!/bin/sh\ncase \"$3\" in libgtk-3-dev|xvfb) exit 1 ;; esac\nprintf 'install ok installed'\n");
  // Asking for root records the question and fails, so that make stops there.
  for (const char* tool : {"sudo", "apt-get"}) {
    write_file(bin / tool, "#!/bin/sh\necho \"$0 $*\" >> " + quoted(asked) + "\nexit 1\n");
  }
  for (const auto& e : fs::directory_iterator(bin)) fs::permissions(e.path(), fs::perms::owner_all);
  std::string log;
  EXPECT_NE(shell("PATH=" + quoted(bin) + ":\"$PATH\" make --no-print-directory -C " + quoted(kSource) +
                      " install PREFIX=" + quoted(prefix()) + " BUILD=" + quoted(root_.path() / "build"),
                  &log),
            0)
      << log;
  EXPECT_NE(log.find("Faltan paquetes de Debian para compilar Vestrano: libgtk-3-dev\n"), std::string::npos) << log;
  EXPECT_NE(log.find("sudo apt-get install libgtk-3-dev\n"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(asked)) << read_file(asked);
  EXPECT_FALSE(fs::exists(prefix()));
  EXPECT_FALSE(fs::exists(root_.path() / "build"));
}

// The package is named after the platform entry that the update check reads,
// whatever the machine that makes it calls itself.
TEST_F(InstallTest, ThePackageNamesTheUpdateChecksPlatform) {
  const fs::path bin = root_.path() / "fake-bin";
  fs::create_directories(bin);
  write_file(bin / "uname", "#!/bin/sh\necho aarch64\n");
  fs::permissions(bin / "uname", fs::perms::owner_all);
  const fs::path out = root_.path() / "package";
  std::string log;
  ASSERT_EQ(shell("PATH=" + quoted(bin) + ":\"$PATH\" bash " + quoted(kSource / "scripts" / "package.sh") + " " +
                      quoted(kBuild) + " " + quoted(out),
                  &log),
            0)
      << log;
  const std::string name =
      "vestrano-" + std::string(kVersion) + "-" + std::string(updater::kTargetPlatform) + ".tar.gz";
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"latest.json", name})) << log;
  auto manifest = json::parse(read_file(out / "latest.json"));
  ASSERT_TRUE(manifest.has_value());
  const json::Value* platforms = manifest.value().find("platforms");
  ASSERT_NE(platforms, nullptr);
  EXPECT_NE(platforms->find(updater::kTargetPlatform), nullptr) << read_file(out / "latest.json");
}

TEST_F(InstallTest, TheUpdateCheckInstallsThePackageOverTheInstalledCopy) {
  add_neighbours();
  std::string log;
  ASSERT_EQ(install(&log), 0) << log;
  const std::string marker = read_file(folder() / updater::kInstallMarker);
  struct stat before_stat;
  ASSERT_EQ(::stat((folder() / "vestrano").c_str(), &before_stat), 0);
  const auto outside = outside_install_folder();

  // The package and its manifest template, named with the version and platform.
  const fs::path out = root_.path() / "package";
  ASSERT_EQ(shell("bash " + quoted(kSource / "scripts" / "package.sh") + " " + quoted(kBuild) + " " + quoted(out),
                  &log),
            0)
      << log;
  const std::string name =
      "vestrano-" + std::string(kVersion) + "-" + std::string(updater::kTargetPlatform) + ".tar.gz";
  ASSERT_EQ(names_in(out), (std::vector<std::string>{"latest.json", name})) << log;
  const std::string package = read_file(out / name);
  std::string manifest = read_file(out / "latest.json");
  {
    auto parsed = json::parse(manifest);
    ASSERT_TRUE(parsed.has_value()) << manifest;
    const json::Value& m = parsed.value();
    EXPECT_EQ(m.find("version")->as_string(), kVersion);
    EXPECT_TRUE(m.find("notes")->is_string());
    EXPECT_TRUE(m.find("pub_date")->is_string());
    const json::Value* platform = m.find("platforms")->find(updater::kTargetPlatform);
    ASSERT_NE(platform, nullptr) << manifest;
    EXPECT_EQ(platform->find("url")->as_string(), "https://HOST/PATH/" + name);
    EXPECT_EQ(platform->find("signature")->as_string(), "BASE64_OF_" + name + ".minisig");
  }
  // What the package holds: the program at its top, the solver's folder beside it.
  const fs::path unpacked = root_.path() / "unpacked";
  fs::create_directories(unpacked);
  ASSERT_EQ(shell("tar -xzf " + quoted(out / name) + " -C " + quoted(unpacked), &log), 0) << log;
  EXPECT_EQ(names_in(unpacked), (std::vector<std::string>{"vestrano", "vestrano-engine-runtime"}));
  EXPECT_EQ(names_in(unpacked / "vestrano-engine-runtime"), std::vector<std::string>{"vestrano-engine"});

  // Signed with a test key and published on the loopback server, as the
  // README tells a release to be.
  testing::TempFolder keys("vestrano-install-keys-");
  const testing::TestPki pki = testing::TestPki::create(keys.path());
  const testing::SigningKey key(keys.path() / "release");
  testing::TestHttpsServer server(pki);
  auto fill = [&](const std::string& placeholder, const std::string& value) {
    const size_t at = manifest.find(placeholder);
    ASSERT_NE(at, std::string::npos) << placeholder;
    manifest.replace(at, placeholder.size(), value);
  };
  fill("https://HOST/PATH/" + name, server.url("/releases/" + name));
  fill("BASE64_OF_" + name + ".minisig", key.sign(package));
  server.serve("/releases/" + name, testing::Served{200, package, "application/gzip"});
  server.serve("/latest/latest.json", testing::Served{200, manifest});

  // The installed copy plays the older version that finds this one newer.
  auto services = std::make_shared<updater::UpdateServices>();
  services->settings.endpoint = server.url("/latest/latest.json");
  services->settings.public_key = key.public_key();
  services->settings.ca_file = pki.ca_file.string();
  services->settings.install_folder = folder();
  services->settings.running_version = "0.0.1";
  auto dialog = std::make_shared<testing::ScriptedDialog>();
  dialog->push(true);
  auto restarter = std::make_shared<testing::RecordingRestarter>();
  services->dialogs = dialog;
  services->restarter = restarter;
  const updater::UpdateOutcome outcome =
      updater::run_update_check(updater::UpdateApp{services, resident::ResidentEngine()}, services->control);
  if (const auto* failure = std::get_if<updater::UpdateFailure>(&outcome)) FAIL() << failure->text;
  ASSERT_TRUE(std::holds_alternative<updater::RestartRequested>(outcome));
  EXPECT_EQ(restarter->calls(), std::vector<fs::path>{folder() / "vestrano"});

  // The folder holds the new program, the solver and the marker, nothing more.
  EXPECT_EQ(names_in(folder()), (std::vector<std::string>{".vestrano-install", "vestrano", "vestrano-engine-runtime"}));
  EXPECT_EQ(read_file(folder() / "vestrano"), read_file(unpacked / "vestrano"));
  EXPECT_EQ(read_file(folder() / "vestrano-engine-runtime" / "vestrano-engine"),
            read_file(unpacked / "vestrano-engine-runtime" / "vestrano-engine"));
  EXPECT_EQ(::access((folder() / "vestrano").c_str(), X_OK), 0);
  EXPECT_EQ(::access((folder() / "vestrano-engine-runtime" / "vestrano-engine").c_str(), X_OK), 0);
  EXPECT_EQ(read_file(folder() / updater::kInstallMarker), marker);
  struct stat after_stat;
  ASSERT_EQ(::stat((folder() / "vestrano").c_str(), &after_stat), 0);
  EXPECT_NE(after_stat.st_ino, before_stat.st_ino) << "the program was not replaced";
  // Nothing outside it changed; the launcher reaches the new program.
  EXPECT_EQ(outside_install_folder(), outside);
  EXPECT_EQ(names_in(prefix() / "lib"), (std::vector<std::string>{"otro", "vestrano"}));
  EXPECT_EQ(fs::canonical(launcher()), folder() / "vestrano");
}

// The entry's keys (the [Desktop Entry] group is the only one).
std::map<std::string, std::string> desktop_keys(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos && line[0] != '#' && line[0] != '[') out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

TEST_F(InstallTest, TheInstalledProgramStartsFromItsLauncherWithItsTitleAndIcon) {
  if (VESTRANO_WINDOW_SANITIZED) {
    GTEST_SKIP() << "the installed program is started in the plain build; the sanitizer build runs its own "
                    "program in the window tests";
  }
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::string log;
  ASSERT_EQ(install(&log), 0) << log;

  // The menu entry: valid, starting the launcher, with the theme's icon.
  std::string report;
  EXPECT_EQ(shell("desktop-file-validate " + quoted(entry()), &report), 0) << report;
  EXPECT_EQ(report, "");
  const auto keys = desktop_keys(read_file(entry()));
  EXPECT_EQ(keys.at("Type"), "Application");
  EXPECT_EQ(keys.at("Name"), "Vestrano");
  EXPECT_EQ(keys.at("Exec"), launcher().string());
  EXPECT_EQ(keys.at("Icon"), "vestrano");
  const std::pair<const char*, const char*> icons[] = {{"32x32/apps/vestrano.png", "32x32.png"},
                                                       {"128x128/apps/vestrano.png", "128x128.png"},
                                                       {"256x256/apps/vestrano.png", "128x128@2x.png"},
                                                       {"scalable/apps/vestrano.svg", "vestrano.svg"}};
  for (const auto& [installed, source] : icons) {
    EXPECT_EQ(read_file(hicolor() / installed), read_file(kSource / "icons" / source)) << installed;
  }
  ASSERT_TRUE(fs::is_symlink(launcher()));
  EXPECT_EQ(fs::canonical(launcher()), folder() / "vestrano");

  // Started by name from the PATH, as a terminal or the menu would.
  window_test::Xvfb xvfb;
  ASSERT_TRUE(xvfb.start());
  const fs::path home = root_.path() / "home";
  for (const char* sub : {"data", "cache", "config"}) fs::create_directories(home / sub);
  Child program;
  ASSERT_TRUE(program.start({"/bin/sh", "-c", "exec vestrano"},
                            {{"DISPLAY", xvfb.display()},
                             {"GDK_BACKEND", "x11"},
                             {"PATH", (prefix() / "bin").string() + ":/usr/bin:/bin"},
                             {"HOME", home.string()},
                             {"XDG_DATA_HOME", (home / "data").string()},
                             {"XDG_CACHE_HOME", (home / "cache").string()},
                             {"XDG_CONFIG_HOME", (home / "config").string()},
                             {"NO_AT_BRIDGE", "1"}}));
  const std::string x = "DISPLAY=" + xvfb.display() + " ";
  // The window's id is the line of digits xdotool prints once the window is
  // mapped; anything else it says meanwhile (a window that went while it
  // looked) is no id, so it looks again. A loaded machine maps late.
  std::string found;
  unsigned long xid = 0;
  for (const auto deadline = Clock::now() + 120s; xid == 0 && Clock::now() < deadline;) {
    shell(x + "timeout 10 xdotool search --onlyvisible --name '^Vestrano — Generador de horarios$'", &found);
    std::istringstream lines(found);
    for (std::string line; xid == 0 && std::getline(lines, line);) {
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) xid = std::stoul(line);
    }
    if (xid == 0) std::this_thread::sleep_for(100ms);
  }
  ASSERT_NE(xid, 0u) << found << program.stderr_text();
  const std::string id = " -id " + std::to_string(xid) + " ";

  // The solver it warms up is the one of its install folder.
  for (const auto deadline = Clock::now() + 30s;
       Clock::now() < deadline && program.stderr_text().find("[warmup_engine] motor listo") == std::string::npos;) {
    std::this_thread::sleep_for(50ms);
  }
  std::vector<fs::path> solvers;
  for (pid_t child : window_test::children_of(program.pid())) {
    if (window_test::command_name(child) == "vestrano-engine")
      solvers.push_back(fs::read_symlink("/proc/" + std::to_string(child) + "/exe"));
  }
  EXPECT_EQ(solvers, std::vector<fs::path>{folder() / "vestrano-engine-runtime" / "vestrano-engine"})
      << program.stderr_text();

  // The window's icon is the 32-pixel icon file, pixel for pixel.
  std::string icon_text;
  ASSERT_EQ(shell(x + "xprop" + id + "-notype -f _NET_WM_ICON 32c _NET_WM_ICON", &icon_text), 0) << icon_text;
  std::vector<uint32_t> icon;
  {
    std::string numbers = icon_text.substr(icon_text.find('=') + 1);
    for (char& c : numbers) c = c == ',' ? ' ' : c;
    std::istringstream in(numbers);
    unsigned long v;
    while (in >> v) icon.push_back(static_cast<uint32_t>(v));
  }
  auto picture = decode_png(read_file(kSource / "icons" / "32x32.png"));
  ASSERT_TRUE(picture.has_value());
  std::vector<uint32_t> expected{32, 32};
  for (size_t i = 0; i < picture->pixels.size(); i += 4) {
    const auto* p = &picture->pixels[i];
    expected.push_back(uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
  }
  EXPECT_EQ(icon, expected) << icon_text.substr(0, 200);
  std::string wm_class;
  shell(x + "xprop" + id + "-notype WM_CLASS", &wm_class);
  EXPECT_NE(wm_class.find("\"" + keys.at("StartupWMClass") + "\""), std::string::npos) << wm_class;

  // The pictures: the window as shown, and the icon it carries.
  const fs::path shots = kBuild / "window-screenshots";
  fs::create_directories(shots);
  if (icon.size() == 2 + 32 * 32) {
    Rgba carried{32, 32, {}};
    for (size_t i = 2; i < icon.size(); ++i) {
      const uint32_t v = icon[i];
      carried.pixels.insert(carried.pixels.end(), {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                                                   static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 24)});
    }
    EXPECT_TRUE(write_png((shots / "installed-window-icon.png").string(), carried));
  }
  const std::string shot = (shots / "installed-vestrano.png").string();
  int colours = 0;
  for (const auto deadline = Clock::now() + 30s; Clock::now() < deadline && colours <= 16;) {
    std::this_thread::sleep_for(250ms);
    ASSERT_EQ(shell("import -display " + xvfb.display() + " -window root '" + shot + "'"), 0);
    std::string digits;
    shell("identify -format %k '" + shot + "'", &digits);
    colours = std::atoi(digits.c_str());
  }
  EXPECT_GT(colours, 16) << "the page did not paint";

  ASSERT_TRUE(window_test::close_as_user(xvfb.display(), xid));
  EXPECT_EQ(program.wait_exit(20s), 0) << program.stderr_text();

  ASSERT_EQ(uninstall(&log), 0) << log;
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_FALSE(fs::exists(entry()));
}

}  // namespace
}  // namespace vestrano::install_test

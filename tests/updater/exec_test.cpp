// One real exec: a process installs an update and replaces itself with the
// new program, which proves it ran (in the same process) by writing a marker.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "app/updater/install.h"
#include "update_fixture.h"

extern char** environ;

namespace vestrano::testing {
namespace {

// The update runs in a separate probe program, because a successful exec would replace the test
// runner itself.
TEST(UpdateExec, TheInstalledProgramTakesOverTheProcess) {
  TempFolder keys("vestrano-exec-keys-");
  TestPki pki = TestPki::create(keys.path());
  SigningKey key(keys.path() / "release");
  TestHttpsServer server(pki);

  TempFolder root;
  const fs::path install = root.path() / "vestrano";
  fs::create_directories(install);
  write_file(install / updater::kInstallMarker, "");
  // The old program exits with 9, so the exit status 0 checked below cannot come from it.
  write_file(install / "vestrano", "#!/bin/sh\nexit 9\n");
  const fs::path marker = root.path() / "marker";

  // The new program writes its process id and the path it was started by.
  const std::string package =
      make_package({program_entry("#!/bin/sh\necho \"$$ $0\" > \"$VESTRANO_EXEC_MARKER\"\n")});
  server.serve("/paquete.tar.gz", Served{200, package, "application/gzip"});
  // The signature is made over the same bytes that are served, so the package must be final before
  // this.
  server.serve("/latest/latest.json",
               Served{200, R"({"version":"0.2.6","notes":"","pub_date":"","platforms":{"linux-x86_64":{"url":")" +
                               server.url("/paquete.tar.gz") + R"(","signature":")" + key.sign(package) + "\"}}}"});

  std::vector<std::string> args{VESTRANO_EXEC_PROBE, server.url("/latest/latest.json"), key.public_key(),
                                pki.ca_file.string(), install.string()};
  // These pointers lead into args, which must not change until the spawn; a null ends the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text{"VESTRANO_EXEC_MARKER=" + marker.string(), "PATH=/usr/bin:/bin"};
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);

  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), env.data()), 0);
  int status = 0;
  // An exec keeps the process id, so this waits for the new program too.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A program started as a child would have written another id.
  EXPECT_EQ(read_file(marker), std::to_string(pid) + " " + (install / "vestrano").string() + "\n");
}

}  // namespace
}  // namespace vestrano::testing

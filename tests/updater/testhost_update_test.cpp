// The test host's update check: settings from its command line, the dialog
// answered from its dialog script, the command over loopback HTTP.
#include <gtest/gtest.h>

#include "core/json/text.h"
#include "testhost/testhost_client.h"
#include "update_fixture.h"

namespace vestrano::testing {
namespace {

TEST(TesthostUpdates, ChecksAgainstTheServerNamedOnItsCommandLine) {
  TempFolder keys("vestrano-testhost-update-");
  TestPki pki = TestPki::create(keys.path());
  SigningKey key(keys.path() / "release");
  TestHttpsServer server(pki);
  server.serve("/latest/latest.json", Served{204, ""});

  auto started = testhost::TesthostProcess::start(
      VESTRANO_TESTHOST_EXE, {}, {"--update-endpoint", server.url("/latest/latest.json"), "--update-pubkey",
                                  key.public_key(), "--update-ca", pki.ca_file.string()});
  ASSERT_TRUE(started.has_value()) << started.error();
  testhost::TesthostProcess host = std::move(started).value();
  testhost::LoopbackClient client(host.port(), host.token());

  // The start-up check runs first; until it has ended a check is busy.
  std::string body;
  for (int i = 0; i < 1000; ++i) {
    auto r = client.invoke("check_for_updates");
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(r->status, 200) << r->body;
    body = r->body;
    if (body != R"({"status":"busy"})") break;
  }
  EXPECT_EQ(body, R"({"status":"up_to_date","current_version":"0.2.5"})");
  EXPECT_FALSE(server.requests().empty());

  server.serve("/latest/latest.json",
               Served{200, R"({"version":"0.2.6","platforms":{"linux-x86_64":{"url":"https://127.0.0.1/p","signature":"s"}}})"});
  auto scripted = client.request("POST", "/script/dialogs", R"({"message":[false]})");
  ASSERT_TRUE(scripted.has_value());
  auto deferred = client.invoke("check_for_updates");
  ASSERT_TRUE(deferred.has_value());
  EXPECT_EQ(deferred->body, R"({"status":"deferred","current_version":"0.2.5","available_version":"0.2.6"})");

  server.serve("/latest/latest.json", Served{500, ""});
  auto failed = client.invoke("check_for_updates");
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->status, 400);
  EXPECT_EQ(failed->body,
            "\"El servidor de actualizaciones no dio una respuesta válida. "
            "Detalle: Could not fetch a valid release JSON from the remote\"");
}

}  // namespace
}  // namespace vestrano::testing

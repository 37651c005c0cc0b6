// Version ordering, the built-in settings, and the signature check against
// keys and signatures that minisign makes at test time.
#include <gtest/gtest.h>

#include "app/updater/minisign.h"
#include "app/updater/semver.h"
#include "app/updater/settings.h"
#include "update_fixture.h"

namespace vestrano::testing {
namespace {

using namespace vestrano::updater;

TEST(SemVer, OrdersByPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    int expected;  // sign of a <=> b
  } cases[] = {
      {"0.2.5", "0.2.6", -1},         {"0.2.5", "0.3.0", -1},          {"0.2.5", "0.2.4", 1},
      {"0.2.5", "0.2.5", 0},          {"0.2.5", "0.2.5+build.7", 0},   {"0.2.10", "0.2.9", 1},
      {"1.0.0-alpha", "1.0.0", -1},   {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1}, {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0", -1},    {"10.0.0", "9.99.99", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto a = parse_semver(c.a), b = parse_semver(c.b);
    ASSERT_TRUE(a && b);
    auto order = compare_semver(*a, *b);
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.expected);
  }
}

TEST(SemVer, RefusesWhatIsNoSemanticVersion) {
  for (const char* text : {"", "0.2", "0.2.5.1", "v0.2.5", "01.2.5", "0.2.x", "0.2.5-", "0.2.5-a..b", "0.2.5-01",
                           "0.2.5+", " 0.2.5", "0.2.-5", "99999999999999999999.0.0"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_semver(text));
  }
}

TEST(UpdaterSettings, BuiltInAddressAndKeyAreUsableAndPointNowhere) {
  UpdaterSettings s = built_in_settings();
  EXPECT_TRUE(check_endpoint(s.endpoint));
  // A reserved name: a build without real settings never reaches a server.
  EXPECT_NE(s.endpoint.find(".invalid/"), std::string::npos);
  EXPECT_EQ(s.public_key.size(), 152u);
  EXPECT_TRUE(parse_public_key(s.public_key));
  EXPECT_EQ(s.running_version, "0.2.5");
  // The program's one version: the about box shows it and the package is named with it.
  EXPECT_EQ(s.running_version, kVersion);
}

TEST(UpdaterSettings, EndpointMustBeHttpsWithTheManifestPath) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://updates.example.org/latest/latest.json", true},
      {"https://127.0.0.1:8443/latest/latest.json", true},
      {"http://updates.example.org/latest/latest.json", false},
      {"https://updates.example.org/latest/latest.json?x=1", false},
      {"https://updates.example.org/latest/latest.json#x", false},
      {"https://updates.example.org/v2/latest/latest.json", false},
      {"https://user@updates.example.org/latest/latest.json", false},
      {"https:///latest/latest.json", false},
      {"https://updates.example.org", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(static_cast<bool>(check_endpoint(c.url)), c.ok);
  }
}

class SignatureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder("vestrano-sign-");
    trusted_ = new SigningKey(folder_->path() / "trusted");
    other_ = new SigningKey(folder_->path() / "other");
  }
  static void TearDownTestSuite() {
    delete trusted_;
    delete other_;
    delete folder_;
  }
  static MinisignPublicKey key() { return parse_public_key(trusted_->public_key()).value(); }

  static inline TempFolder* folder_ = nullptr;
  static inline SigningKey* trusted_ = nullptr;
  static inline SigningKey* other_ = nullptr;
};

TEST_F(SignatureTest, AcceptsBothSignatureFormsOfTheTrustedKey) {
  const std::string package = std::string("paquete\0binario", 15);
  EXPECT_TRUE(verify_signature(package, trusted_->sign(package), key()));
  EXPECT_TRUE(verify_signature(package, trusted_->sign(package, /*legacy=*/true), key()));
}

TEST_F(SignatureTest, RefusesEverySignatureThatDoesNotProveThePackage) {
  const std::string package = "el paquete de la versión 0.2.6";
  std::string file = trusted_->signature_file(package);
  std::string swapped_comment = file;
  swapped_comment.insert(swapped_comment.find("\ntrusted comment: ") + 18, "x");

  struct Case {
    const char* what;
    std::string data;
    std::string signature;
  } cases[] = {
      {"tampered package", package + " ", trusted_->sign(package)},
      {"legacy form, tampered package", "El" + package.substr(2), trusted_->sign(package, true)},
      {"another key", package, other_->sign(package)},
      {"no signature", package, ""},
      {"not base64", package, "!!!!"},
      {"not a signature file", package, base64("hola\n")},
      {"altered trusted comment", package, base64(swapped_comment)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = verify_signature(c.data, c.signature, key());
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
  }
}

TEST_F(SignatureTest, ReadsOnlyMinisignPublicKeys) {
  EXPECT_TRUE(parse_public_key(trusted_->public_key()));
  for (std::string bad : {std::string(""), std::string("RWQoH0tbAf1tAkbQK0iU3xF4cCutGOu3F+7ofeu8ueCWmPvi+A30lP+I"),
                          base64("untrusted comment: x\nRWQoH0tb\n"), trusted_->public_key().substr(4)}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_public_key(bad));
  }
}

}  // namespace
}  // namespace vestrano::testing

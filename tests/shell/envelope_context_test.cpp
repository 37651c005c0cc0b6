// The bridge's message format and the application context: malformed
// messages become a plain rejection, replies keep value and error apart, and
// the compiled-in identity and version.
#include <gtest/gtest.h>

#include "core/json/text.h"
#include "shell/app_context.h"
#include "shell/envelope.h"

namespace vestrano::shell {
namespace {

// The first message names no group, which leaves the optional without a value. The second carries
// one, plus an unknown "extra" key that must not make the message fail.
TEST(Envelope, ReadsCommandsAndShellOperations) {
  auto command = parse_envelope(R"({"name":"open_project","args":{"path":"/tmp/a.vestrano"}})");
  ASSERT_TRUE(command.has_value()) << command.error();
  EXPECT_FALSE(command->group.has_value());
  EXPECT_EQ(command->name, "open_project");
  EXPECT_EQ(json::to_text(command->args), R"({"path":"/tmp/a.vestrano"})");

  auto op = parse_envelope(R"({"group":"event","name":"listen","args":{"event":"x"},"extra":1})");
  ASSERT_TRUE(op.has_value());
  EXPECT_EQ(op->group, "event");

  // Absent and null mean the same for both optional fields: args becomes an empty object and group
  // stays without a value.
  for (const char* no_args : {R"({"name":"get_state"})", R"({"name":"get_state","args":null,"group":null})"}) {
    auto e = parse_envelope(no_args);
    ASSERT_TRUE(e.has_value()) << no_args;
    EXPECT_FALSE(e->group.has_value());
    EXPECT_EQ(json::to_text(e->args), "{}");
  }
}

TEST(Envelope, MalformedMessagesGetAPlainRejection) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "no es JSON"},
      {"{", "no es JSON"},
      {"null", "no es un objeto"},
      {R"("get_state")", "no es un objeto"},
      {"[]", "no es un objeto"},
      {"{}", "falta el nombre de la orden"},
      {R"({"name":7})", "falta el nombre de la orden"},
      {R"({"name":null})", "falta el nombre de la orden"},
      {R"({"name":"x","args":[]})", "los argumentos no son un objeto"},
      {R"({"name":"x","args":"a"})", "los argumentos no son un objeto"},
      {R"({"name":"x","group":1})", "el grupo no es un texto"},
  };
  // Each reason follows one fixed prefix and the whole text is compared, so a reworded message
  // fails here. A null name counts as missing, just like a number, whereas null args are accepted
  // by the test above.
  for (const auto& [text, reason] : cases) {
    auto e = parse_envelope(text);
    ASSERT_FALSE(e.has_value()) << text;
    EXPECT_EQ(e.error(), std::string("mensaje del puente no válido: ") + reason) << text;
  }
  // Deep nesting is refused by the reader, not by a crash.
  EXPECT_FALSE(parse_envelope(std::string(100000, '[')).has_value());
}

TEST(Envelope, RepliesKeepValueAndErrorApart) {
  // ok_reply and error_reply take JSON that is already serialised and place it unquoted, so
  // {"a":1} arrives as an object and not as a string. text_error_reply takes plain text and has to
  // quote and escape it itself.
  EXPECT_EQ(ok_reply("null"), R"({"ok":true,"value":null})");
  EXPECT_EQ(ok_reply(R"({"a":1})"), R"({"ok":true,"value":{"a":1}})");
  EXPECT_EQ(error_reply(R"({"code":"no_project","message":"no hay proyecto abierto"})"),
            R"({"ok":false,"error":{"code":"no_project","message":"no hay proyecto abierto"}})");
  EXPECT_EQ(text_error_reply("Command x \"y\" not found"), R"({"ok":false,"error":"Command x \"y\" not found"})");
  // A raw line break inside a JSON string is not valid JSON, so reading the second reply back
  // shows that the newline was escaped.
  for (const std::string& reply : {ok_reply("[1,2]"), text_error_reply("ñ\n")}) {
    EXPECT_TRUE(json::parse(reply).has_value()) << reply;
  }
}

TEST(AppContext, HoldsTheCompiledInIdentity) {
  auto built = build_app_context_on_thread(embedded::builtin_assets());
  ASSERT_TRUE(built.has_value()) << built.error();
  const ApplicationContext& c = built.value();
  EXPECT_EQ(c.configuration.product_name, "Vestrano");
  EXPECT_EQ(c.configuration.version, "0.2.5");
  EXPECT_EQ(c.configuration.dev_url, "http://localhost:1420/");
  EXPECT_EQ(c.configuration.dist_dir, "../dist");
  EXPECT_EQ(c.configuration.icons.size(), 5u);
  EXPECT_EQ(c.package.name, "Vestrano");
  EXPECT_EQ(c.package.version, (SemanticVersion{0, 2, 5}));
  EXPECT_EQ(c.package.authors, "");
  EXPECT_EQ(c.package.description, "Vestrano — generador de horarios (app de escritorio)");
  EXPECT_EQ(c.package.package_name, "vestrano-app");
  EXPECT_EQ(c.default_icon.width, 32u);
  EXPECT_EQ(c.default_icon.height, 32u);
  ASSERT_NE(c.default_icon.pixels, nullptr);
  // 32 x 32 pixels at four bytes each make 4096.
  EXPECT_EQ(c.default_icon.pixels->size(), 4096u);
  EXPECT_EQ(c.default_icon.pixels, &icon_pixels());  // referenced, not copied
  EXPECT_EQ(c.assets, &embedded::builtin_assets());
  EXPECT_EQ(c.access, &access_table());
  EXPECT_EQ(kWindowTitle.size(), 34u);
}

TEST(AppContext, VersionsCompareAsSemanticVersions) {
  const SemanticVersion ours = *parse_version("0.2.5");
  // 0.2.10 is the telling case: compared as text it would sort before 0.2.5, but as numbers 10 is
  // greater than 5.
  for (const char* newer : {"0.2.6", "0.3.0", "1.0.0", "0.2.10"}) EXPECT_LT(ours, *parse_version(newer)) << newer;
  for (const char* older : {"0.2.4", "0.1.9", "0.0.99"}) EXPECT_GT(ours, *parse_version(older)) << older;
  EXPECT_EQ(ours, *parse_version("0.2.5"));
  // A version is three plain numbers: too few or too many parts, a prefix, a suffix, a leading
  // zero, an empty part and a trailing space are all refused.
  for (const char* bad : {"", "0.2", "0.2.5.1", "v0.2.5", "0.2.5-rc1", "0.02.5", "0..5", "a.b.c", "0.2.5 "}) {
    EXPECT_FALSE(parse_version(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace vestrano::shell

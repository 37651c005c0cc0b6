// A page's numbered calls reach the back end in the order the page made
// them, even when a later one arrives first on another connection.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/json/text.h"
#include "testhost/call_order.h"
#include "testhost/testhost_client.h"

namespace vestrano::testhost {
namespace {

using namespace std::chrono_literals;

// Checks the parser of a call's page and number, the ordering object that holds a later call back
// until its page's earlier ones have passed, and the two at work in a running host. In the
// ordering tests a wait_turn is followed by passed for the same call, which is what lets the
// page's next call go. The last test sends two raw requests on separate sockets and tells their
// order from the name left in the state.
TEST(CallNumber, ReadsPageAndNumber) {
  struct Case {
    const char* text;
    bool ok;
    const char* page;
    uint64_t n;
  };
  // The split is at the last colon, so "a:b:12" gives page "a:b" and number 12. Numbers start at
  // 1; an empty page, an empty number, trailing characters and a number too big for 64 bits are
  // all refused.
  const Case cases[] = {
      {"abc:1", true, "abc", 1},     {"a:b:12", true, "a:b", 12}, {"abc:0", false, "", 0},
      {":3", false, "", 0},          {"abc:", false, "", 0},      {"abc", false, "", 0},
      {"abc:1x", false, "", 0},      {"", false, "", 0},          {"p:99999999999999999999999", false, "", 0},
  };
  for (const Case& c : cases) {
    auto parsed = parse_call_number(c.text);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(parsed->page, c.page);
      EXPECT_EQ(parsed->n, c.n);
    }
  }
}

TEST(CallOrder, ALaterCallWaitsForTheEarlierOnesOfItsPageOnly) {
  // The limit is far above the 50 ms sleep below, so the second call cannot get through in that
  // time by giving up on the first.
  CallOrder order(5s);
  std::atomic<bool> second_went{false};
  std::thread second([&] {
    order.wait_turn({"p", 2});
    second_went = true;
    order.passed({"p", 2});
  });
  // Another page's calls do not wait for this one's.
  order.wait_turn({"q", 1});
  order.passed({"q", 1});
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(second_went.load());
  order.wait_turn({"p", 1});
  order.passed({"p", 1});
  second.join();
  EXPECT_TRUE(second_went.load());
}

TEST(CallOrder, ACallThatNeverComesIsGivenUpOnceAndNotWaitedForAgain) {
  CallOrder order(100ms);
  const auto start = std::chrono::steady_clock::now();
  // Waits out the full 100 ms for call 1. Call 3 must then go at once: two waits would take 200
  // ms, above the 190 ms bound.
  order.wait_turn({"p", 2});  // 1 never comes
  order.passed({"p", 2});
  order.wait_turn({"p", 3});
  order.passed({"p", 3});
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 100ms);
  EXPECT_LT(waited, 190ms);
}

// Reads one HTTP answer (headers and Content-Length bytes) from a socket.
std::string read_answer(int fd) {
  std::string text;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    const size_t head_end = text.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      const size_t at = text.find("Content-Length: ");
      // 16 is the length of "Content-Length: "; without that header the body counts as empty.
      const size_t length = at == std::string::npos ? 0 : std::stoul(text.substr(at + 16));
      if (text.size() >= head_end + 4 + length) return text;
    }
    pollfd p{fd, POLLIN, 0};
    // The short poll brings the loop back to check the deadline even when the host sends nothing.
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // On a closed connection or a read error the caller gets whatever had arrived, possibly
    // nothing, and its search for the status line fails.
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

TEST(CallOrder, TheHostAppliesAPagesCallsInItsOrder) {
  auto started = TesthostProcess::start(VESTRANO_TESTHOST_EXE, {});
  ASSERT_TRUE(started.has_value()) << started.error();
  TesthostProcess host = std::move(started).value();
  LoopbackClient client(host.port(), host.token());
  const auto dir = std::filesystem::temp_directory_path() / ("vestrano-call-order-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string path;
  // write_string adds the quotes and escapes, so the path goes into the JSON below without quotes
  // of its own.
  json::write_string(path, (dir / "p.vestrano").string());
  auto created = client.invoke("create_project", R"({"path":)" + path + "}");
  ASSERT_TRUE(created.has_value() && created->status == 200) << (created ? created->body : created.error());

  // Both calls write the same teacher t1 under different names, so the name that stays shows which
  // ran last. The socket is returned with its answer unread, and the caller closes it.
  auto call = [&](const std::string& number, const std::string& name) {
    const std::string body = R"({"t":{"id":"t1","name":")" + name + R"("}})";
    return open_raw_connection(host.port(), "POST /invoke/upsert_teacher HTTP/1.1\r\nHost: 127.0.0.1:" +
                                                std::to_string(host.port()) + "\r\nX-Vestrano-Token: " + host.token() +
                                                "\r\nX-Vestrano-Call: pagina:" + number + "\r\nContent-Length: " +
                                                std::to_string(body.size()) + "\r\n\r\n" + body);
  };
  // The page's second call arrives first.
  const int second = call("2", "Segunda");
  ASSERT_GE(second, 0);
  // Gives the host time to receive call 2 before call 1 is sent.
  std::this_thread::sleep_for(100ms);
  const int first = call("1", "Primera");
  ASSERT_GE(first, 0);
  EXPECT_NE(read_answer(first).find("HTTP/1.1 200"), std::string::npos);
  EXPECT_NE(read_answer(second).find("HTTP/1.1 200"), std::string::npos);
  ::close(first);
  ::close(second);

  auto state = client.invoke("get_state");
  ASSERT_TRUE(state.has_value());
  // Had the calls been applied as they arrived, "Primera" would have overwritten this name.
  EXPECT_NE(state->body.find(R"("name":"Segunda")"), std::string::npos) << state->body;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vestrano::testhost

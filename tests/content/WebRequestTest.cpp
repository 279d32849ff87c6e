// Web requests against a real HTTP server on loopback and against files.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "ContentTest.h"
#include "HttpServer.h"
#include "platform/services/WebRequest.h"

namespace pf::test {
namespace {

using Mode = HttpReply::Mode;
using Clock = std::chrono::steady_clock;

// Runs web requests against a loopback HTTP server and against file addresses, checking bodies,
// progress, error flags, limits and clean-up. A test makes a request, may attach callbacks, calls
// Send and then steps the engine until the request is done. Limits come from the shared Settings,
// so a test that changes one sets it before sending. The live request and worker counts show
// whether a released request left anything behind.
class WebRequestTest : public ContentTest {};

TEST_F(WebRequestTest, TrickledBodyArrivesWithRisingProgressOnTheMainThread) {
  std::string body(400, 'b');
  // A repeating alphabet instead of one letter, so that pieces joined in the wrong order or partly
  // lost show up when the body is compared.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  HttpServer server([&](const HttpRequest&) { return HttpReply::Trickled(body, 2, 20); });

  auto req = WebRequest::Get(server.url("/song"));
  std::vector<float> seen;
  bool offMain = false;
  int completions = 0;
  req->SetOnProgress([&](float p) {
    // Kept with |= so that a single call from another thread stays recorded until the check after
    // the transfer.
    offMain |= !MainThread::IsMainThread();
    seen.push_back(p);
  });
  req->SetOnComplete([&](WebRequest& r) {
    offMain |= !MainThread::IsMainThread();
    ++completions;
    EXPECT_EQ(&r, req.get());
  });
  req->Send();
  ASSERT_TRUE(StepUntil([&] { return req->isDone(); }));
  // A few more frames after the end, so that a second completion call would be counted.
  engine_->StepFrames(3);

  EXPECT_FALSE(offMain);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(req->data(), body);
  EXPECT_EQ(req->responseCode(), 200);
  EXPECT_FALSE(req->isConnectionError());
  EXPECT_FALSE(req->isHttpError());
  EXPECT_TRUE(req->error().empty());
  EXPECT_FLOAT_EQ(req->downloadProgress(), 1.0f);
  // Fatal, because front() below needs at least one entry.
  ASSERT_GE(seen.size(), 5u) << "a trickled body reports its progress in steps";
  // Strictly rising: a progress value reported twice in a row fails too.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
  EXPECT_GT(seen.front(), 0.0f);
  EXPECT_LT(seen.front(), 0.5f);
}

struct FailureCase {
  const char* name;
  std::function<HttpReply()> reply;  // nullptr: nothing listens on the port
  bool connectionError;
  // 0 means the response code is not checked for this row.
  long code;
  const char* errorPart;
  std::vector<std::pair<const char*, const char*>> settings;
};

TEST_F(WebRequestTest, FailuresEndWithTheirFlagsAndErrorTexts) {
  std::string big(5000, 'z');
  // A row can expect a connection error together with code 200: the status had arrived before the
  // body broke off or passed a limit. For example, the announced body has 5000 bytes against a
  // limit of 4096. "onnect" leaves out the first letter so that either case matches.
  std::vector<FailureCase> cases = {
      {"404", [] { return HttpReply::Status(404, "no such package"); }, false, 404, "HTTP 404", {}},
      {"500", [] { return HttpReply::Status(500, "boom"); }, false, 500, "HTTP 500", {}},
      {"refused", nullptr, true, 0, "onnect", {}},
      {"stalled past the time-out", [] { return HttpReply::WithMode(Mode::Stall); }, true, 0,
       "no data received for 300 ms", {}},
      {"truncated body",
       [&] {
         HttpReply r = HttpReply::WithMode(Mode::Truncate, big);
         r.truncateAt = 1000;
         return r;
       },
       true, 200, "remaining", {}},
      {"announced body over the size limit", [&] { return HttpReply::Ok(big); }, true, 200,
       "response larger than 4096 bytes", {{Settings::kMaxResponseBytes, "4096"}}},
      {"endless body over the size limit", [] { return HttpReply::WithMode(Mode::Endless); }, true,
       200, "response larger than 100000 bytes", {{Settings::kMaxResponseBytes, "100000"}}},
      {"trickle past the total time-out", [&] { return HttpReply::Trickled(big, 5); }, true, 200,
       "timed out", {{Settings::kTotalTimeoutMs, "250"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& [k, v] : c.settings) Settings::Set(k, v);
    std::unique_ptr<HttpServer> server;
    std::string url;
    if (c.reply) {
      // The handler gets its own copy of the function, so it does not depend on the row.
      auto make = c.reply;
      server = std::make_unique<HttpServer>([make](const HttpRequest&) { return make(); });
      url = server->url("/x");
    } else {
      url = "http://127.0.0.1:" + std::to_string(HttpServer::UnusedPort()) + "/x";
    }
    auto start = Clock::now();
    auto req = WebRequest::Get(url);
    req->Send();
    ASSERT_TRUE(StepUntil([&] { return req->isDone(); }, 3));
    // Well above the 250 ms and 300 ms that the slow rows wait for, yet below the 5000 ms total
    // time-out, so a row that ended only by that general limit would fail here.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(req->isConnectionError(), c.connectionError) << req->error();
    // A row fails in exactly one of the two ways, so the flags must be opposites.
    EXPECT_EQ(req->isHttpError(), !c.connectionError);
    if (c.code) {
      EXPECT_EQ(req->responseCode(), c.code);
    }
    EXPECT_FALSE(req->error().empty());
    EXPECT_NE(req->error().find(c.errorPart), std::string::npos) << req->error();
    if (c.connectionError) {
      // Bytes received before the transfer broke are not handed out as data.
      EXPECT_TRUE(req->data().empty());
    }
    req.reset();
    server.reset();
    EXPECT_EQ(WebRequest::LiveRequests(), 0);
    // The request count drops at once, but a worker may need a moment to finish, so this one is
    // waited for.
    EXPECT_TRUE(StepUntil([] { return WebRequest::LiveWorkers() == 0; }, 1));
    // Settings outlive the loop pass; without this the next row would run under this row's limits.
    Settings::Set(Settings::kMaxResponseBytes, Settings::Default(Settings::kMaxResponseBytes));
    Settings::Set(Settings::kTotalTimeoutMs, "5000");
  }
}

TEST_F(WebRequestTest, ReleasingARequestMidTransferStopsItAtOnceAndNothingCallsBack) {
  HttpServer server([](const HttpRequest&) { return HttpReply::WithMode(Mode::Stall); });
  // Raised to a minute so that the stall limit cannot end the transfer before the release does.
  Settings::Set(Settings::kStallTimeoutMs, "60000");
  bool called = false;
  auto req = WebRequest::Get(server.url("/stall"));
  req->SetOnComplete([&](WebRequest&) { called = true; });
  req->SetOnProgress([&](float) { called = true; });
  req->Send();
  // Waits until the server has the request, so the release really happens during a transfer and
  // not before it began.
  ASSERT_TRUE(StepUntil([&] { return server.requestCount() == 1; }));
  engine_->StepFrames(5);

  auto start = Clock::now();
  req.reset();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(WebRequest::LiveRequests(), 0);
  // Checked without waiting: releasing the request must also have ended its worker by the time
  // reset() returns.
  EXPECT_EQ(WebRequest::LiveWorkers(), 0);
  // Gives a callback that was already queued the chance to run and be noticed.
  engine_->StepFrames(5);
  EXPECT_FALSE(called);
}

TEST_F(WebRequestTest, FileAddressesReadFilesAndRefuseToClimbOutOfTheirFolder) {
  TempDir dir;
  WriteFile(dir.file("o/my song"), "level text");
  // Lies beside the folder "o", exactly where "../secret" would lead from inside it.
  WriteFile(dir.file("secret"), "not for names");

  struct Case {
    std::string url;
    bool ok;
    const char* errorPart;
  };
  std::string base = Settings::FileAddress(dir.path());
  // The first row also shows that the query is not taken as part of the file name. The other two
  // must fail for different reasons: a file that is not there, and a name that leaves its folder
  // though the file exists.
  std::vector<Case> cases = {
      {base + "/o/" + WebRequest::Escape("my song") + "?alt=media", true, ""},
      {base + "/o/" + WebRequest::Escape("missing"), false, "ouldn't"},
      {base + "/o/" + WebRequest::Escape("../secret"), false, "climbs out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto req = WebRequest::Get(c.url);
    req->Send();
    ASSERT_TRUE(StepUntil([&] { return req->isDone(); }));
    EXPECT_EQ(req->isConnectionError(), !c.ok) << req->error();
    if (c.ok) {
      EXPECT_EQ(req->data(), "level text");
      // Reading a file involves no HTTP status, so the code stays 0 even on success.
      EXPECT_EQ(req->responseCode(), 0);
    } else {
      EXPECT_NE(req->error().find(c.errorPart), std::string::npos) << req->error();
      EXPECT_TRUE(req->data().empty());
    }
  }
}

}  // namespace
}  // namespace pf::test

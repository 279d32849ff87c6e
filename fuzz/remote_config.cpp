// The remote-configuration response, as the fetch receives it from the server: status, headers
// (a 429's Retry-After) and the JSON body. The target serves the response from a real HTTP
// server on loopback and fetches it through the client, since the response's parsers are
// reached only through a fetch.
//
// Input: the first byte picks the status (200, 429, 500), then header lines up to an empty
// line, then the body. Whatever the server says, the fetch ends (completed exactly when the body
// is one JSON object of string values), a throttled client refuses the next fetch until its end
// time, the activated values are the served ones, and the catalogue text among them is read or
// refused as the catalogue reader does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "FuzzTarget.h"
#include "catalogue/SongConfig.h"
#include "platform/Json.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/services/RemoteConfig.h"
#include "platform/Settings.h"
#include "platform/services/WebRequest.h"

namespace {

using namespace std::chrono_literals;

// Answers every connection with the current response, then closes it.
class LoopbackServer {
 public:
  LoopbackServer() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_, 16) != 0) {
      std::perror("loopback server");
      std::abort();
    }
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    std::thread([this] { Serve(); }).detach();  // lives as long as the process
  }
  int port() const { return port_; }
  void SetResponse(std::string r) {
    std::lock_guard lock(mutex_);
    response_ = std::move(r);
  }

 private:
  void Serve() {
    for (;;) {
      int c = accept(listen_, nullptr, nullptr);
      if (c < 0) continue;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      std::string r;
      {
        std::lock_guard lock(mutex_);
        r = response_;
      }
      for (size_t off = 0; off < r.size();) {
        ssize_t n = send(c, r.data() + off, r.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      shutdown(c, SHUT_RDWR);
      close(c);
    }
  }
  int listen_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string response_;
};

LoopbackServer& Server() {
  static LoopbackServer* server = [] {
    setenv("no_proxy", "127.0.0.1", 1);
    pf::Paths::SetPersistentFolder("/dev/null/pulsefield-fuzz");  // no settings file, no save
    pf::MainThread::Adopt();
    auto* s = new LoopbackServer();
    pf::Settings::Set(pf::Settings::kRemoteConfigUrl,
                      "http://127.0.0.1:" + std::to_string(s->port()) + "/config");
    pf::Settings::Set(pf::Settings::kTotalTimeoutMs, "10000");
    return s;
  }();
  return *server;
}

// Drains the main-thread queue until done() or the deadline; false on the deadline.
template <class F>
bool DrainUntil(F done, std::chrono::milliseconds limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    pf::MainThread::Drain();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50us);
  }
}

// A header line the server can send: no line breaks or other control bytes.
std::string HeaderLine(std::string_view line) {
  std::string out;
  for (char ch : line)
    if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f) out += ch;
  return out;
}

}  // namespace

PF_FUZZ_TARGET(remote_config) {
  using namespace pf;
  fuzz::QuietLog quiet;
  LoopbackServer& server = Server();
  if (size == 0) return 0;
  static constexpr int kStatus[] = {200, 429, 500, 200};
  const int status = kStatus[data[0] & 3];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string headers;
  for (;;) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    std::string h = HeaderLine(line);
    if (h.empty() || nl == std::string_view::npos) break;
    headers += h + "\r\n";
  }
  const std::string body(rest);
  server.SetResponse("HTTP/1.1 " + std::to_string(status) + " Fuzz\r\nConnection: close\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body);

  RemoteConfig::Reset();
  RemoteConfig& client = RemoteConfig::Get();
  const auto before = std::chrono::system_clock::now();
  AsyncTask<> fetch = client.FetchAsync(std::chrono::seconds(0));
  PF_FUZZ_CHECK(DrainUntil([&] { return fetch.IsCompleted(); }), "the fetch never ended");
  PF_FUZZ_CHECK(DrainUntil([] { return WebRequest::LiveRequests() == 0; }), "the fetch's request was not released");
  const ConfigInfo info = client.info();

  if (status == 429) {
    PF_FUZZ_CHECK(fetch.IsFaulted() && info.lastFetchFailureReason == FetchFailureReason::Throttled, "429 not throttled");
    PF_FUZZ_CHECK(info.throttledEndTime >= before - 1s, "throttled until a time already past");
    PF_FUZZ_CHECK(info.throttledEndTime <= std::chrono::system_clock::now() + 24h + 1s, "throttled for more than a day");
    (void)RemoteConfig::FormatTime(info.throttledEndTime);
    if (info.throttledEndTime > std::chrono::system_clock::now() + 5s) {
      AsyncTask<> again = client.FetchAsync(std::chrono::seconds(0));
      PF_FUZZ_CHECK(again.IsFaulted(), "a fetch while throttled went out");
    }
    return 0;
  }
  if (status != 200) {
    PF_FUZZ_CHECK(fetch.IsFaulted(), "an HTTP error completed the fetch");
    return 0;
  }
  // The client's verdict on a delivered body against a general parser's.
  Json j = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  bool allStrings = !j.is_discarded() && j.is_object();
  if (allStrings)
    for (auto it = j.begin(); it != j.end(); ++it) allStrings = allStrings && it->is_string();
  if (!fetch.IsCompletedSuccessfully()) {
    // Refused bodies, or a transfer the input's own headers broke (a wrong length, an encoding).
    PF_FUZZ_CHECK(!allStrings || !headers.empty(), "a good body refused: " + fetch.Error());
    return 0;
  }
  PF_FUZZ_CHECK(allStrings || !headers.empty(), "a body that is not an object of strings accepted");
  AsyncTask<bool> activate = client.ActivateAsync();
  PF_FUZZ_CHECK(activate.IsCompletedSuccessfully(), "activation failed");
  if (headers.empty())
    for (auto it = j.begin(); it != j.end(); ++it) {
      ConfigValue v = client.GetValue(it.key());
      PF_FUZZ_CHECK(v.source == ValueSource::Remote && v.text == it->get<std::string>(), "value \"" + it.key() + "\"");
    }
  // What the catalogue loading does with the activated value.
  try {
    SongConfig::Parse(client.GetValue("songConfig").StringValue());
  } catch (const JsonError&) {
  }
  return 0;
}

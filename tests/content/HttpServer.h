#pragma once
// A small HTTP/1.1 server on loopback for the content tests: one thread accepts, one thread per
// connection answers, every answer closes its connection. Besides plain answers it can stall,
// cut a body short, trickle it byte by byte, or send without end.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pf::test {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query, still percent-encoded
  std::string path;    // percent-decoded, without the query
  std::string query;
  std::map<std::string, std::string> headers;  // names in lower case
};

struct HttpReply {
  enum class Mode {
    Normal,    // the whole answer at once
    Stall,     // read the request, answer nothing until the server stops
    Truncate,  // announce the whole body, send `truncateAt` bytes of it, close
    Trickle,   // `chunk` body bytes (default one) every `delayMs`
    Endless,   // no length, body bytes without end
  };
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  Mode mode = Mode::Normal;
  size_t truncateAt = 0;
  int delayMs = 0;
  size_t chunk = 1;

  static HttpReply Ok(std::string body) {
    HttpReply r;
    r.body = std::move(body);
    return r;
  }
  static HttpReply Status(int status, std::string body = "") {
    HttpReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
  static HttpReply WithMode(Mode mode, std::string body = "") {
    HttpReply r;
    r.mode = mode;
    r.body = std::move(body);
    return r;
  }
  static HttpReply Trickled(std::string body, int delayMs, size_t chunk = 1) {
    HttpReply r = WithMode(Mode::Trickle, std::move(body));
    r.delayMs = delayMs;
    r.chunk = chunk;
    return r;
  }
};

class HttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  explicit HttpServer(Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "/") const;

  void SetHandler(Handler handler);
  std::vector<HttpRequest> requests() const;
  int requestCount() const;

  // A loopback port where nothing listens (connections are refused).
  static int UnusedPort();

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool SendAll(int fd, const char* data, size_t len);
  // Sleeps up to ms; false when the server is stopping.
  bool Pause(int ms);

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  Handler handler_;
  std::vector<HttpRequest> requests_;
  std::vector<int> openFds_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace pf::test

/*
 * Accepts loopback connections on one thread and answers each on a thread of its own, which reads
 * a single request, records it, asks the handler for a reply and sends that in the way its mode
 * demands. The handler, the request log, the open sockets and the worker list are shared under one
 * mutex. Shutdown rests on stop_: idle loops poll it every 20 ms, paused and stalled workers wait
 * on stopped_, and the destructor shuts open sockets to free blocked calls before it joins the
 * threads.
 */
#include "HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace pf::test {
namespace {

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns %XX into one byte, so %20 gives 2 * 16 + 0 = 32, a space. A percent sign without two hex
// digits after it is kept as it stands, and a plus sign is not turned into a space.
std::string Decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return addr;
}

}  // namespace

HttpServer::HttpServer(Handler handler) : handler_(std::move(handler)) {
  // Close-on-exec keeps the socket out of programs that a test starts while the server runs.
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Port 0 lets the system pick a free one; getsockname then tells which it was.
  sockaddr_in addr = Loopback(0);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 64) != 0)
    throw std::runtime_error("bind/listen failed");
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, once the port is known and the socket listens. A client may connect as soon as
  // the constructor returns, even before the first accept.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpServer::~HttpServer() {
  {
    // stop_ is set under the mutex so that a worker cannot test it, miss the notification and then
    // sleep on. The shutdown wakes workers blocked in send or recv.
    std::lock_guard lock(mutex_);
    stop_ = true;
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
  }
  stopped_.notify_all();
  // Once the acceptor has ended, no new worker can be added to the list taken below.
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  // Joined without the lock, since each worker needs the mutex to take its socket off the list
  // before it ends.
  for (auto& t : workers) t.join();
  ::close(listenFd_);
}

std::string HttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::SetHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int HttpServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(requests_.size());
}

int HttpServer::UnusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = Loopback(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);  // bound but never listening: nothing answers on this port now
  return ntohs(addr.sin_port);
}

void HttpServer::AcceptLoop() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    // A plain accept would block with no client around; the 20 ms limit lets the loop notice
    // stop_.
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Checked again under the lock: a socket added after the destructor has gone through openFds_
    // would miss its shutdown.
    if (stop_) {
      ::close(fd);
      break;
    }
    openFds_.push_back(fd);
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

bool HttpServer::Pause(int ms) {
  std::unique_lock lock(mutex_);
  // wait_for returns the predicate, so true here means that the full time passed without a stop.
  return !stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

bool HttpServer::SendAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the client into an error return; otherwise SIGPIPE could end the test process.
    ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

void HttpServer::Serve(int fd) {
  std::string head;
  char buf[4096];
  // The blank line may be split between two reads, so the whole head is searched each time. A
  // request body is not waited for.
  while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }

  if (head.find("\r\n\r\n") != std::string::npos) {
    HttpRequest req;
    size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    req.method = line.substr(0, sp1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 6 - 3 - 1 = 2
    // characters "/a".
    req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t q = req.target.find('?');
    // Split before decoding, so that an escaped %3F stays part of the path.
    req.path = Decode(req.target.substr(0, q));
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
    size_t pos = lineEnd + 2;
    while (pos < head.size()) {
      size_t e = head.find("\r\n", pos);
      if (e == std::string::npos || e == pos) break;
      std::string h = head.substr(pos, e - pos);
      size_t colon = h.find(':');
      if (colon != std::string::npos) {
        std::string name = h.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        size_t v = h.find_first_not_of(' ', colon + 1);
        req.headers[name] = v == std::string::npos ? "" : h.substr(v);
      }
      pos = e + 2;
    }

    Handler handler;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(req);
      // The handler is copied and then called without the lock, so it may be slow or query this
      // server without a deadlock. The request is already recorded by then, so stalled ones count
      // too.
      handler = handler_;
    }
    HttpReply reply = handler ? handler(req) : HttpReply::Status(404);

    using Mode = HttpReply::Mode;
    if (reply.mode == Mode::Stall) {
      std::unique_lock lock(mutex_);
      stopped_.wait(lock, [this] { return stop_.load(); });
    } else {
      std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                        "\r\nConnection: close\r\n";
      // Truncate also announces the full body, which is how the client can tell that bytes are
      // missing. Endless has no length to give.
      if (reply.mode != Mode::Endless)
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
      for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
      out += "\r\n";
      bool ok = SendAll(fd, out.data(), out.size());
      if (ok && reply.mode == Mode::Normal) {
        SendAll(fd, reply.body.data(), reply.body.size());
      } else if (ok && reply.mode == Mode::Truncate) {
        SendAll(fd, reply.body.data(), std::min(reply.truncateAt, reply.body.size()));
      } else if (ok && reply.mode == Mode::Trickle) {
        // A chunk of 0 would never advance; a body of under 12 bytes divided by 12 gives just
        // that.
        size_t step = std::max<size_t>(1, reply.chunk);
        for (size_t at = 0; at < reply.body.size(); at += step)
          if (!Pause(reply.delayMs) ||
              !SendAll(fd, reply.body.data() + at, std::min(step, reply.body.size() - at)))
            break;
      } else if (ok && reply.mode == Mode::Endless) {
        std::string chunk(16384, 'x');
        while (!stop_ && SendAll(fd, chunk.data(), chunk.size())) {
        }
      }
    }
  }

  std::lock_guard lock(mutex_);
  // Taken off the list before the close and under the same lock: the system may reuse the number
  // at once, and the destructor would then shut down a foreign socket.
  openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace pf::test

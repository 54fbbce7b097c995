#include "platform/login_inhibit.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// The answers asked for here are short; anything longer is not one of them.
constexpr uint32_t kMaxMessage = 64 * 1024;
constexpr size_t kMaxLine = 512;
constexpr uint32_t kHelloSerial = 1, kInhibitSerial = 2;
constexpr uint8_t kMethodCall = 1, kMethodReturn = 2, kError = 3;

class Deadline {
 public:
  explicit Deadline(int ms) : end_(Clock::now() + std::chrono::milliseconds(ms)) {}
  // Milliseconds left, 0 once past.
  int Left() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return left > 0 ? int(left) : 0;
  }

 private:
  Clock::time_point end_;
};

// Waits for `events` on the socket until the deadline; false once it is past.
bool WaitFor(int fd, short events, const Deadline& d) {
  for (;;) {
    const int left = d.Left();
    if (left == 0) return false;
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, left);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

std::string Unescape(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '%' && i + 2 < v.size()) {
      const std::string hex = v.substr(i + 1, 2);
      char* end = nullptr;
      const long c = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out += char(c);
        i += 2;
        continue;
      }
    }
    out += v[i];
  }
  return out;
}

// The Unix socket addresses of a bus address ("unix:path=...;unix:abstract=..."),
// in the order given; other transports are passed over.
std::vector<sockaddr_un> SocketAddresses(const std::string& busAddress) {
  std::vector<sockaddr_un> out;
  size_t start = 0;
  while (start <= busAddress.size()) {
    size_t end = busAddress.find(';', start);
    if (end == std::string::npos) end = busAddress.size();
    const std::string entry = busAddress.substr(start, end - start);
    start = end + 1;
    if (entry.compare(0, 5, "unix:") != 0) continue;
    size_t at = 5;
    while (at < entry.size()) {
      size_t comma = entry.find(',', at);
      if (comma == std::string::npos) comma = entry.size();
      const std::string pair = entry.substr(at, comma - at);
      at = comma + 1;
      const bool path = pair.compare(0, 5, "path=") == 0, abstract = pair.compare(0, 9, "abstract=") == 0;
      if (!path && !abstract) continue;
      const std::string name = Unescape(pair.substr(path ? 5 : 9));
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      const size_t offset = abstract ? 1 : 0;  // an abstract name starts with a nul
      if (name.empty() || name.size() + offset >= sizeof a.sun_path) continue;
      std::memcpy(a.sun_path + offset, name.data(), name.size());
      out.push_back(a);
    }
  }
  return out;
}

socklen_t AddressLength(const sockaddr_un& a) {
  const size_t base = offsetof(sockaddr_un, sun_path);
  if (a.sun_path[0] != 0) return socklen_t(base + std::strlen(a.sun_path) + 1);
  return socklen_t(base + 1 + std::strlen(a.sun_path + 1));
}

int Connect(const sockaddr_un& a, const Deadline& d) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a), AddressLength(a)) == 0) return fd;
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) {
      int error = 0;
      socklen_t size = sizeof error;
      if (WaitFor(fd, POLLOUT, d) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return fd;
      break;
    }
    // A listener whose queue is full: ask again a little later.
    if (errno != EAGAIN || d.Left() == 0) break;
    poll(nullptr, 0, std::min(d.Left(), 50));
  }
  close(fd);
  return -1;
}

class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() {
    for (int f : fds_) close(f);
    if (fd_ >= 0) close(fd_);
  }

  bool Send(const std::string& bytes, const Deadline& d) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += size_t(n);
      } else if (n < 0 && errno == EINTR) {
      } else if (n < 0 && errno == EAGAIN) {
        if (!WaitFor(fd_, POLLOUT, d)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  // One line of the authentication, without its CR LF.
  bool ReadLine(std::string* line, const Deadline& d) {
    for (;;) {
      const size_t end = in_.find("\r\n");
      if (end != std::string::npos) {
        *line = in_.substr(0, end);
        in_.erase(0, end + 2);
        return true;
      }
      if (in_.size() > kMaxLine || !ReadMore(d)) return false;
    }
  }

  // What has arrived and not been taken yet, and the descriptors that came
  // with it, oldest first.
  std::string& Bytes() { return in_; }
  std::deque<int>& Descriptors() { return fds_; }

  bool ReadMore(const Deadline& d) {
    if (!WaitFor(fd_, POLLIN, d)) return false;
    char buf[4096];
    alignas(cmsghdr) char control[CMSG_SPACE(16 * sizeof(int))];
    iovec io{buf, sizeof buf};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    ssize_t n;
    do n = recvmsg(fd_, &m, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int f;
        std::memcpy(&f, CMSG_DATA(c) + i * sizeof(int), sizeof f);
        fds_.push_back(f);
      }
    }
    // Descriptors that did not fit were closed by the system: the messages no
    // longer match them.
    if (m.msg_flags & MSG_CTRUNC) return false;
    in_.append(buf, size_t(n));
    return in_.size() <= 2 * size_t(kMaxMessage);
  }

 private:
  int fd_;
  std::string in_;
  std::deque<int> fds_;
};

// The little-endian wire form of a message.
class Writer {
 public:
  void Align(size_t n) {
    while (b_.size() % n) b_.push_back('\0');
  }
  void U8(uint8_t v) { b_.push_back(char(v)); }
  void U32(uint32_t v) {
    Align(4);
    for (int i = 0; i < 4; ++i) b_.push_back(char(v >> (8 * i)));
  }
  void String(const std::string& s) {
    U32(uint32_t(s.size()));
    b_ += s;
    b_.push_back('\0');
  }
  void Signature(const std::string& s) {
    U8(uint8_t(s.size()));
    b_ += s;
    b_.push_back('\0');
  }
  std::string& Bytes() { return b_; }

 private:
  std::string b_;
};

std::string MethodCall(uint32_t serial, const char* destination, const char* path, const char* interface,
                       const char* member, const std::vector<std::string>& strings) {
  Writer body;
  for (const std::string& s : strings) body.String(s);
  Writer m;
  m.U8('l');
  m.U8(kMethodCall);
  m.U8(0);
  m.U8(1);
  m.U32(uint32_t(body.Bytes().size()));
  m.U32(serial);
  m.U32(0);  // the length of the header fields, below
  const size_t fieldsStart = m.Bytes().size();
  auto field = [&m](uint8_t code, char type, const std::string& value) {
    m.Align(8);
    m.U8(code);
    m.Signature(std::string(1, type));
    if (type == 'g')
      m.Signature(value);
    else
      m.String(value);
  };
  field(1, 'o', path);
  field(2, 's', interface);
  field(3, 's', member);
  field(6, 's', destination);
  if (!strings.empty()) field(8, 'g', std::string(strings.size(), 's'));
  const uint32_t fieldsLength = uint32_t(m.Bytes().size() - fieldsStart);
  for (int i = 0; i < 4; ++i) m.Bytes()[12 + i] = char(fieldsLength >> (8 * i));
  m.Align(8);
  return m.Bytes() + body.Bytes();
}

struct Message {
  uint8_t type = 0;
  bool isReply = false;
  uint32_t replySerial = 0;
  uint32_t fdCount = 0;
  std::string signature, body;
  bool bigEndian = false;
  uint32_t U32(const std::string& b, size_t at) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint32_t byte = uint8_t(b[at + size_t(i)]);
      v |= bigEndian ? byte << (8 * (3 - i)) : byte << (8 * i);
    }
    return v;
  }
};

// Takes one whole message off the front of `in`: 1 taken, 0 more bytes needed,
// -1 not a message.
int TakeMessage(std::string& in, Message* m) {
  if (in.size() < 16) return 0;
  if (in[0] != 'l' && in[0] != 'B') return -1;
  m->bigEndian = in[0] == 'B';
  if (in[3] != 1) return -1;
  const uint32_t bodyLength = m->U32(in, 4), fieldsLength = m->U32(in, 12);
  if (bodyLength > kMaxMessage || fieldsLength > kMaxMessage) return -1;
  const size_t fieldsEnd = 16 + size_t(fieldsLength);
  const size_t bodyStart = (fieldsEnd + 7) & ~size_t(7);
  const size_t total = bodyStart + bodyLength;
  if (total > kMaxMessage) return -1;
  if (in.size() < total) return 0;
  m->type = uint8_t(in[1]);
  size_t at = 16;
  while (at < fieldsEnd) {
    at = (at + 7) & ~size_t(7);
    if (at + 2 > fieldsEnd) return -1;
    const uint8_t code = uint8_t(in[at++]);
    const size_t signatureLength = uint8_t(in[at++]);
    if (at + signatureLength + 1 > fieldsEnd) return -1;
    const std::string type = in.substr(at, signatureLength);
    at += signatureLength + 1;
    std::string text;
    uint32_t number = 0;
    if (type == "s" || type == "o") {
      at = (at + 3) & ~size_t(3);
      if (at + 4 > fieldsEnd) return -1;
      const size_t length = m->U32(in, at);
      at += 4;
      if (length > fieldsEnd || at + length + 1 > fieldsEnd) return -1;
      text = in.substr(at, length);
      at += length + 1;
    } else if (type == "g") {
      if (at + 1 > fieldsEnd) return -1;
      const size_t length = uint8_t(in[at++]);
      if (at + length + 1 > fieldsEnd) return -1;
      text = in.substr(at, length);
      at += length + 1;
    } else if (type == "u") {
      at = (at + 3) & ~size_t(3);
      if (at + 4 > fieldsEnd) return -1;
      number = m->U32(in, at);
      at += 4;
    } else {
      return -1;
    }
    if (code == 5) m->isReply = true, m->replySerial = number;
    if (code == 8) m->signature = text;
    if (code == 9) m->fdCount = number;
  }
  m->body = in.substr(bodyStart, bodyLength);
  in.erase(0, total);
  return 1;
}

std::string HexOfDecimal(unsigned long v) {
  char digits[32], out[64] = "";
  std::snprintf(digits, sizeof digits, "%lu", v);
  for (size_t i = 0; digits[i]; ++i) std::snprintf(out + 2 * i, 3, "%02x", unsigned(uint8_t(digits[i])));
  return out;
}

int Ask(Connection& c, const std::string& what, const std::string& who, const std::string& why,
        const std::string& mode, const Deadline& d) {
  // The credentials byte, then EXTERNAL with the user number the bus sees (the
  // effective one); descriptors must be allowed, since the lock is one.
  std::string line;
  if (!c.Send(std::string(1, '\0') + "AUTH EXTERNAL " + HexOfDecimal(geteuid()) + "\r\n", d) ||
      !c.ReadLine(&line, d) || line.compare(0, 3, "OK ") != 0)
    return -1;
  if (!c.Send("NEGOTIATE_UNIX_FD\r\n", d) || !c.ReadLine(&line, d) || line != "AGREE_UNIX_FD") return -1;
  const std::string calls =
      "BEGIN\r\n" +
      MethodCall(kHelloSerial, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", {}) +
      MethodCall(kInhibitSerial, "org.freedesktop.login1", "/org/freedesktop/login1",
                 "org.freedesktop.login1.Manager", "Inhibit", {what, who, why, mode});
  if (!c.Send(calls, d)) return -1;
  for (;;) {
    Message m;
    const int taken = TakeMessage(c.Bytes(), &m);
    if (taken < 0) return -1;
    if (taken == 0) {
      if (!c.ReadMore(d)) return -1;
      continue;
    }
    // A message's descriptors came with its first bytes.
    std::deque<int>& fds = c.Descriptors();
    if (m.fdCount > fds.size()) return -1;
    std::vector<int> own(fds.begin(), fds.begin() + m.fdCount);
    fds.erase(fds.begin(), fds.begin() + m.fdCount);
    int lock = -1;
    bool done = false;
    if (m.isReply && m.type == kError && (m.replySerial == kHelloSerial || m.replySerial == kInhibitSerial)) {
      done = true;  // no login manager, or a refusal
    } else if (m.isReply && m.type == kMethodReturn && m.replySerial == kInhibitSerial) {
      done = true;
      if (m.signature == "h" && m.body.size() >= 4) {
        const uint32_t index = m.U32(m.body, 0);
        if (index < own.size()) lock = own[index];
      }
    }
    for (int f : own)
      if (f != lock) close(f);
    if (done) return lock;
  }
}
}  // namespace

int AskLoginManagerForLock(const std::string& what, const std::string& who, const std::string& why,
                           const std::string& mode, int timeoutMs) {
  const Deadline d(timeoutMs);
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  for (const sockaddr_un& a :
       SocketAddresses(address && *address ? address : "unix:path=/var/run/dbus/system_bus_socket")) {
    const int fd = Connect(a, d);
    if (fd < 0) continue;
    Connection c(fd);
    return Ask(c, what, who, why, mode, d);
  }
  return -1;
}

// The parts of the POSIX platform that differ in the portable Linux program (QUILLET_PORTABLE):
// a static program, whose C library must not load the system's NSS modules or other shared
// objects. Host names are resolved by c-ares, which reads /etc/hosts and /etc/resolv.conf
// itself, and no shared library is ever loaded.
#include <ares.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>

#include <cerrno>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/platform.h"

namespace quillet::base {
namespace {

struct Lookup {
  bool done = false;
  int status = ARES_SUCCESS;
  std::vector<std::string> addresses;
};

void onAddresses(void* arg, int status, int /*timeouts*/, ares_addrinfo* found) {
  auto* lookup = static_cast<Lookup*>(arg);
  lookup->done = true;
  lookup->status = status;
  if (found == nullptr) return;
  for (ares_addrinfo_node* node = found->nodes; node != nullptr; node = node->ai_next) {
    char text[INET6_ADDRSTRLEN];
    const void* bytes = nullptr;
    if (node->ai_family == AF_INET) {
      bytes = &reinterpret_cast<const sockaddr_in*>(node->ai_addr)->sin_addr;
    } else if (node->ai_family == AF_INET6) {
      bytes = &reinterpret_cast<const sockaddr_in6*>(node->ai_addr)->sin6_addr;
    }
    if (bytes != nullptr && ::inet_ntop(node->ai_family, bytes, text, sizeof text) != nullptr) {
      lookup->addresses.emplace_back(text);
    }
  }
  ares_freeaddrinfo(found);
}

// Runs the channel's queries until the lookup has its answer; c-ares's own timeouts and retries
// (from /etc/resolv.conf) bound the wait.
void waitFor(ares_channel channel, const Lookup& lookup) {
  while (!lookup.done) {
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    pollfd fds[ARES_GETSOCK_MAXNUM];
    nfds_t count = 0;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = 0;
      if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
      if (events != 0) fds[count++] = pollfd{.fd = sockets[i], .events = events, .revents = 0};
    }
    timeval most{.tv_sec = 1, .tv_usec = 0};
    timeval left{};
    timeval* wait = ares_timeout(channel, &most, &left);
    int ms = static_cast<int>(wait->tv_sec * 1000 + (wait->tv_usec + 999) / 1000);
    int ready = ::poll(fds, count, ms);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // timeouts
      continue;
    }
    for (nfds_t i = 0; i < count; ++i) {
      bool readable = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      bool writable = (fds[i].revents & POLLOUT) != 0;
      if (readable || writable) {
        ares_process_fd(channel, readable ? fds[i].fd : ARES_SOCKET_BAD,
                        writable ? fds[i].fd : ARES_SOCKET_BAD);
      }
    }
  }
}

}  // namespace

Result<std::vector<std::string>> ResolveHostAddresses(const std::string& host) {
  static const int library = ares_library_init(ARES_LIB_INIT_ALL);
  if (library != ARES_SUCCESS) return Status::Error(ares_strerror(library));
  ares_channel channel = nullptr;
  if (int rc = ares_init_options(&channel, nullptr, 0); rc != ARES_SUCCESS) {
    return Status::Error(ares_strerror(rc));
  }
  Lookup lookup;
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  ares_getaddrinfo(channel, host.c_str(), nullptr, &hints, onAddresses, &lookup);
  waitFor(channel, lookup);
  ares_destroy(channel);
  if (!lookup.done) return Status::Error("the name lookup was interrupted");
  if (lookup.status != ARES_SUCCESS) return Status::Error(ares_strerror(lookup.status));
  return std::move(lookup.addresses);
}

Result<void*> LoadSharedLibrary(const char* name, std::span<const char* const> /*load_switches*/) {
  return Status::Error(std::string("cannot load ") + name +
                       ": this program links its libraries in and loads none");
}

void* SharedLibrarySymbol(void* /*library*/, const char* /*name*/) { return nullptr; }

}  // namespace quillet::base

// The C library's name-service entry points that the linked libraries refer to but never call
// in this program: OpenSSL's socket helpers (BIO_lookup, BIO_gethostbyname, the host names of a
// BIO_ADDR; libcurl connects and resolves itself) and c-ares's service-name lookups (libcurl
// asks with port numbers, ARES_AI_NUMERICSERV, and the lookup above with none). Defined here,
// they fail at once, and glibc's own versions, which would load the system's NSS modules into a
// static program, are never linked in. The link stops on any other such function that glibc
// marks (cmake/static_libraries.cmake); getnameinfo carries no such mark, hence its place here.
extern "C" {

int getaddrinfo(const char* /*name*/, const char* /*service*/, const struct addrinfo* /*hints*/,
                struct addrinfo** result) {
  *result = nullptr;
  return EAI_FAIL;
}

void freeaddrinfo(struct addrinfo* /*list*/) noexcept {}

int getnameinfo(const struct sockaddr* /*address*/, socklen_t /*length*/, char* /*host*/,
                socklen_t /*host_length*/, char* /*service*/, socklen_t /*service_length*/,
                int /*flags*/) {
  return EAI_FAIL;
}

struct hostent* gethostbyname(const char* /*name*/) {
  h_errno = NO_RECOVERY;
  return nullptr;
}

int getservbyname_r(const char* /*name*/, const char* /*proto*/, struct servent* /*result_buf*/,
                    char* /*buf*/, size_t /*buflen*/, struct servent** result) {
  *result = nullptr;
  return ENOENT;
}

int getservbyport_r(int /*port*/, const char* /*proto*/, struct servent* /*result_buf*/,
                    char* /*buf*/, size_t /*buflen*/, struct servent** result) {
  *result = nullptr;
  return ENOENT;
}

}  // extern "C"

/* Where a network client's time goes, for scripts/bench: loaded with LD_PRELOAD into quillet or
 * the floor, it notes when the process's first code ran, when it opened its first connection,
 * when the last byte arrived on any connection and when the process ended, and how long each
 * dlopen took. At exit it appends one line of name=milliseconds pairs to the file named by
 * BENCH_TIMELINE (nothing without it):
 *
 *   connect=15.5 last_byte=135.2 exit=142.1 dlopen:libcrypto.so.3=2.7 dlopen:libcurl.so.4=8.0
 *
 * With BENCH_CONNECTIONS naming a file as well, it appends one line per connection there, in
 * the order they were opened, and one line "run" after them:
 *
 *   lookup=0.40-0.52 connect=20.10 tls=20.12-71.30 sent=71.41 first_byte=122.03 last_byte=140.20
 *
 * lookup: the first name lookup of the run (getaddrinfo), its start and end; connect: connect()
 * called; tls: the first and the completing call of OpenSSL's client handshake on the socket;
 * sent: the first request's bytes handed to the socket once it was connected (and its handshake
 * done); first_byte and last_byte: the first byte received after that and the last one.
 * A value not seen is -1.
 *
 * Times count from the library's constructor, which runs once the loader has mapped the program
 * and the libraries it starts with. Only calls through the C library's exported functions (and
 * libssl's SSL_connect) are seen, which is how libcurl and OpenSSL reach their sockets.
 * Measurement only: nothing here changes what a call does. */
#include <dlfcn.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static double start_ms;
static double connect_ms = -1;
static double last_byte_ms = -1;
static char loads[2048];
static size_t loads_used;

/* Sockets that connect() was called on, so that read() on them counts as a byte received. */
enum { kTrackedFds = 4096 };
static unsigned char connected[kTrackedFds];

/* What happened on each connection, in the order they were opened. */
struct connection {
  double connect, tls_start, tls_end, sent, first_byte, last_byte;
  int tls; /* a TLS handshake was begun on it */
};
enum { kConnections = 256 };
static struct connection connections[kConnections];
static int connection_count;
static int connection_of[kTrackedFds]; /* index + 1 into connections; 0: none */
static double lookup_start = -1, lookup_end = -1;
static int last_io_fd = -1; /* the socket of the latest send or receive */

static struct connection *connection_for(int fd) {
  if (fd < 0 || fd >= kTrackedFds || connection_of[fd] == 0) return NULL;
  return &connections[connection_of[fd] - 1];
}

/* A request's bytes handed to the socket: counts once the connection is ready for it. */
static void request_bytes(int fd, ssize_t bytes, double at) {
  last_io_fd = fd;
  struct connection *c = connection_for(fd);
  if (c == NULL || bytes <= 0 || c->sent >= 0) return;
  if (c->tls && c->tls_end < 0) return; /* a handshake message */
  c->sent = at;
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6 - start_ms;
}

static void *next_symbol(const char *name) {
  void *symbol = dlsym(RTLD_NEXT, name);
  if (symbol == NULL) abort();
  return symbol;
}

static void received(int fd, ssize_t bytes) {
  last_io_fd = fd;
  if (bytes <= 0) return;
  last_byte_ms = now_ms();
  struct connection *c = connection_for(fd);
  if (c == NULL || c->sent < 0) return;
  if (c->first_byte < 0) c->first_byte = last_byte_ms;
  c->last_byte = last_byte_ms;
}

__attribute__((constructor)) static void timeline_start(void) {
  start_ms = 0;
  start_ms = now_ms();
}

int connect(int fd, const struct sockaddr *address, socklen_t length) {
  static int (*real)(int, const struct sockaddr *, socklen_t);
  if (real == NULL) real = (int (*)(int, const struct sockaddr *, socklen_t))next_symbol("connect");
  double at = now_ms();
  if (connect_ms < 0) connect_ms = at;
  if (fd >= 0 && fd < kTrackedFds) {
    connected[fd] = 1;
    if (connection_count < kConnections && address->sa_family != AF_UNIX) {
      connections[connection_count] = (struct connection){at, -1, -1, -1, -1, -1, 0};
      connection_of[fd] = ++connection_count;
    }
  }
  return real(fd, address, length);
}

ssize_t recv(int fd, void *buffer, size_t size, int flags) {
  static ssize_t (*real)(int, void *, size_t, int);
  if (real == NULL) real = (ssize_t(*)(int, void *, size_t, int))next_symbol("recv");
  ssize_t bytes = real(fd, buffer, size, flags);
  received(fd, bytes);
  return bytes;
}

ssize_t recvfrom(int fd, void *buffer, size_t size, int flags, struct sockaddr *from,
                 socklen_t *from_length) {
  static ssize_t (*real)(int, void *, size_t, int, struct sockaddr *, socklen_t *);
  if (real == NULL) {
    real = (ssize_t(*)(int, void *, size_t, int, struct sockaddr *, socklen_t *))next_symbol(
        "recvfrom");
  }
  ssize_t bytes = real(fd, buffer, size, flags, from, from_length);
  received(fd, bytes);
  return bytes;
}

ssize_t read(int fd, void *buffer, size_t size) {
  static ssize_t (*real)(int, void *, size_t);
  if (real == NULL) real = (ssize_t(*)(int, void *, size_t))next_symbol("read");
  ssize_t bytes = real(fd, buffer, size);
  if (fd >= 0 && fd < kTrackedFds && connected[fd]) received(fd, bytes);
  return bytes;
}

ssize_t send(int fd, const void *buffer, size_t size, int flags) {
  static ssize_t (*real)(int, const void *, size_t, int);
  if (real == NULL) real = (ssize_t(*)(int, const void *, size_t, int))next_symbol("send");
  ssize_t bytes = real(fd, buffer, size, flags);
  request_bytes(fd, bytes, now_ms());
  return bytes;
}

ssize_t sendto(int fd, const void *buffer, size_t size, int flags, const struct sockaddr *to,
               socklen_t to_length) {
  static ssize_t (*real)(int, const void *, size_t, int, const struct sockaddr *, socklen_t);
  if (real == NULL) {
    real = (ssize_t(*)(int, const void *, size_t, int, const struct sockaddr *,
                       socklen_t))next_symbol("sendto");
  }
  ssize_t bytes = real(fd, buffer, size, flags, to, to_length);
  request_bytes(fd, bytes, now_ms());
  return bytes;
}

ssize_t write(int fd, const void *buffer, size_t size) {
  static ssize_t (*real)(int, const void *, size_t);
  if (real == NULL) real = (ssize_t(*)(int, const void *, size_t))next_symbol("write");
  ssize_t bytes = real(fd, buffer, size);
  if (fd >= 0 && fd < kTrackedFds && connected[fd]) request_bytes(fd, bytes, now_ms());
  return bytes;
}

int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                struct addrinfo **found) {
  static int (*real)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
  if (real == NULL) {
    real = (int (*)(const char *, const char *, const struct addrinfo *,
                    struct addrinfo **))next_symbol("getaddrinfo");
  }
  double begun = now_ms();
  int result = real(node, service, hints, found);
  if (lookup_start < 0) {
    lookup_start = begun;
    lookup_end = now_ms();
  }
  return result;
}

/* OpenSSL's client handshake, seen where the program or libcurl calls it. libssl may have been
 * opened with dlopen into a scope of its own, so the real function is looked up in it. The
 * socket is the one the call sent or received on (libcurl gives OpenSSL its own I/O methods,
 * so the SSL object knows no descriptor). */
int SSL_connect(void *ssl) {
  static int (*real)(void *);
  if (real == NULL) {
    void *library = dlopen("libssl.so.3", RTLD_LAZY | RTLD_NOLOAD);
    real = library != NULL ? (int (*)(void *))dlsym(library, "SSL_connect") : NULL;
    if (real == NULL) abort();
  }
  double begun = now_ms();
  last_io_fd = -1;
  int result = real(ssl);
  struct connection *c = connection_for(last_io_fd);
  if (c != NULL && !c->tls) {
    /* What was sent and received so far was the handshake's, not an exchange's. */
    c->tls = 1;
    c->tls_start = begun;
    c->sent = c->first_byte = c->last_byte = -1;
  }
  if (c != NULL && result == 1 && c->tls_end < 0) c->tls_end = now_ms();
  return result;
}

void *dlopen(const char *file, int mode) {
  static void *(*real)(const char *, int);
  if (real == NULL) real = (void *(*)(const char *, int))next_symbol("dlopen");
  double begun = now_ms();
  void *handle = real(file, mode);
  if (file != NULL && loads_used < sizeof loads) {
    const char *base = strrchr(file, '/');
    int written = snprintf(loads + loads_used, sizeof loads - loads_used, " dlopen:%s=%.2f",
                           base ? base + 1 : file, now_ms() - begun);
    if (written > 0) loads_used += (size_t)written;
  }
  return handle;
}

__attribute__((destructor)) static void timeline_end(void) {
  const char *path = getenv("BENCH_TIMELINE");
  if (path == NULL || *path == '\0') return;
  FILE *out = fopen(path, "a");
  if (out == NULL) return;
  double exit_ms = now_ms();
  fprintf(out, "connect=%.2f last_byte=%.2f exit=%.2f%s\n", connect_ms, last_byte_ms, exit_ms,
          loads);
  fclose(out);
  const char *each = getenv("BENCH_CONNECTIONS");
  if (each == NULL || *each == '\0' || (out = fopen(each, "a")) == NULL) return;
  for (int i = 0; i < connection_count; i++) {
    const struct connection *c = &connections[i];
    fprintf(out,
            "lookup=%.2f-%.2f connect=%.2f tls=%.2f-%.2f sent=%.2f first_byte=%.2f "
            "last_byte=%.2f\n",
            lookup_start, lookup_end, c->connect, c->tls_start, c->tls_end, c->sent, c->first_byte,
            c->last_byte);
  }
  fprintf(out, "run exit=%.2f\n", exit_ms);
  fclose(out);
}

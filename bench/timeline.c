/* Where a network client's time goes, for scripts/bench: loaded with LD_PRELOAD into quillet or
 * the floor, it notes when the process's first code ran, when it opened its first connection,
 * when the last byte arrived on any connection and when the process ended, and how long each
 * dlopen took. At exit it appends one line of name=milliseconds pairs to the file named by
 * BENCH_TIMELINE (nothing without it):
 *
 *   connect=15.5 last_byte=135.2 exit=142.1 dlopen:libcrypto.so.3=2.7 dlopen:libcurl.so.4=8.0
 *
 * Times count from the library's constructor, which runs once the loader has mapped the program
 * and the libraries it starts with. Only calls through the C library's exported functions are
 * seen, which is how libcurl and OpenSSL reach their sockets. Measurement only: nothing here
 * changes what a call does. */
#include <dlfcn.h>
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

static void received(ssize_t bytes) {
  if (bytes > 0) last_byte_ms = now_ms();
}

__attribute__((constructor)) static void timeline_start(void) {
  start_ms = 0;
  start_ms = now_ms();
}

int connect(int fd, const struct sockaddr *address, socklen_t length) {
  static int (*real)(int, const struct sockaddr *, socklen_t);
  if (real == NULL) real = (int (*)(int, const struct sockaddr *, socklen_t))next_symbol("connect");
  if (connect_ms < 0) connect_ms = now_ms();
  if (fd >= 0 && fd < kTrackedFds) connected[fd] = 1;
  return real(fd, address, length);
}

ssize_t recv(int fd, void *buffer, size_t size, int flags) {
  static ssize_t (*real)(int, void *, size_t, int);
  if (real == NULL) real = (ssize_t(*)(int, void *, size_t, int))next_symbol("recv");
  ssize_t bytes = real(fd, buffer, size, flags);
  received(bytes);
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
  received(bytes);
  return bytes;
}

ssize_t read(int fd, void *buffer, size_t size) {
  static ssize_t (*real)(int, void *, size_t);
  if (real == NULL) real = (ssize_t(*)(int, void *, size_t))next_symbol("read");
  ssize_t bytes = real(fd, buffer, size);
  if (fd >= 0 && fd < kTrackedFds && connected[fd]) received(bytes);
  return bytes;
}

int close(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))next_symbol("close");
  if (fd >= 0 && fd < kTrackedFds) connected[fd] = 0;
  return real(fd);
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
  fprintf(out, "connect=%.2f last_byte=%.2f exit=%.2f%s\n", connect_ms, last_byte_ms, now_ms(),
          loads);
  fclose(out);
}

/* The floor of the search benchmark: fetch every Scan page of qbx_accounts and drop it.
 *
 * One keep-alive HTTP/1.1 connection, one Scan request per page, ExclusiveStartKey lifted out of
 * the previous answer by matching its braces; nothing else of an answer is looked at: no JSON
 * parser, no libcurl, no matching, no output. Built twice from this file: `floor` speaks plain
 * HTTP; `floor_tls` (FLOOR_TLS defined) speaks HTTPS through OpenSSL's libssl, verifying the
 * server against AWS_CA_BUNDLE as quillet does. The endpoint comes from AWS_ENDPOINT_URL_DYNAMODB
 * (http://HOST:PORT, or https:// for floor_tls). The local DynamoDB checks no signatures, so the
 * Authorization header is well formed but signs nothing.
 *
 *   floor [--stats]     --stats prints "pages=P bytes=B" (answer bodies) on standard error
 */
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#ifdef FLOOR_TLS
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#define SCHEME "https://"
#else
#define SCHEME "http://"
#endif

static const char kKey[] = "\"LastEvaluatedKey\":";

static void die(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("floor: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  exit(1);
}

/* The connection: a socket, and under floor_tls the TLS session over it. */
static int sock = -1;
#ifdef FLOOR_TLS
static SSL* tls;
#endif

static void sendAll(const char* data, size_t size) {
  while (size > 0) {
#ifdef FLOOR_TLS
    int n = SSL_write(tls, data, (int)size);
#else
    ssize_t n = send(sock, data, size, 0);
#endif
    if (n <= 0) die("send failed");
    data += n;
    size -= (size_t)n;
  }
}

static size_t receive(char* into, size_t room) {
#ifdef FLOOR_TLS
  int n = SSL_read(tls, into, room > 1 << 30 ? 1 << 30 : (int)room);
#else
  ssize_t n = recv(sock, into, room, 0);
#endif
  if (n <= 0) die("the connection closed in an answer");
  return (size_t)n;
}

static void connectTo(const char* host, const char* port) {
  struct addrinfo hints = {0}, *found;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(host, port, &hints, &found) != 0) die("cannot resolve %s", host);
  sock = socket(found->ai_family, SOCK_STREAM, 0);
  if (sock < 0 || connect(sock, found->ai_addr, found->ai_addrlen) != 0)
    die("cannot connect to %s:%s", host, port);
  freeaddrinfo(found);
  int one = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
#ifdef FLOOR_TLS
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  const char* bundle = getenv("AWS_CA_BUNDLE");
  if (context == NULL || bundle == NULL || SSL_CTX_load_verify_locations(context, bundle, NULL) != 1)
    die("cannot load the CA bundle named by AWS_CA_BUNDLE");
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, NULL);
  tls = SSL_new(context);
  X509_VERIFY_PARAM* check = SSL_get0_param(tls);
  if (X509_VERIFY_PARAM_set1_ip_asc(check, host) != 1) {
    X509_VERIFY_PARAM_set1_host(check, host, 0);
    SSL_set_tlsext_host_name(tls, host); /* server names only, never an address */
  }
  SSL_set_fd(tls, sock);
  if (SSL_connect(tls) != 1) {
    ERR_print_errors_fp(stderr);
    die("the TLS handshake failed");
  }
#endif
}

/* The answer buffer, kept across pages. */
static char* buffer;
static size_t capacity;

static void reserve(size_t size) {
  if (size <= capacity) return;
  capacity = size > 2 * capacity ? size : 2 * capacity;
  buffer = realloc(buffer, capacity);
  if (buffer == NULL) die("out of memory");
}

/* Reads one answer; returns its body (in `buffer`) and sets *body_size. */
static const char* readAnswer(size_t* body_size) {
  size_t have = 0;
  char* end = NULL;
  reserve(64 << 10);
  while (end == NULL) {
    if (have + 1 == capacity) reserve(capacity + 1);
    have += receive(buffer + have, capacity - 1 - have);
    buffer[have] = '\0';
    end = memmem(buffer, have, "\r\n\r\n", 4);
  }
  size_t head = (size_t)(end - buffer) + 4;
  if (strncmp(buffer, "HTTP/1.1 200", 12) != 0) die("answer: %.*s", (int)(head - 4), buffer);
  const char* length = NULL;
  for (const char* line = strstr(buffer, "\r\n"); line != NULL && line < end;
       line = strstr(line + 2, "\r\n")) {
    if (strncasecmp(line + 2, "content-length:", 15) == 0) length = line + 17;
  }
  if (length == NULL) die("an answer without Content-Length");
  size_t total = head + strtoull(length, NULL, 10);
  reserve(total);
  while (have < total) have += receive(buffer + have, total - have);
  *body_size = total - head;
  return buffer + head;
}

/* The JSON object after LastEvaluatedKey, found by its braces; NULL on the last page. No item
 * value in the table holds the member name, so its first occurrence is the member itself. */
static const char* lastEvaluatedKey(const char* body, size_t size, size_t* key_size) {
  const char* at = memmem(body, size, kKey, sizeof kKey - 1);
  if (at == NULL) return NULL;
  const char* start = at + sizeof kKey - 1;
  const char* end = body + size;
  int depth = 0;
  for (const char* p = start; p < end; ++p) {
    if (*p == '"') {
      for (++p; p < end && *p != '"'; ++p) p += *p == '\\';
    } else if (*p == '{') {
      ++depth;
    } else if (*p == '}' && --depth == 0) {
      *key_size = (size_t)(p + 1 - start);
      return start;
    }
  }
  die("LastEvaluatedKey does not end");
  return NULL;
}

int main(int argc, char** argv) {
  int stats = argc > 1 && strcmp(argv[1], "--stats") == 0;
  const char* url = getenv("AWS_ENDPOINT_URL_DYNAMODB");
  if (url == NULL || strncmp(url, SCHEME, strlen(SCHEME)) != 0)
    die("set AWS_ENDPOINT_URL_DYNAMODB to %sHOST:PORT", SCHEME);
  char host[256];
  const char* authority = url + strlen(SCHEME);
  size_t authority_size = strcspn(authority, "/");
  const char* colon = memchr(authority, ':', authority_size);
  if (colon == NULL || (size_t)(colon - authority) >= sizeof host) die("no port in %s", url);
  memcpy(host, authority, (size_t)(colon - authority));
  host[colon - authority] = '\0';
  char port[16];
  snprintf(port, sizeof port, "%.*s", (int)(authority + authority_size - colon - 1), colon + 1);
  connectTo(host, port);

  char* request = NULL;
  size_t request_capacity = 0;
  const char* key = NULL;
  size_t key_size = 0, pages = 0, bytes = 0;
  do {
    size_t need = 512 + key_size;
    if (need > request_capacity) {
      request_capacity = need;
      request = realloc(request, request_capacity);
      if (request == NULL) die("out of memory");
    }
    char body[64 << 10];
    int body_size = key == NULL ? snprintf(body, sizeof body, "{\"TableName\":\"qbx_accounts\"}")
                                : snprintf(body, sizeof body,
                                           "{\"TableName\":\"qbx_accounts\","
                                           "\"ExclusiveStartKey\":%.*s}",
                                           (int)key_size, key);
    if (body_size < 0 || (size_t)body_size >= sizeof body) die("the page key is too long");
    int head = snprintf(
        request, request_capacity,
        "POST / HTTP/1.1\r\nHost: %.*s\r\nContent-Type: application/x-amz-json-1.0\r\n"
        "X-Amz-Target: DynamoDB_20120810.Scan\r\nX-Amz-Date: 20260101T000000Z\r\n"
        "Authorization: AWS4-HMAC-SHA256 Credential=local/20260101/us-east-1/dynamodb/"
        "aws4_request, SignedHeaders=content-type;host;x-amz-date;x-amz-target, Signature=00\r\n"
        "Content-Length: %d\r\n\r\n",
        (int)authority_size, authority, body_size);
    sendAll(request, (size_t)head);
    sendAll(body, (size_t)body_size);
    size_t size;
    const char* answer = readAnswer(&size);
    ++pages;
    bytes += size;
    key = lastEvaluatedKey(answer, size, &key_size);
  } while (key != NULL);
  if (stats) fprintf(stderr, "pages=%zu bytes=%zu\n", pages, bytes);
  return 0;
}

#include "aws/core/tls_distrust.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <set>
#include <string>

#include "base/platform.h"

namespace quillet::aws {
namespace {

// The DER encoding of a certificate or of its public key; empty when it cannot be made.
template <typename T, typename Encode>
std::string derOf(T* value, Encode encode) {
  unsigned char* out = nullptr;
  int length = encode(value, &out);
  if (length <= 0 || out == nullptr) return "";
  std::string der(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
  OPENSSL_free(out);
  return der;
}

std::string certificateDer(X509* certificate) { return derOf(certificate, i2d_X509); }

std::string publicKeyDer(X509* certificate) {
  X509_PUBKEY* key = X509_get_X509_PUBKEY(certificate);
  return key == nullptr ? "" : derOf(key, i2d_X509_PUBKEY);
}

struct Distrusted {
  std::set<std::string> certificates;
  std::set<std::string> keys;
};

// The system's list, read at the first handshake and kept for the run.
const Distrusted& distrusted() {
  static const Distrusted list = [] {
    Distrusted out;
    for (std::string& der : base::DistrustedCertificates()) {
      const auto* at = reinterpret_cast<const unsigned char*>(der.data());
      if (X509* certificate = d2i_X509(nullptr, &at, static_cast<long>(der.size()))) {
        if (std::string key = publicKeyDer(certificate); !key.empty()) out.keys.insert(key);
        X509_free(certificate);
      }
      out.certificates.insert(std::move(der));
    }
    return out;
  }();
  return list;
}

// OpenSSL asks this of each certificate of the chain, the root first.
int verifyCertificate(int verified, X509_STORE_CTX* context) {
  if (verified == 0) return 0;
  const Distrusted& list = distrusted();
  X509* certificate = X509_STORE_CTX_get_current_cert(context);
  if (certificate == nullptr || list.certificates.empty()) return verified;
  if (list.certificates.contains(certificateDer(certificate)) ||
      list.keys.contains(publicKeyDer(certificate))) {
    X509_STORE_CTX_set_error(context, X509_V_ERR_CERT_REJECTED);
    return 0;
  }
  return verified;
}

}  // namespace

CURLcode RefuseDistrustedCertificates(CURL* /*curl*/, void* ssl_ctx, void* /*unused*/) {
  // curl checks the verification's result itself once the handshake is done, before it sends
  // anything; the mode it chose stays.
  auto* context = static_cast<SSL_CTX*>(ssl_ctx);
  SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), verifyCertificate);
  return CURLE_OK;
}

}  // namespace quillet::aws

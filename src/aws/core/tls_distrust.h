// Refusal, inside the TLS handshake, of any certificate chain that holds a certificate the
// system marks as never to be trusted (base::DistrustedCertificates), as its own checks do.
#pragma once

#include <curl/curl.h>

namespace quillet::aws {

// A CURLOPT_SSL_CTX_FUNCTION for curl built with OpenSSL: the handshake's verification also
// fails, as "certificate rejected", on a certificate of the chain (the server's, an
// intermediate or the root) that is distrusted, or that carries a distrusted one's public key.
CURLcode RefuseDistrustedCertificates(CURL* curl, void* ssl_ctx, void* unused);

}  // namespace quillet::aws

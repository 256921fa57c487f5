// OpenSSL's libcrypto, the AWS client's one source of digests, MACs, signatures, key parsing and
// base64. Where the platform opens request libraries at first use (Linux), libcrypto is opened
// by the first call that needs it, so a run that signs nothing never loads it; elsewhere the
// entry points are linked. Internal to the client: crypto.h and base64.h are its callers' face.
#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

// The entry points used, each a member of the same name in CryptoLibrary.
#define QUILLET_CRYPTO_FUNCTIONS(X) \
  X(EVP_MD_fetch)                   \
  X(EVP_Digest)                     \
  X(EVP_MAC_fetch)                  \
  X(EVP_MAC_CTX_new)                \
  X(EVP_MAC_CTX_free)               \
  X(EVP_MAC_init)                   \
  X(EVP_MAC_update)                 \
  X(EVP_MAC_final)                  \
  X(BIO_new_mem_buf)                \
  X(BIO_free_all)                   \
  X(PEM_read_bio_PrivateKey)        \
  X(EVP_PKEY_free)                  \
  X(EVP_PKEY_is_a)                  \
  X(EVP_PKEY_get_group_name)        \
  X(EVP_PKEY_get_bn_param)          \
  X(BN_bn2binpad)                   \
  X(BN_free)                        \
  X(EVP_MD_CTX_new)                 \
  X(EVP_MD_CTX_free)                \
  X(EVP_DigestSignInit)             \
  X(EVP_DigestSign)                 \
  X(d2i_ECDSA_SIG)                  \
  X(ECDSA_SIG_get0_r)               \
  X(ECDSA_SIG_get0_s)               \
  X(ECDSA_SIG_free)                 \
  X(ERR_clear_error)                \
  X(EVP_EncodeBlock)                \
  X(EVP_DecodeBlock)                \
  X(RAND_bytes)

struct CryptoLibrary {
#define QUILLET_CRYPTO_MEMBER(name) decltype(&::name) name;
  QUILLET_CRYPTO_FUNCTIONS(QUILLET_CRYPTO_MEMBER)
#undef QUILLET_CRYPTO_MEMBER
  // The algorithms, fetched once from the default provider.
  EVP_MD* sha256;
  EVP_MD* sha1;
  EVP_MAC* hmac;
};

// The entry points and algorithms, or why libcrypto cannot be loaded or lacks one of them (code
// "CryptoError"). The outcome of the first call holds for the whole run. Safe to call from
// several threads.
base::Result<const CryptoLibrary*, Error> LoadCryptoLibrary();

}  // namespace quillet::aws

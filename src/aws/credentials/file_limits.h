// How much of each file the AWS client reads at most. A larger file is refused with an error
// that names it; it is never loaded whole.
#pragma once

#include <cstddef>

namespace quillet::aws {

// ~/.aws/config and ~/.aws/credentials, or the files their variables name.
inline constexpr size_t kMaxSharedFileBytes = size_t{4} << 20;
// An IAM Identity Center token in ~/.aws/sso/cache.
inline constexpr size_t kMaxSsoCacheFileBytes = size_t{4} << 20;
// The CA bundle of AWS_CA_BUNDLE or ca_bundle; a system's whole bundle is a few hundred KiB,
// and curl takes no larger certificate blob than 8 MB.
inline constexpr size_t kMaxCaBundleBytes = size_t{4} << 20;
// A console sign-in ("aws login") session in ~/.aws/login/cache.
inline constexpr size_t kMaxLoginCacheFileBytes = size_t{4} << 20;
// A web identity token file, a container authorization token file.
inline constexpr size_t kMaxTokenFileBytes = size_t{64} << 10;

}  // namespace quillet::aws

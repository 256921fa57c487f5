// The organisation's constants: the mail suffix every supplied contact address contains, and
// the mail domain under which the organisation's mail system manages account root addresses.
// Both are set when the program is built (QUILLET_ORG_MAIL_SUFFIX, QUILLET_MANAGED_ROOT_DOMAIN).
#pragma once

#include <string_view>

#ifndef QUILLET_ORG_MAIL_SUFFIX
#error "QUILLET_ORG_MAIL_SUFFIX must be defined by the build"
#endif
#ifndef QUILLET_MANAGED_ROOT_DOMAIN
#error "QUILLET_MANAGED_ROOT_DOMAIN must be defined by the build"
#endif

namespace quillet::contacts {

// An at sign followed by the organisation's mail domain, e.g. "@halvorn.com".
inline constexpr std::string_view kOrgMailSuffix = QUILLET_ORG_MAIL_SUFFIX;

// The mail domain of root addresses managed by the organisation's mail system.
inline constexpr std::string_view kManagedRootDomain = QUILLET_MANAGED_ROOT_DOMAIN;

}  // namespace quillet::contacts

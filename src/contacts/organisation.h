// The organisation's constants, set when the program is built: the mail suffix every supplied
// contact address contains, the mail domain under which the organisation's mail system
// manages account root addresses, the organisation's name and its mail system's name.
#pragma once

#include <string_view>

#if !defined(QUILLET_ORG_MAIL_SUFFIX) || !defined(QUILLET_MANAGED_ROOT_DOMAIN) || \
    !defined(QUILLET_ORG_NAME) || !defined(QUILLET_MAIL_SYSTEM_NAME)
#error \
    "the build must define QUILLET_ORG_MAIL_SUFFIX, QUILLET_MANAGED_ROOT_DOMAIN, QUILLET_ORG_NAME and QUILLET_MAIL_SYSTEM_NAME"
#endif

namespace quillet::contacts {

// An at sign followed by the organisation's mail domain, e.g. "@halvorn.com".
inline constexpr std::string_view kOrgMailSuffix = QUILLET_ORG_MAIL_SUFFIX;

// The mail domain of root addresses managed by the organisation's mail system.
inline constexpr std::string_view kManagedRootDomain = QUILLET_MANAGED_ROOT_DOMAIN;

// The organisation's name, as in "is not a Halvorn email address".
inline constexpr std::string_view kOrgName = QUILLET_ORG_NAME;

// The name of the organisation's mail system, as in the report's notice.
inline constexpr std::string_view kMailSystemName = QUILLET_MAIL_SYSTEM_NAME;

}  // namespace quillet::contacts

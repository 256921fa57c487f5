// A session: the client settings and credentials found by the AWS default chain, and the
// one HTTP connection that every request of the run shares.
#pragma once

#include <memory>
#include <string>

#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

class Session;

// Opens a session from the environment and the AWS shared files. Credentials are resolved
// at the first request, not here. Fails when the settings cannot be read.
base::Result<std::unique_ptr<Session>, Error> NewSession();

}  // namespace quillet::aws

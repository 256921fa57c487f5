#include "aws/error.h"

#include <gtest/gtest.h>

namespace quillet::aws {
namespace {

TEST(ErrorTest, TextFormat) {
  Error service{.code = "ResourceNotFoundException",
                .message = "Requested resource not found",
                .status_code = 400,
                .request_id = "ABC123"};
  Error plain{.code = "NoCredentialProviders", .message = "no valid providers in chain"};
  Error wrapped = WrapError("RequestError", "send request failed",
                            Error{.code = "Couldn't connect to server", .message = "refused"});
  Error twice = WrapError("SerializationError", "outer", service);

  EXPECT_EQ(service.Text(),
            "ResourceNotFoundException: Requested resource not found\n"
            "\tstatus code: 400, request id: ABC123");
  EXPECT_EQ(plain.Text(), "NoCredentialProviders: no valid providers in chain");
  EXPECT_EQ(wrapped.Text(),
            "RequestError: send request failed\n"
            "caused by: Couldn't connect to server: refused");
  EXPECT_EQ(twice.Text(),
            "SerializationError: outer\n"
            "caused by: ResourceNotFoundException: Requested resource not found\n"
            "\tstatus code: 400, request id: ABC123");
}

}  // namespace
}  // namespace quillet::aws

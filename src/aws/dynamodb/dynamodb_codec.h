// DynamoDB's JSON protocol (awsJson1_0): request bodies, response bodies, error answers and
// the x-amz-crc32 response checksum. Members a request leaves empty are not sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "aws/core/http.h"
#include "aws/dynamodb_client.h"
#include "aws/error.h"
#include "base/result.h"

namespace quillet::aws {

std::string EncodeGetItemRequest(const GetItemRequest& request);
std::string EncodeScanRequest(const ScanRequest& request);
std::string EncodeUpdateItemRequest(const UpdateItemRequest& request);

// The decoders read a successful answer's body. They fail with code "SerializationError" and the
// answer's status and request ID when the body is not the JSON they expect; they never crash.
base::Result<GetItemResponse, Error> DecodeGetItemResponse(const HttpResponse& response);
base::Result<ScanResponse, Error> DecodeScanResponse(const HttpResponse& response);
// Decodes a Scan answer for the visitor: its LastEvaluatedKey, then (unless the visitor stops)
// its items one at a time, so that one decoded item is held at a time. Fails as
// DecodeScanResponse does, after handing over the items before a malformed one. A page must
// hold Items (an array), Count (their number) and ScannedCount (no smaller than Count), as
// DynamoDB's always do; one that does not fails before the visitor sees any of it.
base::Result<void, Error> DecodeScanPage(const HttpResponse& response, const ScanVisitor& visitor);
// The LastEvaluatedKey of a Scan answer, read from the few kilobytes before or after the items
// without parsing them; nullopt when neither holds one that reads cleanly as a member of the
// body's object. A hint only: the key that DecodeScanPage gives is the answer's.
std::optional<Item> PeekLastEvaluatedKey(std::string_view body);
base::Result<UpdateItemResponse, Error> DecodeUpdateItemResponse(const HttpResponse& response);

// The error of an answer that is not a success: the code from the body's __type (the name after
// '#') or the x-amzn-ErrorType header, the body's message (or Message), the HTTP status and the
// x-amzn-RequestId header. A body that is not JSON still gives an error ("UnknownError"). Control
// characters of the answer's texts come escaped (base::EscapeControls).
Error DecodeServiceError(const HttpResponse& response);

// The service's error when an answer with a 2xx status carries a top-level __type, which only
// DynamoDB's error bodies have; success for any other answer.
base::Result<void, Error> ErrorDespiteSuccess(const HttpResponse& response);

// A retryable "CRC32CheckFailed" error when the answer's x-amz-crc32 header does not match the
// CRC-32 of its body; success when it matches or the header is absent.
base::Result<void, Error> CheckCrc32(const HttpResponse& response);

}  // namespace quillet::aws

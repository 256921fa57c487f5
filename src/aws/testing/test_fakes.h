// Fakes for the aws tests: a scripted HTTP transport and a scripted credentials provider, and
// where the AWS home lies in a test environment.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "aws/core/credentials_provider.h"
#include "aws/core/http.h"
#include "base/path.h"

namespace quillet::aws::testing {

// Adds the entries that make `home` the AWS home directory on every system: HOME, and
// USERPROFILE, which Windows reads instead.
inline void SetAwsHome(std::map<std::string, std::string>& env, const std::string& home) {
  env.emplace("HOME", home);
  env.emplace("USERPROFILE", home);
}

// The file at `relative` ('/'-separated) under the AWS home directory `home`, as the program
// names it: "/h/.aws/config" here, "/h\.aws\config" on Windows.
inline std::string HomePath(const std::string& home, std::string relative) {
  for (char& c : relative) c = c == '/' ? base::kNativePaths.separator : c;
  return home + base::kNativePaths.separator + relative;
}

// Answers requests from a script and records what was sent; a started request counts as sent
// at once, as on a real connection, and is answered when finished, whatever its lane.
class FakeTransport : public Transport {
 public:
  base::Result<HttpResponse, Error> Send(const HttpRequest& request) override {
    sent.push_back(request);
    lanes.push_back(0);
    return next();
  }
  void Start(size_t lane, HttpRequest request) override {
    sent.push_back(std::move(request));
    lanes.push_back(lane);
    started_.insert(lane);
  }
  base::Result<HttpResponse, Error> Finish(size_t lane) override {
    started_.erase(lane);
    return next();
  }
  void Cancel(size_t lane) override {
    if (started_.erase(lane) > 0) ++cancelled;
  }
  std::deque<base::Result<HttpResponse, Error>> script;
  std::vector<HttpRequest> sent;
  std::vector<size_t> lanes;  // the lane of each request sent
  int cancelled = 0;          // started requests given up before their answer

 private:
  base::Result<HttpResponse, Error> next() {
    if (script.empty()) return Error{.code = "TestError", .message = "script exhausted"};
    auto answer = std::move(script.front());
    script.pop_front();
    return answer;
  }
  std::set<size_t> started_;
};

using CredentialsResult = base::Result<Credentials, Error>;

// Gives the scripted results in order, the last one again and again, and counts the calls.
class FakeProvider : public CredentialsProvider {
 public:
  FakeProvider(std::string name, std::vector<CredentialsResult> script)
      : name_(std::move(name)), script_(script.begin(), script.end()) {}
  std::string Name() const override { return name_; }
  CredentialsResult Resolve() override {
    ++calls;
    CredentialsResult next = script_.front();
    if (script_.size() > 1) script_.pop_front();
    return next;
  }
  int calls = 0;

 private:
  std::string name_;
  std::deque<CredentialsResult> script_;
};

inline std::unique_ptr<FakeProvider> MakeFakeProvider(std::string name,
                                                      std::vector<CredentialsResult> script) {
  return std::make_unique<FakeProvider>(std::move(name), std::move(script));
}

}  // namespace quillet::aws::testing

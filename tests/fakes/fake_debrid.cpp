/*
 * Answers every matching GET and POST from a table keyed by the first path segment, and logs the
 * request before choosing the answer. One mutex guards table and log, because the server's threads
 * read and append while the test calls `set` and `requests`.
 */
#include "fakes/fake_debrid.h"

namespace brivanta::testing {

FakeDebrid::FakeDebrid()
    : server_("127.0.0.1", [this](httplib::Server& s) {
          // The route captures lower-case letters only and needs a slash after them:
          // "/torbox/api/me" gives "torbox", while "/torbox" alone matches no route.
          auto handler = [this](const httplib::Request& q, httplib::Response& r) {
              std::string provider = q.matches[1];
              Reply reply{404, "{}"};
              {
                  std::lock_guard<std::mutex> g(mutex_);
                  log_.push_back({provider, q.target, q.get_header_value("Authorization")});
                  if (auto it = replies_.find(provider); it != replies_.end()) reply = it->second;
              }
              r.status = reply.status;
              r.set_content(reply.body, "application/json");
          };
          s.Get(R"(/([a-z]+)/.*)", handler);
          s.Post(R"(/([a-z]+)/.*)", handler);
      }) {}

// The record is taken by value, so the caller's copy stays as it was and its other origins pass
// through.
cloud::Endpoints FakeDebrid::endpoints_for(cloud::Endpoints e) const {
    e.real_debrid_api = base("realdebrid");
    e.alldebrid_api = base("alldebrid");
    e.premiumize_api = base("premiumize");
    e.debrid_link_api = base("debridlink");
    e.easydebrid_api = base("easydebrid");
    e.offcloud_api = base("offcloud");
    e.debrider_api = base("debrider");
    e.torbox_api = base("torbox");
    return e;
}

void FakeDebrid::set(const std::string& provider, int status, std::string body) {
    std::lock_guard<std::mutex> g(mutex_);
    replies_[provider] = {status, std::move(body)};
}

std::vector<DebridRequest> FakeDebrid::requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    return log_;
}

}  // namespace brivanta::testing

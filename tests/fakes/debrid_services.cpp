/*
 * Scripts the replies of a fake cloud, route by route. The constructor gives the resolver routes
 * their first handlers, an empty list and a success carrying the posted body. Later calls register
 * handlers that hold their own replies, and `requests` and `count` read what the cloud recorded.
 */
#include "fakes/debrid_services.h"

namespace brivanta::testing {

FakeDebridServices::FakeDebridServices() {
    resolvers(json::array());
    cloud.on("POST", "/api/account/resolvers", [](const CloudRequest& r) { return FakeReply::ok(r.json_body()); });
}

void FakeDebridServices::resolvers(json rows) {
    cloud.on("GET", "/api/account/resolvers", [rows = std::move(rows)](const CloudRequest&) { return FakeReply::ok(rows); });
}

json FakeDebridServices::row(const std::string& name, const std::string& key, int64_t id, bool add_to_cloud) {
    return {{"name", name}, {"api_key", key}, {"is_active", true}, {"id", id}, {"add_to_cloud", add_to_cloud}};
}

void FakeDebridServices::replies(const std::string& method, const std::string& pattern, std::vector<FakeReply> answers) {
    // The mutex makes a `Sequence` uncopyable, so the handler captures a shared pointer, and
    // copies of it advance one position.
    auto sequence = std::make_shared<Sequence>();
    sequence->answers = std::move(answers);
    sequences_.push_back(sequence);
    cloud.on(method, pattern, [sequence](const CloudRequest&) {
        std::lock_guard<std::mutex> lock(sequence->mutex);
        if (sequence->answers.empty()) return FakeReply::raw(404, "");
        // Two answers give indexes 0, 1, 1 for three requests. The empty check keeps `size() - 1`
        // from wrapping.
        size_t at = std::min(sequence->next, sequence->answers.size() - 1);
        ++sequence->next;
        return sequence->answers[at];
    });
}

void FakeDebridServices::reply(const std::string& method, const std::string& pattern, FakeReply answer) {
    replies(method, pattern, {std::move(answer)});
}

FakeReply FakeDebridServices::json_reply(const json& body, int status) { return FakeReply::raw(status, body.dump()); }

std::vector<CloudRequest> FakeDebridServices::requests(const std::string& method, const std::string& pattern) const {
    return cloud.requests(method, pattern);
}

size_t FakeDebridServices::count(const std::string& method, const std::string& pattern) const {
    return cloud.count(method, pattern);
}

}  // namespace brivanta::testing

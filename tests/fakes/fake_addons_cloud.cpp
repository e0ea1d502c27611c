#include "fakes/fake_addons_cloud.h"

namespace brivanta::testing {

namespace {

FakeReply unauthorised() { return FakeReply::refused(401, "Unauthorized"); }

json rows_or_empty(const std::map<std::string, json>& m, const std::string& email) {
    auto it = m.find(email);
    return it == m.end() ? json::array() : it->second;
}

}  // namespace

FakeAddonsCloud::FakeAddonsCloud(FakeCloud& cloud) : cloud_(cloud) {
    cloud_.on("PUT", "/api/account/thirdparties", [this](const CloudRequest& r) {
        CloudAccount* a = cloud_.authorised(r);
        if (!a) return unauthorised();
        json row = r.json_body();
        for (auto& stored : a->thirdparties)
            if (row.contains("id") && stored.contains("id") &&
                (stored["id"].dump() == row["id"].dump() || "\"" + stored["id"].dump() + "\"" == row["id"].dump())) {
                json id = stored["id"];
                stored = row;
                stored["id"] = id;
                return FakeReply::ok(stored);
            }
        return FakeReply::refused(404, "no such row");
    });
    cloud_.on("GET", "/api/account/resolvers", [this](const CloudRequest& r) {
        CloudAccount* a = cloud_.authorised(r);
        if (!a) return unauthorised();
        std::lock_guard<std::mutex> g(mutex_);
        return FakeReply::ok(rows_or_empty(resolvers_, a->email));
    });
    cloud_.on("POST", "/api/account/resolvers", [this](const CloudRequest& r) {
        CloudAccount* a = cloud_.authorised(r);
        if (!a) return unauthorised();
        json body = r.json_body();
        json row = {{"name", body.value("name", "")},
                    {"api_key", body.value("apiKey", "")},
                    {"is_active", body.value("is_active", true)},
                    {"add_to_cloud", body.value("add_to_cloud", true)}};
        std::lock_guard<std::mutex> g(mutex_);
        json& list = resolvers_[a->email];
        if (!list.is_array()) list = json::array();
        if (body.contains("id")) {
            for (auto& stored : list)
                if (stored.value("id", int64_t{0}) == body["id"].get<int64_t>()) {
                    row["id"] = body["id"];
                    stored = row;
                    return FakeReply::ok(row);
                }
            return FakeReply::refused(404, "no such resolver");
        }
        row["id"] = next_id_++;
        list.push_back(row);
        return FakeReply::ok(row);
    });
    cloud_.on("DELETE", "/api/account/resolvers/{}", [this](const CloudRequest& r) {
        CloudAccount* a = cloud_.authorised(r);
        if (!a) return unauthorised();
        std::lock_guard<std::mutex> g(mutex_);
        json kept = json::array();
        for (const auto& row : rows_or_empty(resolvers_, a->email))
            if (!row.contains("id") || row["id"].dump() != r.segments.at(3)) kept.push_back(row);
        resolvers_[a->email] = kept;
        return FakeReply::raw(200, "");
    });
    cloud_.on("GET", "/api/account/metadatas", [this](const CloudRequest& r) {
        CloudAccount* a = cloud_.authorised(r);
        if (!a) return unauthorised();
        std::lock_guard<std::mutex> g(mutex_);
        return FakeReply::ok(rows_or_empty(metadatas_, a->email));
    });
}

void FakeAddonsCloud::set_resolvers(const std::string& email, json rows) {
    std::lock_guard<std::mutex> g(mutex_);
    resolvers_[email] = std::move(rows);
}

json FakeAddonsCloud::resolvers(const std::string& email) const {
    std::lock_guard<std::mutex> g(mutex_);
    return rows_or_empty(resolvers_, email);
}

void FakeAddonsCloud::set_metadatas(const std::string& email, json rows) {
    std::lock_guard<std::mutex> g(mutex_);
    metadatas_[email] = std::move(rows);
}

}  // namespace brivanta::testing

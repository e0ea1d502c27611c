/*
 * Parses JSON while refusing an object that names a key twice, and trims the library's tag from
 * its error messages.
 */
#include "core/strict_json.h"

#include <set>
#include <string>
#include <vector>

namespace brivanta {

namespace {
struct DuplicateKey {
    std::string key;
};
}  // namespace

std::string json_error_text(const std::exception& e) {
    std::string text = e.what();
    // "[json.exception.parse_error.101] parse error at ..." becomes "parse error at ..."; other
    // texts stay whole.
    if (text.rfind("[json.exception.", 0) == 0) {
        auto end = text.find("] ");
        if (end != std::string::npos) text.erase(0, end + 2);
    }
    return text;
}

Result<json> parse_json_unique_keys(std::string_view text) {
    // One set of keys per object still open, innermost last, so equal names clash only within one
    // object: {"a":{"b":1},"b":2} passes, {"a":1,"a":2} fails on `a`.
    std::vector<std::set<std::string>> open_objects;
    auto check = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start: open_objects.emplace_back(); break;
            case json::parse_event_t::object_end: open_objects.pop_back(); break;
            case json::parse_event_t::key:
                if (!open_objects.back().insert(parsed.get<std::string>()).second)
                    throw DuplicateKey{parsed.get<std::string>()};
                break;
            default: break;
        }
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), check);
    } catch (const DuplicateKey& d) {
        return fail("duplicate field `" + d.key + "`");
    } catch (const json::exception& e) {
        return fail(json_error_text(e));
    }
}

}  // namespace brivanta

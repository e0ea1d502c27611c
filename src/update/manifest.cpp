/*
 * Turns the answer of the update origin into an offer for the running build. Control runs in one
 * line through update_check: key test, HTTP exchange, strict parse, choice of this target's
 * package, comparison of build numbers. Parsing has two layers: a callback follows the nesting
 * while the JSON tree is built, then small field readers check the kinds on the finished tree.
 * Inner steps return a Result and stop at the first failure; the check alone turns that into the
 * error text of an ordinary result. Nothing is kept between calls.
 */
#include "update/manifest.h"

#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "core/strict_json.h"
#include "core/text.h"
#include "net/http_client.h"
#include "net/http_status.h"
#include "update/minisign.h"

namespace brivanta::update {

namespace {

// The limit is tested before a frame is pushed, so 128 containers may be open at once and the
// 129th is refused. The failure text in the callback repeats the number, so change both together.
constexpr size_t kMaxDepth = 128;

// Thrown to leave the parser from inside its callback, whose return value can only keep or drop a
// value. It has no base class, so the json::exception handler does not catch it and
// parse_manifest_json needs a handler of its own.
struct ReadFailure {
    std::string text;
};

// Which object of the manifest a parser frame is: only the manifest itself and its packages
// refuse a key given twice; the targets map keeps the later of two equal keys.
enum class Role { Manifest, Targets, Package, Other };

// One open object or array. `last_key` is the member whose value comes next and is set for each
// role; `keys` is filled only for the roles that refuse duplicates.
struct Frame {
    Role role;
    std::set<std::string> keys;
    std::string last_key;
};

// Must run before the new frame is pushed, because it takes the back of `frames` as the parent.
// For {"targets":{"linux-x86_64":{}}} the three objects become Manifest, Targets and Package in
// turn. An array is Other, and so is an object inside it, so {"targets":[{}]} yields no Package.
Role child_role(const std::vector<Frame>& frames, bool object) {
    if (!object) return Role::Other;
    if (frames.empty()) return Role::Manifest;
    const Frame& parent = frames.back();
    if (parent.role == Role::Manifest && parent.last_key == "targets") return Role::Targets;
    if (parent.role == Role::Targets) return Role::Package;
    return Role::Other;
}

Result<json> parse_manifest_json(std::string_view body) {
    std::vector<Frame> frames;
    // The depth argument stays unnamed because the size of `frames` already gives the nesting.
    // Starts and ends come in pairs, and a key comes only inside an object, so `back` and
    // `pop_back` always find a frame.
    auto check = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
                if (frames.size() >= kMaxDepth) throw ReadFailure{"nested deeper than 128 levels"};
                frames.push_back({child_role(frames, event == json::parse_event_t::object_start), {}, {}});
                break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end: frames.pop_back(); break;
            case json::parse_event_t::key: {
                Frame& f = frames.back();
                // Stored before the duplicate test and for each role, since child_role looks here
                // to recognise "targets". The key arrives with its escapes decoded, so two
                // spellings of one name count as equal.
                f.last_key = parsed.get<std::string>();
                // The role test comes first, so keys of other objects are never collected. With
                // {"build":1,"build":2} the second insert reports false and the body is refused
                // with "duplicate field `build`".
                if ((f.role == Role::Manifest || f.role == Role::Package) && !f.keys.insert(f.last_key).second)
                    throw ReadFailure{"duplicate field `" + f.last_key + "`"};
                break;
            }
            default: break;
        }
        // True keeps the value; false would make the parser leave it out of the tree without an
        // error.
        return true;
    };
    try {
        return json::parse(body.begin(), body.end(), check);
    } catch (const ReadFailure& f) {
        return fail(f.text);
    } catch (const json::exception& e) {
        return fail(json_error_text(e));
    }
}

Error missing(std::string_view field) { return fail("missing field `" + std::string(field) + "`"); }
Error wrong_kind(std::string_view field, std::string_view expected) {
    return fail("invalid type for `" + std::string(field) + "`: expected " + std::string(expected));
}

Result<std::string> text_field(const json& object, std::string_view field) {
    auto it = object.find(field);
    if (it == object.end()) return missing(field);
    if (!it->is_string()) return wrong_kind(field, "a string");
    return it->get<std::string>();
}

// A JSON integer (no fraction, no exponent) within the signed 32-bit range.
std::optional<int32_t> as_i32(const json& v) {
    // The unsigned case has to come first, because is_number_integer is also true for unsigned
    // values. Read as int64_t, 18446744073709551615 would turn into -1 and pass the range test
    // below.
    if (v.is_number_unsigned()) {
        auto n = v.get<uint64_t>();
        // 2147483647 is accepted and 2147483648 is not; the comparison is made in 64 bits, before
        // the narrowing cast.
        if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
        return static_cast<int32_t>(n);
    }
    if (v.is_number_integer()) {
        auto n = v.get<int64_t>();
        if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return std::nullopt;
        return static_cast<int32_t>(n);
    }
    return std::nullopt;
}

// A null here is a value of the wrong kind, not a missing field; only the opt_ readers take null
// as absent.
Result<int32_t> i32_field(const json& object, std::string_view field) {
    auto it = object.find(field);
    if (it == object.end()) return missing(field);
    auto n = as_i32(*it);
    if (!n) return wrong_kind(field, "a signed 32-bit integer");
    return *n;
}

// Two layers of answer: the Result carries a wrong kind, the optional inside it an absent value. A
// missing minBuild and a null one both succeed with an empty optional, while "5" in quotes fails.
Result<std::optional<int32_t>> opt_i32_field(const json& object, std::string_view field) {
    auto it = object.find(field);
    if (it == object.end() || it->is_null()) return std::optional<int32_t>{};
    auto n = as_i32(*it);
    if (!n) return wrong_kind(field, "a signed 32-bit integer or null");
    return std::optional<int32_t>(*n);
}

Result<std::optional<std::string>> opt_text_field(const json& object, std::string_view field) {
    auto it = object.find(field);
    if (it == object.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return wrong_kind(field, "a string or null");
    return std::optional<std::string>(it->get<std::string>());
}

// Leaves both flags false and `manifest` empty, so a result with an error never carries an offer.
UpdateCheckResult failed_check(const CheckSettings& settings, std::string error) {
    UpdateCheckResult r;
    r.current_version = settings.current_version;
    r.current_build = settings.current_build;
    r.error = std::move(error);
    return r;
}

}  // namespace

// ordered_json keeps insertion order, so the order of these statements is the order of the output.
// Empty optionals are written as null, which keeps all the keys present.
ordered_json to_json(const UpdatePackage& p) {
    ordered_json j;
    j["version"] = p.version;
    j["build"] = p.build;
    j["severity"] = p.severity;
    j["minBuild"] = value_or_null(p.min_build);
    j["url"] = p.url;
    j["signature"] = p.signature;
    j["notes"] = value_or_null(p.notes);
    j["target"] = p.target;
    return j;
}

ordered_json to_json(const UpdateCheckResult& r) {
    ordered_json j;
    j["currentVersion"] = r.current_version;
    j["currentBuild"] = r.current_build;
    j["updateAvailable"] = r.update_available;
    j["required"] = r.required;
    // Both arms must have the same type, hence the explicit ordered_json around the null.
    j["manifest"] = r.manifest ? to_json(*r.manifest) : ordered_json(nullptr);
    j["error"] = value_or_null(r.error);
    return j;
}

// Fields are read in a fixed order and the first failure is the one reported: {} answers "missing
// field `version`" although more is missing.
Result<DesktopManifest> read_desktop_manifest(std::string_view body) {
    auto parsed = parse_manifest_json(body);
    if (!parsed) return fail(parsed.error());
    const json& doc = *parsed;
    if (!doc.is_object()) return fail("expected the manifest object");

    DesktopManifest m;
    auto version = text_field(doc, "version");
    if (!version) return fail(version.error());
    m.version = std::move(*version);
    auto build = i32_field(doc, "build");
    if (!build) return fail(build.error());
    m.build = *build;
    auto severity = text_field(doc, "severity");
    if (!severity) return fail(severity.error());
    m.severity = std::move(*severity);
    auto min_build = opt_i32_field(doc, "minBuild");
    if (!min_build) return fail(min_build.error());
    m.min_build = *min_build;
    auto notes = opt_text_field(doc, "notes");
    if (!notes) return fail(notes.error());
    m.notes = std::move(*notes);

    auto targets = doc.find("targets");
    if (targets == doc.end()) return missing("targets");
    if (!targets->is_object()) return wrong_kind("targets", "a map of packages");
    // Entries for other targets are checked as strictly as this build's own, so one malformed
    // entry refuses the manifest for everyone. Blank strings pass here; package_for_target refuses
    // them, and only for its own target.
    for (auto it = targets->begin(); it != targets->end(); ++it) {
        if (!it->is_object()) return wrong_kind("targets." + it.key(), "a package");
        auto url = text_field(*it, "url");
        if (!url) return fail(url.error());
        auto signature = text_field(*it, "signature");
        if (!signature) return fail(signature.error());
        m.targets[it.key()] = TargetArtifact{std::move(*url), std::move(*signature)};
    }
    return m;
}

Result<UpdatePackage> package_for_target(const DesktopManifest& m) {
    auto it = m.targets.find(std::string(kTargetKey));
    if (it == m.targets.end()) return fail("desktop-version has no package for " + std::string(kTargetKey));
    const TargetArtifact& a = it->second;
    // Trimming serves the blank test only; the package receives both strings as the manifest gave
    // them.
    if (trim_space(a.url).empty() || trim_space(a.signature).empty())
        return fail("desktop-version package for " + std::string(kTargetKey) + " is missing url or signature");
    return UpdatePackage{m.version, m.build, m.severity, m.min_build, a.url, a.signature, m.notes,
                         std::string(kTargetKey)};
}

UpdateCheckResult decide_update(UpdatePackage package, std::string current_version, int32_t current_build) {
    UpdateCheckResult r;
    r.current_version = std::move(current_version);
    r.current_build = current_build;
    // An equal or older build ends here with neither offer nor error, whatever its severity or
    // minBuild says.
    if (package.build <= current_build) return r;
    r.update_available = true;
    // With current build 100 and an offered build 105, a minBuild of 103 makes the update
    // required, while 100 does not, since it must be greater. The length test spares lowering text
    // that cannot match.
    r.required = (package.severity.size() == 8 && ascii_lower(package.severity) == "required") ||
                 (package.min_build && *package.min_build > current_build);
    // Moved last because the lines above still read `package`.
    r.manifest = std::move(package);
    return r;
}

UpdateCheckResult update_check(const CheckSettings& settings) {
    if (!updater_key_configured(settings.key_setting)) return failed_check(settings, std::string(kKeyNotConfigured));

    auto client = net::make_http_client(
        {"Brivanta/" + settings.current_version + " (" + std::string(kTargetKey) + ")", settings.timeout});
    if (!client) return failed_check(settings, client.error());

    // The head tells a failure before the answer began (the network) from one while reading
    // its body; an answer outside 2xx is not read further.
    bool head_arrived = false;
    // The hook below holds a reference to `head_arrived`, so the flag has to outlive the send.
    net::HttpRequest request;
    request.url = settings.manifest_url;
    // A manifest names a handful of packages in a few kilobytes.
    request.max_body_bytes = size_t{1} << 20;
    request.body_name = "Update manifest";
    request.on_head = [&head_arrived](const net::HttpResponse& head) {
        head_arrived = true;
        return head.status >= 200 && head.status <= 299;
    };
    auto response = (*client)->send(request);
    if (!response) {
        // A failure before any head, such as a refused connection, is reported as network trouble;
        // one after the head, such as a body cut short, is reported as a manifest that could not
        // be read.
        if (!head_arrived) return failed_check(settings, "Update check network: " + response.error());
        return failed_check(settings, "Update manifest JSON: " + response.error());
    }
    // The hook only stops the reading; the status becomes an error here, before the parse, so that
    // a 404 is not reported as bad JSON.
    if (response->status < 200 || response->status > 299)
        return failed_check(settings, "Update check HTTP " + net::http_status_text(response->status));

    auto manifest = read_desktop_manifest(response->body);
    if (!manifest) return failed_check(settings, "Update manifest JSON: " + manifest.error());
    auto package = package_for_target(*manifest);
    if (!package) return failed_check(settings, package.error());
    return decide_update(std::move(*package), settings.current_version, settings.current_build);
}

}  // namespace brivanta::update

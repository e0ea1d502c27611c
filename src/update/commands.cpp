#include "update/commands.h"

#include "cloud/endpoints.h"
#include "core/identity.h"
#include "update/install.h"

namespace brivanta::update {

namespace {

using dispatch::CommandCall;
using dispatch::Mode;

// The updater key is a build setting, read by both commands.
constexpr std::string_view kBuildKeySetting = BRIVANTA_UPDATER_PUBKEY;

Result<ordered_json> update_check_command(const CommandCall&) {
    CheckSettings settings;
    settings.manifest_url = cloud::endpoints().update_origin + "/desktop-version";
    settings.key_setting = std::string(kBuildKeySetting);
    settings.current_version = std::string(kVersion);
    settings.current_build = kBuildNumber;
    return to_json(update_check(settings));
}

Result<ordered_json> update_install_command(const CommandCall& call) {
    BRV_TRY(UpdatePackage package, read_update_package(call.args, "manifest"));
    InstallSettings settings;
    settings.key_setting = std::string(kBuildKeySetting);
    settings.current_build = kBuildNumber;
    BRV_CHECK(update_install(package, settings));
    // Reached only when ending the process was replaced (tests): the page gets no value.
    return ordered_json(nullptr);
}

}  // namespace

Result<UpdatePackage> read_update_package(const dispatch::Args& args, std::string_view key) {
    BRV_TRY(json object, args.object(key));
    dispatch::Fields f(object);
    auto invalid = [&](const std::string& why) { return fail(args.invalid(key, why)); };
    UpdatePackage p;
    auto read_text = [&](std::string_view field, std::string& into) -> Status {
        auto v = f.text(field);
        if (!v) return invalid(v.error());
        into = std::move(*v);
        return {};
    };
    BRV_CHECK(read_text("version", p.version));
    json build = f.raw("build");
    if (build.is_null()) return invalid("missing field `build`");
    auto build_value = dispatch::as_i32(build);
    if (!build_value) return invalid(build_value.error());
    p.build = *build_value;
    BRV_CHECK(read_text("severity", p.severity));
    auto min_build = f.opt_int32("minBuild");
    if (!min_build) return invalid(min_build.error());
    p.min_build = *min_build;
    BRV_CHECK(read_text("url", p.url));
    BRV_CHECK(read_text("signature", p.signature));
    auto notes = f.opt_text("notes");
    if (!notes) return invalid(notes.error());
    p.notes = std::move(*notes);
    BRV_CHECK(read_text("target", p.target));
    return p;
}

void add_update_commands(dispatch::CommandTable& table) {
    table.push_back({"update_check", Mode::Task, update_check_command});
    table.push_back({"update_install", Mode::Task, update_install_command});
}

}  // namespace brivanta::update

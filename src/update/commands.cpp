#include "update/commands.h"

#include "cloud/endpoints.h"
#include "core/identity.h"
#include "dispatch/args.h"
#include "update/install.h"

namespace brivanta::update {

namespace {

using dispatch::CommandCall;
using dispatch::Mode;

// The updater key is a build setting, read by both commands.
constexpr std::string_view kBuildKeySetting = BRIVANTA_UPDATER_PUBKEY;

// The key both commands use: the one of the endpoints override file when it names one (a
// test's loopback update server signs with its own key), else the build setting.
std::string updater_key() {
    std::string key = cloud::endpoints().updater_key;
    return key.empty() ? std::string(kBuildKeySetting) : key;
}

Result<ordered_json> update_check_command(const CommandCall&) {
    CheckSettings settings;
    settings.manifest_url = cloud::endpoints().update_origin + "/desktop-version";
    settings.key_setting = updater_key();
    settings.current_version = std::string(kVersion);
    settings.current_build = kBuildNumber;
    return to_json(update_check(settings));
}

Result<ordered_json> update_install_command(const CommandCall& call) {
    auto package = read_update_package(call.args.object("manifest"));
    if (!package) return fail(call.args.invalid("manifest", package.error()));
    InstallSettings settings;
    settings.key_setting = updater_key();
    settings.current_build = kBuildNumber;
    BRV_CHECK(update_install(*package, settings));
    // Reached only when ending the process was replaced (tests): the page gets no value.
    return ordered_json(nullptr);
}

}  // namespace

Result<UpdatePackage> read_update_package(const json& object) {
    dispatch::Fields f(object);
    UpdatePackage p;
    BRV_TRY(p.version, f.text("version"));
    json build = f.raw("build");
    if (build.is_null()) return fail("missing field `build`");
    BRV_TRY(p.build, dispatch::as_i32(build));
    BRV_TRY(p.severity, f.text("severity"));
    BRV_TRY(p.min_build, f.opt_int32("minBuild"));
    BRV_TRY(p.url, f.text("url"));
    BRV_TRY(p.signature, f.text("signature"));
    BRV_TRY(p.notes, f.opt_text("notes"));
    BRV_TRY(p.target, f.text("target"));
    return p;
}

void add_update_commands(dispatch::CommandTable& table) {
    namespace arg = dispatch::arg;
    table.push_back({"update_check", Mode::Task, {}, update_check_command});
    table.push_back({"update_install", Mode::Task, {arg::object("manifest")}, update_install_command});
}

}  // namespace brivanta::update

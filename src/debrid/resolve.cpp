/*
 * Checks the stored session, normalizes the info hash and reads the account's rows, then hands
 * each row a freshly filled job until one flow returns a result. A session, hash or row error ends
 * the call before any provider is tried. A provider's error only moves the loop on to the next
 * row.
 */
#include "debrid/resolve.h"

#include "cloud/session.h"
#include "store/vault.h"
#include "debrid/dispatch.h"
#include "debrid/resolver_rows.h"
#include "debrid/torbox.h"

namespace brivanta::debrid {

Result<DebridResolveResult> debrid_resolve(const cloud::CloudClient& cloud, const DebridResolveRequest& request,
                                           Pacer* pacer) {
    BRV_TRY(store::StoredSession session, store::load_session());
    if (!session.access_token || session.access_token->empty()) return fail(std::string(cloud::kNotSignedIn));
    if (!session.profile_id) return fail(std::string(kSelectProfile));
    BRV_TRY(std::string hash, normalize_info_hash(request.info_hash));
    BRV_TRY(auto resolvers, fetch_active_resolvers(cloud, *session.access_token));
    if (resolvers.empty()) return fail(std::string(kNoActiveResolvers));

    // Stays the answer when no row's name has a canonical provider id, since skipped rows leave it
    // untouched.
    std::string last_error(kNoActiveResolver);
    for (const auto& resolver : resolvers) {
        std::string provider = canonical_provider_id(resolver.name);
        if (provider.empty()) continue;
        ProviderJob job;
        job.provider = provider;
        job.http = cloud.http;
        job.access_token = *session.access_token;
        job.resolver = resolver;
        job.info_hash = hash;
        job.request = request;
        job.pacer = pacer;
        auto outcome = provider == "torbox" ? torbox_resolve(job) : resolve_with_provider(job);
        if (outcome) {
            // Overwrites the provider id set by the flow, such as "realdebrid", with the row's own
            // name.
            outcome->resolver = resolver.name;
            return outcome;
        }
        last_error = provider + ": " + mask_key(outcome.error(), resolver.api_key);
    }
    return fail(last_error);
}

}  // namespace brivanta::debrid

/*
 * Turns a token reply into a checked record and folds that record into the session held in memory.
 * The field reader and the record's shape are handed to the envelope check, whose result the
 * caller passes on to the merge. Nothing here saves or locks the session.
 */
#include "cloud/tokens.h"

#include <chrono>
#include <limits>

#include "core/result.h"
#include "cloud/request.h"

namespace brivanta::cloud {

const RecordShape kAccessTokenShape{"AccessTokenData",
                                  {"access_token", "refresh_token", "expires_in", "token_type", "profile_id"}};

Result<AccessTokenData> read_access_token_data(const RecordView& v) {
    AccessTokenData t;
    BRV_TRY(t.access_token, v.text("access_token"));
    BRV_TRY(t.refresh_token, v.opt_text("refresh_token"));
    BRV_TRY(t.expires_in, v.opt_i64("expires_in"));
    BRV_TRY(t.token_type, v.opt_text("token_type"));
    BRV_TRY(t.profile_id, v.opt_text("profile_id"));
    return t;
}

Result<AccessTokenData> read_token_response(const net::HttpResponse& response) {
    return read_cloud_data<AccessTokenData>(response, kAccessTokenShape, read_access_token_data);
}

void apply_access_token(store::StoredSession& session, const AccessTokenData& token) {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    int64_t now = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    apply_access_token(session, token, now < 0 ? 0 : now);
}

void apply_access_token(store::StoredSession& session, const AccessTokenData& token, int64_t now) {
    session.access_token = token.access_token;
    if (token.refresh_token) {
        if (token.refresh_token->empty())
            session.refresh_token.reset();
        else
            session.refresh_token = *token.refresh_token;
    }
    if (token.token_type) session.token_type = *token.token_type;
    if (token.expires_in) {
        int64_t e = *token.expires_in;
        // With `now` at 1'500'000'000 an expires_in of 3600 gives 1'500'003'600, while a reply of
        // 1'500'003'600 is stored as it stands. A value equal to the floor still counts as seconds
        // from now.
        if (e > kAbsoluteExpiryFloor) {
            session.expires_at = e;
        } else {
            // Signed overflow is undefined in C++, so the builtin reports it and the sum is held
            // at the end it passed. The lower end needs a negative `now`, which only a direct call
            // of this overload can bring.
            int64_t sum;
            if (__builtin_add_overflow(now, e, &sum)) sum = e < 0 ? std::numeric_limits<int64_t>::min()
                                                                  : std::numeric_limits<int64_t>::max();
            session.expires_at = sum;
        }
    }
    if (token.profile_id && !token.profile_id->empty()) session.profile_id = *token.profile_id;
}

}  // namespace brivanta::cloud

// URLs built from outside values. Every value placed into a path segment or a query is
// percent-encoded (all bytes but the unreserved A-Z a-z 0-9 "-" "." "_" "~"), so an id that
// holds "/", "?", "#", "%" or blanks stays inside its own segment and cannot reach another
// endpoint. A form encoder for application/x-www-form-urlencoded bodies sits beside it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace brivanta::net {

// Error texts of `fill_url`: an empty value in the path, and "." or ".." as a whole segment.
inline constexpr std::string_view kMissingIdError = "Missing id";
inline constexpr std::string_view kInvalidIdError = "Invalid id";

// Every byte outside the unreserved set as "%XX" (upper-case hex); UTF-8 passes byte by byte.
std::string percent_encode(std::string_view text);

// application/x-www-form-urlencoded: "k=v" pairs joined by "&"; a blank becomes "+", and every
// byte outside A-Z a-z 0-9 "*" "-" "." "_" becomes "%XX".
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);

// Fills an endpoint template such as "{}/account/profile/{}/select" or
// "{}/sync/watchlist?tmdb={}&type={}": the first "{}" takes `base` unchanged, every later one
// takes the next of `values`, percent-encoded. A value in the path part (before "?") must not
// be empty ("Missing id") nor be "." or ".." ("Invalid id"); query values may be empty. Nothing
// is sent by a caller whose URL fails here.
Result<std::string> fill_url(std::string_view pattern, std::string_view base,
                             std::initializer_list<std::string_view> values = {});

}  // namespace brivanta::net

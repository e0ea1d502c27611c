// The shared HTTP client over libcurl: default headers (User-Agent, Accept "*/*"), a 30 s limit
// on each whole request that a per-request limit replaces, proxies from the environment,
// TLS verification on, redirects followed for http and https only. A request can also set a
// limit on the wait for the answer to begin and take the answer's head and body as they arrive.
// Every answer is bounded: its body (counted after decoding) by a limit of its own, and a body
// that stalls once it has begun ends the transfer.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace brivanta::net {

struct HttpResponse;

// Once an answer's head has arrived, fewer than `min_bytes` received (as sent, before
// decoding) within any `window` ends the transfer with kStalledError (ErrorKind::Timeout), so
// a peer that trickles its body cannot hold a request for its whole time limit. A zero window
// turns the rule off.
struct StallLimit {
    size_t min_bytes = 8 * 1024;
    std::chrono::milliseconds window{30000};
};

// The error text of a request whose answer did not begin within its `first_byte_timeout`.
inline constexpr std::string_view kFirstByteTimeoutError = "No response within the time limit";
// The error text of a transfer whose body stalled (see `StallLimit`).
inline constexpr std::string_view kStalledError = "Timeout was reached: the answer stalled";

// The body limit of a request that sets none.
inline constexpr size_t kDefaultBodyLimit = size_t{16} << 20;

// "{what} is larger than {limit}", the limit in MB when it is whole megabytes (1 MB = 2^20
// bytes), else in KB or bytes: "Playlist is larger than 32 MB".
std::string too_large_text(std::string_view what, size_t limit);

// A limit that the bodies of several requests share (the answers of one fan-out): every
// decoded byte of each counts toward it, and the request whose byte passes it fails with
// `too_large_text(what, limit)`.
struct BodyBudget {
    BodyBudget(size_t limit, std::string what) : limit(limit), what(std::move(what)) {}
    const size_t limit;
    const std::string what;
    std::atomic<size_t> used{0};
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Replaces the client's whole-request limit for this request.
    std::optional<std::chrono::milliseconds> timeout;
    bool follow_redirects = true;
    // The status line and headers of the final answer (after redirects) must have arrived
    // within this time from the start, else the request fails with kFirstByteTimeoutError
    // (also when the whole-request limit runs out first).
    std::optional<std::chrono::milliseconds> first_byte_timeout;
    // Called once with the final answer's status and headers, before any of its body;
    // returning false ends the transfer there and the answer is marked `stopped`.
    std::function<bool(const HttpResponse&)> on_head;
    // When set, receives the body chunk by chunk in place of `HttpResponse::body`; returning
    // false stops reading and the answer is marked `stopped`.
    std::function<bool(std::string_view)> on_chunk;
    // The largest body accepted, counted after decoding (gzip, deflate, br, zstd alike). A
    // body sent as it is with a declared length above it, or any body growing past it, ends
    // the transfer at once and the request fails with `too_large_text(body_name,
    // max_body_bytes)` (ErrorKind::TooLarge).
    size_t max_body_bytes = kDefaultBodyLimit;
    std::string body_name = "Answer";
    // A limit shared with other requests, counted besides this one's own.
    std::shared_ptr<BodyBudget> shared_budget;
    // Once stop is requested, the transfer ends at once and fails with ErrorKind::Cancelled
    // (`kStoppedText`). A token that can never stop means the stop token of the work running
    // on the calling thread (core/stop_scope.h).
    std::stop_token stop;
};

struct HttpResponse {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;
    // The caller's `on_head` or `on_chunk` ended the transfer early.
    bool stopped = false;

    std::optional<std::string> header(std::string_view name) const;
};

class HttpClient {
public:
    struct Options {
        std::string user_agent;
        std::chrono::milliseconds timeout{30000};
        // A PEM bundle of the authorities to trust in place of the system's (tests use it to
        // trust their loopback TLS peers); empty: the system's.
        std::string ca_file;
        StallLimit stall;
    };
    explicit HttpClient(Options options);

    // Sends one request. A transport failure answers the client's own error text (never the
    // URL, which can carry credentials); any HTTP status is a success at this level.
    Result<HttpResponse> send(const HttpRequest& request) const;

    // Sends every request at once over libcurl's multi interface and waits on the calling
    // thread until all have finished; answers in request order, each as `send` would. No
    // pool thread is needed, so fan-outs never wait on work queued to a pool.
    std::vector<Result<HttpResponse>> send_all(const std::vector<HttpRequest>& requests) const;

    // Sends every request at once like `send_all`, handing each answer to `on_done` with its
    // index on the calling thread as soon as it finishes. `keep_going` is asked after every
    // wait (a wait lasts at most `wait_step`); once it answers false, the requests still
    // running are abandoned and never reported. Answers false when it abandoned any.
    using DoneHandler = std::function<void(size_t index, Result<HttpResponse> answer)>;
    bool send_each(const std::vector<HttpRequest>& requests, const DoneHandler& on_done,
                   const std::function<bool()>& keep_going,
                   std::chrono::milliseconds wait_step = std::chrono::milliseconds(50)) const;

    const Options& options() const { return options_; }

private:
    struct Exchange;
    bool prepare(Exchange& exchange, const HttpRequest& request) const;
    static Result<HttpResponse> finish(Exchange& exchange, int curl_code);

    Options options_;
};


// Builds a client; fails when libcurl cannot be initialised.
Result<std::shared_ptr<HttpClient>> make_http_client(HttpClient::Options options);

}  // namespace brivanta::net

#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "core/stop_scope.h"
#include "core/text.h"

namespace brivanta::net {

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    std::string want = ascii_lower(name);
    for (const auto& [k, v] : headers)
        if (k == want) return v;
    return std::nullopt;
}

namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
    const HttpRequest* request;
    HttpResponse* response;
    CURL* curl;
    Clock::time_point start;
    StallLimit stall;
    size_t received = 0;
    bool head_done = false;
    bool first_byte_expired = false;
    // The body passed `max_body_bytes` (or declared a larger length): the text says which.
    std::optional<std::string> too_large;
    bool stalled = false;
    // The stall rule's current window: its start and the bytes received before it.
    std::optional<Clock::time_point> window_start;
    curl_off_t window_bytes = 0;
    // The request's own token, else the calling work's (see HttpRequest::stop).
    std::stop_token stop;
};

bool refuse_as_too_large(Transfer* t, std::string_view what, size_t limit) {
    t->too_large = too_large_text(what, limit);
    return false;
}

// Counts `n` more decoded bytes against the request's own limit and its shared one; false
// when either is passed.
bool count_body(Transfer* t, size_t n) {
    const HttpRequest& r = *t->request;
    if (n > r.max_body_bytes - std::min(t->received, r.max_body_bytes))
        return refuse_as_too_large(t, r.body_name, r.max_body_bytes);
    t->received += n;
    if (BodyBudget* shared = r.shared_budget.get()) {
        size_t before = shared->used.fetch_add(n);
        if (before + n > shared->limit || before + n < before)
            return refuse_as_too_large(t, shared->what, shared->limit);
    }
    return true;
}

// Marks the final answer's head as complete and hands it to the caller; false stops.
bool finish_head(Transfer* t) {
    if (t->head_done) return true;
    t->head_done = true;
    if (t->request->on_head && !t->request->on_head(*t->response)) {
        t->response->stopped = true;
        return false;
    }
    // A body the caller wants is refused by a declared length above the limit before any of it
    // is read. An encoded body's length is not what it decodes to (and a HEAD answer has no
    // body): those are counted as they arrive.
    auto encoding = t->response->header("content-encoding");
    bool plain = !encoding || encoding->empty() || ascii_lower(*encoding) == "identity";
    if (auto length = t->response->header("content-length"); length && plain && t->request->method != "HEAD") {
        auto declared = parse_decimal_u64(*length);
        if (declared && *declared > t->request->max_body_bytes)
            return refuse_as_too_large(t, t->request->body_name, t->request->max_body_bytes);
    }
    return true;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (!finish_head(t)) return 0;
    // libcurl hands over decoded bytes, so an inflating body is counted as it inflates.
    if (!count_body(t, n)) return 0;  // stops the transfer
    std::string_view chunk(data, n);
    if (t->request->on_chunk) {
        if (!chunk.empty() && !t->request->on_chunk(chunk)) {
            t->response->stopped = true;
            return 0;
        }
    } else {
        t->response->body.append(chunk);
    }
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    HttpResponse* response = t->response;
    std::string_view line(data, size * count);
    // A new status line (after a redirect or 100-continue) starts a fresh header set.
    if (line.rfind("HTTP/", 0) == 0) response->headers.clear();
    if (line == "\r\n" || line == "\n") {
        // The end of one answer's head: the final one unless it is informational or a
        // redirect that is about to be followed.
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &response->status);
        long s = response->status;
        bool interim = s < 200 || (t->request->follow_redirects && s >= 300 && s < 400 && s != 304 &&
                                   response->header("location"));
        if (!interim && !finish_head(t)) return 0;
        return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        response->headers.emplace_back(ascii_lower(line.substr(0, colon)), std::string(value));
    }
    return size * count;
}

// True when the body, once begun, brought fewer than the stall rule's bytes in a whole window.
bool body_stalled(Transfer* t, Clock::time_point now, curl_off_t downloaded) {
    if (!t->head_done || t->stall.window.count() <= 0) return false;
    if (!t->window_start) {
        t->window_start = now;
        t->window_bytes = downloaded;
        return false;
    }
    if (now - *t->window_start < t->stall.window) return false;
    if (downloaded - t->window_bytes < static_cast<curl_off_t>(t->stall.min_bytes)) return true;
    t->window_start = now;
    t->window_bytes = downloaded;
    return false;
}

int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->stop.stop_requested()) return 1;  // aborts the transfer; `finish` reports the stop
    auto now = Clock::now();
    if (!t->head_done && t->request->first_byte_timeout && now - t->start >= *t->request->first_byte_timeout) {
        t->first_byte_expired = true;
        return 1;  // aborts the transfer
    }
    if (body_stalled(t, now, downloaded)) {
        t->stalled = true;
        return 1;
    }
    return 0;
}

// Runs one transfer through a multi handle so that a stop request wakes its wait at once
// (`curl_multi_wakeup`) instead of at libcurl's next progress call.
CURLcode perform_stoppable(CURL* easy, const std::stop_token& stop) {
    CURLM* multi = curl_multi_init();
    if (!multi) return curl_easy_perform(easy);
    curl_multi_add_handle(multi, easy);
    CURLcode code = CURLE_ABORTED_BY_CALLBACK;
    {
        std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) break;
            int queued = 0;
            if (CURLMsg* msg = curl_multi_info_read(multi, &queued); msg && msg->msg == CURLMSG_DONE) {
                code = msg->data.result;
                break;
            }
            if (stop.stop_requested()) break;
            if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) break;
        }
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return code;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace


std::string too_large_text(std::string_view what, size_t limit) {
    constexpr size_t kKiB = 1024, kMiB = kKiB * 1024;
    std::string size = limit % kMiB == 0   ? std::to_string(limit / kMiB) + " MB"
                       : limit % kKiB == 0 ? std::to_string(limit / kKiB) + " KB"
                                           : std::to_string(limit) + " bytes";
    return std::string(what) + " is larger than " + size;
}

HttpClient::HttpClient(Options options) : options_(std::move(options)) { global_init(); }

// One transfer's easy handle, its header list and where its answer goes.
struct HttpClient::Exchange {
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    HttpResponse response;
    Transfer transfer{};

    Exchange() = default;
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    ~Exchange() {
        if (headers) curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
    }
};

bool HttpClient::prepare(Exchange& x, const HttpRequest& request) const {
    x.curl = curl_easy_init();
    if (!x.curl) return false;
    CURL* curl = x.curl;
    x.transfer = Transfer{&request, &x.response, curl, Clock::now(), options_.stall};
    x.transfer.stop = request.stop.stop_possible() ? request.stop : current_stop_token();
    bool has_accept = false;
    for (const auto& [k, v] : request.headers) {
        if (ascii_lower(k) == "accept") has_accept = true;
        x.headers = curl_slist_append(x.headers, (k + ": " + v).c_str());
    }
    if (!has_accept) x.headers = curl_slist_append(x.headers, "Accept: */*");
    // libcurl adds "Expect: 100-continue" to large bodies; peers rarely need it.
    x.headers = curl_slist_append(x.headers, "Expect:");

    // libcurl reads a limit of 0 as none: every request keeps one.
    auto timeout = std::max(request.timeout.value_or(options_.timeout), std::chrono::milliseconds(1));
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, x.headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &x.transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &x.transfer);
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // The progress callback keeps the first-byte limit, the stall rule and the stop token.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &x.transfer);
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    return true;
}

Result<HttpResponse> HttpClient::finish(Exchange& x, int code) {
    auto rc = static_cast<CURLcode>(code);
    curl_easy_getinfo(x.curl, CURLINFO_RESPONSE_CODE, &x.response.status);
    const HttpRequest& request = *x.transfer.request;
    if (rc != CURLE_OK && x.transfer.stop.stop_requested()) return stopped_error();
    // Whichever limit ran out first, an answer that had not begun did not begin in time.
    if (x.transfer.first_byte_expired ||
        (request.first_byte_timeout && !x.transfer.head_done && rc == CURLE_OPERATION_TIMEDOUT))
        return fail(ErrorKind::FirstByteTimeout, std::string(kFirstByteTimeoutError));
    if (x.transfer.too_large) return fail(ErrorKind::TooLarge, *x.transfer.too_large);
    if (x.transfer.stalled) return fail(ErrorKind::Timeout, std::string(kStalledError));
    if (rc == CURLE_WRITE_ERROR && x.response.stopped) return std::move(x.response);
    if (rc == CURLE_OPERATION_TIMEDOUT) return fail(ErrorKind::Timeout, curl_easy_strerror(rc));
    if (rc != CURLE_OK) return fail(ErrorKind::Transport, curl_easy_strerror(rc));
    return std::move(x.response);
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    Exchange x;
    if (!prepare(x, request)) return fail("HTTP client unavailable");
    const std::stop_token& stop = x.transfer.stop;
    if (stop.stop_requested()) return stopped_error();
    if (!stop.stop_possible()) return finish(x, curl_easy_perform(x.curl));
    return finish(x, perform_stoppable(x.curl, stop));
}

std::vector<Result<HttpResponse>> HttpClient::send_all(const std::vector<HttpRequest>& requests) const {
    std::vector<Result<HttpResponse>> results(requests.size(), fail("HTTP client unavailable"));
    if (requests.empty()) return results;
    if (requests.size() == 1) {
        results[0] = send(requests[0]);
        return results;
    }
    send_each(
        requests, [&](size_t i, Result<HttpResponse> answer) { results[i] = std::move(answer); },
        [] { return true; }, std::chrono::milliseconds(1000));
    return results;
}

bool HttpClient::send_each(const std::vector<HttpRequest>& requests, const DoneHandler& on_done,
                           const std::function<bool()>& keep_going, std::chrono::milliseconds wait_step) const {
    if (requests.empty()) return true;
    CURLM* multi = curl_multi_init();
    if (!multi) {
        for (size_t i = 0; i < requests.size(); ++i) on_done(i, fail("HTTP client unavailable"));
        return true;
    }
    std::vector<std::unique_ptr<Exchange>> exchanges;
    exchanges.reserve(requests.size());
    std::vector<size_t> unprepared, stopped;
    // A stop request wakes the wait below at once.
    struct Wake {
        CURLM* multi;
        void operator()() const { curl_multi_wakeup(multi); }
    };
    std::vector<std::unique_ptr<std::stop_callback<Wake>>> wakes;
    for (size_t i = 0; i < requests.size(); ++i) {
        auto x = std::make_unique<Exchange>();
        if (!prepare(*x, requests[i])) {
            unprepared.push_back(i);
        } else if (x->transfer.stop.stop_requested()) {
            stopped.push_back(i);
        } else {
            curl_multi_add_handle(multi, x->curl);
            if (x->transfer.stop.stop_possible())
                wakes.push_back(std::make_unique<std::stop_callback<Wake>>(x->transfer.stop, Wake{multi}));
        }
        exchanges.push_back(std::move(x));
    }
    for (size_t i : unprepared) on_done(i, fail("HTTP client unavailable"));
    for (size_t i : stopped) on_done(i, stopped_error());
    std::vector<bool> finished(requests.size(), false);
    for (size_t i : unprepared) finished[i] = true;
    for (size_t i : stopped) finished[i] = true;
    bool abandoned = false;
    int running = 0;
    do {
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            for (size_t i = 0; i < exchanges.size(); ++i) {
                if (exchanges[i]->curl != msg->easy_handle) continue;
                curl_multi_remove_handle(multi, msg->easy_handle);
                finished[i] = true;
                on_done(i, finish(*exchanges[i], msg->data.result));
                break;
            }
        }
        if (running == 0) break;
        if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait_step.count()), nullptr) != CURLM_OK) break;
        for (size_t i = 0; i < exchanges.size(); ++i) {
            if (finished[i] || !exchanges[i]->transfer.stop.stop_requested()) continue;
            curl_multi_remove_handle(multi, exchanges[i]->curl);
            finished[i] = true;
            on_done(i, stopped_error());
        }
        if (!keep_going()) {
            abandoned = true;
            break;
        }
    } while (true);
    for (size_t i = 0; i < exchanges.size(); ++i) {
        if (finished[i]) continue;
        if (exchanges[i]->curl) curl_multi_remove_handle(multi, exchanges[i]->curl);
        if (!abandoned) on_done(i, fail("HTTP client unavailable"));
    }
    wakes.clear();
    curl_multi_cleanup(multi);
    return !abandoned;
}

Result<std::shared_ptr<HttpClient>> make_http_client(HttpClient::Options options) {
    global_init();
    CURL* probe = curl_easy_init();
    if (!probe) return fail("cloud HTTP client");
    curl_easy_cleanup(probe);
    return std::make_shared<HttpClient>(std::move(options));
}

}  // namespace brivanta::net

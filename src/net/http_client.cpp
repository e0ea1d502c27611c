#include "net/http_client.h"

#include <curl/curl.h>

#include <mutex>

#include "core/text.h"

namespace brivanta::net {

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    std::string want = ascii_lower(name);
    for (const auto& [k, v] : headers)
        if (k == want) return v;
    return std::nullopt;
}

namespace {

struct Transfer {
    HttpResponse* response;
    size_t cap;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->cap && t->response->body.size() + n > t->cap) {
        t->response->body.append(data, t->cap - t->response->body.size());
        t->response->truncated = true;
        return 0;  // stops the transfer
    }
    t->response->body.append(data, n);
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* response = static_cast<HttpResponse*>(user);
    std::string_view line(data, size * count);
    // A new status line (after a redirect or 100-continue) starts a fresh header set.
    if (line.rfind("HTTP/", 0) == 0) response->headers.clear();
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

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpClient::HttpClient(Options options) : options_(std::move(options)) { global_init(); }

// One transfer's easy handle, its header list and where its answer goes.
struct HttpClient::Exchange {
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    HttpResponse response;
    Transfer transfer{&response, 0};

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
    x.transfer.cap = request.max_body_bytes;
    bool has_accept = false;
    for (const auto& [k, v] : request.headers) {
        if (ascii_lower(k) == "accept") has_accept = true;
        x.headers = curl_slist_append(x.headers, (k + ": " + v).c_str());
    }
    if (!has_accept) x.headers = curl_slist_append(x.headers, "Accept: */*");
    // libcurl adds "Expect: 100-continue" to large bodies; peers rarely need it.
    x.headers = curl_slist_append(x.headers, "Expect:");

    auto timeout = request.timeout.value_or(options_.timeout);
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
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &x.transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &x.response);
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
    if (rc == CURLE_WRITE_ERROR && x.response.truncated) return std::move(x.response);
    if (rc != CURLE_OK) return fail(curl_easy_strerror(rc));
    return std::move(x.response);
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    Exchange x;
    if (!prepare(x, request)) return fail("HTTP client unavailable");
    return finish(x, curl_easy_perform(x.curl));
}

std::vector<Result<HttpResponse>> HttpClient::send_all(const std::vector<HttpRequest>& requests) const {
    std::vector<Result<HttpResponse>> results(requests.size(), fail("HTTP client unavailable"));
    if (requests.empty()) return results;
    if (requests.size() == 1) {
        results[0] = send(requests[0]);
        return results;
    }
    CURLM* multi = curl_multi_init();
    if (!multi) return results;
    std::vector<std::unique_ptr<Exchange>> exchanges;
    exchanges.reserve(requests.size());
    for (const auto& request : requests) {
        auto x = std::make_unique<Exchange>();
        if (prepare(*x, request)) {
            curl_easy_setopt(x->curl, CURLOPT_PRIVATE, x.get());
            curl_multi_add_handle(multi, x->curl);
        }
        exchanges.push_back(std::move(x));
    }
    int running = 0;
    do {
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            for (size_t i = 0; i < exchanges.size(); ++i) {
                if (exchanges[i]->curl != msg->easy_handle) continue;
                results[i] = finish(*exchanges[i], msg->data.result);
                curl_multi_remove_handle(multi, msg->easy_handle);
                break;
            }
        }
        if (running > 0 && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) break;
    } while (running > 0);
    for (auto& x : exchanges)
        if (x->curl) curl_multi_remove_handle(multi, x->curl);
    curl_multi_cleanup(multi);
    return results;
}

bool is_timeout_error(const std::string& text) { return text == curl_easy_strerror(CURLE_OPERATION_TIMEDOUT); }

Result<std::shared_ptr<HttpClient>> make_http_client(HttpClient::Options options) {
    global_init();
    CURL* probe = curl_easy_init();
    if (!probe) return fail("cloud HTTP client");
    curl_easy_cleanup(probe);
    return std::make_shared<HttpClient>(std::move(options));
}

}  // namespace brivanta::net

/*
 * Hands GET requests to one curl worker thread and brings their results back to the caller. get()
 * stores the callback, queues a job and wakes the worker; run() starts queued jobs, drives the
 * transfers and lets complete() turn an ended one into a WebResult on the finished list. poll()
 * takes that list and runs the callbacks on its caller's thread. The lists passed between the
 * threads are guarded by the worker's mutex, while callbacks_ has no lock, so get(), cancel() and
 * poll() belong on one thread. A result that arrives for a cancelled request finds no callback and
 * is discarded.
 */
#include "platform/sdk/WebClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// The picture decoder, private to this file (the renderer has its own copy
// for the asset files): only the two formats icons come in, no file access.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 4096
#include <stb_image.h>
#pragma GCC diagnostic pop

#include "platform/Application.h"

namespace engine {

namespace {

constexpr int kMaxPictureSide = 4096;

// Only the text is lower-cased, so `prefix` has to be given in lower case. The cast is needed
// because tolower() is undefined for most negative values, which a plain char can hold.
bool startsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", s);
    return buf;
}

// Loopback addresses are never sent through a proxy; the proxies of the
// environment still apply to everything else.
std::string noProxyList() {
    // Setting curl's no-proxy option replaces what curl would read from the environment, so the
    // variable's own value is kept in front of these names. The first of the two variables that is
    // set and not empty wins.
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"})
        if (const char* v = std::getenv(name); v && *v) return std::string(v) + "," + list;
    return list;
}

// Runs on the worker. The picture's header is read first, so its size is checked before memory for
// the pixels is taken; an empty body already fails there.
void decodePicture(WebResult& r) {
    const auto* bytes = reinterpret_cast<const stbi_uc*>(r.body.data());
    int len = static_cast<int>(std::min<size_t>(r.body.size(), INT_MAX));
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(bytes, len, &w, &h, &n)) {
        r.error = WebResult::Error::BadImage;
        r.message = "the answer is not a PNG or JPEG picture";
        return;
    }
    if (w > kMaxPictureSide || h > kMaxPictureSide) {
        r.error = WebResult::Error::BadImage;
        r.message = "the picture is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than " +
                    std::to_string(kMaxPictureSide) + " on a side";
        return;
    }
    // The 4 asks for RGBA whatever the file holds, so the buffer is w * h * 4 bytes, 16 for a 2 x
    // 2 picture. `n` receives the file's own channel count and must not be used for that size.
    stbi_uc* data = stbi_load_from_memory(bytes, len, &w, &h, &n, 4);
    if (!data) {
        r.error = WebResult::Error::BadImage;
        r.message = std::string("the picture cannot be decoded (") + stbi_failure_reason() + ")";
        return;
    }
    r.image.width = w;
    r.image.height = h;
    r.image.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
}

}  // namespace

struct WebClient::Worker {
    struct Job {
        Id id;
        std::string url;
        WebOptions options;
        std::string userAgent;
    };
    // curl keeps raw pointers to this object (callback data and error buffer), so it lives on the
    // heap, where its address stays the same while `active` grows or shrinks.
    struct Transfer {
        Id id = 0;
        CURL* easy = nullptr;
        WebOptions options;
        std::string userAgent;  // the program's name
        std::string body;
        std::string retryAfter;
        bool tooLarge = false;
        char error[CURL_ERROR_SIZE] = {};
    };

    // Guards the members that both threads use: incoming, cancels, finished and stop. `active` is
    // touched by the worker thread alone and needs no lock.
    std::mutex mutex;
    std::vector<Job> incoming;
    std::vector<Id> cancels;
    std::vector<std::pair<Id, WebResult>> finished;
    bool stop = false;

    CURLM* multi = nullptr;
    std::string noProxy = noProxyList();
    std::vector<std::unique_ptr<Transfer>> active;  // the worker's own
    std::thread thread;

    Worker() {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
        thread = std::thread([this] { run(); });
    }
    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        // Cuts the worker's wait short so that it sees `stop` soon. The join has to come before
        // the cleanup, because run() uses `multi` until it returns.
        curl_multi_wakeup(multi);
        thread.join();
        curl_multi_cleanup(multi);
    }

    void post(Id id, WebResult r) {
        std::lock_guard<std::mutex> lock(mutex);
        finished.emplace_back(id, std::move(r));
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        // A body of exactly maxBytes passes: with the default, 4194304 bytes are accepted and one
        // more ends the transfer. The flag lets complete() tell this stop from other write errors.
        if (t->body.size() + n > t->options.maxBytes) {
            t->tooLarge = true;
            return 0;  // ends the transfer with a write error
        }
        t->body.append(data, n);
        return n;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        std::string line(data, n);
        if (startsWithNoCase(line, "http/")) t->retryAfter.clear();  // a new answer (after a redirect)
        if (startsWithNoCase(line, "retry-after:")) {
            // 12 is the length of "retry-after:". Trimming both ends also removes the line end, so
            // "Retry-After: 120" leaves just "120".
            std::string v = line.substr(12);
            auto notSpace = [](unsigned char c) { return !std::isspace(c); };
            v.erase(v.begin(), std::find_if(v.begin(), v.end(), notSpace));
            v.erase(std::find_if(v.rbegin(), v.rend(), notSpace).base(), v.end());
            t->retryAfter = v;
        }
        return n;
    }

    void start(Job& job) {
        auto t = std::make_unique<Transfer>();
        t->id = job.id;
        t->options = job.options;
        t->userAgent = job.userAgent;
        CURL* e = curl_easy_init();
        if (!e) {
            WebResult r;
            r.error = WebResult::Error::Network;
            r.message = "the transfer cannot be set up";
            post(job.id, std::move(r));
            return;
        }
        t->easy = e;
        const WebOptions& o = job.options;
        // At least 1 ms, because curl takes 0 as no limit for the transfer and as its own default
        // for connecting. Connecting gets no more than the total: with 3 s in all and 5 s to
        // connect, both become 3000 ms.
        long total = static_cast<long>(std::max(1.0, o.timeoutSeconds * 1000.0));
        long connect = std::min(total, static_cast<long>(std::max(1.0, o.connectTimeoutSeconds * 1000.0)));
        curl_easy_setopt(e, CURLOPT_URL, job.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(o.maxRedirects));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, total);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, connect);
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBytes));
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_NOPROXY, noProxy.c_str());
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");  // the size cap counts decoded bytes
        curl_easy_setopt(e, CURLOPT_USERAGENT, t->userAgent.c_str());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Worker::onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_multi_add_handle(multi, e);
        active.push_back(std::move(t));
    }

    void drop(size_t i) {
        // The handle leaves `multi` before it is cleaned up, and the Transfer goes last because
        // the handle points into it. Later entries move down by one, so indexes past `i` held by a
        // caller are stale afterwards.
        curl_multi_remove_handle(multi, active[i]->easy);
        curl_easy_cleanup(active[i]->easy);
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
    }

    // tooLarge is tested ahead of the other failures because the stop made by onBody() arrives as
    // a plain write error, which would otherwise be reported as Network.
    void complete(CURL* easy, CURLcode code) {
        size_t i = 0;
        while (i < active.size() && active[i]->easy != easy) ++i;
        if (i == active.size()) return;
        Transfer& t = *active[i];
        WebResult r;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);
        r.retryAfter = t.retryAfter;
        using E = WebResult::Error;
        if (code == CURLE_OK) {
            if (r.status >= 400) {
                r.error = E::HttpStatus;
                r.message = "the server answered " + std::to_string(r.status);
                r.body = std::move(t.body);
            } else {
                r.body = std::move(t.body);
                if (t.options.decodeImage) decodePicture(r);
            }
        } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            r.error = E::TooLarge;
            r.message = "the answer is larger than " + std::to_string(t.options.maxBytes) + " bytes";
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            r.error = E::Timeout;
            r.message = "no complete answer within " + seconds(t.options.timeoutSeconds);
        } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
            r.error = E::Refused;
            r.message = "a redirect led to an address that is not http or https";
        } else {
            r.error = E::Network;
            r.message = t.error[0] ? t.error : curl_easy_strerror(code);
        }
        if (!r.ok()) r.body.clear(), r.image = Pixels{};
        post(t.id, std::move(r));
        drop(i);
    }

    void run() {
        for (;;) {
            std::vector<Job> jobs;
            std::vector<Id> gone;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stop) break;
                jobs.swap(incoming);
                gone.swap(cancels);
            }
            // Jobs go before cancels: a request made and cancelled since the last pass is started
            // here and then found and dropped below. In the other order the cancel would match
            // nothing and the transfer would run on.
            for (Job& j : jobs) start(j);
            for (Id id : gone)
                for (size_t i = 0; i < active.size(); ++i)
                    if (active[i]->id == id) {
                        drop(i);
                        break;
                    }
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            // complete() gets copies of the handle and the code, since the message is no longer
            // valid once drop() has removed the handle.
            while (CURLMsg* m = curl_multi_info_read(multi, &left))
                if (m->msg == CURLMSG_DONE) complete(m->easy_handle, m->data.result);
            // Waits up to 200 ms for network activity. A wakeup sent while the worker is busy
            // makes the next wait return at once, so a new job is not held up.
            curl_multi_poll(multi, nullptr, 0, 200, nullptr);
        }
        while (!active.empty()) drop(active.size() - 1);
    }
};

WebClient::WebClient() : worker_(std::make_unique<Worker>()) {}

WebClient::~WebClient() = default;  // the worker stops and joins; callbacks are dropped unrun

std::string WebClient::refusal(const std::string& url) {
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://"))
        return "only http and https addresses are fetched";
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f) return "the address holds a space, a control character or a non-ASCII byte";
    return {};
}

WebClient::Id WebClient::get(const std::string& url, const WebOptions& options, Done done) {
    // Process-wide, so a stale id kept past Web::shutdown() never names a newer request.
    static std::atomic<Id> nextId{1};
    Id id = nextId++;
    // Stored before anything is queued, also for a refused address, so that poll() finds the
    // callback when the result comes.
    callbacks_[id] = std::move(done);
    if (std::string why = refusal(url); !why.empty()) {
        WebResult r;
        r.error = WebResult::Error::Refused;
        r.message = why;
        worker_->post(id, std::move(r));
        return id;
    }
    {
        std::lock_guard<std::mutex> lock(worker_->mutex);
        worker_->incoming.push_back({id, url, options, Application::name()});
    }
    curl_multi_wakeup(worker_->multi);
    return id;
}

void WebClient::cancel(Id id) {
    if (callbacks_.erase(id) == 0) return;
    {
        std::lock_guard<std::mutex> lock(worker_->mutex);
        worker_->cancels.push_back(id);
    }
    curl_multi_wakeup(worker_->multi);
}

int WebClient::poll() {
    std::vector<std::pair<Id, WebResult>> done;
    {
        std::lock_guard<std::mutex> lock(worker_->mutex);
        done.swap(worker_->finished);
    }
    int ran = 0;
    for (auto& [id, result] : done) {
        auto it = callbacks_.find(id);
        if (it == callbacks_.end()) continue;  // cancelled
        // Moved out and erased before the call, since the callback may itself call get() or
        // cancel() and change the map. Looking up each id at its turn also lets a callback cancel
        // a later request of the same batch.
        Done fn = std::move(it->second);
        callbacks_.erase(it);
        if (fn) fn(std::move(result));
        ++ran;
    }
    return ran;
}

namespace Web {
namespace {
std::unique_ptr<WebClient>& instance() {
    static std::unique_ptr<WebClient> client;
    return client;
}
}  // namespace

WebClient& client() {
    // After shutdown() the pointer is empty again, so a later call makes a new client with its own
    // worker.
    auto& c = instance();
    if (!c) c = std::make_unique<WebClient>();
    return *c;
}

int poll() { return instance() ? instance()->poll() : 0; }

void cancel(WebClient::Id id) {
    if (instance()) instance()->cancel(id);
}

void shutdown() { instance().reset(); }
}  // namespace Web

}  // namespace engine

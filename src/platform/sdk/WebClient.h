// Plain HTTP(S) GET requests that never hold up the frame.
//
// A request is handed to a worker thread that runs every transfer at once
// (libcurl's multi interface); its result comes back on the main loop, from
// poll(), which the engine's web system calls at the start of every frame.
// Nothing of the game runs on the worker: it only moves bytes and, when
// asked, decodes a picture.
//
// What a request may do is bounded: only http and https addresses, also on
// redirects; a time limit for the whole transfer; a size cap on the body
// (an endless or oversized answer is cut off and refused); pictures only
// PNG or JPEG within 4096 x 4096.
//
// Lifetime: cancel() or destroying the client means the callback never runs.
// The destructor stops every transfer and joins the worker, so no thread is
// left behind. The process's client is Web::client(); the engine's web
// system ends it with the engine (Web::shutdown()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/render/RenderBackend.h"

namespace engine {

struct WebOptions {
    double timeoutSeconds = 10;         // the whole transfer, connecting included
    double connectTimeoutSeconds = 5;   // within the above
    size_t maxBytes = 4u << 20;         // a longer body is refused
    int maxRedirects = 5;
    bool decodeImage = false;           // decode the body as a PNG or JPEG picture
};

struct WebResult {
    enum class Error { None, Refused, Network, Timeout, TooLarge, HttpStatus, BadImage };
    Error error = Error::None;
    long status = 0;         // the HTTP status of the last answer; 0 when none came
    std::string body;        // empty when refused or cut off
    std::string retryAfter;  // the "Retry-After" header, as sent
    std::string message;     // what went wrong, for a log line ("" when nothing did)
    Pixels image;            // with decodeImage, when the body was a picture
    bool ok() const { return error == Error::None; }
};

class WebClient {
public:
    using Id = uint64_t;  // never reused in the process, across clients; 0 is no request
    using Done = std::function<void(WebResult&&)>;

    WebClient();
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // Starts a GET of `url`. `done` runs once, from poll() on the caller's
    // thread, never inside get(): an address that is refused at once still
    // answers from the next poll().
    Id get(const std::string& url, const WebOptions& options, Done done);
    // The callback of `id` will not run; its transfer is stopped.
    void cancel(Id id);
    // Runs the callbacks of the requests finished since the last poll.
    // Returns how many ran.
    int poll();
    // Requests whose callback has not run yet.
    size_t pending() const { return callbacks_.size(); }

    // Empty when `url` is an http or https address this client fetches;
    // otherwise why it is refused.
    static std::string refusal(const std::string& url);

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
    std::unordered_map<Id, Done> callbacks_;  // main thread only
};

// The process's client, made on first use.
namespace Web {
WebClient& client();
// Runs finished callbacks; nothing when no client was made.
int poll();
// Cancels `id` on the process's client, if one exists.
void cancel(WebClient::Id id);
// Stops every transfer and the worker; callbacks not run yet never run.
void shutdown();
}  // namespace Web

}  // namespace engine

/*
 * Ties one download to an operation that others can wait on. start() gives the web client a
 * callback, which runs later from the client's poll(). finishWith() then stores the result, builds
 * the texture for a picture and only after that marks the operation done or failed, so whoever
 * waits on it finds the data in place.
 */
#include "platform/sdk/WebRequest.h"

#include "platform/Log.h"
#include "platform/sdk/Services.h"

namespace engine {

WebOptions WebRequest::pictureOptions() { return Services::settings().pictures; }

std::shared_ptr<WebRequest> WebRequest::start(const std::string& url, WebOptions options) {
    std::shared_ptr<WebRequest> req(new WebRequest(url));
    req->picture_ = options.decodeImage;
    // The callback holds a weak reference. A shared one would keep the request alive until the
    // download ended, so dropping the last outside reference could no longer cancel it.
    std::weak_ptr<WebRequest> weak = req;
    Services::trace("web", "get", {{"url", url}});
    req->id_ = Web::client().get(url, options, [weak](WebResult&& r) {
        if (auto me = weak.lock()) me->finishWith(std::move(r));
    });
    return req;
}

std::shared_ptr<WebRequest> WebRequest::get(const std::string& url, WebOptions options) {
    options.decodeImage = false;
    return start(url, options);
}

std::shared_ptr<WebRequest> WebRequest::getTexture(const std::string& url, WebOptions options) {
    options.decodeImage = true;
    return start(url, options);
}

WebRequest::~WebRequest() {
    if (!isDone()) Web::cancel(id_);
}

void WebRequest::finishWith(WebResult&& r) {
    result_ = std::move(r);
    if (picture_) {
        // What a failed picture download reports: one clear pixel, so the
        // widget that shows it shows nothing rather than a blank box.
        if (!result_.ok()) result_.image = Pixels{1, 1, {0, 0, 0, 0}};
        texture_ = Texture2D::create(std::move(result_.image));
    }
    Services::trace("web", "done", {{"url", url_}, {"status", result_.status}, {"ok", result_.ok()}});
    if (result_.ok()) {
        finish();
    } else {
        Log::warning("web: the download of '" + url_ + "' failed: " + result_.message);
        fail(result_.message);
    }
}

}  // namespace engine

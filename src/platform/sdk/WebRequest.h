// A web download as an asynchronous operation a timed sequence can wait on:
//
//   auto www = WebRequest::getTexture(url);
//   co_await WaitForOperation(www);
//   image->sprite = www->texture()->wholeSprite();
//
// The transfer runs on the web client's worker (WebClient); the operation is
// done on the main loop, at the start of a frame. A download that fails or is
// refused is done as well, with failed() set, one log line saying why, and an
// empty texture (0 x 0, naming no picture). Dropping the last reference to a
// pending request cancels its transfer.
#pragma once

#include <memory>
#include <string>

#include "platform/Coroutine.h"
#include "platform/render/Texture2D.h"
#include "platform/sdk/WebClient.h"

namespace engine {

class WebRequest : public AsyncOperation {
public:
    // The settings of picture downloads (ServiceSettings::pictures).
    static WebOptions pictureOptions();

    static std::shared_ptr<WebRequest> get(const std::string& url, WebOptions options = {});
    // As get(), decoding the answer as a PNG or JPEG picture into texture().
    static std::shared_ptr<WebRequest> getTexture(const std::string& url, WebOptions options = pictureOptions());
    ~WebRequest() override;

    const std::string& url() const { return url_; }
    const WebResult& result() const { return result_; }
    // The downloaded picture (getTexture, once done); an empty texture when
    // the download failed or was not a picture. Never null once done.
    std::shared_ptr<Texture2D> texture() const { return texture_; }

private:
    explicit WebRequest(std::string url) : url_(std::move(url)) {}
    static std::shared_ptr<WebRequest> start(const std::string& url, WebOptions options);
    void finishWith(WebResult&& r);

    std::string url_;
    bool picture_ = false;
    WebClient::Id id_ = 0;
    WebResult result_;
    std::shared_ptr<Texture2D> texture_;
};

}  // namespace engine

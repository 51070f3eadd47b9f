// Opens store and web links with the desktop's opener ("xdg-open"), the way
// a phone hands them to its browser or store application.
//
// Only the kinds of link the game uses are opened: http and https pages, and
// the store application's "market://details?..." links, which a desktop
// (having no store application) opens as the store's web page
// "<storeWeb>/store/apps/details?...". A link must be a well-formed address:
// characters outside those an address may hold (spaces, quotes, angle
// brackets, control characters, bytes beyond ASCII) or a stray '%' refuse it.
// Callers put texts into a link with urlEncode(), so an id holding such
// characters arrives as its %XX escapes.
//
// The opener is started directly with an argument vector {opener, link}
// (posix_spawn), never through a shell, and is not waited for; ended openers
// are collected on later calls. Without `launch` (headless runs and tests)
// nothing is started: the link is only checked, and Application::openURL
// records it in the trace.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Percent-encodes every byte but the unreserved ones (letters, digits, - . _ ~).
std::string urlEncode(std::string_view text);

class LinkHandler {
public:
    static constexpr const char* kDefaultStoreWeb = "https://store.example";
    struct Settings {
        std::string opener = "xdg-open";
        std::string storeWeb = kDefaultStoreWeb;  // the store's web site, without a trailing '/'
        bool launch = true;
    };
    explicit LinkHandler(Settings s) : settings_(std::move(s)) {}
    ~LinkHandler();
    LinkHandler(const LinkHandler&) = delete;
    LinkHandler& operator=(const LinkHandler&) = delete;

    // The argument vector that opens `url` here; empty, with *why set, when
    // the link is refused.
    std::vector<std::string> command(const std::string& url, std::string* why) const;
    enum class Result { Opened, Recorded, Refused, Failed };
    // Checks `url` and, with `launch`, starts the opener. A refused link or an
    // opener that cannot start logs one line.
    Result open(const std::string& url);
    // Collects openers that have ended (also done by open()).
    void reap();

private:
    Settings settings_;
    std::vector<pid_t> children_;
};

}  // namespace engine

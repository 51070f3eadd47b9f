/*
 * Decides whether a link may be opened and, if so, starts the desktop's opener on it. open() first
 * collects ended openers, then has command() check the scheme, rewrite store links, and test the
 * host and the characters. An empty vector from command() means refusal, so nothing is started. A
 * started opener's pid goes into children_, where reap() looks for it on later calls.
 */
#include "platform/sdk/LinkHandler.h"

#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/Log.h"
#include "platform/sdk/ChildProcess.h"

namespace engine {

namespace {

bool unreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// The characters an address may hold (RFC 3986), '%' apart.
bool addressChar(unsigned char c) {
    return unreserved(c) || std::strchr(":/?#[]@!$&'()*+,;=", c) != nullptr;
}

std::string lower(std::string s) {
    // The cast to unsigned char matters: a byte above 127 may be a negative char, which tolower()
    // must not be given.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Empty when `url` is a well-formed address; otherwise why not.
std::string malformed(const std::string& url) {
    for (size_t i = 0; i < url.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c == '%') {
            // Both digits must lie inside the text: in "a%4" the '%' is at 1, and 1 + 2 reaches
            // the size 3, so it is refused.
            if (i + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(url[i + 2])))
                return "a '%' at " + std::to_string(i) + " is not followed by two hexadecimal digits";
            i += 2;
        } else if (!addressChar(c)) {
            return "the character at " + std::to_string(i) + " cannot stand in an address";
        }
    }
    return {};
}

}  // namespace

std::string urlEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High four bits first, then the low four: a space (0x20) becomes "%20". Since '/' and
            // ':' are escaped too, this suits a value put into a link, not a whole link.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::vector<std::string> LinkHandler::command(const std::string& url, std::string* why) const {
    std::string reason;
    std::string link = url;
    size_t colon = url.find(':');
    std::string scheme = colon == std::string::npos ? "" : lower(url.substr(0, colon));
    if (scheme == "market") {
        // The store application's link, opened as the store's web page.
        const std::string prefix = "market://details?";
        if (lower(url.substr(0, prefix.size())) != prefix)
            reason = "only store links to an app's details are opened";
        else
            link = settings_.storeWeb + "/store/apps/details?" + url.substr(prefix.size());
    } else if (scheme != "http" && scheme != "https") {
        reason = scheme.empty() ? "the link has no scheme" : "links of the kind '" + scheme + ":' are not opened";
    }
    if (reason.empty()) {
        size_t afterScheme = link.find("://");
        size_t host = afterScheme == std::string::npos ? std::string::npos : afterScheme + 3;
        if (host == std::string::npos || host >= link.size() || link[host] == '/')
            reason = "the link names no host";
    }
    // The final link is checked rather than `url`, so a store link is tested with the configured
    // storeWeb in it.
    if (reason.empty()) reason = malformed(link);
    if (!reason.empty()) {
        if (why) *why = reason;
        return {};
    }
    return {settings_.opener, link};
}

LinkHandler::Result LinkHandler::open(const std::string& url) {
    reap();
    std::string why;
    std::vector<std::string> argv = command(url, &why);
    if (argv.empty()) {
        Log::warning("link not opened: " + why);
        return Result::Refused;
    }
    if (!settings_.launch) return Result::Recorded;
    pid_t pid = 0;
    const int err = ChildProcess::start(argv, true, false, &pid);
    if (err != 0) {
        Log::warning("link not opened: cannot start '" + settings_.opener + "' (" + std::strerror(err) + ")");
        return Result::Failed;
    }
    // Kept so that reap() can collect the process; otherwise it would stay a zombie once ended.
    children_.push_back(pid);
    return Result::Opened;
}

void LinkHandler::reap() {
    for (size_t i = 0; i < children_.size();) {
        int status = 0;
        pid_t r = waitpid(children_[i], &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, so the pid is dropped too. After
        // an erase the next pid moves into place i, hence no increment.
        if (r == children_[i] || (r < 0 && errno == ECHILD)) children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
        else ++i;
    }
}

LinkHandler::~LinkHandler() { reap(); }

}  // namespace engine

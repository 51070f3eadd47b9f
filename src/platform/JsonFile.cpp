/*
 * Reads text files and JSON within size, depth and number limits, and replaces files in one step.
 * A JSON file passes through three stages: the bytes are read up to a limit, a single pass over
 * the text checks nesting and number range, and only then does nlohmann::json parse it. The public
 * readers and the writer report failure as false plus an optional message, so a null error pointer
 * is fine. No state is kept between calls.
 */
#include "platform/JsonFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace engine {

namespace {

std::string lineAndColumn(size_t line, size_t column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string lineAndColumnOf(std::string_view text, size_t byte) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < text.size() && i + 1 < byte; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return lineAndColumn(line, col);
}

// Deliberately loose: it gathers a run such as "1-2" as one token, and the parser rejects the bad
// form later.
bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// What the parser would only find by recursing or throwing: nesting deeper
// than the limit and numbers beyond the range of a double. One pass over the
// text, strings skipped; empty when neither is there. Anything else that is
// wrong is left to the parser, which names it.
std::string scanLimits(std::string_view text, int maxDepth) {
    size_t line = 1, col = 1;
    int depth = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The position is noted before it advances, so messages point at the character itself.
        // Newlines inside strings are counted too.
        const size_t atLine = line, atCol = col;
        if (c == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
        if (inString) {
            // An escaped character never ends the string, so the quote in \" is passed over and
            // brackets after it still count as text.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // With maxDepth 2, "[[[" fails at the third bracket, column 3.
            if (++depth > maxDepth)
                return lineAndColumn(atLine, atCol) + ": arrays and objects nested more than " +
                       std::to_string(maxDepth) + " deep";
        } else if (c == '}' || c == ']') {
            // Unmatched or mismatched closers are not checked here; depth may even go below zero.
            --depth;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            size_t end = i;
            bool plain = true;  // digits (and a sign) only
            while (end < text.size() && isNumberChar(text[end])) {
                if (text[end] == 'e' || text[end] == 'E' || text[end] == '.') plain = false;
                ++end;
            }
            const std::string token(text.substr(i, end - i));
            // Plain integers of up to 18 digits always fit; longer ones and
            // those with an exponent are read as a double.
            if (!plain || token.size() > 18) {
                errno = 0;
                double v = std::strtod(token.c_str(), nullptr);
                // Overflow such as 1e999 becomes infinity and is refused; underflow such as 1e-999
                // gives zero or a tiny value and passes.
                if (std::isinf(v))
                    return lineAndColumn(atLine, atCol) + ": the number " +
                           (token.size() > 40 ? token.substr(0, 40) + "..." : token) +
                           " is out of the range of numbers";
            }
            // col has already moved past the first character, so only the rest is added. A
            // five-character number at column 5 leaves col at 10; i stops on its last character
            // because the loop adds one.
            col += end - i - 1;
            i = end - 1;
        }
    }
    return {};
}

}  // namespace

std::string byteSizeText(size_t bytes) {
    // Only exact multiples use the larger unit, so nothing is rounded: 262144 gives "256 KB", 1536
    // stays "1536 bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

bool readTextFile(const std::string& path, std::string& out, size_t maxBytes, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    const std::string limit = "more than the limit of " + byteSizeText(maxBytes);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::string("cannot open file (") + std::strerror(errno) + ")");
    struct stat st {};
    // Asking the open descriptor rather than the path makes the checks apply to the very file that
    // is read.
    if (::fstat(fd, &st) != 0) {
        // close() may change errno, so it is saved first.
        int e = errno;
        ::close(fd);
        return fail(std::string("cannot read the file (") + std::strerror(e) + ")");
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail("it is a folder, not a file");
    }
    // A file of exactly maxBytes is accepted.
    if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return fail("the file is " + std::to_string(st.st_size) + " bytes, " + limit);
    }
    // Pipes and devices have no size: read up to the limit and one byte more.
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return fail(std::string("cannot read the file (") + std::strerror(e) + ")");
        }
        if (n == 0) break;
        // Checked before appending, so out never exceeds the limit, even if a regular file grew
        // after its size was taken.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            out.clear();
            return fail("it holds " + limit);
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool parseJsonText(std::string_view text, const std::string& label, nlohmann::json& out, std::string* error,
                   int maxDepth) {
    const std::string head = label.empty() ? "" : label + ": ";
    // Must run before the parse, since it is what bounds the nesting the parser meets.
    if (std::string why = scanLimits(text, maxDepth); !why.empty()) {
        if (error) *error = head + "not valid JSON at " + why;
        return false;
    }
    try {
        // The assignment happens only when parsing succeeds, so out keeps its old value on
        // failure.
        out = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        if (error) *error = head + "not valid JSON at " + lineAndColumnOf(text, e.byte) + ": " + e.what();
        return false;
    } catch (const nlohmann::json::exception& e) {
        // What the scan above lets through and the parser still refuses.
        if (error) *error = head + "not valid JSON: " + e.what();
        return false;
    }
    return true;
}

bool readJsonFile(const std::string& path, nlohmann::json& out, std::string* error, size_t maxBytes, int maxDepth) {
    std::string text;
    if (!readTextFile(path, text, maxBytes, error)) return false;
    // The path serves as the label, so parse errors start with it just as read errors do.
    return parseJsonText(text, path, out, error, maxDepth);
}

bool writeTextFileAtomically(const std::string& path, const std::string& text, std::string* error) {
    // Kept in the same folder so that the rename stays within one file system, which rename()
    // requires.
    const std::string tmp = path + ".tmp";
    // O_TRUNC discards whatever an interrupted earlier write left behind.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = "cannot write '" + tmp + "': " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    // write() may take only part: if 4 of 10 bytes go out, the next call offers the remaining 6.
    // Empty text skips the loop and yields an empty file.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (error) *error = "cannot write '" + tmp + "': " + std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a power cut could leave the new
    // name pointing at missing contents. close() is checked as well because some file systems
    // report write errors only there.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        if (error) *error = "cannot write '" + tmp + "': " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    // rename() swaps the name in one step, so a reader opening path gets either the old file or
    // the complete new one.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot replace '" + path + "': " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace engine

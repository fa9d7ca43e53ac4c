#include "support/ZORCollectionServer.h"

#include <windows.h>
#include <winhttp.h>

#include <stdexcept>

namespace ZORTest {

const char* const DEFAULT_MESSAGE_KEY_HEX = "000102030405060708090A0B0C0D0E0F";

namespace {

// Owns a WinHTTP handle.
class HttpHandle {
public:
    explicit HttpHandle(HINTERNET h) : h_(h) {}
    ~HttpHandle() {
        if (h_ != nullptr)
            ::WinHttpCloseHandle(h_);
    }
    // Not copyable, since two owners would close the same handle twice.
    HttpHandle(const HttpHandle&) = delete;
    HttpHandle& operator=(const HttpHandle&) = delete;
    HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HINTERNET h_;
};

// Turns each char into one wchar_t without a code page, which is right for ASCII hosts, paths and
// headers.
std::wstring widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// Units of 256 and above have no single-byte form here and become '?'.
std::string narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s)
        out += static_cast<char>(c < 256 ? c : '?');
    return out;
}

// Reads the thread's last error, so it has to run straight after the failing call, before another
// call replaces the code. control() searches the text for a number in parentheses, so that format
// must stay.
std::string failure(const char* call) {
    return std::string(call) + " failed (" + std::to_string(::GetLastError()) + ")";
}

// Makes one synchronous POST with handles of its own. The locals are destroyed in reverse order,
// so the request closes before the connection and the connection before the session. An early
// return leaves status at 0 and names the failing call in error.
HttpReply httpPost(const std::string& host, unsigned port, bool tls, const std::string& path,
                   const std::string& body, const std::vector<std::string>& headers,
                   unsigned timeoutMs) {
    HttpReply reply;
    HttpHandle session(::WinHttpOpen(L"zortest", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        reply.error = failure("WinHttpOpen");
        return reply;
    }
    // The same limit goes to name resolution, connecting, sending and receiving separately, so a
    // whole call can take longer than timeoutMs.
    int t = static_cast<int>(timeoutMs);
    ::WinHttpSetTimeouts(session.get(), t, t, t, t);
    HttpHandle connection(
        ::WinHttpConnect(session.get(), widen(host).c_str(), static_cast<INTERNET_PORT>(port), 0));
    if (!connection) {
        reply.error = failure("WinHttpConnect");
        return reply;
    }
    HttpHandle request(::WinHttpOpenRequest(connection.get(), L"POST", widen(path).c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            tls ? WINHTTP_FLAG_SECURE : 0));
    if (!request) {
        reply.error = failure("WinHttpOpenRequest");
        return reply;
    }
    // WinHTTP takes the extra headers as one string with CR LF between them. The length of -1
    // passed below makes it count up to the terminating null itself.
    std::wstring headerBlock;
    for (const std::string& h : headers)
        headerBlock += widen(h) + L"\r\n";
    if (!::WinHttpSendRequest(
            request.get(),
            headerBlock.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headerBlock.c_str(),
            headerBlock.empty() ? 0 : static_cast<DWORD>(-1L),
            body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
            static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0)) {
        reply.error = failure("WinHttpSendRequest");
        return reply;
    }
    if (!::WinHttpReceiveResponse(request.get(), nullptr)) {
        reply.error = failure("WinHttpReceiveResponse");
        return reply;
    }
    // WINHTTP_QUERY_FLAG_NUMBER makes WinHTTP store the status as a DWORD instead of text, so the
    // buffer is exactly that size.
    DWORD status = 0;
    DWORD size = sizeof status;
    ::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    // The first query has no buffer and fails on purpose: it just reports the size needed, in
    // bytes.
    DWORD headerBytes = 0;
    ::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                          WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &headerBytes,
                          WINHTTP_NO_HEADER_INDEX);
    if (headerBytes > 0) {
        // Bytes become wchar_t units, with one spare: 200 bytes give 100 units plus 1. After the
        // second query headerBytes holds the length without the terminating null, so the resize
        // drops the padding.
        std::wstring raw(headerBytes / sizeof(wchar_t) + 1, L'\0');
        if (::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                                  WINHTTP_HEADER_NAME_BY_INDEX, &raw[0], &headerBytes,
                                  WINHTTP_NO_HEADER_INDEX)) {
            raw.resize(headerBytes / sizeof(wchar_t));
            reply.rawHeaders = narrow(raw);
        }
    }
    // The body arrives in pieces of whatever size is ready, and zero bytes available marks its
    // end. A read failure leaves the loop with the part received so far kept in body.
    for (;;) {
        DWORD available = 0;
        if (!::WinHttpQueryDataAvailable(request.get(), &available)) {
            reply.error = failure("WinHttpQueryDataAvailable");
            break;
        }
        if (available == 0)
            break;
        std::string chunk(available, '\0');
        DWORD got = 0;
        if (!::WinHttpReadData(request.get(), &chunk[0], available, &got)) {
            reply.error = failure("WinHttpReadData");
            break;
        }
        if (got == 0)
            break;
        reply.body.append(chunk.data(), got);
    }
    // Set after the loop, also when reading the body failed, so a reply can carry both a status
    // and an error.
    reply.status = status;
    return reply;
}

// A name that occurs more than once keeps the value read last.
std::map<std::string, std::string> stringMap(const JsonValue& object) {
    std::map<std::string, std::string> out;
    for (const auto& member : object.members())
        out[member.first] = member.second.asString();
    return out;
}

// True for a directory as well as for a file, since it just asks whether attributes can be read.
bool fileExists(const std::string& unixPath) {
    return ::GetFileAttributesA(unixToWindowsPath(unixPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::string Record::field(const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

// Walks the block line by line and compares whole lines, case included: "Content-Length: 5" does
// not match a line "Content-Length: 50".
bool HttpReply::hasHeaderLine(const std::string& line) const {
    size_t start = 0;
    // The bound keeps compare() within its valid start positions. A last line without CR LF sets
    // end to size(), so start becomes size() + 2 and the loop ends.
    while (start <= rawHeaders.size()) {
        size_t end = rawHeaders.find("\r\n", start);
        if (end == std::string::npos)
            end = rawHeaders.size();
        if (rawHeaders.compare(start, end - start, line) == 0 && end - start == line.size())
            return true;
        start = end + 2;
    }
    return false;
}

// Builds one Record for each item of the top-level array, in the array's order. The key strings
// are the contract with the server's JSON, so a renamed key has to change on both sides.
std::vector<Record> parseRecords(const std::string& json) {
    JsonValue all = JsonValue::parse(json);
    std::vector<Record> out;
    for (const JsonValue& r : all.items()) {
        Record rec;
        rec.seq = r["seq"].asInt();
        rec.type = r["type"].asString();
        rec.path = r["path"].asString();
        rec.tls = r["tls"].asBool();
        rec.encrypted = r["encrypted"].asBool();
        rec.cleartext = r["cleartext"].asBool();
        rec.contentType = r["content_type"].asString();
        rec.headers = stringMap(r["headers"]);
        rec.bodyLength = r["body_length"].asInt();
        rec.keyHex = r["key"].asString();
        rec.randomHex = r["random"].asString();
        rec.ivHex = r["iv"].asString();
        rec.digestOk = r["digest_ok"].asBool();
        rec.lines = r["lines"].asStringList();
        rec.fields = stringMap(r["fields"]);
        for (const JsonValue& file : r["upload"]["files"].items())
            rec.uploadFiles.push_back(file.asStringList());
        for (const JsonValue& e : r["upload"]["events"].items()) {
            UploadEvent event;
            event.timestamp = e["timestamp"].asString();
            event.session = e["session"].asString();
            event.code = e["code"].asString();
            event.fields = e["fields"].asStringList();
            event.line = e["line"].asString();
            rec.uploadEvents.push_back(event);
        }
        rec.fault = r["fault"].asString();
        rec.replyStatus = static_cast<int>(r["reply_status"].asInt());
        rec.replyLines = r["reply_lines"].asStringList();
        rec.error = r["error"].asString();
        out.push_back(rec);
    }
    return out;
}

CollectionServer::CollectionServer() {
    start(CollectionServerOptions());
}

CollectionServer::CollectionServer(const std::vector<std::string>& keys) {
    CollectionServerOptions options;
    options.keys = keys;
    start(options);
}

CollectionServer::CollectionServer(const CollectionServerOptions& options) {
    start(options);
}

void CollectionServer::start(const CollectionServerOptions& options) {
    std::string source = environmentValue("ZOR_TEST_SOURCE_DIR");
    if (source.empty())
        throw std::runtime_error("ZOR_TEST_SOURCE_DIR is not set");
    std::string python = environmentValue("ZOR_TEST_PYTHON");
    if (python.empty())
        python = "/usr/bin/python3";

    dir_.reset(new UnixTempDir("zorserver"));
    std::string ready = dir_->file("ready.json");
    std::vector<std::string> argv = {python,
                                     source + "/tools/collection-server/zor_collection_server.py",
                                     "--ready-file",
                                     ready,
                                     "--records",
                                     dir_->file("records.jsonl"),
                                     "--log",
                                     dir_->file("server.log"),
                                     "--verbose",
                                     "--max-lifetime",
                                     std::to_string(options.maxLifetimeSeconds)};
    for (const std::string& key : options.keys) {
        argv.push_back("--key");
        argv.push_back(key);
    }
    std::string tlsDir = environmentValue("ZOR_TEST_TLS_DIR");
    if (options.tls && !tlsDir.empty() && fileExists(tlsDir + "/server.pem") &&
        fileExists(tlsDir + "/server.key")) {
        argv.push_back("--tls-cert");
        argv.push_back(tlsDir + "/server.pem");
        argv.push_back("--tls-key");
        argv.push_back(tlsDir + "/server.key");
        if (options.plainOnTlsPort)
            argv.push_back("--plain-on-tls-port");
    }
    std::string error;
    if (!startUnixProcess(argv, &error))
        throw std::runtime_error("collection server: " + error);
    std::string content;
    if (!waitForFile(ready, options.startTimeoutMs) || !readWholeFile(ready, content)) {
        std::string log;
        readWholeFile(dir_->file("server.log"), log);
        throw std::runtime_error("collection server did not get ready; its log: " + log);
    }
    JsonValue info = JsonValue::parse(content);
    plainPort_ = static_cast<unsigned>(info["http"].asInt());
    tlsPort_ = static_cast<unsigned>(info["https"].asInt());
    pid_ = static_cast<long>(info["pid"].asInt());
}

// Tries the polite shutdown first and falls back to a signal. Exceptions are caught because one
// that leaves a destructor ends the program. dir_ is destroyed after this body, hence the wait for
// the server before its directory is removed.
CollectionServer::~CollectionServer() {
    try {
        shutdown();
    } catch (...) {
        // A server that did not answer is stopped by its pid below.
    }
    // Only a server that still has its ready file is running: its pid cannot
    // have passed to another process yet.
    if (!stopped_ && dir_ && fileExists(dir_->file("ready.json")))
        signalUnixProcess(pid_);
    // The server removes its ready file as its last step; the directory goes
    // once it has (or after a bounded wait).
    if (dir_)
        waitForFileGone(dir_->file("ready.json"), 3000);
}

std::string CollectionServer::plainAddress() const {
    return "127.0.0.1:" + std::to_string(plainPort_);
}

std::string CollectionServer::tlsAddress() const {
    return tlsPort_ == 0 ? std::string() : "localhost:" + std::to_string(tlsPort_);
}

HttpReply CollectionServer::post(const std::string& path, const std::string& body,
                                 const std::vector<std::string>& headers, bool tls,
                                 unsigned timeoutMs) {
    // Answers without touching the network, with status 0 as for a failed connection.
    if (tls && tlsPort_ == 0) {
        HttpReply none;
        none.error = "the server has no TLS port";
        return none;
    }
    return tls ? httpPost("localhost", tlsPort_, true, path, body, headers, timeoutMs)
               : httpPost("127.0.0.1", plainPort_, false, path, body, headers, timeoutMs);
}

// Sends a control request to the plain port and returns the reply body. A refused connection is
// tried up to three times in all, with a pause of 100 ms after each refusal.
std::string CollectionServer::control(const std::string& path, const std::string& json) {
    HttpReply reply;
    // A refused connection never reached the server, so it is safe to try
    // once more; any other failure is reported as it is.
    for (int attempt = 0; attempt < 3; ++attempt) {
        reply = httpPost("127.0.0.1", plainPort_, false, path, json,
                         {"Content-Type: application/json"}, 5000);
        // 12029 is WinHTTP's "cannot connect" code. Timeouts and dropped replies are not repeated,
        // as the server may already have acted on the request.
        if (reply.status != 0 || reply.error.find("(12029)") == std::string::npos)
            break;
        ::Sleep(100);
    }
    if (reply.status != 200) {
        std::string log;
        readWholeFile(dir_->file("server.log"), log);
        // Keeps the end of a long log, where the latest events stand: of 5000 characters the last
        // 2000 remain, after "...".
        if (log.size() > 2000)
            log = "..." + log.substr(log.size() - 2000);
        bool alive = fileExists(dir_->file("ready.json"));
        throw std::runtime_error("collection server " + path + ": " +
                                 (reply.error.empty()
                                      ? "status " + std::to_string(reply.status) + " " + reply.body
                                      : reply.error) +
                                 (alive ? "" : " (its ready file is gone)") + "; its log: " + log);
    }
    return reply.body;
}

void CollectionServer::script(const std::string& json) {
    control("/control/script", json);
}

void CollectionServer::defaults(const std::string& json) {
    control("/control/defaults", json);
}

void CollectionServer::reset() {
    control("/control/reset", "{}");
}

// Asks the running server, so the records have to be fetched before shutdown().
std::string CollectionServer::recordsJson() {
    return control("/control/records", "");
}

std::vector<Record> CollectionServer::records() {
    return parseRecords(recordsJson());
}

// Does nothing on a second call or when no server was started.
void CollectionServer::shutdown() {
    if (stopped_ || plainPort_ == 0)
        return;
    control("/control/shutdown", "");
    // Set after control() returns: if that throws, stopped_ stays false and the destructor sends
    // the signal.
    stopped_ = true;
    waitForFileGone(dir_->file("ready.json"), 5000);
}

// Copies the matching records, so the result stays valid without the input. An empty type picks
// the requests that were not decoded.
std::vector<Record> ofType(const std::vector<Record>& records, const std::string& type) {
    std::vector<Record> kept;
    for (const Record& record : records)
        if (record.type == type)
            kept.push_back(record);
    return kept;
}

std::vector<std::string> sectionsOf(const Record& record) {
    std::vector<std::string> sections;
    // rfind() with position 0 can match at the start of the line alone, so "****" further in does
    // not count.
    for (const std::string& line : record.lines)
        if (line.rfind("****", 0) == 0)
            sections.push_back(line);
    return sections;
}

}  // namespace ZORTest

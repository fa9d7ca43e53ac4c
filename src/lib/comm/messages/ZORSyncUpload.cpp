/*
 * Reads the named log files into one text, compresses it when the settings ask for that, and
 * records which files went in. buildRequest fills requestText and sentFiles together, and
 * finalizeBody then turns that text into the body, so it must run after the build. getSentFiles
 * has nothing to report before a build.
 */
#include "comm/messages/ZORSyncUpload.h"

#include <cstdint>

#include "comm/messages/ZORSyncText.h"
#include "core/config/ZORConfig.h"
#include "core/config/ZORSDKSettings.h"
#include "core/sdk/ZORWorkerContext.h"
#include "foundation/ZORCompression.h"
#include "foundation/ZORFileUtil.h"

ZORSyncUpload::ZORSyncUpload(ZORWorkerContext* context_, const std::string& url_,
                             const std::vector<std::string>& files_)
    : ZORMessageBase(context_->config, url_, "upload"), context(context_), files(files_) {}

ZORSyncUpload::~ZORSyncUpload() {}

const std::vector<std::string>& ZORSyncUpload::getSentFiles() const {
    return sentFiles;
}

bool ZORSyncUpload::buildRequest() {
    // A repeated build starts over, so no earlier entry is carried along.
    sentFiles.clear();
    std::vector<std::string> paths;
    std::vector<std::uint64_t> sizes;
    // Each name gets an entry in both vectors, even a refused one, so that paths[i] still belongs
    // to files[i] in the second loop.
    for (const std::string& name : files) {
        // "" for a name that is not a single file-name component: such a
        // name is neither read nor handed over.
        paths.push_back(owner->pathInConfigDir(name));
        sizes.push_back(paths.back().empty() ? 0 : ZORFileUtil::getFileSize(paths.back()));
    }
    requestText.clear();
    requestText.reserve(ZORSyncText::uploadReserve(sizes));
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string content;
        if (paths[i].empty() || !ZORFileUtil::readFile(paths[i], content))
            continue;  // unread: it stays on disk for a later upload
        sentFiles.push_back(files[i]);
        ZORSyncText::appendUploadFile(requestText, content);
    }
    // Nothing but empty or unreadable files: nothing is sent.
    return !requestText.empty();
}

bool ZORSyncUpload::finalizeBody() {
    if (!settings->compressUpload)
        return ZORMessageBase::finalizeBody();
    unsigned char* compressed = nullptr;
    const unsigned int length = ZORCompression::gzipCompress(requestText, &compressed);
    // Takes ownership before the length is checked, so the failure return frees the buffer too.
    std::unique_ptr<unsigned char[]> bytes(compressed);
    requestText.clear();
    requestText.shrink_to_fit();
    if (length == 0)
        return false;
    setBody(std::move(bytes), length);
    return true;
}

bool ZORSyncUpload::parseReply() {
    return acceptStatusOk();
}

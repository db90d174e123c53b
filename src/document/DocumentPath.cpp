/*
 * Converts between a print file's path and its preview's path, and splits or joins '/'-separated
 * paths with plain string searches.
 */
#include "document/DocumentPath.h"

namespace inkora {

namespace {
constexpr const char* kPreviewSuffix = ".bmp";
}

std::string CDocumentPath::PrintPath(const std::string& documentPath) {
    const auto at = documentPath.find(kPreviewSuffix);
    // "/jobs/a.prn.bmp" gives "/jobs/a.prn"; a path without the suffix comes back unchanged.
    return at == std::string::npos ? documentPath : documentPath.substr(0, at);
}

std::string CDocumentPath::PreviewPath(const std::string& documentPath) {
    return documentPath.find(kPreviewSuffix) == std::string::npos ? documentPath + kPreviewSuffix
                                                                  : documentPath;
}

std::string CDocumentPath::Folder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // "/a.prn" has its slash at 0 and gives "/" rather than an empty folder.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string CDocumentPath::Name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CDocumentPath::Join(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    // A trailing '/' is kept as is, so "/" and "a" give "/a", not "//a".
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace inkora

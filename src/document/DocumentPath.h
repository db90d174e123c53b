#pragma once

#include <string>

namespace inkora {

// The path forms of a document: a print file (".prn", ".prt") can be opened under its own path or under
// the path of its preview file (the print path with ".bmp" appended), because the file list shows
// preview files. '/' separates folders. Stateless; any thread.
class CDocumentPath {
public:
    // "/jobs/a.prn" -> "/jobs/a.prn.bmp".
    static std::string PreviewFileOf(const std::string& printPath) { return printPath + ".bmp"; }
    // Everything from the first ".bmp" (case-sensitive, anywhere in the path) is cut off.
    static std::string PrintPath(const std::string& documentPath);
    // ".bmp" appended unless the path already contains it.
    static std::string PreviewPath(const std::string& documentPath);
    // The text before the last '/', "" without one; "/" for a file in the root folder.
    static std::string Folder(const std::string& path);
    // The text after the last '/', the whole path without one.
    static std::string Name(const std::string& path);
    // folder + '/' + name; the name alone when the folder is empty (the current folder).
    static std::string Join(const std::string& folder, const std::string& name);
};

} // namespace inkora

#pragma once

#include "document/DocumentHost.h"
#include "document/PreviewGenerator.h"

#include <memory>
#include <string>

namespace inkora {

class CPrintJob;

// The open print file. Its only state is the path it was opened under: the print file itself or its
// preview file (".bmp" appended), which the file list shows. Opening a file prepares what the window
// shows: missing previews of the file's folder, the current folder, the header, the pane caption and a
// listed-only job. Print queues the file on the printer controller. Everything it needs from the window
// goes through IDocumentHost. Lives on the UI thread for the life of the window; re-used for each open.
class CPrintMonDoc {
public:
    static constexpr const char* kTitle = "Inkora";

    // settingsFile: the work folder's Inkora.ini (plane order of previews).
    CPrintMonDoc(IDocumentHost& host, std::string settingsFile);

    // Opens path (print file or preview file). Re-opening the open file (same path ignoring case) does
    // nothing and succeeds. False when the print file cannot be opened for reading, is being written by
    // another program or is not a print file; the previews, folder, pane caption and listed job have then
    // still been handled (the pane shows no header values, a job for a file that is not a print file has
    // failed with that reason), no document is open any more, and LastError() says why.
    bool OnOpenDocument(const std::string& path);
    // Queues the open file with the given copies; null when no file is open (the caller says so).
    std::shared_ptr<CPrintJob> Print(int copies);
    // Called before the document is re-used; there is nothing to release.
    void DeleteContents();

    const std::string& GetPathName() const { return m_path; }
    const std::string& LastError() const { return m_lastError; }

private:
    bool IsOpenPath(const std::string& path) const;
    void GenerateMissingPreviews(const std::string& folder);
    bool OpenForReading(const std::string& printPath);

    IDocumentHost& m_host;
    CPreviewGenerator m_generator;
    std::string m_path;
    std::string m_lastError;
};

} // namespace inkora

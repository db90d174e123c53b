#pragma once

#include "engine/RipHeader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace inkora {

class CPrintJob;

// What the print document needs from the window that shows it. The window implements it; tests use a
// fake. Every call comes from the thread that drives the document (the UI thread), synchronously.
class IDocumentHost {
public:
    struct ViewSize {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

    // Where the previews of a folder stand: file i of n (from 1) and the raster bytes read over all of
    // them. The window shows a progress bar and keeps handling events while this is called.
    struct PreviewProgress {
        std::string path; // the print file being previewed
        int fileIndex = 0;
        int fileCount = 0;
        std::uint64_t bytesDone = 0;
        std::uint64_t bytesTotal = 0;
    };

    virtual ~IDocumentHost() = default;

    // Makes the folder the process's current folder and shows it in the file browser panes.
    virtual void SetCurrentFolder(const std::string& folder) = 0;
    // Shows the opened file's header in the property pane.
    virtual void UpdateFromHeader(const RipHeader& header) = 0;
    // The opened file has no header to show (unreadable, or not a print file): the pane shows no values.
    virtual void ClearHeader() = 0;
    // The property pane's caption: the print file's name.
    virtual void SetPaneCaption(const std::string& name) = 0;
    // Shows a job in the job list only; it is not queued for printing.
    virtual void AddListedJob(const std::shared_ptr<CPrintJob>& job) = 0;
    // Appends a job to the printer controller's queue.
    virtual void QueuePrintJob(const std::shared_ptr<CPrintJob>& job) = 0;
    // The preview view's client size now; previews are sized to fit it.
    virtual ViewSize PreviewViewSize() const = 0;
    // The operator's copies along the media ("Y幅数").
    virtual int Copies() const = 0;
    // False stops generating: the current preview is not written and the rest are skipped (the next
    // open of the folder makes them).
    virtual bool OnPreviewProgress(const PreviewProgress& progress) = 0;
};

} // namespace inkora

#pragma once

#include <string>

class QWidget;

namespace inkora {

// What the main frame asks of the application behind it: the commands that need the document, the printer
// controller or the About box. The application implements it; tests give the frame a fake. UI thread only.
class IFrameHost {
public:
    virtual ~IFrameHost() = default;

    // Opens the print file as the document; false when it could not be opened (already reported).
    virtual bool OpenDocument(const std::string& path) = 0;
    // Prints the open document with the property pane's copies.
    virtual void PrintDocument() = 0;
    // The printer's settings dialog from the setting library.
    virtual void PrintSettings(QWidget* parent) = 0;
    virtual void ShowAbout(QWidget* parent) = 0;
    // The nozzle voltage and head temperature dialog, modal.
    virtual void NozzleVoltage(QWidget* parent) = 0;
};

} // namespace inkora

#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;

namespace inkora {

// The About box: the program's name and the file versions of the three files that matter for support, the
// running program and the setting and driver libraries of the work folder that choice.ini names now. Each
// version comes from the file's own version record, read without loading the file; a file without one
// shows an empty field. The files are found from the program and work folders alone, whatever the
// current folder. Texts and layout are fixed. Modal, UI thread only.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // programFolder: holds choice.ini; the work folder's Inkora.ini names the two libraries.
    explicit CAboutDlg(const std::string& programFolder, QWidget* parent = nullptr);

    // The running program's file, whose version the first field shows.
    static constexpr const char* kProgramFile = "/proc/self/exe";

private:
    QLabel* AddLabel(const char* name, const QString& text, QRect rect);
    QLineEdit* AddVersion(const char* name, const std::string& file, QRect rect);
};

} // namespace inkora

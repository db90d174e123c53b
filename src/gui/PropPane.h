#pragma once

#include <QDockWidget>
#include <string>

namespace inkora {

class CLayoutSettings;
class CPropertyGrid;
struct RipHeader;

// The property pane: twelve integer properties. Indexes 0 to 6 and 11 show the last header received (open
// file or network job); 7 to 10 are the operator's layout values ("X幅数", "X间隔", "Y幅数", "Y间隔"), which
// the pane publishes to the printing threads through CLayoutSettings as soon as they change. Nothing is
// saved. UI thread only; other threads read the layout values from CLayoutSettings, never from the pane.
class CPropPane : public QDockWidget {
    Q_OBJECT
public:
    enum Property { kXCount = 7, kXGap = 8, kCopies = 9, kYGap = 10, kPasses = 11, kCount = 12 };

    // parameterFile: the work folder's tyconfig.ini, read at every header for the base resolutions.
    CPropPane(CLayoutSettings& layout, std::string parameterFile, QWidget* parent = nullptr);

    void UpdateFromHeader(const RipHeader& header);
    // No header to show: the header's properties (0 to 6 and 11) show no values; the layout values stay.
    void ClearHeader();
    int Value(int index) const;
    // The caption: the name of the file (or network job) whose header is shown; empty: PANE "3".
    void SetCaptionName(const QString& name);
    // The caption in the current language unless it names a file; renames the twelve properties from
    // PANE "31" to "42" and rewrites their descriptions.
    void ApplyLanguage();

    CPropertyGrid* Grid() const { return m_grid; }

signals:
    // The operator changed a value; the window repaints its preview.
    void PropertyChanged(int index, int value);

private:
    void OnPropertyChanged(int index, int value);

    CLayoutSettings& m_layout;
    std::string m_parameterFile;
    CPropertyGrid* m_grid;
    QString m_captionName;
};

} // namespace inkora

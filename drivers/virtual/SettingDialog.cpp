// The virtual printer's setting library: a dialog that edits its section of the work folder's Inkora.ini.
#define INKORA_DRIVER_EXPORTS
#include "VirtualPrinterSettings.h"
#include "engine/DriverApi.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

extern "C" int SettingDialog(void* parent) {
    // Passing the address of this very function finds the library's own file, so the dialog edits
    // the work folder this library was loaded from.
    auto settings =
        inkora::VirtualPrinterSettings::ForLibraryOf(reinterpret_cast<const void*>(&SettingDialog));
    // Every widget below is given the dialog as parent, so all of them are destroyed with it when
    // the function returns.
    QDialog dialog(static_cast<QWidget*>(parent));
    dialog.setObjectName("VirtualPrinterSettings");
    dialog.setWindowTitle("Virtual printer");
    auto* form = new QFormLayout(&dialog);
    auto* output = new QLineEdit(QString::fromStdString(settings.outputFolder), &dialog);
    output->setObjectName("OutputFolder");
    auto* pace = new QSpinBox(&dialog);
    pace->setObjectName("LinesPerSecond");
    // A value of 0 shows the special text and means no pacing, as linesPerSecond 0 does in the
    // settings.
    pace->setRange(0, 1'000'000);
    pace->setSpecialValueText("as fast as possible");
    pace->setValue(settings.linesPerSecond);
    auto* scale = new QSpinBox(&dialog);
    scale->setObjectName("Scale");
    scale->setRange(1, 64);
    scale->setValue(settings.scale);
    auto* passes = new QSpinBox(&dialog);
    passes->setObjectName("PassCount");
    passes->setRange(1, 64);
    passes->setValue(settings.passCount);
    form->addRow("Output folder", output);
    form->addRow("Lines per second", pace);
    form->addRow("Image scale (1 = full)", scale);
    form->addRow("Passes", passes);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // Cancel returns 0 and leaves Inkora.ini unchanged; 1 is returned only after saving.
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    settings.outputFolder = output->text().trimmed().toStdString();
    // An emptied field falls back to the default name, which Load resolves against the work
    // folder.
    if (settings.outputFolder.empty())
        settings.outputFolder = "Output";
    settings.linesPerSecond = pace->value();
    settings.scale = scale->value();
    settings.passCount = passes->value();
    // Save writes only these four values, so MaxMegapixels and RIPCOLOR keep whatever the file
    // holds.
    settings.Save();
    return 1;
}

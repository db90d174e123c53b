/*
 * Tests the About dialog built from a base folder: its title and name, the program's version, and
 * the versions of the driver and setting libraries named in a work folder's Inkora.ini. It also
 * checks that the dialog's layout does not overlap, that the current folder does not change which
 * files are found, and that choice.ini selects the work folder. The last test shows the dialog
 * through the message box seam and checks the texts it records.
 */
#include "gui/AboutDlg.h"

#include "GuiFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <unistd.h>

namespace inkora::test {
namespace {

class AboutDlgTest : public GuiFixture {
protected:
    // Looks up the field by object name as a line edit first, then as a label, and records a test
    // failure if neither exists.
    QString Text(const CAboutDlg& dialog, const char* name) const {
        if (auto* edit = dialog.findChild<QLineEdit*>(name))
            return edit->text();
        if (auto* label = dialog.findChild<QLabel*>(name))
            return label->text();
        ADD_FAILURE() << name;
        return {};
    }
    // A work folder whose driver library carries a version record (a copy of this test program, which
    // carries one as every binary of the project does) and whose setting library is missing.
    void InstallDriverOnly(const std::string& workDir) {
        // Library names are written without an extension; the dialog labels them with ".so" added.
        WriteFile(m_dir / (workDir + "/Inkora.ini"),
                  "[setting]\nPrinterDll=VirtualPrinter\nPrinterSettingDll=VirtualPrinterSetting\n");
        std::filesystem::copy_file("/proc/self/exe", m_dir / (workDir + "/VirtualPrinter.so"));
    }
};

TEST_F(AboutDlgTest, ShowsTheVersionsOfTheProgramAndTheWorkFoldersLibraries) {
    InstallDriverOnly("Inkora_K4C");
    CAboutDlg dialog(m_dir.Path());
    EXPECT_EQ(dialog.windowTitle(), "About Inkora");
    EXPECT_EQ(Text(dialog, "name"), "Inkora");
    EXPECT_EQ(Text(dialog, "programLabel"), "inkora:");
    EXPECT_EQ(Text(dialog, "programVersion"), INKORA_EXPECTED_VERSION);
    EXPECT_EQ(Text(dialog, "settingLabel"), "VirtualPrinterSetting.so:");
    EXPECT_EQ(Text(dialog, "settingVersion"), ""); // no such file
    EXPECT_EQ(Text(dialog, "driverLabel"), "VirtualPrinter.so:");
    EXPECT_EQ(Text(dialog, "driverVersion"), INKORA_EXPECTED_VERSION);
    for (const char* field : {"programVersion", "settingVersion", "driverVersion"})
        EXPECT_TRUE(dialog.findChild<QLineEdit*>(field)->isReadOnly());
    auto* ok = dialog.findChild<QPushButton*>("okButton");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    // Nothing overlaps: each label ends before its field, and every control lies inside the box.
    for (const auto& [label, field] :
         {std::pair{"programLabel", "programVersion"}, std::pair{"settingLabel", "settingVersion"},
          std::pair{"driverLabel", "driverVersion"}}) {
        const QRect l = dialog.findChild<QLabel*>(label)->geometry();
        const QRect f = dialog.findChild<QLineEdit*>(field)->geometry();
        // The field starts no earlier than the label's left edge plus the width of its text, so
        // the text fits.
        EXPECT_GE(f.left(), l.left() + dialog.fontMetrics().horizontalAdvance(Text(dialog, label)));
        EXPECT_TRUE(dialog.rect().contains(f)) << field;
    }
    EXPECT_TRUE(dialog.rect().contains(ok->geometry()));
}

TEST_F(AboutDlgTest, FindsTheFilesWhateverTheCurrentFolderAndFollowsChoiceIni) {
    InstallDriverOnly("Inkora_L2");
    // WorkDir ends with a backslash, which the dialog still resolves to the folder.
    WriteFile(m_dir / "choice.ini", "[Inkora]\nWorkDir=Inkora_L2\\\n");
    TempDir elsewhere;
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(elsewhere.Path().c_str()), 0);
    CAboutDlg dialog(m_dir.Path());
    // The old folder is restored right after construction, before any assertion can return early
    // and leave the process in the wrong folder.
    ASSERT_EQ(::chdir(before), 0);
    EXPECT_EQ(Text(dialog, "programVersion"), INKORA_EXPECTED_VERSION);
    EXPECT_EQ(Text(dialog, "driverVersion"), INKORA_EXPECTED_VERSION);
    EXPECT_EQ(Text(dialog, "settingVersion"), "");
}

TEST_F(AboutDlgTest, GoesThroughTheQuestionBoxSeam) {
    CAboutDlg dialog(m_dir.Path());
    // The seam returns Accepted without user input and records the texts it was shown.
    EXPECT_EQ(CMessageBox::Exec(dialog), QDialog::Accepted);
    ASSERT_EQ(CMessageBox::ShownTexts().size(), 1);
    EXPECT_EQ(
        CMessageBox::ShownTexts()[0],
        QStringLiteral("About Inkora\nInkora\nPrint control station\ninkora:\n%1\n.so:\n\nPrinter.so:\n")
            .arg(INKORA_EXPECTED_VERSION));
}

} // namespace
} // namespace inkora::test

#pragma once

#include "engine/LayoutSettings.h"
#include "engine/PrinterState.h"
#include "gui/MessageBox.h"
#include "shell/AppSettings.h"
#include "shell/LanguageText.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QSettings>
#include <filesystem>
#include <gtest/gtest.h>

namespace inkora::test {

// A program folder of its own for each test (language files, choice.ini, one work folder), a Qt
// application on the offscreen platform, and question boxes answered in advance (Yes unless told).
class GuiFixture : public ::testing::Test {
protected:
    // The application comes first, before any widget a test fixture holds as a member; a test may be the
    // first of its process.
    GuiFixture() {
        if (!qApp) {
            static int argc = 1;
            static char name[] = "gui_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_dir / "settings"));
        for (const char* f : {"Language.ini", "english.ini", "chinese.ini", "tchinese.ini"})
            std::filesystem::copy_file(SourceDir() + "data/Language/" + f,
                                       m_dir / (std::string("Language/") + f),
                                       std::filesystem::copy_options::overwrite_existing);
        WriteFile(m_dir / "choice.ini", "[Inkora]\nWorkDir=Inkora_K4C\\\n");
        WriteFile(m_dir / "Inkora_K4C/Inkora.ini", "[setting]\nPrinterDll=Printer\nHotFolder=HotFolder\n");
        WriteFile(m_dir / "Inkora_K4C/tyconfig.ini",
                  "[PRINT_PARAMETER]\nHORIZONTAL_BASE_RESOLUTION=360\nVERTICAL_BASE_RESOLUTION=300\n");
        CLanguageText::SetProcessProgramFolder(m_dir.Path());
        m_settings.LoadSettings();
        CMessageBox::SetNextAnswers({});
    }
    void TearDown() override { CMessageBox::StopAnswering(); }

    void SetLanguage(const std::string& name) {
        WriteFile(m_dir / "Language/Language.ini", "[LAN]\nLanguage=" + name + "\n");
    }

    TempDir m_dir;
    CAppSettings m_settings{PrepareFolder(m_dir)};
    CLayoutSettings m_layout;
    CPrinterState m_printerState;

private:
    static std::string PrepareFolder(const TempDir& dir) {
        std::filesystem::create_directories(dir / "Language");
        return dir.Path();
    }
};

} // namespace inkora::test

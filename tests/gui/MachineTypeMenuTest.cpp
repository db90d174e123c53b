/*
 * Tests the machine-type menu, an exclusive group of items whose choice is stored as WorkDir in
 * choice.ini. SetWorkDir writes a WorkDir and reloads the settings, WorkDir reads the stored value
 * back, and Marked refreshes the menu before reporting the checked item. The menu's close callback
 * counts how often it was invoked. The tests cover a WorkDir ending in either separator, the
 * repair of a WorkDir that matches nothing after a Yes, leaving everything as it was after a No,
 * and an item whose language text is "0".
 */
#include "gui/MachineTypeMenu.h"

#include "GuiFixture.h"
#include "shell/IniFile.h"

#include <QActionGroup>

namespace inkora::test {
namespace {

class MachineTypeMenuTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        SetLanguage("english");
    }
    void SetWorkDir(const std::string& value) {
        // Rewrites the whole of choice.ini and reloads it, so m_strWorkDir follows too.
        WriteFile(m_dir / "choice.ini", "[Inkora]\nWorkDir=" + value + "\n");
        m_settings.LoadSettings();
    }
    std::string WorkDir() const { return CIniFile::ReadString(m_settings.ChoiceIni(), "Inkora", "WorkDir"); }
    // The index of the marked item, -1 for none.
    int Marked() {
        // Marks are updated only when UpdateItems runs; in an exclusive group, the last checked
        // index found is the only one.
        m_menu.UpdateItems();
        int marked = -1;
        for (int i = 0; i < CMachineTypeMenu::kTypes; ++i)
            if (m_menu.actions()[i]->isChecked())
                marked = i;
        return marked;
    }

    int m_closes = 0;
    // Declared after m_closes, so the counter exists before the callback that increments it.
    CMachineTypeMenu m_menu{m_settings, [this] { ++m_closes; }};
};

TEST_F(MachineTypeMenuTest, TheItemsAreOneGroupOfRadioMarks) {
    for (QAction* item : m_menu.actions()) {
        ASSERT_NE(item->actionGroup(), nullptr);
        EXPECT_TRUE(item->actionGroup()->isExclusive());
        EXPECT_EQ(item->actionGroup(), m_menu.actions()[0]->actionGroup());
    }
}

TEST_F(MachineTypeMenuTest, TheSelectedTypeIsMarkedWithEitherSeparatorAndNeverAsksAgain) {
    // Both separators mark the second item; triggering the marked item asks nothing and leaves the
    // stored text exactly as it was written.
    for (const char* workDir : {"Inkora_K8C\\", "Inkora_K8C/"}) {
        SetWorkDir(workDir);
        EXPECT_EQ(Marked(), 1) << workDir;
        CMessageBox::SetNextAnswers({});
        m_menu.actions()[1]->trigger();
        EXPECT_TRUE(CMessageBox::ShownTexts().isEmpty()) << workDir;
        EXPECT_EQ(WorkDir(), workDir);
        EXPECT_EQ(Marked(), 1) << workDir; // the click did not take the mark away
    }
    EXPECT_EQ(m_closes, 0);
}

TEST_F(MachineTypeMenuTest, AWorkDirWithoutSeparatorOrInOtherCaseMarksNothingAndChoosingItRepairsIt) {
    // The comparison is case-sensitive and needs the trailing separator, so neither value marks
    // anything.
    for (const char* workDir : {"Inkora_K8C", "inkora_k8c\\"}) {
        SetWorkDir(workDir);
        EXPECT_EQ(Marked(), -1) << workDir;
        CMessageBox::SetNextAnswers({true});
        m_menu.actions()[1]->trigger();
        EXPECT_EQ(CMessageBox::ShownTexts().size(), 1) << workDir;
        EXPECT_EQ(WorkDir(), "Inkora_K8C\\");
        // The stored value uses a backslash, while the running path is absolute and ends in a
        // slash.
        EXPECT_EQ(m_settings.m_strWorkDir, m_dir / "Inkora_K8C/");
        EXPECT_EQ(Marked(), 1);
    }
    // Each of the two Yes answers triggered one close.
    EXPECT_EQ(m_closes, 2);
}

TEST_F(MachineTypeMenuTest, NoLeavesChoiceIniAndTheRunningPaths) {
    SetWorkDir("Inkora_K4C\\");
    CMessageBox::SetNextAnswers({false});
    m_menu.actions()[3]->trigger();
    EXPECT_EQ(CMessageBox::ShownTexts().size(), 1);
    EXPECT_EQ(WorkDir(), "Inkora_K4C\\");
    EXPECT_EQ(m_settings.m_strWorkDir, m_dir / "Inkora_K4C/");
    EXPECT_EQ(Marked(), 0);
    EXPECT_EQ(m_closes, 0);
}

TEST_F(MachineTypeMenuTest, ATypeMarkedNotAvailableIsNeverMarkedNorChosen) {
    std::string english = ReadFile(m_dir / "Language/english.ini");
    // 12 is the length of "53=Inkora_L2", so only that entry's text becomes "0", which relabels
    // the third item.
    english.replace(english.find("53=Inkora_L2"), 12, "53=0");
    WriteFile(m_dir / "Language/english.ini", english);
    // A WorkDir that matches the label "0" still marks nothing.
    SetWorkDir("0\\");
    EXPECT_EQ(Marked(), -1);
    EXPECT_EQ(m_menu.actions()[2]->text(), "0");
    m_menu.actions()[2]->trigger();
    EXPECT_TRUE(CMessageBox::ShownTexts().isEmpty());
    EXPECT_EQ(WorkDir(), "0\\");
    EXPECT_EQ(m_closes, 0);
}

} // namespace
} // namespace inkora::test

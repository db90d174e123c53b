/*
 * Tests CMachineType's checks of a work-folder string against a machine name. IsSelected is true
 * only when the folder is exactly the name plus one backslash or one slash, compared case by case.
 * The names "0" and "" are neither selected nor available. WorkDirOf stores the name with a
 * backslash appended, which IsSelected then accepts.
 */
#include "shell/MachineType.h"

#include <gtest/gtest.h>

namespace inkora {
namespace {

// One IsSelected case: the name, the work folder and the expected answer.
struct Selection {
    const char* name;
    const char* workDir;
    bool selected;
};

class MachineTypeTest : public ::testing::TestWithParam<Selection> {};

TEST_P(MachineTypeTest, WorkDirSelectsTheNameFollowedByEitherSeparator) {
    EXPECT_EQ(CMachineType::IsSelected(GetParam().name, GetParam().workDir), GetParam().selected)
        << GetParam().name << " / " << GetParam().workDir;
}

// "Inkora_K4C4H\\" shows that a longer name sharing the prefix does not match, and "Inkora_K4"
// shows that the name must run right up to the separator.
INSTANTIATE_TEST_SUITE_P(Cases, MachineTypeTest,
                         ::testing::Values(Selection{"Inkora_K4C", "Inkora_K4C\\", true},
                                           Selection{"Inkora_K4C", "Inkora_K4C/", true},
                                           Selection{"Inkora_K4C", "Inkora_K4C", false},
                                           Selection{"Inkora_K4C", "inkora_k4c\\", false},
                                           Selection{"Inkora_K4C", "Inkora_K4C\\\\", false},
                                           Selection{"Inkora_K4C", "Inkora_K4C4H\\", false},
                                           Selection{"Inkora_K4", "Inkora_K4C\\", false},
                                           Selection{"0", "0\\", false}, Selection{"", "\\", false},
                                           Selection{"Inkora_K4C", "", false}));

TEST(MachineTypeTest, AvailabilityAndTheStoredForm) {
    EXPECT_TRUE(CMachineType::IsAvailable("Inkora_L2"));
    EXPECT_FALSE(CMachineType::IsAvailable("0"));
    EXPECT_FALSE(CMachineType::IsAvailable(""));
    EXPECT_EQ(CMachineType::WorkDirOf("Inkora_L2"), "Inkora_L2\\");
    EXPECT_TRUE(CMachineType::IsSelected("Inkora_L2", CMachineType::WorkDirOf("Inkora_L2")));
}

} // namespace
} // namespace inkora

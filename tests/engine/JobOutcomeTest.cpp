#include "engine/JobOutcome.h"

#include "engine/JobRecord.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using namespace inkora;

// Each value has a name of its own that reads back as that value, up to the first number that is no value.
template <typename Enum>
std::size_t CheckKeys(std::string_view (*keyOf)(Enum), std::optional<Enum> (*fromKey)(std::string_view)) {
    std::set<std::string_view> names;
    int i = 0;
    for (; !keyOf(static_cast<Enum>(i)).empty(); ++i) {
        const auto value = static_cast<Enum>(i);
        EXPECT_EQ(fromKey(keyOf(value)), value) << i;
        names.insert(keyOf(value));
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(i));
    for (const char* unknown : {"", "Printed", "clientidle", "tape"})
        EXPECT_FALSE(fromKey(unknown).has_value()) << unknown;
    return names.size();
}

TEST(JobOutcomeTest, EveryValueHasAStableKeyOfItsOwnAndEveryReasonAText) {
    EXPECT_EQ(CheckKeys(&JobOutcomeKey, &JobOutcomeFromKey), 4u);
    EXPECT_EQ(CheckKeys(&JobSourceKey, &JobSourceFromKey), 4u);
    const std::size_t reasons = CheckKeys(&FailureReasonKey, &FailureReasonFromKey);
    EXPECT_GT(reasons, static_cast<std::size_t>(FailureReason::Interrupted));
    for (std::size_t i = 1; i < reasons; ++i)
        EXPECT_FALSE(FailureReasonText(static_cast<FailureReason>(i)).empty())
            << FailureReasonKey(FailureReason(i));
    // Names already stored in histories never change.
    EXPECT_EQ(FailureReasonKey(FailureReason::ClientIdle), "ClientIdle");
    EXPECT_EQ(JobOutcomeKey(JobOutcome::Cancelled), "cancelled");
    EXPECT_EQ(JobSourceKey(JobSource::HotFolder), "hotfolder");
}

} // namespace

#include "platform/system/eDesktop.h"
#include "platform/system/eMessageBox.h"

#include <gtest/gtest.h>

using Platform::eMessageBoxAnswer;

TEST(MessageBox, HeadlessWritesToStderrAndGivesTheConfiguredAnswer)
{
    Platform::SetHeadless(true);
    for (eMessageBoxAnswer answer : {eMessageBoxAnswer::Ok, eMessageBoxAnswer::No, eMessageBoxAnswer::Cancel}) {
        Platform::SetHeadlessAnswer(answer);
        testing::internal::CaptureStderr();
        const eMessageBoxAnswer got =
            Platform::ShowMessageBox("Error", "Current display settings are not supported.", Platform::eMessageBoxIcon::Error);
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, answer);
        EXPECT_EQ(written, "Error: Current display settings are not supported.\n");
    }
    Platform::SetHeadlessAnswer(eMessageBoxAnswer::Ok);
    Platform::ResetHeadless();
}

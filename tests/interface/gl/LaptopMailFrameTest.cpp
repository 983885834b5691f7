// The laptop's mail box drawn by the game desktop on the OpenGL back end
// from the demo data set: a mail opened from its row, the pop-up over the
// rows with the read and unread icons beside them. Every draw is repeated
// in the reference renderer; the frame equals it and the golden picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/Laptop.h"
#include "interface/LaptopMail.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldCommunication.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "tests/interface/gl/InterfaceFrameSupport.h"
#include "tests/interface/gl/LaptopFrameSupport.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/ui/ToolFontWriter.h"

namespace {

using namespace Client::Interface;

class LaptopMailFrameTest : public uitest::CLaptopFrameTest {
protected:
    LaptopMailFrameTest() : CLaptopFrameTest("laptop_mail_frame_") {}
};

PICTURE_CHECK_F(LaptopMailFrameTest, AnOpenedMailsPopupOverItsRows)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));

    std::string data;
    Logic::Kv::CSystem* rules = StartDemoGame(data);
    ASSERT_NE(rules, nullptr);
    // An order placed and delivered after the campaign's first mails.
    Logic::Kv::CWorldCommunication& mail = rules->GetWorld()->GetCommunication();
    mail.PostMessage(41, 20000, u"Ana", 7);
    const int32_t delivered = mail.PostMessage(38, 41460, u"none", 2500);

    CLaptopWindow* laptop = OpenLaptop(data);
    ASSERT_NE(laptop, nullptr);

    Click(laptop->tabs.Element(CLaptopWindow::kEmails)->rect);
    auto* mails = dynamic_cast<CLaptopEmailsWindow*>(laptop->Page(CLaptopWindow::kEmails));
    ASSERT_NE(mails, nullptr);
    ASSERT_TRUE(mails->IsVisible());
    ASSERT_EQ(mails->Row(0)->button->parameter, uint32_t(delivered));
    Click(mails->Row(0)->button->rect);
    for (int i = 0; i < 4; ++i)
        Frame();
    ASSERT_TRUE(mails->Popup()->IsVisible());
    EXPECT_EQ(mails->Popup()->elements.Element(CLaptopEmailPopupWindow::kText)->text,
              u"Order of 2500 credits delivered. Collect it at the base. [eng]");

    uitest::ExpectDesktopLikeReference(frame_, *desktop, kBackground, kWidth, kHeight, "laptop_mail_popup");
}

}  // namespace

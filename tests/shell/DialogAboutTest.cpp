// The about box: which page each way out opens, without starting a browser.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "shell/AboutDlg.h"
#include "DialogTestSupport.h"

namespace {

// Swaps the dialog's static page opener for one that records each address, then leaves the box in
// several ways and compares the result code and the recorded pages. SetUp installs the recorder
// before a dialog exists and TearDown removes it. A second test checks the button texts, the
// default button and the page addresses.
class AboutBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        CAboutDlg::s_openWebPage = [this](const QString& url) { opened.push_back(url); };
    }
    // The hook is static and its lambda holds this fixture's pointer, so it must not outlive the
    // fixture.
    void TearDown() override { CAboutDlg::s_openWebPage = nullptr; }

    std::vector<QString> opened;
};

TEST_F(AboutBox, EachWayOutOpensItsPage)
{
    const QString product = QString::fromUtf8(kProductPageUrl);
    const QString article = QString::fromUtf8(kArticlePageUrl);
    struct Case {
        const char* name;
        std::function<void(CAboutDlg&)> act;
        int result;
        std::vector<QString> pages;
    };
    const Case cases[] = {
        {"other products, then close",
         [](CAboutDlg& dlg) {
             QTest::mouseClick(dlg.OtherProductsButton(), Qt::LeftButton);
             // Opening the products page leaves the box up; the article page follows only on
             // closing, hence the order {product, article}.
             EXPECT_TRUE(dlg.isVisible());
             QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
         },
         IDOK, {product, article}},
        {"enter", [](CAboutDlg& dlg) { QTest::keyClick(dlg.CloseButton(), Qt::Key_Return); }, IDOK, {article}},
        {"escape", [](CAboutDlg& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); }, IDCANCEL, {}},
        {"close box", [](CAboutDlg& dlg) { dlg.close(); }, IDCANCEL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all cases, so pages from the previous one must go first.
        opened.clear();
        CAboutDlg dlg;
        // Set up before DoModal(), because the handler acts while the box is modal.
        ModalDriver driver([&](QWidget* modal) {
            if (modal != &dlg)
                return true;
            c.act(dlg);
            return false;
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(opened, c.pages);
        EXPECT_FALSE(driver.TimedOut());
    }
}

TEST_F(AboutBox, ButtonsAndPages)
{
    CAboutDlg dlg;
    EXPECT_EQ(dlg.CloseButton()->text(), QStringLiteral("关闭购买"));
    EXPECT_EQ(dlg.OtherProductsButton()->text(), QStringLiteral("其他产品浏览"));
    EXPECT_TRUE(dlg.CloseButton()->isDefault());
    // Were the two equal, the page lists in the other test could not tell the buttons apart.
    EXPECT_NE(QString::fromUtf8(kProductPageUrl), QString::fromUtf8(kArticlePageUrl));
    EXPECT_TRUE(QString::fromUtf8(kArticlePageUrl).startsWith(QStringLiteral("https://")));
}

} // namespace

// The browser tab's toolbar and keys in the real main window: Enter in the
// address box goes, the keypad's Enter goes to the main window's key layer
// instead, an empty address goes nowhere, and home goes to BrowserURL even
// when it is empty.
#include "browser/BrowserTestSupport.h"

#include "foundation/AppSettings.h"

namespace {

class BrowserToolbar : public BrowserWindowTest {};

TEST_F(BrowserToolbar, EnterInTheAddressBoxGoesAndTheKeypadsEnterDoesNot)
{
    openBrowserTab();
    QLineEdit* box = browserTab->AddressBox();
    box->setFocus();
    const QString page = server.url(QStringLiteral("frame.html"));
    box->setText(page);
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_NE(browserTab->CurrentAddress(), page);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(browserTab->CurrentAddress(), page);
    ASSERT_TRUE(pumpUntil([&] { return browserTab->Browser()->LocationURL() == QUrl(page); }));

    // An empty address box: go does nothing.
    box->clear();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(browserTab->CurrentAddress(), page);

    // Home with no home page set still navigates (to the empty page).
    AppSettings.BrowserURL.clear();
    click(browserTab->GetDlgItem(CWebBrows::IDC_HOME));
    EXPECT_EQ(browserTab->CurrentAddress(), QString());
    ASSERT_TRUE(pumpUntil([&] { return browserTab->Browser()->LocationURL() == QUrl("about:blank"); }));
    // Back returns to the page.
    click(browserTab->GetDlgItem(CWebBrows::IDC_BACK));
    EXPECT_TRUE(pumpUntil([&] { return browserTab->Browser()->LocationURL() == QUrl(page); }));
}

} // namespace

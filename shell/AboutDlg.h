// The about box: how to buy the source code, with a button that opens the
// product page and a close button that opens the article page on its way out.
#pragma once

#include <functional>

#include <QString>

#include "shell/Dialog.h"

class QLabel;
class QPushButton;

constexpr int IDD_ABOUTBOX = 100;
constexpr int IDC_OTHER_PRODUCTS = 1003;

// The two pages the box opens.
extern const char* const kProductPageUrl;
extern const char* const kArticlePageUrl;

class CAboutDlg : public CDialog {
    Q_OBJECT

public:
    CAboutDlg();
    ~CAboutDlg() override;

    // Opens a web page in the user's browser; replaced by tests so that none
    // starts. Unset: the desktop's URL handler. Its failures are not reported.
    static std::function<void(const QString& url)> s_openWebPage;

    QPushButton* CloseButton() const { return m_pClose; }
    QPushButton* OtherProductsButton() const { return m_pOtherProducts; }

protected:
    void OnOK() override;

private:
    void OnOtherProducts();

    QPushButton* m_pClose;
    QPushButton* m_pOtherProducts;
};

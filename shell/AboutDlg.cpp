#include "shell/AboutDlg.h"

#include <algorithm>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

const char* const kProductPageUrl = "https://inkora.example/products";
const char* const kArticlePageUrl = "https://inkora.example/articles/multi-touch-ink";

std::function<void(const QString&)> CAboutDlg::s_openWebPage;

namespace {

void OpenWebPage(const char* url)
{
    const QString address = QString::fromUtf8(url);
    if (CAboutDlg::s_openWebPage) {
        CAboutDlg::s_openWebPage(address);
        return;
    }
    // Whether a browser came up or not, the box carries on the same.
    QDesktopServices::openUrl(QUrl(address));
}

} // namespace

CAboutDlg::CAboutDlg()
    : CDialog(nullptr),
      m_pClose(new QPushButton(tr("关闭购买"), this)),
      m_pOtherProducts(new QPushButton(tr("其他产品浏览"), this))
{
    SetTemplate(tr("购买 Inkora 源代码 电话：010-5550-0188"), 9, 235, 55);

    auto addText = [this](const QString& text, QRect rect) {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        // A font wider than the layout was made for must not cut the text
        // off: the box grows to the right as far as the dialog allows.
        const int needed = label->sizeHint().width();
        if (needed > rect.width())
            rect.setWidth(std::min(needed, width() - rect.left()));
        label->setGeometry(rect);
        return label;
    };
    // In template order; the two buttons are the only tab stops.
    addText(tr("Inkora 源代码购买指南"), MapDialogRect(1, 5, 119, 8));
    addText(tr("联系人：林工 手机：13955500188 即时通讯：55500188"), MapDialogRect(2, 17, 182, 8));
    m_pClose->setGeometry(MapDialogRect(185, 39, 50, 16));
    addText(QString::fromUtf8(kArticlePageUrl), MapDialogRect(2, 29, 215, 8));
    addText(tr("单点300元 多点800元"), MapDialogRect(147, 7, 81, 8));
    m_pOtherProducts->setGeometry(MapDialogRect(0, 38, 50, 14));

    m_pClose->setDefault(true);
    setTabOrder(m_pClose, m_pOtherProducts);
    connect(m_pClose, &QPushButton::clicked, this, &CAboutDlg::OnOK);
    connect(m_pOtherProducts, &QPushButton::clicked, this, &CAboutDlg::OnOtherProducts);
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::OnOtherProducts()
{
    OpenWebPage(kProductPageUrl);
}

void CAboutDlg::OnOK()
{
    OpenWebPage(kArticlePageUrl);
    CDialog::OnOK();
}

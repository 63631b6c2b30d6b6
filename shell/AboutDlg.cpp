#include "shell/AboutDlg.h"

#include <QDesktopServices>
#include <QGridLayout>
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

    auto addText = [this](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    // The heading with the price beside it, the contact line, the article's
    // address, and the two buttons at the bottom corners; the style gives the
    // margins and spacing, the texts their widths in whatever font is used.
    QLabel* heading = addText(tr("Inkora 源代码购买指南"));
    QLabel* price = addText(tr("单点300元 多点800元"));
    QLabel* contact = addText(tr("联系人：林工 手机：13955500188 即时通讯：55500188"));
    QLabel* address = addText(QString::fromUtf8(kArticlePageUrl));
    m_pClose->setMinimumSize(MapDialogRect(0, 0, 50, 16).size());
    m_pOtherProducts->setMinimumSize(MapDialogRect(0, 0, 50, 14).size());
    auto* grid = new QGridLayout(this);
    grid->addWidget(heading, 0, 0, Qt::AlignLeft);
    grid->addWidget(price, 0, 1, Qt::AlignRight);
    grid->addWidget(contact, 1, 0, 1, 2);
    grid->addWidget(address, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    grid->addWidget(m_pOtherProducts, 4, 0, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(m_pClose, 4, 1, Qt::AlignRight | Qt::AlignBottom);
    FitToLayout();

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

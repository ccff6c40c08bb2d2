#include "features/profiles/pages/join_requests_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {
constexpr int kTitlePx = 17;
constexpr int kTopBarHeight = 50; // px
} // namespace

JoinRequestsPage::JoinRequestsPage(QString chatId, ChatType type, QWidget *parent)
    : QWidget(parent)
    , m_chatId(std::move(chatId))
    , m_type(type)
{
    setObjectName(u"joinRequestsPage"_s);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 4, 0);
    auto *back = new QToolButton(this);
    back->setObjectName(u"joinRequestsBack"_s);
    back->setText(u"‹"_s);
    back->setAutoRaise(true);
    back->setMinimumSize(44, kTopBarHeight);
    connect(back, &QToolButton::clicked, this, [this] {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *navigator = qobject_cast<Navigator *>(w)) {
                navigator->maybePop();
                return;
            }
        }
    });
    bar->addWidget(back);
    auto *title = new QLabel(nimbrel::tr(u"join_requests"_s), this);
    QFont font = title->font();
    font.setPixelSize(kTitlePx);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    bar->addWidget(title, 1);
    bar->addSpacing(44);
    column->addLayout(bar);
    column->addStretch();
}

} // namespace nimbrel

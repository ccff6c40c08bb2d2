/*
 * Fills a plain widget with one centred, word-wrapped label whose translated text names the
 * location; the text is set once in the constructor and text() reads it back.
 */
#include "core/router/router_error_page.h"

#include "core/i18n/app_localizations.h"

#include <QLabel>
#include <QVBoxLayout>

namespace nimbrel {

RouterErrorPage::RouterErrorPage(const QString &location, QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("routerErrorPage"));
    setAutoFillBackground(true);
    m_label->setObjectName(QStringLiteral("routerErrorText"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    // The location comes from outside the translation, so markup in it must show as typed.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(nimbrel::tr(QStringLiteral("sv_page_not_found"), {{u"uri", location}}));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label, 0, Qt::AlignCenter);
}

QString RouterErrorPage::text() const
{
    return m_label->text();
}

} // namespace nimbrel

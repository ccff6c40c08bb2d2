/*
 * Shows a round tick beside a clickable paragraph and turns clicks into requests. A click on the
 * tick or the leading words only emits changed(), and the picture stays as it is until the owner
 * answers with setTicked(). That call stores the flag and runs the fade, whose value the tick
 * reads each time it paints. Clicks in the paragraph arrive as piece ids, which decide between a
 * request and opening an agreement.
 */
#include "features/auth/widgets/auth_agreement_row.h"

#include "core/i18n/app_localizations.h"
#include "core/widgets/animation_controller.h"
#include "features/auth/pages/agreement_page.h"
#include "features/auth/widgets/auth_glyphs.h"
#include "features/auth/widgets/auth_palette.h"
#include "features/auth/widgets/auth_sheets.h"
#include "features/auth/widgets/tap_paragraph.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <functional>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kTickGap = 6;
// The tick is as tall as one line of the paragraph, so it stands beside the first line.
constexpr double kAuthAgreementRowLineHeight =
    double(AuthAgreementRow::kTickSize) / AuthAgreementRow::kTextSize;
// The piece ids tie retranslate(), which hands them to the paragraph, to the click handler in the
// constructor, which compares against them. Both sides must use the same constants.
const QString kPrefix = QStringLiteral("prefix");
const QString kAuthAgreementRowUserAgreement = QStringLiteral("user");
const QString kAuthAgreementRowPrivacyPolicy = QStringLiteral("privacy");

// The round tick: both icons drawn, each at its share of the cross-fade.
class Tick : public QWidget {
public:
    Tick(AnimationController *fade, QWidget *parent)
        : QWidget(parent)
        , m_fade(fade)
    {
        setObjectName(QStringLiteral("agreementTick"));
        setFixedSize(AuthAgreementRow::kTickSize, AuthAgreementRow::kTickSize);
        setCursor(Qt::PointingHandCursor);
    }

    std::function<void()> onClick;

protected:
    // The two opacities add up to 1: with the fade at 0.25 the empty circle is drawn at 0.75 and
    // the filled one at 0.25.
    void paintEvent(QPaintEvent *) override
    {
        const AuthPalette palette = AuthPalette::current();
        QPainter painter(this);
        const double t = m_fade->value();
        painter.setOpacity(1 - t);
        paintAuthGlyph(painter, AuthGlyph::EmptyCircle, QRectF(rect()), palette.grey);
        painter.setOpacity(t);
        paintAuthGlyph(painter, AuthGlyph::CheckCircle, QRectF(rect()), palette.accent);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Dragging off the tick before letting go cancels the click, and other buttons do nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) {
            onClick();
        }
    }

private:
    AnimationController *m_fade;
};

} // namespace

AuthAgreementRow::AuthAgreementRow(QWidget *parent)
    : QWidget(parent)
    , m_fade(new AnimationController(kCrossFade, this))
{
    setObjectName(QStringLiteral("authAgreementRow"));
    auto *tick = new Tick(m_fade, this);
    tick->onClick = [this] { Q_EMIT changed(!m_ticked); };
    m_tick = tick;
    m_text = new TapParagraph(this);
    m_text->setObjectName(QStringLiteral("authAgreementText"));
    // Without this connection the fade would advance unseen, since the tick repaints only on
    // request.
    connect(m_fade, &AnimationController::valueChanged, m_tick, qOverload<>(&QWidget::update));
    connect(m_text, &TapParagraph::pieceClicked, this, [this](const QString &id) {
        if (id == kPrefix) {
            Q_EMIT changed(!m_ticked);
        } else if (id == kAuthAgreementRowUserAgreement) {
            openAgreement(this, AgreementType::UserAgreement);
        } else if (id == kAuthAgreementRowPrivacyPolicy) {
            openAgreement(this, AgreementType::PrivacyPolicy);
        }
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kTickGap);
    // The equal stretches at both ends keep tick and text together in the middle of the row.
    row->addStretch();
    row->addWidget(m_tick, 0, Qt::AlignTop);
    row->addWidget(m_text, 0, Qt::AlignTop);
    row->addStretch();
    retranslate();
}

// Emits nothing, so the owner can call it from its changed() handler without a loop. An unchanged
// value returns before the fade is touched.
void AuthAgreementRow::setTicked(bool ticked)
{
    if (m_ticked == ticked) {
        return;
    }
    m_ticked = ticked;
    if (ticked) {
        m_fade->forward();
    } else {
        m_fade->reverse();
    }
}

// The pieces store their colours, so they are built anew after a theme change as well as a
// language change. The tick looks its palette up while painting and needs only a repaint.
void AuthAgreementRow::retranslate()
{
    const AuthPalette palette = AuthPalette::current();
    m_text->setPieces({{nimbrel::tr(u"agree_terms_prefix"_s), palette.grey, kPrefix},
                       {nimbrel::tr(u"ui_user_agreement_link"_s), palette.link,
                        kAuthAgreementRowUserAgreement, TapParagraph::Link},
                       {nimbrel::tr(u"ui_and"_s), palette.grey, {}},
                       {nimbrel::tr(u"ui_privacy_policy"_s), palette.link, kAuthAgreementRowPrivacyPolicy,
                        TapParagraph::Link}},
                      kTextSize, kAuthAgreementRowLineHeight, Qt::AlignLeft);
    m_tick->update();
}

} // namespace nimbrel

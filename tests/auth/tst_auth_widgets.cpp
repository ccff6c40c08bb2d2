/*
 * Drives the small sign-in widgets through real key and mouse events inside the window of a test
 * environment, and checks what they store, signal and draw. Qt Test runs a data function once for
 * its table, then init(), the test and cleanup() for each row, so a row gets its own window, clock
 * and local server. Animations run on the environment's clock, so a test must advance it before it
 * reads an opacity, a focus value or the result of a closing sheet. The agreement cache and the
 * theme mode live outside the environment and are reset by hand between rows.
 */
#include "auth/auth_test_env.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/progress_spinner.h>
#include <features/auth/pages/agreement_page.h>
#include <features/auth/widgets/auth_agreement_row.h>
#include <features/auth/widgets/auth_primary_button.h>
#include <features/auth/widgets/auth_sheets.h>
#include <features/auth/widgets/auth_text_field.h>
#include <features/auth/widgets/tap_paragraph.h>

#include <QSignalSpy>
#include <QStyle>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

// The sign-in form kit: the field, the main button, the agreement tick and the sheets.
class TestAuthWidgets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void fieldFiltersEveryEdit_data();
    void fieldFiltersEveryEdit();
    void obscuredFieldDrawsBulletsWidelySpaced();
    void focusAnimatesTheField();
    void nextMovesTheFocusOn();
    void primaryButtonPresses_data();
    void primaryButtonPresses();
    void disabledButtonFadesTo45Percent();
    void agreementRowClicks_data();
    void agreementRowClicks();
    void confirmSheetAnswers_data();
    void confirmSheetAnswers();
    void agreementLinkOpensAboveTheSheet();
    void screenshots_data();
    void screenshots();

private:
    // Holds the window, clock, router and server of the current row. It is empty between cleanup()
    // and the next init(), so data functions must not touch it.
    std::unique_ptr<AuthTestEnv> m_env;
};

void TestAuthWidgets::init()
{
    // The cache is reached through static functions and outlives m_env. An agreement loaded by one
    // row would otherwise still be there for the next.
    AgreementPage::clearCache();
    // cleanup() has emptied the pointer by now. That matters because the assignment builds the new
    // environment before it lets go of an old one, and two would exist side by side.
    m_env = std::make_unique<AuthTestEnv>();
}

void TestAuthWidgets::cleanup()
{
    // The environment goes first and takes its window along, so the theme change below reaches no
    // widget in it. The theme service is a singleton: without the reset, the dark row of
    // screenshots() would colour whatever runs next.
    m_env.reset();
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

// A row fills either typed or pasted and leaves the other empty. The test picks the way of input
// by whether typed is empty.
void TestAuthWidgets::fieldFiltersEveryEdit_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");

    // The pattern describes one allowed character, not the whole text, so a refused character is
    // dropped while its neighbours stay.
    const QString name = u"[a-zA-Z0-9_]"_s;
    QTest::newRow("letters, digits, underscore") << name << 20 << u"ab_C9"_s << QString() << u"ab_C9"_s;
    QTest::newRow("a hyphen is not inserted") << name << 20 << u"ab-cd"_s << QString() << u"abcd"_s;
    QTest::newRow("blanks are not inserted") << name << 20 << u" ab c "_s << QString() << u"abc"_s;
    // The input runs from a to u, 21 letters. The limit of 20 keeps a to t and drops the u.
    QTest::newRow("a 21st character is dropped")
        << name << 20 << u"abcdefghijklmnopqrstu"_s << QString() << u"abcdefghijklmnopqrst"_s;
    // The hyphen and the exclamation mark go and the other ten characters stay in order. The
    // insertion is cut down, not refused as a whole.
    QTest::newRow("a paste keeps the allowed part")
        << name << 20 << QString() << u"bob-the_3rd!"_s << u"bobthe_3rd"_s;
    // With an empty pattern the test leaves filter.allowed at its default, so the blank and the
    // hyphen survive. Five characters are well below the limit of 20.
    QTest::newRow("no filter, length only") << QString() << 20 << u"a b-c"_s << QString() << u"a b-c"_s;
    QTest::newRow("non-Latin letters are refused") << name << 20 << QString() << u"李a梅"_s << u"a"_s;
}

void TestAuthWidgets::fieldFiltersEveryEdit()
{
    QFETCH(QString, pattern);
    QFETCH(int, maxLength);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);

    // Only the length is set here. The allowed pattern is added just for rows that have one, so
    // the row without a pattern covers a filter that checks length alone.
    AuthTextField::Filter filter{.maxLength = maxLength};
    if (!pattern.isEmpty()) {
        filter.allowed = QRegularExpression(pattern);
    }
    auto *field = m_env->show(new AuthTextField({.filter = filter}));
    QSignalSpy edits(field, &AuthTextField::textEdited);
    if (!typed.isEmpty()) {
        // One key event goes out for each character, so the filter sees the text grow step by
        // step. The insert() in the other branch hands over the whole text in a single edit, as a
        // paste does.
        QTest::keyClicks(field->input(), typed);
    } else {
        field->input()->insert(pasted);
    }
    QCOMPARE(field->text(), expected);
    // The edit signal is asked of typed rows only, and its count is left open because a refused
    // key need not report an edit.
    if (!typed.isEmpty()) {
        QVERIFY(edits.count() > 0);
    }
}

void TestAuthWidgets::obscuredFieldDrawsBulletsWidelySpaced()
{
    auto *field = m_env->show(new AuthTextField({.obscure = true}));
    QTest::keyClicks(field->input(), u"secret"_s);
    QCOMPARE(field->input()->echoMode(), QLineEdit::Password);
    // The mask character comes from the style, not from the line edit. The hint is therefore asked
    // with the input passed along, as a style may answer differently for each widget. The
    // tolerance of 1/32 used for the spacing below is two of the font's 64ths.
    QCOMPARE(
        field->input()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field->input()),
        int(u'•'));
    // Fonts keep letter spacing in 64ths of a pixel.
    QVERIFY(qAbs(field->input()->font().letterSpacing() - AuthTextField::kObscuredSpacing) < 1.0 / 32);
    QVERIFY(field->input()->inputMethodHints().testFlag(Qt::ImhHiddenText));

    // Showing the text again has to undo both the echo mode and the wide spacing, and must leave
    // the typed text alone, since only the drawing changes.
    field->setObscured(false);
    QCOMPARE(field->input()->echoMode(), QLineEdit::Normal);
    QVERIFY(qAbs(field->input()->font().letterSpacing() - AuthTextField::kPlainSpacing) < 1.0 / 32);
    QCOMPARE(field->text(), u"secret"_s);
}

void TestAuthWidgets::focusAnimatesTheField()
{
    auto *field = m_env->show(new AuthTextField({}));
    QCOMPARE(field->focusProgress(), 0.0);
    // A click anywhere on the box gives the input the focus.
    m_env->window.activateWindow();
    // The click is sent to the field itself, 5 pixels from its right edge and halfway down, not to
    // the inner input. It passes only if the field hands the focus on.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 5, AuthTextField::kHeight / 2));
    QVERIFY(field->hasInputFocus());
    // Half the duration is checked as strictly between 0 and 1, so the test does not depend on the
    // easing curve. The next step adds a full duration, 1.5 in total, which shows that the value
    // stops at 1.0 and does not overshoot.
    m_env->clock.advance(AuthTextField::kFocusAnimation / 2);
    QVERIFY(field->focusProgress() > 0.0 && field->focusProgress() < 1.0);
    m_env->clock.advance(AuthTextField::kFocusAnimation);
    QCOMPARE(field->focusProgress(), 1.0);
}

void TestAuthWidgets::nextMovesTheFocusOn()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    // Both fields are children of one box, which gives the first field a neighbour to pass the
    // focus to. Their actions differ: Next moves on, Done ends the entry.
    auto *first = new AuthTextField({.action = AuthTextField::Action::Next}, box);
    auto *second = new AuthTextField({.action = AuthTextField::Action::Done}, box);
    column->addWidget(first);
    column->addWidget(second);
    m_env->show(box);
    // Qt gives a widget the keyboard focus only while its window is active, so this has to come
    // before setFocus() and the focus checks.
    m_env->window.activateWindow();
    QSignalSpy firstSubmitted(first, &AuthTextField::submitted);
    QSignalSpy secondSubmitted(second, &AuthTextField::submitted);
    first->input()->setFocus();
    QTest::keyClicks(first->input(), u"ann"_s);
    // Return has two effects on a Next field: it reports the text once through submitted() and
    // moves the focus to the second field. On the Done field below it also submits, but then drops
    // the focus.
    QTest::keyClick(first->input(), Qt::Key_Return);
    QCOMPARE(firstSubmitted.count(), 1);
    QCOMPARE(firstSubmitted.first().first().toString(), u"ann"_s);
    QVERIFY(second->hasInputFocus());
    QTest::keyClick(second->input(), Qt::Key_Return);
    QCOMPARE(secondSubmitted.count(), 1);
    QVERIFY(!second->hasInputFocus());
}

// The two switches are independent. Opacity follows enabled alone (1.0 or 0.45), the ring follows
// loading alone, and a press counts only when the button is enabled and not loading.
void TestAuthWidgets::primaryButtonPresses_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<bool>("ring");

    QTest::newRow("enabled") << true << false << true << 1.0 << false;
    QTest::newRow("enabled and loading: ring at full opacity, no press")
        << true << true << false << 1.0 << true;
    QTest::newRow("disabled: label at 45 %, no press") << false << false << false << 0.45 << false;
    QTest::newRow("disabled and loading") << false << true << false << 0.45 << true;
}

void TestAuthWidgets::primaryButtonPresses()
{
    QFETCH(bool, enabled);
    QFETCH(bool, loading);
    QFETCH(bool, pressed);
    QFETCH(double, opacity);
    QFETCH(bool, ring);

    auto *button = m_env->show(new AuthPrimaryButton(u"Go"_s));
    button->setActionEnabled(enabled);
    button->setLoading(loading);
    // Switching the action off starts a fade, so a full fade has to pass before the opacity is
    // compared. Read earlier, the disabled rows would still see a value above 0.45.
    m_env->clock.advance(AuthPrimaryButton::kFade);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    // A row makes two attempts, one with the mouse and one with the space bar. An active button
    // therefore reports two clicks, and a blocked one must ignore both.
    QTest::mouseClick(button, Qt::LeftButton);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(clicked.count(), pressed ? 2 : 0);
    QVERIFY(qAbs(button->opacity() - opacity) < 1e-9);
    QCOMPARE(button->spinner()->isVisible(), ring);
}

void TestAuthWidgets::disabledButtonFadesTo45Percent()
{
    auto *button = m_env->show(new AuthPrimaryButton(u"Go"_s));
    button->setActionEnabled(false);
    m_env->clock.advance(AuthPrimaryButton::kFade / 2);
    // Halfway through, the opacity must lie strictly between its two ends, which proves a fade and
    // not a jump. The following full duration carries it past the end, where it must rest exactly
    // on the disabled value.
    QVERIFY(button->opacity() < 1.0 && button->opacity() > AuthPrimaryButton::kDisabledOpacity);
    m_env->clock.advance(AuthPrimaryButton::kFade);
    QCOMPARE(button->opacity(), AuthPrimaryButton::kDisabledOpacity);
    button->setActionEnabled(true);
    m_env->clock.advance(AuthPrimaryButton::kFade);
    QCOMPARE(button->opacity(), 1.0);
}

// The target names either the tick or a piece of the paragraph. A row toggles or opens a page,
// never both, so a click on a link must not change the tick.
void TestAuthWidgets::agreementRowClicks_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("toggles");
    QTest::addColumn<QString>("opens");

    QTest::newRow("the tick") << u"tick"_s << true << QString();
    QTest::newRow("the leading words") << u"prefix"_s << true << QString();
    QTest::newRow("the user agreement") << u"user"_s << false << u"/app/user-agreement"_s;
    QTest::newRow("the privacy policy") << u"privacy"_s << false << u"/app/privacy-policy"_s;
}

void TestAuthWidgets::agreementRowClicks()
{
    QFETCH(QString, target);
    QFETCH(bool, toggles);
    QFETCH(QString, opens);

    auto *row = m_env->show(new AuthAgreementRow);
    QSignalSpy changed(row, &AuthAgreementRow::changed);
    if (target == u"tick"_s) {
        QTest::mouseClick(row->tick(), Qt::LeftButton);
    } else {
        // The paragraph is asked where a named piece was laid out, so the test does not depend on
        // fonts or line breaks. A null point stops the row, because a click at the corner would
        // prove nothing.
        const QPoint at = row->paragraph()->pointOf(target);
        QVERIFY(!at.isNull());
        QTest::mouseClick(row->paragraph(), Qt::LeftButton, {}, at);
    }
    QCOMPARE(changed.count(), toggles ? 1 : 0);
    if (toggles) {
        // The signal carries the wanted state, true, while the row itself stays unticked, as the
        // check below shows. An owner that does not write the value back leaves the tick as it
        // was.
        QCOMPARE(changed.first().first().toBool(), true);
    }
    // The owner keeps the flag: the row changes only when told.
    QVERIFY(!row->isTicked());
    // The search goes through the whole window, so it also finds a page that was opened in a layer
    // above the row.
    const QList<AgreementPage *> pages = m_env->window.findChildren<AgreementPage *>();
    QCOMPARE(pages.size(), opens.isEmpty() ? 0 : 1);
    if (!opens.isEmpty()) {
        QCOMPARE(agreementPath(pages.first()->type()), opens);
    }
}

void TestAuthWidgets::confirmSheetAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("result");

    QTest::newRow("agree") << u"agree"_s << true;
    QTest::newRow("disagree") << u"disagree"_s << false;
    QTest::newRow("a click outside") << u"outside"_s << false;
    QTest::newRow("escape") << u"escape"_s << false;
}

void TestAuthWidgets::confirmSheetAnswers()
{
    QFETCH(QString, answer);
    QFETCH(bool, result);

    auto *host = m_env->show(new QWidget);
    // Empty means no answer yet, which keeps a sheet that never answered apart from one that
    // answered false.
    std::optional<bool> answered;
    // The coroutine writes into answered after the sheet closes, so both the lambda and the
    // variable have to live until the last clock step. The task is kept in a local of its own,
    // alive for the whole wait.
    const auto ask = [&answered, host]() -> QCoro::Task<> {
        QCoro::Task<bool> asking = showAgreementConfirmSheet(host, u"register"_s, false);
        answered = co_await asking;
    };
    spawn(u"Test", ask());
    // Lets the sheet finish coming in before the clicks. The same step after the answer lets it
    // leave, and only then is the result compared.
    m_env->clock.advance(400ms);
    auto *sheet = m_env->window.findChild<AgreementConfirmSheet *>();
    QVERIFY(sheet);
    QVERIFY(sheet->paragraph()->plainText().contains(u"register"_s));
    if (answer == u"agree"_s) {
        QTest::mouseClick(sheet->agreeButton(), Qt::LeftButton);
    } else if (answer == u"disagree"_s) {
        QTest::mouseClick(static_cast<QAbstractButton *>(sheet->disagreeButton()), Qt::LeftButton);
    } else if (answer == u"outside"_s) {
        // The click goes to the route that surrounds the sheet, at a point near its top left
        // corner and outside the sheet. Escape is sent to the same route, and both must count as a
        // refusal.
        QTest::mouseClick(ModalRoute::of(sheet), Qt::LeftButton, {}, QPoint(5, 5));
    } else {
        QTest::keyClick(ModalRoute::of(sheet), Qt::Key_Escape);
    }
    m_env->clock.advance(400ms);
    QCOMPARE(answered, std::optional<bool>(result));
}

void TestAuthWidgets::agreementLinkOpensAboveTheSheet()
{
    auto *host = m_env->show(new QWidget);
    spawn(u"Test", showAgreementConfirmSheet(host, u"register"_s, false));
    m_env->clock.advance(400ms);
    auto *sheet = m_env->window.findChild<AgreementConfirmSheet *>();
    QVERIFY(sheet);
    QTest::mouseClick(sheet->paragraph(), Qt::LeftButton, {}, sheet->paragraph()->pointOf(u"privacy"_s));
    m_env->clock.advance(400ms);
    // The last entry is the topmost one. At least two must be there, the sheet and the page opened
    // from its link, and the casts below fail the test if something else lies on top.
    const QList<OverlayEntry *> entries = OverlayHost::of(host)->entries();
    QVERIFY(entries.size() >= 2);
    auto *top = qobject_cast<ModalRoute *>(entries.last());
    QVERIFY(top);
    auto *page = qobject_cast<AgreementPage *>(top->content());
    QVERIFY(page);
    QCOMPARE(page->type(), AgreementType::PrivacyPolicy);
    // Back on the page: the sheet is still there.
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    m_env->advance(400ms);
    QVERIFY(m_env->window.findChild<AgreementConfirmSheet *>());
    // The page may outlast its exit transition for a moment, so its removal is waited for. The
    // sheet is checked before that and must have survived the page.
    QVERIFY(m_env->settle([this] { return !m_env->window.findChild<AgreementPage *>(); }));
}

void TestAuthWidgets::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestAuthWidgets::screenshots()
{
    QFETCH(bool, dark);
    // The mode is set before the host and the sheet are built, so they take the right colours from
    // the start. The sheet also gets the flag as an argument, and the two have to agree.
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    auto *host = m_env->show(new QWidget);
    // A plain child widget paints no background by default. Filling it gives the sheet a themed
    // surface to stand on in the picture.
    host->setAutoFillBackground(true);
    spawn(u"Test", showAgreementConfirmSheet(host, u"register"_s, dark));
    m_env->clock.advance(400ms);
    QVERIFY(saveScreenshot(m_env->window,
                           dark ? u"auth_agreement_sheet_dark"_s : u"auth_agreement_sheet_light"_s));
}

// The test class is declared in a .cpp, so its moc output has to be included below. Without it the
// Q_OBJECT members would have no definitions and the program would not link.
NIMBREL_TEST_MAIN(TestAuthWidgets)
#include "tst_auth_widgets.moc"

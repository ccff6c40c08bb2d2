// A sample page drawn in the light and the dark theme: page background, a profile header, list rows
// with avatar colours and name colours, an input and both button shapes. The PNG files land in
// $NIMBREL_SCREENSHOT_DIR for people to look at; the checks make sure each theme really drew its
// own colours.

#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/avatar/avatar_palette.h>
#include <core/theme/app_theme.h>
#include <shared/widgets/page_gradient_background.h>
#include <shared/widgets/profile_header_background.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace nimbrel;

namespace {

// A round swatch in an identity's avatar gradient with its first letter.
class Swatch : public QWidget {
public:
    // The colours depend on the id alone; the name supplies just the letter. An empty name leaves
    // the swatch without one.
    Swatch(const QString &id, const QString &name, QWidget *parent)
        : QWidget(parent)
        , m_colors(AvatarPalette::backgroundGradient(id, std::nullopt))
        , m_letter(name.left(1))
    {
        // A fixed square keeps the row layout from stretching the circle into an oval.
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, m_colors.first);
        g.setColorAt(1, m_colors.second);
        p.setBrush(g);
        // No pen while the circle is drawn, or it would get an outline; the white pen for the
        // letter is set afterwards.
        p.setPen(Qt::NoPen);
        p.drawEllipse(rect());
        p.setPen(Qt::white);
        QFont f = font();
        f.setPixelSize(18);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    ColorPair m_colors;
    QString m_letter;
};

// Builds the whole page and shows it in the constructor. The page is a value member that owns
// every child widget, so the two pointers beside it are valid just as long as the gallery.
struct Gallery {
    explicit Gallery(const AppTheme &theme)
    {
        // The theme goes on this page and not on the application, so a light and a dark gallery
        // can exist side by side.
        page.setPalette(theme.palette());
        page.setStyleSheet(theme.styleSheet());
        page.setAutoFillBackground(true);
        page.resize(420, 640);
        // The layer gets the scaffold colour as its base, which is the colour the tests expect at
        // the bottom of the page.
        PageGradientBackground::layer(&page, theme.isDark(), theme.scaffoldBackground);

        auto *layout = new QVBoxLayout(&page);
        // No side margins, so the header reaches both edges; the 16 pixels at the bottom stay free
        // of widgets.
        layout->setContentsMargins(0, 0, 0, 16);
        auto *header = new ProfileHeaderBackground({QColor(0xFF5B8DEF), QColor(0xFF8A6CF0)}, &page);
        header->setFixedHeight(150);
        auto *title = new QLabel(u"Weekend hikers"_s);
        title->setAlignment(Qt::AlignCenter);
        // The label's own style sheet wins over the page's, so the title is white in both themes.
        title->setStyleSheet(u"color: white; font-size: 22px; font-weight: 600;"_s);
        header->setChild(title);
        layout->addWidget(header);

        const QList<std::pair<QString, QString>> people = {{u"1001"_s, u"Alice Moreau"_s},
                                                           {u"1002"_s, u"Bo Lindqvist"_s},
                                                           {u"1003"_s, u"Chen Mei"_s},
                                                           {u"1004"_s, u"Dario Rossi"_s}};
        int nameIndex = 0;
        for (const auto &[id, name] : people) {
            auto *row = new QWidget(&page);
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(theme.listTile.padding);
            rowLayout->setSpacing(theme.listTile.leadingGap);
            rowLayout->addWidget(new Swatch(id, name, row));
            auto *texts = new QVBoxLayout;
            auto *nameLabel = new QLabel(name, row);
            // The step of three spreads the rows over the palette: the four people take the name
            // colours 0, 3, 6 and 9.
            const QColor nameColor = AvatarPalette::nameColorAt(nameIndex++ * 3);
            nameLabel->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(nameColor.name()));
            auto *preview = new QLabel(u"See you at the station at eight"_s, row);
            // HexArgb keeps the alpha of the secondary colour; the plain name() used for the name
            // label would drop it.
            preview->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name(QColor::HexArgb)));
            texts->addWidget(nameLabel);
            texts->addWidget(preview);
            rowLayout->addLayout(texts, 1);
            layout->addWidget(row);
        }

        auto *controls = new QWidget(&page);
        auto *controlsLayout = new QVBoxLayout(controls);
        controlsLayout->setContentsMargins(16, 8, 16, 0);
        input = new QLineEdit(controls);
        input->setObjectName(u"galleryInput"_s);
        input->setPlaceholderText(u"Message"_s);
        input->setMinimumHeight(40);
        controlsLayout->addWidget(input);
        auto *buttons = new QHBoxLayout;
        raised = new QPushButton(u"Send"_s, controls);
        raised->setObjectName(u"galleryRaised"_s);
        setButtonVariant(raised, ButtonVariant::Raised);
        raised->setMinimumHeight(40);
        auto *flat = new QPushButton(u"Cancel"_s, controls);
        flat->setObjectName(u"galleryText"_s);
        setButtonVariant(flat, ButtonVariant::Text);
        buttons->addWidget(flat);
        buttons->addWidget(raised);
        controlsLayout->addLayout(buttons);
        layout->addWidget(controls);
        // The stretch takes the spare height, so the content stays at the top and the background
        // remains visible below.
        layout->addStretch(1);

        page.show();
    }

    QWidget page;
    QLineEdit *input = nullptr;
    QPushButton *raised = nullptr;
};

// A point inside the widget's fill, clear of its rounded corners and of its centred label.
QPoint fillPointOf(QWidget *child, QWidget *top)
{
    // An eighth of the width is right of the corner and left of a centred label: a 160 by 40
    // button gives (20, 20), then moved into the coordinates of top. The child must lie inside
    // top.
    return child->mapTo(top, QPoint(child->width() / 8, child->height() / 2));
}

} // namespace

class TestThemeGallery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawsEachThemesColours_data();
    void drawsEachThemesColours();
    void lightAndDarkDiffer();
};

void TestThemeGallery::drawsEachThemesColours_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestThemeGallery::drawsEachThemesColours()
{
    QFETCH(bool, dark);
    const AppTheme theme = dark ? AppTheme::dark() : AppTheme::light();
    Gallery gallery(theme);
    // The page was shown by the constructor; waiting here lets it be laid out before positions are
    // read from its children.
    QVERIFY(QTest::qWaitForWindowExposed(&gallery.page));

    const QImage shot = gallery.page.grab().toImage();
    // Saved before the colour checks, so that a picture is there to look at when one of them
    // fails.
    QVERIFY(nimbrel::test::saveScreenshot(shot, dark ? u"theme_gallery_dark"_s : u"theme_gallery_light"_s));

    QCOMPARE(shot.pixelColor(fillPointOf(gallery.raised, &gallery.page)), theme.brand());
    // The sample is taken 24 pixels from the right end, because the placeholder text starts at the
    // left; half the height keeps it away from the border.
    QCOMPARE(shot.pixelColor(gallery.input->mapTo(
                 &gallery.page, QPoint(gallery.input->width() - 24, gallery.input->height() / 2))),
             theme.input.fill);
    // The bottom of the page is plain scaffold in both themes (the light tint fades out near the top).
    QCOMPARE(shot.pixelColor(5, shot.height() - 5), theme.scaffoldBackground);
}

void TestThemeGallery::lightAndDarkDiffer()
{
    // Both galleries live at once, which also shows that one theme's style does not leak into the
    // other page.
    Gallery light(AppTheme::light());
    Gallery dark(AppTheme::dark());
    const QImage a = light.page.grab().toImage();
    const QImage b = dark.page.grab().toImage();
    // Equal sizes make sure that the corner pixels compared next lie at the same place on both
    // pages.
    QCOMPARE(a.size(), b.size());
    // Text and page colours swap, the brand colour stays.
    QVERIFY(a.pixelColor(5, a.height() - 5) != b.pixelColor(5, b.height() - 5));
    // The point is worked out on each page separately, so the check holds even if the themes place
    // the button differently.
    QCOMPARE(a.pixelColor(fillPointOf(light.raised, &light.page)),
             b.pixelColor(fillPointOf(dark.raised, &dark.page)));
}

NIMBREL_TEST_MAIN(TestThemeGallery)
#include "tst_theme_gallery.moc"

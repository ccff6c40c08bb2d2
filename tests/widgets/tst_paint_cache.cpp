/*
 * Checks that a widget painted through PaintCache looks like one painted directly, and that its
 * paint callback runs again when the kept picture no longer holds. Painted is the subject: shot()
 * renders it into an image, which triggers paintEvent(), and that reaches paintContent() either
 * straight or as the callback given to the cache. The paints counter tells a redraw from a copy,
 * while largestDifference() compares the pixels. Most tests take a first shot to fill the cache,
 * change something, then take another and read the counter. The last one calls the cache without a
 * shot, using an area too tall to keep.
 */
#include "support/test_main.h"

#include <core/widgets/paint_cache.h>

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;
using nimbrel::PaintCache;

namespace {

// A row drawing a translucent rounded box with a line of text, directly or through its cache.
class Painted : public QWidget {
public:
    Painted()
    {
        resize(220, 80);
        setAttribute(Qt::WA_TranslucentBackground);
        // The palette and hide rows below rely on this call: nothing else in this class passes the
        // widget's events on to the cache.
        cache.follow(*this);
    }

    // Counting here, inside the callback, is what lets the tests see a cache hit: a copied picture
    // leaves paints unchanged.
    void paintContent(QPainter &p)
    {
        ++paints;
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(10.5, 8.25, 180, 50), 14, 14);
        p.fillPath(box, QColor(40, 120, 220, 200));
        p.setPen(Qt::white);
        p.drawText(QRectF(20, 10, 170, 46), Qt::AlignCenter, text);
    }
    // Must enclose everything paintContent() draws. The box spans x 10.5 to 190.5 and y 8.25 to
    // 58.25, and this area runs from 6 to 196 and from 4 to 64, which leaves room for antialiased
    // edges.
    QRect area() const { return QRect(6, 4, 190, 60); }

    bool cached = true;
    bool live = false;
    // Stands for the version of the content: a picture kept under key 0 is not reused once the
    // widget asks with key 7.
    quint64 key = 0;
    QString text = u"Trail report"_s;
    int paints = 0;
    PaintCache cache;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (cached) {
            cache.drawUnlessLive(p, *this, area(), key, live,
                                 [this](QPainter &painter) { paintContent(painter); });
        } else {
            paintContent(p);
        }
    }
};

// The widget drawn over an opaque background, as it would be on a conversation.
QImage shot(Painted &w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xE8, 0xDD, 0xCF));
    // DrawWindowBackground is left out of the flags, so the fill above stays visible through the
    // translucent box.
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Returns the largest gap in a single colour channel, ignoring alpha: (200, 10, 10) against (198,
// 10, 13) gives 3. Both images need the same size and a 32-bit format, since the loops take their
// bounds from the first and read raw QRgb values.
int largestDifference(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            most = std::max({most, std::abs(qRed(pa[x]) - qRed(pb[x])),
                             std::abs(qGreen(pa[x]) - qGreen(pb[x])), std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
        }
    }
    return most;
}

} // namespace

class TestPaintCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawsWhatPaintingDirectlyDraws();
    void paintsAgainOnlyWhenSomethingChanged_data();
    void paintsAgainOnlyWhenSomethingChanged();
    void preparedPictureIsOnlyCopied();
    void outlivesNoWidgetEvent();
    void areaTallerThanTheScreenIsNeverKept();
};

void TestPaintCache::drawsWhatPaintingDirectlyDraws()
{
    Painted direct;
    direct.cached = false;
    Painted cached;
    const QImage expected = shot(direct);
    const QImage first = shot(cached);
    const QImage again = shot(cached);
    QCOMPARE(cached.paints, 1);
    // Blending the kept picture may round a channel differently from blending each shape.
    QVERIFY2(largestDifference(expected, first) <= 2,
             qPrintable(QString::number(largestDifference(expected, first))));
    QCOMPARE(again, first);
}

// The paints column is the total over both shots, the first of which always paints: 1 means the
// kept picture was reused, 2 that it was drawn again.
void TestPaintCache::paintsAgainOnlyWhenSomethingChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("paints");
    QTest::newRow("nothing") << u"nothing"_s << 1;
    QTest::newRow("moved, same size") << u"move"_s << 1;
    QTest::newRow("invalidated") << u"invalidate"_s << 2;
    QTest::newRow("another key") << u"key"_s << 2;
    QTest::newRow("released") << u"release"_s << 2;
    QTest::newRow("followed: palette changed") << u"palette"_s << 2;
    QTest::newRow("followed: widget hidden") << u"hide"_s << 2;
    QTest::newRow("moving: painted each time") << u"live"_s << 2;
}

void TestPaintCache::paintsAgainOnlyWhenSomethingChanged()
{
    QFETCH(QString, change);
    QFETCH(int, paints);
    Painted w;
    const QImage before = shot(w);
    if (change == u"move") {
        w.move(30, 40);
    } else if (change == u"invalidate") {
        w.text = u"Ridge is dry"_s;
        // The text is not among the values handed to drawUnlessLive(), so the cache has to be told
        // that it changed.
        w.cache.invalidate();
    } else if (change == u"key") {
        w.key = 7;
    } else if (change == u"release") {
        w.cache.release();
    } else if (change == u"palette") {
        QPalette palette = w.palette();
        // The content uses fixed colours, so this change must cause a repaint yet leave the pixels
        // identical.
        palette.setColor(QPalette::WindowText, Qt::red);
        w.setPalette(palette);
    } else if (change == u"live") {
        w.live = true;
    } else if (change == u"hide") {
        w.show();
        w.hide();
        // Hiding has to drop the picture at once, not at the next paint.
        QVERIFY(!w.cache.isCurrent(w.area(), w.devicePixelRatioF(), w.key));
    }
    const QImage after = shot(w);
    QCOMPARE(w.paints, paints);
    // Only a changed text changes the picture (drawn live, a channel may round differently).
    if (change == u"invalidate") {
        QVERIFY(after != before);
    } else {
        QVERIFY(largestDifference(after, before) <= (change == u"live" ? 2 : 0));
    }
}

void TestPaintCache::preparedPictureIsOnlyCopied()
{
    Painted w;
    // The count is static and so shared with caches used by earlier tests; only the difference
    // means anything here.
    const qint64 rendersBefore = PaintCache::renderCount();
    w.cache.prepare(w, w.area(), w.key, [&w](QPainter &p) { w.paintContent(p); });
    QCOMPARE(w.paints, 1);
    QVERIFY(w.cache.isCurrent(w.area(), w.devicePixelRatioF(), w.key));
    shot(w);
    shot(w);
    QCOMPARE(w.paints, 1);
    QCOMPARE(PaintCache::renderCount() - rendersBefore, 1);
    // An empty area draws nothing and keeps nothing.
    PaintCache empty;
    empty.prepare(w, QRect(), 0, [&w](QPainter &p) { w.paintContent(p); });
    QCOMPARE(w.paints, 1);
}

// A widget whose cache is a member still sends events (hiding) while it is torn down.
void TestPaintCache::outlivesNoWidgetEvent()
{
    // Members are destroyed before the QWidget base, so the cache is gone by the time the base
    // destructor hides the shown child. The test passes if the teardown gets through that without
    // a crash.
    auto holder = std::make_unique<QWidget>();
    auto *w = new Painted;
    w->setParent(holder.get());
    holder->show();
    shot(*w);
    holder.reset();
}

// A row taller than any frame (a message of endless text) would keep a picture of hundreds of
// megabytes: it is drawn straight each time and nothing is kept.
void TestPaintCache::areaTallerThanTheScreenIsNeverKept()
{
    Painted tall;
    // At least 3 x 1080 = 3240 px, and more on a taller screen, so the area exceeds the screen
    // height wherever the test runs.
    const int height = std::max(1080, tall.screen()->size().height()) * 3;
    tall.resize(220, height);
    const QRect area(0, 0, 220, height);
    QPixmap target(220, 100);
    QPainter painter(&target);
    int paints = 0;
    for (int frame = 0; frame < 2; ++frame) {
        tall.cache.draw(painter, tall, area, 0, [&](QPainter &) { ++paints; });
    }
    QCOMPARE(paints, 2);
    QVERIFY(!tall.cache.isCurrent(area, tall.devicePixelRatioF(), 0));
    // prepare() keeps nothing either.
    tall.cache.prepare(tall, area, 0, [&](QPainter &) { ++paints; });
    // The count still being 2 shows that prepare() did not even run the callback.
    QCOMPARE(paints, 2);
}

NIMBREL_TEST_MAIN(TestPaintCache)
#include "tst_paint_cache.moc"

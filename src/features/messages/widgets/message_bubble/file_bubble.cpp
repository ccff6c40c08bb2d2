/*
 * Shows a file message as an icon, a name and a row of details, and downloads or opens the file
 * when tapped. New inputs for another message lead to a look on the disk for the user's own file
 * or an earlier download. The state then decides what a tap does and what is painted, and changes
 * of it pass through setState(), which also runs the pulse and the glyph fade. layoutFor() has to
 * be called after new inputs, because painting relies on the size it stores. Downloading and
 * opening are coroutines that check whether the widget still exists after each wait.
 */
#include "features/messages/widgets/message_bubble/file_bubble.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/share_sheet.h"
#include "core/platform/system_services.h"
#include "core/services/file_download.h"
#include "core/services/open_received_file.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/bidi_text.h"
#include "core/utils/check.h"
#include "core/utils/log.h"
#include "core/utils/safe_file_name.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/snack_bar_host.h"
#include "features/messages/widgets/message_bubble/bubble_content.h"
#include "features/messages/widgets/message_bubble/bubble_meta.h"
#include "features/messages/widgets/message_bubble/file_options_sheet.h"
#include "features/messages/widgets/message_bubble/image_viewer_pages.h"
#include "features/messages/widgets/message_bubble/media_address.h"
#include "features/messages/widgets/message_bubble/media_metrics.h"
#include "features/messages/widgets/message_colors.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr int kHttpNotFound = 404;
constexpr int kHttpGone = 410;

constexpr double kFileBubblePad = 12;
constexpr double kFileBubbleIcon = 48;
constexpr double kFileBubbleIconRadius = 12;
constexpr double kIconTint = 0.15;
constexpr double kFileBubbleRing = 40;
constexpr double kRingStroke = 3;
constexpr double kRingTrack = 0.2;
constexpr double kTypeGlyph = 24;
constexpr double kDownloadGlyph = 20;
constexpr double kFileBubbleBadge = 18;
constexpr double kBadgeRing = 2;
constexpr double kBadgeOut = 4;
constexpr double kBadgeCheck = 12;
constexpr double kFileBubbleGap = 12;
constexpr double kFileBubbleNamePx = 16;
constexpr int kNameLines = 2;
constexpr double kFileBubbleRowGap = 4;
constexpr double kDetailPx = 13;
constexpr double kSizeOpacity = 0.6;
constexpr double kFileBubbleTimeGap = 8;
constexpr double kPulseGrowth = 0.1;
constexpr auto kGlyphFade = 200ms;
constexpr auto kCopiedSnack = 1s;
// Each hex digit holds 4 bits, so 24 of them keep 96 bits of the hash.
constexpr int kFileBubbleFolderHashChars = 24;
constexpr QStringView kFileBubbleArea = u"FileBubble";
// The execute right is part of it because a folder cannot be entered without it.
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Makes the folder (and the downloads folder above it) readable by the owner only.
bool makePrivateFolder(const QString &folder)
{
    // mkpath also succeeds when the folder exists, so a repeated download passes here and sets the
    // rights again.
    if (!QDir().mkpath(folder)) {
        return false;
    }
    QFile::setPermissions(folder, kOwnerOnly);
    QFile::setPermissions(QFileInfo(folder).absolutePath(), kOwnerOnly);
    return true;
}

// The user's own file not uploaded yet (or kept beside the message): it is here already.
std::optional<QString> ownLocalFile(const MessageItem &item)
{
    const QString value = item->mediaUrl.value_or(QString());
    // Values under /uploads/ begin with a slash as well, but they are not taken as paths on this
    // machine and go the way of a download. The disk is asked last, once the cheaper tests have
    // passed.
    if (value.startsWith(u'/') && !value.startsWith(u"/uploads/"_s) && isTrustedLocalPath(value, item) &&
        QFileInfo(value).isFile()) {
        return value;
    }
    return std::nullopt;
}

// Scales the alpha the colour already has rather than replacing it: a colour at 0.5 with an
// opacity of 0.6 ends at 0.3.
QColor fileBubbleWithOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// The name in at most two lines, the last cut with an ellipsis.
QStringList nameLines(const QString &name, const QFont &font, double width)
{
    QStringList lines;
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < kNameLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        const bool last = lines.size() == kNameLines - 1;
        // The last permitted line gets all the text that is left, not just what wrapped onto it;
        // otherwise elidedText would see a line that fits and add no ellipsis. Text that does fit
        // is left unchanged.
        const QString rest = name.mid(line.textStart());
        lines.append(last ? QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width)
                          : name.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

} // namespace

// Lower-cases what follows the last dot: "Report.PDF" gives "pdf" and "a.tar.gz" gives "gz". A
// name without a dot comes back whole, so a file called "APK" gives "apk", and a name ending in a
// dot gives an empty string.
QString fileExtensionOf(const std::optional<QString> &fileName)
{
    if (!fileName) {
        return {};
    }
    const qsizetype dot = fileName->lastIndexOf(u'.');
    return (dot < 0 ? *fileName : fileName->mid(dot + 1)).toLower();
}

// The comparison is case-sensitive, so the extension must be in lower case, as fileExtensionOf()
// returns it. An extension found in no row gets a default FileKind.
FileKind fileKindOf(const QString &extension)
{
    struct Row {
        std::initializer_list<QStringView> extensions;
        FileKind kind;
    };
    static const Row rows[] = {
        {{u"pdf"}, {FileGlyph::PdfDocument, message_colors::kPdfFile}},
        {{u"doc", u"docx"}, {FileGlyph::TextDocument, message_colors::kWordFile}},
        {{u"xls", u"xlsx"}, {FileGlyph::TableChart, message_colors::kSheetFile}},
        {{u"ppt", u"pptx"}, {FileGlyph::Slideshow, message_colors::kSlidesFile}},
        {{u"zip", u"rar", u"7z"}, {FileGlyph::ZippedFolder, message_colors::kArchiveFile}},
        {{u"mp3", u"wav", u"aac", u"m4a"}, {FileGlyph::AudioFile, message_colors::kAudioFile}},
        {{u"mp4", u"mov", u"avi"}, {FileGlyph::VideoFile, message_colors::kVideoFile}},
        {{u"jpg", u"jpeg", u"png", u"gif", u"webp"}, {FileGlyph::Picture, message_colors::kPictureFile}},
        {{u"txt"}, {FileGlyph::TextSnippet, message_colors::kTextFile}},
        {{u"apk"}, {FileGlyph::AndroidRobot, message_colors::kAppPackage}},
    };
    for (const Row &row : rows) {
        for (QStringView candidate : row.extensions) {
            if (extension == candidate) {
                return row.kind;
            }
        }
    }
    return {};
}

// Decides between the app's own viewer and the system's programs in openFile(). The list is
// separate from the picture row in fileKindOf(): "bmp" opens in the viewer though it has no row
// there.
bool opensAsPicture(const QString &extension)
{
    static const QStringList pictures{u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"bmp"_s};
    return pictures.contains(extension);
}

// The callers here pass 0 for a message without a size, so an unknown size reads "0 B" too.
QString fileSizeText(qint64 bytes)
{
    return bytes <= 0 ? u"0 B"_s : formatFileSize(bytes);
}

// Rounded down, so that 100 appears only when everything has arrived: 0.999 gives 99. The two
// trailing spaces are the gap before the size that follows, and they count when the text is
// measured for painting.
QString downloadPercentText(double progress)
{
    return QString::number(int(std::floor(std::clamp(progress, 0.0, 1.0) * 100))) + u"%  "_s;
}

// Builds the path from the message alone, so a later session finds the same download again without
// a stored record. An empty result means there is no folder to download into, and the callers test
// for it.
QString fileMessageTarget(const MessageItem &item)
{
    NIMBREL_CHECK(hasPlatform(), return {});
    if (platform().directories().support.isEmpty()) {
        return {};
    }
    const QString downloads = platform().directories().downloads();
    // The line break keeps the two ids apart: without it "a" with "bc" and "ab" with "c" would
    // share a folder. Hashing leaves only hex digits in the folder name, whatever characters the
    // ids hold.
    const QByteArray key =
        QCryptographicHash::hash((item->chatId + u'\n' + item->id).toUtf8(), QCryptographicHash::Sha256)
            .toHex();
    return downloads + u'/' + QString::fromLatin1(key.left(kFileBubbleFolderHashChars)) + u'/' +
           safeFileBaseName(item->fileName.value_or(QString()), u"file"_s);
}

FileBubbleView::FileBubbleView(QWidget *parent)
    : QWidget(parent)
    , m_pulse(new AnimationController(kPulsePeriod, this))
    , m_fade(new AnimationController(kGlyphFade, this))
{
    setObjectName(u"fileBubble"_s);
    // The bubble reads every gesture itself, by position.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pulse->setCurve(QEasingCurve::InOutCubic);
    connect(m_pulse, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_fade, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    // Grows and shrinks for as long as the download runs.
    connect(m_pulse, &AnimationController::finished, this, [this] {
        // Without this test, a run that finishes after the download has ended would start the
        // pulse again.
        if (m_state != State::Downloading) {
            return;
        }
        // A run that ended at the top has to go back down, and one that ended at the bottom goes
        // up again.
        if (m_pulse->value() >= 1) {
            m_pulse->reverse();
        } else {
            m_pulse->forward();
        }
    });
}

FileBubbleView::~FileBubbleView() = default;

void FileBubbleView::setInputs(Inputs inputs)
{
    // Has to be worked out before m_in is replaced. An empty id means that no message was set so
    // far.
    const bool first = m_in.message->id.isEmpty() || m_in.message->id != inputs.message->id;
    m_in = std::move(inputs);
    // The old size no longer fits the new text. It is invalid from here on, and paintEvent() draws
    // nothing until layoutFor() has set it again.
    m_size = {};
    // A refresh of the same message does not touch the disk again, and a download that is running
    // keeps its state.
    if (first && m_state == State::NotDownloaded) {
        checkIfDownloaded();
    }
    update();
}

// Colours the icon block, the ring, the glyphs and the percentage alike; on a dark outgoing bubble
// white takes the place of the file type's own colour.
QColor FileBubbleView::iconColor() const
{
    return m_in.palette.isDarkOutgoing ? QColor(Qt::white) : QColor::fromRgb(kind().color);
}

QString FileBubbleView::nameText() const
{
    return neutralizedName(m_in.message->fileName.value_or(nimbrel::tr(u"file"_s)));
}

// Gives in one string what paintEvent() draws in two pieces with different fonts and colours, so a
// change to the row's wording belongs in both places.
QString FileBubbleView::detailText() const
{
    const QString size = fileSizeText(m_in.message->mediaSize.value_or(0));
    return m_state == State::Downloading ? downloadPercentText(m_progress) + size : size;
}

// Grows the icon block by at most a tenth: a curved value of 0.5 gives a scale of 1.05.
double FileBubbleView::pulseScale() const
{
    return m_state == State::Downloading ? 1 + kPulseGrowth * m_pulse->curvedValue() : 1;
}

// Setting the same state again has no effect, so neither the animations restart nor the signal
// repeats. A fade of 1 stands for the downloading glyph and 0 for the file type's. The signal goes
// out last, when the members and animations already match the new state.
void FileBubbleView::setState(State state)
{
    if (state == m_state) {
        return;
    }
    m_state = state;
    if (state == State::Downloading) {
        m_pulse->setValue(0);
        m_pulse->forward();
        m_fade->animateTo(1);
    } else {
        m_pulse->stop();
        // Returns the pulse to its start, so the next download does not begin in the middle of a
        // beat.
        m_pulse->setValue(0);
        m_fade->animateTo(0);
    }
    update();
    Q_EMIT stateChanged(state);
}

QSizeF FileBubbleView::layoutFor(double maxWidth)
{
    // The lower bound is 12 * 2 + 48 + 12 + 40 = 124, which leaves the text 40 pixels even if
    // maxWidth is smaller. kMaxWidth is applied last and so has the final word.
    const double width =
        std::min(kMaxWidth, std::max(kFileBubblePad * 2 + kFileBubbleIcon + kFileBubbleGap + 40, maxWidth));
    const double textWidth = width - 2 * kFileBubblePad - kFileBubbleIcon - kFileBubbleGap;
    // The fonts, the text width and the row height are worked out the same way in paintEvent(). If
    // the two drift apart, the name wraps differently from what was measured and no longer fits
    // the height.
    const QStringList lines = nameLines(nameText(), pixelFont(kFileBubbleNamePx, 500), textWidth);
    const QFontMetricsF name(pixelFont(kFileBubbleNamePx, 500));
    const double row = std::max(QFontMetricsF(pixelFont(kDetailPx)).height(), BubbleMeta::kHeight);
    const double text =
        name.lineSpacing() * double(std::max<qsizetype>(1, lines.size())) + kFileBubbleRowGap + row;
    // The icon sets the least height, 12 + 48 + 12 = 72. Rounding up keeps a fractional line
    // height from being cut off at the bottom.
    m_size = QSizeF(width, std::ceil(kFileBubblePad + std::max(kFileBubbleIcon, text) + kFileBubblePad));
    return m_size;
}

void FileBubbleView::paintEvent(QPaintEvent *)
{
    if (!m_size.isValid()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = iconColor();
    const QRectF icon(kFileBubblePad, (m_size.height() - kFileBubbleIcon) / 2, kFileBubbleIcon,
                      kFileBubbleIcon);

    // The icon block.
    p.save();
    const double scale = pulseScale();
    // Moving the origin to the icon's centre and back makes the block grow around its middle. The
    // restore below ends the scaling before the ring and the glyphs, which keep their size.
    p.translate(icon.center());
    p.scale(scale, scale);
    p.translate(-icon.center());
    p.setPen(Qt::NoPen);
    p.setBrush(fileBubbleWithOpacity(color, kIconTint));
    p.drawRoundedRect(icon, kFileBubbleIconRadius, kFileBubbleIconRadius);
    p.restore();
    if (m_state == State::Downloading) {
        const QRectF ring(icon.center().x() - kFileBubbleRing / 2, icon.center().y() - kFileBubbleRing / 2,
                          kFileBubbleRing, kFileBubbleRing);
        // A stroke lies half on each side of its path, so the path is drawn in by 1.5 on every
        // side: 37 across, for an outer edge of 40.
        const QRectF arc =
            ring.adjusted(kRingStroke / 2, kRingStroke / 2, -kRingStroke / 2, -kRingStroke / 2);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(fileBubbleWithOpacity(color, kRingTrack), kRingStroke));
        p.drawEllipse(arc);
        p.setPen(QPen(color, kRingStroke, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
        // therefore starts at 90 * 16, the top, and a negative span runs clockwise: a progress of
        // 0.25 gives -1440, a quarter turn.
        p.drawArc(arc, 90 * 16, -int(std::lround(std::clamp(m_progress, 0.0, 1.0) * 360 * 16)));
    }
    const double fade = m_fade->curvedValue();
    p.save();
    // Both glyphs are drawn on each paint with opacities that add up to 1, so one turns into the
    // other during the fade and just one is visible at either end.
    p.setOpacity(1 - fade);
    paintFileGlyph(p, kind().glyph,
                   QRectF(icon.center().x() - kTypeGlyph / 2, icon.center().y() - kTypeGlyph / 2, kTypeGlyph,
                          kTypeGlyph),
                   color);
    p.setOpacity(fade);
    paintFileGlyph(p, FileGlyph::Downloading,
                   QRectF(icon.center().x() - kDownloadGlyph / 2, icon.center().y() - kDownloadGlyph / 2,
                          kDownloadGlyph, kDownloadGlyph),
                   color);
    p.restore();
    if (m_state == State::Downloaded) {
        // The badge reaches 4 pixels past the icon's lower right corner. It is built from the back
        // to the front: shadow, white disc, coloured disc 14 across, check mark.
        const QRectF badge(icon.right() + kBadgeOut - kFileBubbleBadge,
                           icon.bottom() + kBadgeOut - kFileBubbleBadge, kFileBubbleBadge, kFileBubbleBadge);
        // The radius is 18 / 2 + 4 = 13, and the colour holds until 0.7 of it, about 9.1, which is
        // close to the badge's own edge of 9. The fading part is thus what shows around the badge.
        QRadialGradient shadow(badge.center() + QPointF(0, 1), kFileBubbleBadge / 2 + 4);
        shadow.setColorAt(0.7, QColor(0, 0, 0, 51));
        shadow.setColorAt(1, Qt::transparent);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawEllipse(badge.center() + QPointF(0, 1), kFileBubbleBadge / 2 + 4, kFileBubbleBadge / 2 + 4);
        p.setBrush(Qt::white);
        p.drawEllipse(badge);
        p.setBrush(QColor::fromRgb(message_colors::kDownloadedBadge));
        p.drawEllipse(badge.adjusted(kBadgeRing, kBadgeRing, -kBadgeRing, -kBadgeRing));
        paintFileGlyph(p, FileGlyph::Check,
                       QRectF(badge.center().x() - kBadgeCheck / 2, badge.center().y() - kBadgeCheck / 2,
                              kBadgeCheck, kBadgeCheck),
                       Qt::white);
    }

    // The name, then the row of percentage, size, time and mark.
    const double left = icon.right() + kFileBubbleGap;
    const double textWidth = m_size.width() - kFileBubblePad - left;
    const QFont name = pixelFont(kFileBubbleNamePx, 500);
    const QFontMetricsF nameMetrics(name);
    const QStringList lines = nameLines(nameText(), name, textWidth);
    const QFontMetricsF detailMetrics(pixelFont(kDetailPx));
    const double row = std::max(detailMetrics.height(), BubbleMeta::kHeight);
    const double textHeight =
        nameMetrics.lineSpacing() * double(std::max<qsizetype>(1, lines.size())) + kFileBubbleRowGap + row;
    // The name and the row are centred as one block. From here y is the top of the next line, and
    // the ascent is added for drawText, which wants the baseline.
    double y = (m_size.height() - textHeight) / 2;
    p.setFont(name);
    p.setPen(m_in.palette.textColor);
    for (const QString &line : lines) {
        p.drawText(QPointF(left, y + nameMetrics.ascent()), line);
        y += nameMetrics.lineSpacing();
    }
    y += kFileBubbleRowGap;
    // Centres the text's ascent and descent within the row. With a row of 20, an ascent of 12 and
    // a descent of 4 the baseline is 14 below y, and the text spans 2 to 18.
    const double baseline = y + (row + detailMetrics.ascent() - detailMetrics.descent()) / 2;
    double x = left;
    if (m_state == State::Downloading) {
        const QString percent = downloadPercentText(m_progress);
        p.setFont(pixelFont(kDetailPx, 600));
        p.setPen(color);
        p.drawText(QPointF(x, baseline), percent);
        // Measured in the heavier font it was drawn with; the width in the normal weight could let
        // the size run into it.
        x += QFontMetricsF(pixelFont(kDetailPx, 600)).horizontalAdvance(percent);
    }
    const QString size = fileSizeText(m_in.message->mediaSize.value_or(0));
    p.setFont(pixelFont(kDetailPx));
    p.setPen(fileBubbleWithOpacity(m_in.palette.textColor, kSizeOpacity));
    p.drawText(QPointF(x, baseline), size);
    x += detailMetrics.horizontalAdvance(size) + kFileBubbleTimeGap;
    // Messages from others carry no delivery status.
    const std::optional<MessageStatus> status =
        m_in.message->isMe ? std::optional<MessageStatus>(m_in.message->status) : std::nullopt;
    const BubbleMeta meta{QString(), bubbleTime(m_in.message), status, m_in.palette.timeColor,
                          m_in.palette.readMarkColor};
    // The point is the lower right corner of a box that starts at x and is centred in the row by
    // its own height.
    meta.paint(p, QPointF(x + meta.width(), y + (row + BubbleMeta::kHeight) / 2));
}

// ---- download and open ------------------------------------------------------------------------------

void FileBubbleView::checkIfDownloaded()
{
    // The user's own file comes first, as it needs no download. In both cases m_localPath is set
    // before the state, so a listener to stateChanged can open the file at once.
    if (const std::optional<QString> own = ownLocalFile(m_in.message)) {
        m_localPath = *own;
        setState(State::Downloaded);
        return;
    }
    const QString target = fileMessageTarget(m_in.message);
    // When neither file is found the state stays as it was. A target that is not empty also shows
    // that a platform is present, which the call to platform() here depends on.
    if (!target.isEmpty() && QFileInfo(target).isFile() &&
        isInsideFolder(target, platform().directories().downloads())) {
        m_localPath = target;
        setState(State::Downloaded);
    }
}

// A tap during a download goes to downloadFile() as well, which returns at once in that state.
void FileBubbleView::tap()
{
    if (m_state == State::Downloaded) {
        spawn(kFileBubbleArea, openFile());
    } else {
        spawn(kFileBubbleArea, downloadFile());
    }
}

// Fetches the message's file to its target and ends in Downloaded or back in NotDownloaded, from
// where another tap tries again. The state changes to Downloading before the first wait, so a
// second tap cannot start a second download.
QCoro::Task<> FileBubbleView::downloadFile()
{
    if (m_state == State::Downloading || !m_in.message->mediaUrl) {
        co_return;
    }
    // The address and the target are both read before the wait, because setInputs() may replace
    // the message while the download runs.
    const QString address = fileDownloadUrl(m_in.message->mediaUrl).value_or(QString());
    const QString target = fileMessageTarget(m_in.message);
    m_progress = 0;
    setState(State::Downloading);
    if (target.isEmpty() || !makePrivateFolder(QFileInfo(target).absolutePath())) {
        setState(State::NotDownloaded);
        log(kFileBubbleArea, u"Download failed: no folder for downloads"_s);
        showError(nimbrel::tr(u"cd_download_failed_error"_s,
                              {{u"error", nimbrel::tr(u"qa_no_download_folder"_s)}}));
        co_return;
    }
    // The widget can be deleted while the file arrives, for example with its chat row. The
    // progress callback and the code after the wait both go through this pointer.
    const QPointer<FileBubbleView> self(this);
    // Lives in the coroutine's frame rather than in the widget, so it lasts until the download has
    // finished with it.
    QNetworkAccessManager http;
    QCoro::Task<FileDownload> fetching =
        downloadToFile(http, QUrl(address), target, std::chrono::duration_cast<Millis>(kReceiveTimeout),
                       [self](qint64 received, qint64 total) {
                           // Without a known total the ring stays where it is.
                           if (self && total > 0) {
                               // Clamped because a server can send more than it announced: 512 of
                               // 2048 bytes gives 0.25, and 3000 of 2048 gives 1.
                               self->m_progress = std::clamp(double(received) / double(total), 0.0, 1.0);
                               self->update();
                               Q_EMIT self->progressChanged(self->m_progress);
                           }
                       });
    const FileDownload got = co_await fetching;
    if (!self) {
        co_return;
    }
    if (got.ok) {
        m_localPath = got.path;
        setState(State::Downloaded);
        co_return;
    }
    log(kFileBubbleArea, u"Download failed: "_s + got.error);
    m_progress = 0;
    setState(State::NotDownloaded);
    // The log keeps the technical reason; the user reads what to do about it.
    const bool gone = got.status == kHttpNotFound || got.status == kHttpGone;
    showError(nimbrel::tr(u"cd_download_failed_error"_s,
                          {{u"error", nimbrel::tr(gone ? u"qa_file_gone"_s : u"qa_download_retry"_s)}}));
}

QCoro::Task<> FileBubbleView::openFile()
{
    if (m_localPath.isEmpty()) {
        co_return;
    }
    // Pictures open in the app's own viewer, so they need no launcher service from the platform.
    if (opensAsPicture(extension())) {
        openLocalImageViewer(this, m_localPath, m_in.message->fileName.value_or(QString()));
        co_return;
    }
    NIMBREL_CHECK(hasPlatform(), co_return );
    UrlLauncherService *shell = platform().find<UrlLauncherService>();
    if (!shell) {
        showError(nimbrel::tr(u"cd_cannot_open_file_error"_s,
                              {{u"error", notAvailableError(Component::UrlLauncher)}}));
        co_return;
    }
    // Opening may take a while and the widget may be gone by the end, while the cases below use
    // its members.
    const QPointer<FileBubbleView> self(this);
    QCoro::Task<OpenOutcome> opening = openReceivedFile(*shell, m_localPath);
    const OpenOutcome outcome = co_await opening;
    if (!self) {
        co_return;
    }
    // Opened and Revealed need nothing more from here. When no program takes the file, the sheet
    // offers to share it or copy its path instead.
    switch (outcome) {
    case OpenOutcome::Opened:
    case OpenOutcome::Revealed:
        break;
    case OpenOutcome::CannotOpen:
        showFileOptions();
        break;
    case OpenOutcome::Missing:
        // Deleted since: the next tap downloads it again.
        m_localPath.clear();
        setState(State::NotDownloaded);
        break;
    }
}

// The sheet's actions may run after this widget is gone, so they hold their own copy of the path.
// Sharing and copying work without the widget; only the short notice about the copied path needs
// it.
void FileBubbleView::showFileOptions()
{
    const QPointer<FileBubbleView> self(this);
    const QString path = m_localPath;
    showFileOptionsSheet(
        this, path,
        [path] {
            NIMBREL_CHECK(hasPlatform(), return );
            ShareSheetService *share = platform().find<ShareSheetService>();
            if (share && !path.isEmpty()) {
                spawn(kFileBubbleArea, share->shareFile(path));
            }
        },
        [self, path] {
            QGuiApplication::clipboard()->setText(path);
            if (self) {
                SnackBarHost::show(
                    self, SnackBarOptions(nimbrel::tr(u"cd_path_copied"_s)).withDuration(kCopiedSnack));
            }
        });
}

// Tells the user through the snack bar and any listener through the signal, both with the same
// translated text. Technical reasons go to the log in downloadFile() and not through here.
void FileBubbleView::showError(const QString &text)
{
    SnackBarHost::show(this, SnackBarOptions(text).withBackground(AppTheme::current().colors.error));
    Q_EMIT failed(text);
}

} // namespace nimbrel

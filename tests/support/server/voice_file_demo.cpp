/*
 * Fills a conversation with sample voice notes and file attachments whose bytes are made in code,
 * so no sample files are needed on disk. The PDF, the ZIP archive and the map picture are built in
 * memory, stored through the backend, and then sent as messages that carry the address, size and
 * type. The archive contains the same PDF that is sent on its own, so the PDF is made first.
 * Messages get rising times from one shared counter, which makes the order of the calls the order
 * of the conversation.
 */
#include "support/server/voice_file_demo.h"

#include "support/server/avatar_art.h"
#include "support/server/backend.h"

#include <core/services/voice_record_service.h>
#include <core/utils/clock.h>
#include <core/utils/json.h>
#include <core/utils/little_endian.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace nimbrel::server {
namespace {

constexpr qint64 kVoiceFileDemoVoice = 4;
constexpr qint64 kVoiceFileDemoFile = 5;
// Just after the media tour of the same conversation.
constexpr int kVoiceFileDemoStartMinutesAgo = 2830;
// 1,572,864 bytes. Keep it a multiple of 4, because the noise is written in whole 32-bit words.
constexpr qint64 kArchiveNoiseBytes = 1536 * 1024;

// The CRC-32 that ZIP requires, worked out bit by bit without a table. It starts with all bits set
// and is inverted at the end, so empty input gives 0.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction turns the low bit into a mask: 1 becomes all ones and applies the
            // polynomial, 0 becomes zero and leaves a plain shift.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

QImage trailMap()
{
    QImage image(960, 640, QImage::Format_RGB32);
    image.fill(QColor(0xe8, 0xf1, 0xe4));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x9c, 0xb8, 0x92), 2));
    // Contour rings around the point where the trail ends. The radii grow from 40 by 26 to 436 by
    // 290, so the outermost rings run past the right edge and are clipped.
    for (int i = 0; i < 12; ++i) {
        p.drawEllipse(QPointF(560, 300), 40.0 + 36 * i, 26.0 + 24 * i);
    }
    p.setPen(QPen(QColor(0xd3, 0x2f, 0x2f), 6, Qt::DashLine, Qt::RoundCap));
    p.drawPolyline(QList<QPointF>{{80, 560}, {260, 470}, {330, 380}, {470, 350}, {560, 300}});
    QFont font = p.font();
    font.setPixelSize(36);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x33, 0x4d, 0x2e));
    p.drawText(QRectF(40, 30, 880, 60), Qt::AlignLeft, u"Ridge loop, 11 km"_s);
    p.end();
    return image;
}

} // namespace

QByteArray demoPdf(const QString &title)
{
    QBuffer buffer;
    // The inner scope matters: the painter and then the writer are destroyed at its end, which
    // completes the document. Reading the buffer earlier would give a PDF without its closing
    // part.
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(title);
        QPainter p(&pdf);
        QFont font = p.font();
        font.setPointSize(28);
        p.setFont(font);
        // Places are taken from the page size in device units: the title is centred in the top
        // quarter, the text fills the half below it.
        p.drawText(QRect(0, 0, pdf.width(), pdf.height() / 4), Qt::AlignCenter, title);
        font.setPointSize(12);
        p.setFont(font);
        p.drawText(QRect(0, pdf.height() / 4, pdf.width(), pdf.height() / 2),
                   Qt::AlignHCenter | Qt::TextWordWrap,
                   u"Total distance 11 km, climb 640 m. Start at the trailhead at 8:00."_s);
    }
    return buffer.data();
}

// Writes each file as a local header followed by its bytes, and collects the matching directory
// entries on the side to append after the last file. Sizes and offsets are 32 bits wide, name
// lengths and the file count 16, so the input must stay within those. An empty list gives just the
// 22-byte end record.
QByteArray demoZip(const QList<QPair<QString, QByteArray>> &files)
{
    QByteArray out;
    QByteArray directory;
    for (const auto &[name, bytes] : files) {
        const QByteArray encodedName = name.toUtf8();
        const quint32 crc = crc32(bytes);
        // Taken before the header is written, as the directory must point at the header's first
        // byte. A first file named "a.txt" with 10 bytes takes 30 + 5 + 10, so the second starts
        // at 45.
        const quint32 offset = quint32(out.size());
        appendLe32(out, 0x04034b50);
        appendLe16(out, 10);   // version needed
        appendLe16(out, 0);    // flags
        appendLe16(out, 0);    // stored
        appendLe16(out, 0);    // time
        appendLe16(out, 0x21); // date: 1980-01-01
        appendLe32(out, crc);
        // Written twice, as packed and unpacked size, which are equal because nothing is
        // compressed.
        appendLe32(out, quint32(bytes.size()));
        appendLe32(out, quint32(bytes.size()));
        appendLe16(out, quint16(encodedName.size()));
        appendLe16(out, 0);
        out.append(encodedName);
        out.append(bytes);

        // The directory entry repeats the checksum and sizes of the local header, and the two must
        // agree.
        appendLe32(directory, 0x02014b50);
        appendLe16(directory, 20);
        appendLe16(directory, 10);
        appendLe16(directory, 0);
        appendLe16(directory, 0);
        appendLe16(directory, 0);
        appendLe16(directory, 0x21);
        appendLe32(directory, crc);
        appendLe32(directory, quint32(bytes.size()));
        appendLe32(directory, quint32(bytes.size()));
        appendLe16(directory, quint16(encodedName.size()));
        appendLe16(directory, 0); // extra
        appendLe16(directory, 0); // comment
        appendLe16(directory, 0); // disk
        appendLe16(directory, 0); // internal attributes
        appendLe32(directory, 0); // external attributes
        appendLe32(directory, offset);
        directory.append(encodedName);
    }
    // Must be read before the directory is appended, or it would point past it.
    const quint32 directoryOffset = quint32(out.size());
    out.append(directory);
    appendLe32(out, 0x06054b50);
    appendLe16(out, 0);
    appendLe16(out, 0);
    // The count on this disk and the count in total, equal in an archive of one part.
    appendLe16(out, quint16(files.size()));
    appendLe16(out, quint16(files.size()));
    appendLe32(out, quint32(directory.size()));
    appendLe32(out, directoryOffset);
    appendLe16(out, 0);
    return out;
}

void seedVoiceAndFileDemo(Backend &backend, const QHash<QString, QString> &ids, const QString &chatId)
{
    const QDateTime now = clock().now();
    int minute = 0;
    // Each call moves one minute on: the first message is 2830 minutes old, the second 2829. Call
    // it once per message.
    const auto at = [&] { return now.addSecs(-qint64(kVoiceFileDemoStartMinutesAgo - minute++) * 60); };

    const auto voice = [&](const char *sender, const QString &name, qint64 ms) {
        const QByteArray wav =
            memoisedBytes(u"voice-note/%1"_s.arg(ms), [ms] { return generatedVoiceNote(ms); });
        const QString url = backend.storeFile(u"voice"_s, name, wav, "audio/wav");
        backend.addMessage(chatId, ids.value(QString::fromLatin1(sender)), kVoiceFileDemoVoice,
                           Json{{"voice", Json{{"url", url}, {"duration", ms}, {"size", wav.size()}}}}, at());
    };
    // Sends a message for an address without storing anything there; `stored` below puts the bytes
    // in place first and then uses this.
    const auto file = [&](const char *sender, const QString &name, const QString &url, qint64 size,
                          const char *mime) {
        backend.addMessage(
            chatId, ids.value(QString::fromLatin1(sender)), kVoiceFileDemoFile,
            Json{{"file", Json{{"url", url}, {"name", name}, {"size", size}, {"mime_type", mime}}}}, at());
    };
    const auto stored = [&](const char *sender, const QString &name, const QByteArray &bytes,
                            const char *mime) {
        file(sender, name, backend.storeFile(u"file"_s, name, bytes, mime), bytes.size(), mime);
    };

    voice("carol", u"carol-directions.wav"_s, 6400);
    voice("alice", u"alice-reply.wav"_s, 3200);
    voice("bob", u"bob-weather.wav"_s, 12800);

    const QByteArray pdf = demoPdf(u"Ridge loop — route notes"_s);
    stored("bob", u"Route notes.pdf"_s, pdf, "application/pdf");
    const QByteArray archive = memoisedBytes(u"ridge-photos.zip"_s, [&pdf] {
        // Noise that does not compress, so the archive is large enough to watch its download.
        QByteArray noise(kArchiveNoiseBytes, Qt::Uninitialized);
        // The fixed seed gives the same noise on every run.
        QRandomGenerator seeded(7);
        // The count is in 32-bit words, 393,216 here, and covers every byte of the uninitialized
        // array.
        seeded.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        return demoZip({{u"route-notes.pdf"_s, pdf}, {u"raw/ridge-0001.raw"_s, noise}});
    });
    stored("carol", u"ridge-photos.zip"_s, archive, "application/zip");
    stored("mei", u"trail-map.png"_s, memoisedPng(u"trail-map"_s, trailMap), "image/png");
    // Its address no longer answers: the download fails and can be tried again.
    file("bob", u"Old itinerary.docx"_s, u"/uploads/file/old-itinerary.docx"_s, 48213,
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
}

} // namespace nimbrel::server

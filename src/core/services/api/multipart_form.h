#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QHttpMultiPart;

namespace nimbrel {

// A multipart/form-data body described as data, so the client can build it afresh for every send
// (a re-sent upload streams its file again from the start):
//
//   MultipartForm form;
//   form.addFile(u"file"_s, path);                          // streamed from disk, type by extension
//   form.addBytes(u"file"_s, jpegBytes, u"video_thumb.jpg"_s);
//   form.addField(u"duration"_s, u"5300"_s);
//   co_await api.upload(u"/upload/voice"_s, form);
class MultipartForm {
public:
    struct Part {
        QString name;
        QString fileName;    // empty for a plain field
        QByteArray mimeType; // empty for a plain field
        QByteArray bytes;    // the content, unless filePath is set
        QString filePath;    // streamed from here when set
    };

    // A plain text field.
    void addField(const QString &name, const QString &value);
    // A file part with the given bytes. An empty MIME type is taken from the file name's extension.
    void addBytes(const QString &name, const QByteArray &bytes, const QString &fileName,
                  QByteArray mimeType = {});
    // A file part streamed from disk; the part's file name is the text after the path's last "/"
    // unless given. An empty MIME type is taken from the file name's extension.
    void addFile(const QString &name, const QString &filePath, QString fileName = {},
                 QByteArray mimeType = {});

    const QList<Part> &parts() const { return m_parts; }

    // The MIME type a file name's extension stands for; "application/octet-stream" when none.
    static QByteArray mimeTypeForFileName(const QString &fileName);

    // A new multipart body (the caller owns it). Files are opened now; none when one of them
    // cannot be read, with the reason in `error`.
    QHttpMultiPart *build(QString *error) const;

private:
    QList<Part> m_parts;
};

} // namespace nimbrel
